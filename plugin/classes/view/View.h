// NSViewTKV: the operations that are more than one pass-through message, shared between the
// view's source files and its declaration tables (ViewTables.cpp).
#pragma once

#include "core/HostInterface.h"

#include <Foundation/NSGeometry.h>

namespace tkv::view {

// Four script doubles as a toolkit rectangle, each rounded to the nearest float32.
inline NSRect RectFromDoubles(double left, double top, double width, double height) {
    return NSMakeRect(static_cast<float>(left), static_cast<float>(top), static_cast<float>(width),
                      static_cast<float>(height));
}

// "_NSViewClass": marks the class; does nothing.
void NSViewClassMarker(REALobject self);

// Construction (ViewConstruction.cpp). Each calls the wrapper's constructed callback last.
void ConstructDefault(REALobject self);
void ConstructFromHandle(REALobject self, int32_t handle);
void ConstructWithFrame(REALobject self, double left, double top, double width, double height);

// The hierarchy (ViewHierarchy.cpp).
REALstring ClassPath(REALobject self);
REALarray Subviews(REALobject self);

// Rendering and export (ViewRendering.cpp).
REALobject RenderImage(REALobject self, RBBoolean subviews);
REALstring DataWithPDFInsideRect(REALobject self, double left, double top, double width, double height);
REALstring DataWithEPSInsideRect(REALobject self, double left, double top, double width, double height);

}  // namespace tkv::view
