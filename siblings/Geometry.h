// The geometry value classes: their instance data begins with the toolkit's float32 fields in
// the toolkit's order, so a rectangle, size or point is copied in and out bit for bit.
#pragma once

#include <tkvsdk/PluginInterface.h>

#include <Foundation/NSGeometry.h>

namespace siblings {

// New instances (one reference for the caller), or nil when the host cannot make one.
REALobject NewRectObject(NSRect rect);
REALobject NewSizeObject(NSSize size);
REALobject NewPointObject(NSPoint point);
// The fields of an instance as they stand; nil reads as zeros.
NSRect ReadRectObject(REALobject object);
NSSize ReadSizeObject(REALobject object);
NSPoint ReadPointObject(REALobject object);

}  // namespace siblings
