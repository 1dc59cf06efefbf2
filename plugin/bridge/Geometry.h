// Rectangles, sizes and points as the sibling geometry classes, whose instance data begins with
// the toolkit's float32 fields in the toolkit's order. Values are copied bit for bit.
#pragma once

#include <tkvsdk/PluginInterface.h>

#include <Foundation/NSGeometry.h>

namespace tkv {

REALobject NewRectObject(float x, float y, float width, float height);
REALobject NewSizeObject(float width, float height);
REALobject NewPointObject(float x, float y);
inline REALobject NewRectObject(NSRect r) { return NewRectObject(r.origin.x, r.origin.y, r.size.width, r.size.height); }
inline REALobject NewSizeObject(NSSize s) { return NewSizeObject(s.width, s.height); }
inline REALobject NewPointObject(NSPoint p) { return NewPointObject(p.x, p.y); }

// Four script doubles as a toolkit rectangle, each rounded to the nearest float32.
inline NSRect RectFromDoubles(double left, double top, double width, double height) {
    return NSMakeRect(static_cast<float>(left), static_cast<float>(top), static_cast<float>(width),
                      static_cast<float>(height));
}

// Nil reads as zeros; the object's class is not examined.
NSRect ReadRectObject(REALobject rect);
NSSize ReadSizeObject(REALobject size);
NSPoint ReadPointObject(REALobject point);

static_assert(sizeof(NSRect) == 16 && sizeof(NSSize) == 8 && sizeof(NSPoint) == 8);
static_assert(offsetof(NSRect, origin) == 0 && offsetof(NSRect, size) == 8);
static_assert(offsetof(NSSize, height) == 4 && offsetof(NSPoint, y) == 4);

}  // namespace tkv
