// NSViewTKV: the operations that are more than one pass-through message, shared between the
// view's source files and its declaration tables (ViewTables.cpp).
#pragma once

#include <tkvsdk/PluginInterface.h>

namespace tkv::view {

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
