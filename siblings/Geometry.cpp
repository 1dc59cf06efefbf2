#include "Geometry.h"

#include "Classes.h"
#include "HostEntries.h"

#include <tkvrows/Rows.h>

#include <cstddef>

namespace siblings {

// The instance data of each class is exactly the toolkit value.
static_assert(sizeof(CGFloat) == 4);
static_assert(offsetof(NSRect, origin.x) == 0 && offsetof(NSRect, origin.y) == 4);
static_assert(offsetof(NSRect, size.width) == 8 && offsetof(NSRect, size.height) == 12);
static_assert(sizeof(NSRect) == 16 && sizeof(NSSize) == 8 && sizeof(NSPoint) == 8);
static_assert(offsetof(NSSize, height) == 4 && offsetof(NSPoint, y) == 4);

namespace {

template <class Value> REALobject NewGeometryObject(const char *className, Value value) {
    REALobject object = host::PluginNewInstance(className);
    if (object) *InstanceData<Value>(object) = value;
    return object;
}

// Script values are doubles; the fields take the nearest float32.
void RectConstructor(REALobject self, double x, double y, double width, double height) {
    *InstanceData<NSRect>(self) = NSMakeRect(static_cast<CGFloat>(x), static_cast<CGFloat>(y),
                                             static_cast<CGFloat>(width), static_cast<CGFloat>(height));
}
void SizeConstructor(REALobject self, double width, double height) {
    *InstanceData<NSSize>(self) = NSMakeSize(static_cast<CGFloat>(width), static_cast<CGFloat>(height));
}
void PointConstructor(REALobject self, double x, double y) {
    *InstanceData<NSPoint>(self) = NSMakePoint(static_cast<CGFloat>(x), static_cast<CGFloat>(y));
}

REALproperty gRectFields[] = {
    DirectFieldProperty("x", "Single", offsetof(NSRect, origin.x)),
    DirectFieldProperty("y", "Single", offsetof(NSRect, origin.y)),
    DirectFieldProperty("width", "Single", offsetof(NSRect, size.width)),
    DirectFieldProperty("height", "Single", offsetof(NSRect, size.height)),
};
REALmethodDefinition gRectMethods[] = {
    TKV_METHOD(RectConstructor, "Constructor(x as double = 0, y as double = 0, width as double = 0, height as double = 0)"),
};

REALproperty gSizeFields[] = {
    DirectFieldProperty("width", "Single", offsetof(NSSize, width)),
    DirectFieldProperty("height", "Single", offsetof(NSSize, height)),
};
REALmethodDefinition gSizeMethods[] = {
    TKV_METHOD(SizeConstructor, "Constructor(width as double = 0, height as double = 0)"),
};

REALproperty gPointFields[] = {
    DirectFieldProperty("x", "Single", offsetof(NSPoint, x)),
    DirectFieldProperty("y", "Single", offsetof(NSPoint, y)),
};
REALmethodDefinition gPointMethods[] = {
    TKV_METHOD(PointConstructor, "Constructor(x as double = 0, y as double = 0)"),
};

}  // namespace

REALobject NewRectObject(NSRect rect) { return NewGeometryObject("NSRectTKV", rect); }
REALobject NewSizeObject(NSSize size) { return NewGeometryObject("NSSizeTKV", size); }
REALobject NewPointObject(NSPoint point) { return NewGeometryObject("NSPointTKV", point); }
NSRect ReadRectObject(REALobject object) { return object ? *InstanceData<NSRect>(object) : NSZeroRect; }
NSSize ReadSizeObject(REALobject object) { return object ? *InstanceData<NSSize>(object) : NSZeroSize; }
NSPoint ReadPointObject(REALobject object) { return object ? *InstanceData<NSPoint>(object) : NSZeroPoint; }

REALclassDefinition gRectClass = MakeClassRecord({
    .name = "NSRectTKV",
    .dataSize = sizeof(NSRect),
    .properties = gRectFields,
    .methods = gRectMethods,
});
REALclassDefinition gSizeClass = MakeClassRecord({
    .name = "NSSizeTKV",
    .dataSize = sizeof(NSSize),
    .properties = gSizeFields,
    .methods = gSizeMethods,
});
REALclassDefinition gPointClass = MakeClassRecord({
    .name = "NSPointTKV",
    .dataSize = sizeof(NSPoint),
    .properties = gPointFields,
    .methods = gPointMethods,
});

}  // namespace siblings
