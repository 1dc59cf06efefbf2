// NSWindowTKV: the frame as a rectangle, as four doubles and one component at a time; the window
// reference; the first responder.
#include "classes/Passthrough.h"
#include "classes/window/Window.h"

#include <AppKit/AppKit.h>

namespace tkv::window {

void SetFrameRect(REALobject self, REALobject frameRect, RBBoolean display) {
    ToolkitGuard(
        [&] { Send<"setFrame:display:">(Handle(self), ReadRectObject(frameRect), Boolean::ToToolkit(display)); });
}

void SetFrameFromDoubles(REALobject self, double left, double top, double width, double height) {
    ToolkitGuard([&] { Send<"setFrame:display:">(Handle(self), RectFromDoubles(left, top, width, height), YES); });
}

void GetFrame(REALobject self, double *left, double *top, double *width, double *height) {
    *height = *width = *left = *top = 0.0;
    ToolkitGuard([&] {
        id window = Handle(self);
        if (!window) return;
        NSRect frame = Send<"frame", NSRect>(window);
        *left = frame.origin.x;
        *top = frame.origin.y;
        *width = frame.size.width;
        *height = frame.size.height;
    });
}

template <FrameComponent Component>
double GetFrameComponent(REALobject self) {
    double result = 0.0;
    ToolkitGuard([&] {
        id window = Handle(self);
        if (!window) return;
        NSRect frame = Send<"frame", NSRect>(window);
        result = ComponentOf<Component>(frame);
    });
    return result;
}

// The other three components keep the float32 values the toolkit returned. A frame read from
// nil would be whatever the result memory held (a rectangle comes back through memory that a
// message to nil leaves as it was), so an empty wrapper sends nothing.
template <FrameComponent Component>
void SetFrameComponent(REALobject self, double value) {
    ToolkitGuard([&] {
        id window = Handle(self);
        if (!window) return;
        NSRect frame = Send<"frame", NSRect>(window);
        ComponentOf<Component>(frame) = static_cast<float>(value);
        Send<"setFrame:display:">(window, frame, YES);
    });
}

template double GetFrameComponent<FrameComponent::Left>(REALobject);
template double GetFrameComponent<FrameComponent::Top>(REALobject);
template double GetFrameComponent<FrameComponent::Width>(REALobject);
template double GetFrameComponent<FrameComponent::Height>(REALobject);
template void SetFrameComponent<FrameComponent::Left>(REALobject, double);
template void SetFrameComponent<FrameComponent::Top>(REALobject, double);
template void SetFrameComponent<FrameComponent::Width>(REALobject, double);
template void SetFrameComponent<FrameComponent::Height>(REALobject, double);

int32_t WindowHandle(REALobject self) {
    int32_t result = 0;
    ToolkitGuard([&] {
        id window = Handle(self);
        if (!window) return;
        void *windowRef = Send<"windowRef", void *>(window);
        result = static_cast<int32_t>(reinterpret_cast<uintptr_t>(windowRef));
    });
    return result;
}

RBBoolean MakeFirstResponder(REALobject self, REALobject responder) {
    RBBoolean result = false;
    ToolkitGuard([&] {
        id window = Handle(self);
        if (!window) return;
        result = Boolean::ToHost(Send<"makeFirstResponder:", BOOL>(window, Handle(responder)));
    });
    return result;
}

void ClearFocus(REALobject self) {
    ToolkitGuard([&] {
        id window = Handle(self);
        if (!window) return;
        Send<"makeFirstResponder:", BOOL>(window, window);
    });
}

}  // namespace tkv::window
