#include "bridge/Geometry.h"

#include "core/HostEntries.h"

#include <cstring>

namespace tkv {

namespace {

template <class Value> REALobject NewGeometryObject(const char *className, const Value &value) {
    REALobject object = entries::PluginNewInstance(className);
    if (object) std::memcpy(InstanceData(object), &value, sizeof value);
    return object;
}

template <class Value> Value ReadGeometryObject(REALobject object) {
    Value value{};
    if (object) std::memcpy(&value, InstanceData(object), sizeof value);
    return value;
}

}  // namespace

REALobject NewRectObject(float x, float y, float width, float height) {
    return NewGeometryObject("NSRectTKV", NSRect{{x, y}, {width, height}});
}
REALobject NewSizeObject(float width, float height) { return NewGeometryObject("NSSizeTKV", NSSize{width, height}); }
REALobject NewPointObject(float x, float y) { return NewGeometryObject("NSPointTKV", NSPoint{x, y}); }

NSRect ReadRectObject(REALobject rect) { return ReadGeometryObject<NSRect>(rect); }
NSSize ReadSizeObject(REALobject size) { return ReadGeometryObject<NSSize>(size); }
NSPoint ReadPointObject(REALobject point) { return ReadGeometryObject<NSPoint>(point); }

}  // namespace tkv
