// Class records and table entries with the family's flags, and the records of this bundle.
#pragma once

#include <tkvsdk/PluginInterface.h>

namespace siblings {

template <class F> REALmethodDefinition Method(F function, const char *declaration) {
    return {Fn(function), nullptr, declaration, kMethodFlags};
}
// A method entry with a setter: read through the getter, assigned through the setter.
template <class G, class S> REALmethodDefinition ComputedProperty(G getter, S setter, const char *declaration) {
    return {Fn(getter), Fn(setter), declaration, kMethodFlags};
}

// The records, each beside its class's functions; registered in this order.
extern REALclassDefinition gExceptionClass;
extern REALclassDefinition gRectClass;
extern REALclassDefinition gSizeClass;
extern REALclassDefinition gPointClass;
extern REALclassDefinition gColorSpaceClass;
extern REALclassDefinition gColorClass;
extern REALclassDefinition gImageClass;
extern REALclassDefinition gScreenClass;
extern REALclassDefinition gMenuClass;

}  // namespace siblings
