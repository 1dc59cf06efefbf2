// What the five wrapper classes share: the instance layout, the class constructor and
// destructor, storing an owned object, wrapping a toolkit object once per object through the
// family's map, and the rows made of one toolkit message each.
#pragma once

#include "Classes.h"
#include "Geometry.h"
#include "HostStrings.h"
#include "Toolkit.h"
#include <tkvrows/Conversions.h>
#include <tkvrows/MessageRows.h>
#include <tkvrows/Rows.h>

#include <tkvsdk/PluginInterface.h>

#include <cstddef>
#include <utility>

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
// Gives back the retain the wrapper holds and removes the object's map entry when it names this
// wrapper (another may hold the object's identity). The object is the one this bundle stored
// (ownedObject); a wrapper filled by another part of the family holds its retain on Handle
// alone, and that is what is given back then. Both words end nil.
void WrapperClassDestructor(REALobject self);

// The class record of a wrapper class: `parts` with the wrapper's instance layout and the class
// constructor and destructor above.
inline REALclassDefinition MakeWrapperClassRecord(ClassRecordParts parts) {
    parts.dataSize = sizeof(WrapperData);
    parts.constructor = WrapperClassConstructor;
    parts.destructor = WrapperClassDestructor;
    return MakeClassRecord(parts);
}

// Makes the wrapper stand for `retained`, whose retain passes to the wrapper, and enters it in
// the map. Whatever the wrapper held before is given back first.
void StoreOwnedObject(REALobject self, id retained);

// The wrapper of `object`: the one the map names (one more reference), or a new instance of
// `className` holding a retain on it and entered in the map; nil for nil or no such class.
REALobject WrapObject(id object, const char *className);

// The script property "Handle": the first word, served by the host as an Integer field.
inline REALproperty HandleField() { return DirectFieldProperty("Handle", "Integer", offsetof(WrapperData, handle)); }

// ---------- Rows made of one toolkit message (tkvrows/MessageRows.h, tkvrows/Rows.h) ----------

// This bundle's frame: the receiver is the wrapper's Handle, shared methods start the toolkit
// side first, and every operation runs as RunToolkitOperation runs it.
struct SiblingFrame {
    static id Receiver(REALobject self) { return HandleOf(self); }
    static void Start() { EnsureToolkitStarted(); }
    template <class Body> static void Run(Body &&body) { RunToolkitOperation(std::forward<Body>(body)); }
};
using Rows = tkv::MessageRows<SiblingFrame>;

// The family's conversions (tkvrows/Conversions.h), and those through this bundle's own strings,
// geometry objects and wrappers.
using tkv::Float32;
using tkv::Integer32;

// Toolkit strings as new UTF-8 host strings; nil and empty give a nil host string.
struct String : tkv::Conversion<id, REALstring, "string"> {
    static Host ToHost(Toolkit v) { return HostStringFromCFString(CFStringFromObject(v)); }
};

using RectObject = tkv::GeometryObject<NSRect, "NSRectTKV", NewRectObject, ReadRectObject>;
using SizeObject = tkv::GeometryObject<NSSize, "NSSizeTKV", NewSizeObject, ReadSizeObject>;

// Toolkit objects as their wrappers (WrapObject): the one the map names, or a new instance of
// `WrapperClass`.
template <FixedString WrapperClass>
struct WrapperOf : tkv::Conversion<id, REALobject, WrapperClass> {
    static REALobject ToHost(id v) { return WrapObject(v, WrapperClass.text); }
};

}  // namespace siblings
