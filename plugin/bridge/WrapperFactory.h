// Wrappers for toolkit objects that the toolkit hands back. Every wrapper returned carries one
// reference for the caller.
#pragma once

#include <tkvrows/Messaging.h>

#include <tkvsdk/PluginInterface.h>

#include <objc/runtime.h>

namespace tkv {

// One wrapper per object for classes whose wrapper class the declaration fixes: the mapped
// wrapper (whatever its class) with one more reference, or a new one, entered in the map. Where
// the host cannot add a reference, a mapped object gets a new wrapper that is not entered.
REALobject WrapKnown(id object, const char *wrapperClass);
template <FixedString WrapperClass> REALobject WrapKnown(id object) { return WrapKnown(object, WrapperClass.text); }

// A new wrapper of the most specific class registered for the object's class chain (its name
// plus "TKV"), when the object is a kind of `required`; never mapped. What is registered is
// asked of the host on every call, so a class the host registers later counts from then on.
REALobject WrapMostDerived(id object, Class required);
REALobject WrapAsView(id object);
REALobject WrapAsResponder(id object);

// Inserts a view wrapper per element of `views` into the host array, in order; an element that
// cannot be wrapped leaves nil at its index.
void FillViewArray(REALarray array, id views);

}  // namespace tkv
