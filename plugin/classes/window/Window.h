// NSWindowTKV: the operations that are more than one pass-through message, shared between the
// window's source files and its declaration tables (WindowTables.cpp).
#pragma once

#include "bridge/FrameComponent.h"

#include <tkvsdk/PluginInterface.h>

#include <objc/runtime.h>

#include <cstdint>

namespace tkv::window {

// ---------- Construction (WindowConstruction.cpp) ----------

void ConstructWithContentRect(REALobject self, double x, double y, double w, double h, int32_t styleMask,
                              int32_t backingStoreType, RBBoolean deferCreation);
// Raises NilObjectException when the host window has no window reference or the toolkit builds
// no window for it.
void ConstructFromHostWindow(REALobject self, REALobject hostWindow);

// ---------- The frame (WindowFrame.cpp) ----------

void SetFrameRect(REALobject self, REALobject frameRect, RBBoolean display);
void SetFrameFromDoubles(REALobject self, double left, double top, double width, double height);
void GetFrame(REALobject self, double *left, double *top, double *width, double *height);

// One component of the frame as a double; setting it keeps the other three as the toolkit
// returned them and redisplays. An empty wrapper answers 0 and sends nothing.
template <FrameComponent Component> double GetFrameComponent(REALobject self);
template <FrameComponent Component> void SetFrameComponent(REALobject self, double value);

// The window reference as an integer, 0 for an empty wrapper.
int32_t WindowHandle(REALobject self);
// The responder's object (nil for nil) as the new first responder; the toolkit's answer. An
// empty wrapper sends nothing and answers false.
RBBoolean MakeFirstResponder(REALobject self, REALobject responder);
// Makes the window its own first responder.
void ClearFocus(REALobject self);

}  // namespace tkv::window
