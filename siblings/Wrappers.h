// What the five wrapper classes share: the instance layout, the class constructor and
// destructor, storing an owned object, wrapping a toolkit object once per object through the
// family's map, and getters made from one toolkit message each.
#pragma once

#include "Classes.h"
#include "Geometry.h"
#include "HostStrings.h"
#include "Toolkit.h"

#include <tkvsdk/PluginInterface.h>

#include <cstddef>

namespace siblings {

struct WrapperData {
    id handle;       // the script-visible "Handle": the toolkit object the wrapper stands for
    id ownedObject;  // the object this wrapper holds a retain on, when this bundle stored it
};
static_assert(offsetof(WrapperData, handle) == 0, "Handle is the first instance-data word");
static_assert(sizeof(WrapperData) == 8);

inline WrapperData &Wrapper(REALobject self) { return *InstanceData<WrapperData>(self); }
inline id HandleOf(REALobject self) { return self ? Wrapper(self).handle : nil; }

void WrapperClassConstructor(REALobject self);
// Gives back the retain the wrapper holds and removes its map entry. The object is the one this
// bundle stored (ownedObject); a wrapper filled by another part of the family holds its retain on
// Handle alone, and that is what is given back then. Both words end nil.
void WrapperClassDestructor(REALobject self);

// Makes the wrapper stand for `retained`, whose retain passes to the wrapper, and enters it in
// the map. Whatever the wrapper held before is given back first.
void StoreOwnedObject(REALobject self, id retained);

// The wrapper of `object`: the one the map names (one more reference), or a new instance of
// `className` holding a retain on it and entered in the map; nil for nil or no such class.
REALobject WrapObject(id object, const char *className);

// The script property "Handle": the first word, served by the host as an Integer field.
inline REALproperty HandleField() { return DirectFieldProperty("Handle", "Integer", offsetof(WrapperData, handle)); }

// Getters made from one toolkit message each, run as toolkit operations.
template <FixedString Message> double FloatGetter(REALobject self) {
    double result = 0;
    RunToolkitOperation([&] { result = Send<Message, CGFloat>(HandleOf(self)); });
    return result;
}
template <FixedString Message> RBInteger IntegerGetter(REALobject self) {
    RBInteger result = 0;
    RunToolkitOperation([&] { result = static_cast<RBInteger>(Send<Message, NSInteger>(HandleOf(self))); });
    return result;
}
template <FixedString Message> REALstring StringGetter(REALobject self) {
    REALstring result = nullptr;
    RunToolkitOperation(
        [&] { result = HostStringFromCFString(CFStringFromObject(Send<Message, id>(HandleOf(self)))); });
    return result;
}
template <FixedString Message> REALobject RectGetter(REALobject self) {
    REALobject result = nullptr;
    RunToolkitOperation([&] { result = NewRectObject(Send<Message, NSRect>(HandleOf(self))); });
    return result;
}
template <FixedString Message> REALobject SizeGetter(REALobject self) {
    REALobject result = nullptr;
    RunToolkitOperation([&] { result = NewSizeObject(Send<Message, NSSize>(HandleOf(self))); });
    return result;
}
// A shared method answering an object of a toolkit class, e.g. +[NSScreen mainScreen].
template <FixedString ToolkitClass, FixedString Message, FixedString WrapperClass> REALobject SharedObjectGetter() {
    EnsureToolkitStarted();
    REALobject result = nullptr;
    RunToolkitOperation(
        [&] { result = WrapObject(Send<Message, id>(ClassNamed<ToolkitClass>()), WrapperClass.text); });
    return result;
}

}  // namespace siblings
