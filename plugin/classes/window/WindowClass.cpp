// NSWindowTKV: the class record and its declaration tables. Construction, the frame, its size
// constraints, visibility and ordering; the window's state, appearance and actions follow in the
// same tables.
#include "bridge/Geometry.h"
#include "classes/ClassRecords.h"
#include "classes/Passthrough.h"
#include "core/HostEntries.h"

#include <AppKit/AppKit.h>
#include <Carbon/Carbon.h>

#include <cstddef>

namespace tkv {

namespace {

// The window's instance data: Handle, then words no operation reads or writes.
struct WindowData {
    id handle;
    uint32_t reserved[9];
};
static_assert(sizeof(WindowData) == 40 && offsetof(WindowData, handle) == 0);

// ---------- Construction ----------

// A window a constructor made is owned by its wrapper: closing it must not release it.
void KeepUntilWrapperGoes(id window) {
    if (window) Send<"setReleasedWhenClosed:">(window, NO);
}

void ConstructWithContentRect(REALobject self, double x, double y, double w, double h, int32_t styleMask,
                              int32_t backingStoreType, RBBoolean deferCreation) {
    ToolkitGuard([&] {
        id allocated = Send<"alloc", id>(ClassNamed<"NSWindow">());
        id window = Send<"initWithContentRect:styleMask:backing:defer:", id>(
            allocated, RectFromDoubles(x, y, w, h), static_cast<NSUInteger>(styleMask),
            static_cast<NSBackingStoreType>(backingStoreType), Boolean::ToToolkit(deferCreation));
        AdoptToolkitObject(self, window);
        KeepUntilWrapperGoes(window);
    });
}

void ConstructFromHostWindow(REALobject self, REALobject hostWindow) {
    EnsureToolkitStarted();
    ToolkitGuard([&] {
        int32_t reference = 0;
        if (!host::REALGetPropValueInt(hostWindow, "Handle", &reference)) reference = 0;
        if (reference == 0) {
            RaiseNamedException("NilObjectException", "Failed to get WindowRef from window.");
            return;
        }
        WindowRef windowRef = reinterpret_cast<WindowRef>(static_cast<uintptr_t>(static_cast<uint32_t>(reference)));
        // Never balanced: the toolkit window keeps the reference for as long as it lives.
        RetainWindow(windowRef);
        // Window references are opaque pointers to the runtime.
        id window =
            Send<"initWithWindowRef:", id>(Send<"alloc", id>(ClassNamed<"NSWindow">()), static_cast<void *>(windowRef));
        if (!window) {
            RaiseNamedException("NilObjectException", "Failed to create wrapper NSWindow from window.");
            return;
        }
        AdoptToolkitObject(self, window);
        KeepUntilWrapperGoes(window);
    });
}

// ---------- Frame geometry ----------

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

enum class FrameComponent { Left, Top, Width, Height };

template <FrameComponent Component>
float &ComponentOf(NSRect &frame) {
    if constexpr (Component == FrameComponent::Left) return frame.origin.x;
    if constexpr (Component == FrameComponent::Top) return frame.origin.y;
    if constexpr (Component == FrameComponent::Width) return frame.size.width;
    if constexpr (Component == FrameComponent::Height) return frame.size.height;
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

// The other three components keep the float32 values the toolkit returned.
template <FrameComponent Component>
void SetFrameComponent(REALobject self, double value) {
    ToolkitGuard([&] {
        id window = Handle(self);
        NSRect frame = Send<"frame", NSRect>(window);
        ComponentOf<Component>(frame) = static_cast<float>(value);
        Send<"setFrame:display:">(window, frame, YES);
    });
}

#define TKV_FRAME_COMPONENT(component, declaration)                                                         \
    {                                                                                                       \
        Fn(GetFrameComponent<FrameComponent::component>), Fn(SetFrameComponent<FrameComponent::component>), \
            declaration, kMethodFlags                                                                       \
    }

// ---------- Window reference and focus ----------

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

void ClearFocus(REALobject self) {
    ToolkitGuard([&] {
        id window = Handle(self);
        if (!window) return;
        Send<"makeFirstResponder:", BOOL>(window, window);
    });
}

#define TKV_ACTION_WITH_SENDER(selector, declaration) \
    { Fn(ActionWithSender<selector>), nullptr, declaration, kMethodFlags }

// Entries in the order the host has always listed them.
REALmethodDefinition gMethods[] = {
    // Construction
    {Fn(ConstructWithContentRect), nullptr,
     "Constructor(x as double, y as double, w as double, h as double, styleMask as integer, BackingStoreType as "
     "integer, deferCreation as boolean)",
     kMethodFlags},
    {Fn(ConstructFromHostWindow), nullptr, "Constructor(w as window)", kHostClassFlags},

    // Frame geometry
    {Fn(GetWithZeroDefault<"frame", RectObject>), nullptr, "frame as NSRectTKV", kMethodFlags},
    {Fn(SetFrameRect), nullptr, "setFrame(frameRect as NSRectTKV, display as boolean)", kMethodFlags},
    TKV_SETTER_ROW(setFrameOrigin, point, NSPointTKV, PointObject),
    TKV_SETTER_ROW(setFrameTopLeftPoint, point, NSPointTKV, PointObject),
    TKV_SETTER_ROW(setContentSize, size, NSSizeTKV, SizeObject),
    {Fn(SetFrameFromDoubles), nullptr, "SetFrame(left as double, top as double, width as double, height as double)",
     kMethodFlags},
    {Fn(GetFrame), nullptr,
     "GetFrame(byref left as double, byref top as double, byref width as double, byref height as double)",
     kMethodFlags},
    TKV_FRAME_COMPONENT(Left, "Left as double"),
    TKV_FRAME_COMPONENT(Top, "Top as double"),
    TKV_FRAME_COMPONENT(Width, "Width as double"),
    TKV_FRAME_COMPONENT(Height, "Height as double"),
    TKV_TRANSFORM_ROW(convertScreenToBase, p, NSPointTKV, PointObject, NSPointTKV, PointObject),
    TKV_TRANSFORM_ROW(convertBaseToScreen, p, NSPointTKV, PointObject, NSPointTKV, PointObject),
    {Fn(Action<"center">), nullptr, "Center", kMethodFlags},

    // Size constraints
    TKV_PROPERTY_ROW(minSize, setMinSize, NSSizeTKV, SizeObject),
    TKV_PROPERTY_ROW(maxSize, setMaxSize, NSSizeTKV, SizeObject),
    TKV_PROPERTY_ROW(contentMinSize, setContentMinSize, NSSizeTKV, SizeObject),
    TKV_PROPERTY_ROW(contentMaxSize, setContentMaxSize, NSSizeTKV, SizeObject),
    TKV_PROPERTY_ROW(aspectRatio, setAspectRatio, NSSizeTKV, SizeObject),
    TKV_PROPERTY_ROW(contentAspectRatio, setContentAspectRatio, NSSizeTKV, SizeObject),
    TKV_PROPERTY_ROW(resizeIncrements, setResizeIncrements, NSSizeTKV, SizeObject),
    TKV_PROPERTY_ROW(contentResizeIncrements, setContentResizeIncrements, NSSizeTKV, SizeObject),

    // Visibility, ordering, closing, miniaturizing and zooming
    TKV_ACTION_WITH_SENDER("makeKeyAndOrderFront:", "Show"),
    TKV_ACTION_WITH_SENDER("orderOut:", "Hide"),
    {Fn(Get<"isVisible", Boolean>), nullptr, "Visible as boolean", kMethodFlags},
    TKV_ACTION_WITH_SENDER("orderFront:", "orderFront"),
    TKV_ACTION_WITH_SENDER("orderBack:", "orderBack"),
    TKV_ACTION_ROW(orderFrontRegardless),
    {Fn(Action<"close">), nullptr, "Close", kMethodFlags},
    TKV_ACTION_WITH_SENDER("performClose:", "performClose"),
    TKV_ACTION_WITH_SENDER("miniaturize:", "miniaturize"),
    TKV_ACTION_WITH_SENDER("deminiaturize:", "deminiaturize"),
    TKV_ACTION_WITH_SENDER("performMiniaturize:", "performMiniaturize"),
    TKV_ACTION_WITH_SENDER("zoom:", "zoom"),
    TKV_ACTION_WITH_SENDER("performZoom:", "performZoom"),
    {Fn(WindowHandle), nullptr, "WindowHandle as integer", kMethodFlags},
    {Fn(ClearFocus), nullptr, "ClearFocus", kMethodFlags},

    // State, appearance and actions: entries follow here.
};

#undef TKV_FRAME_COMPONENT
#undef TKV_ACTION_WITH_SENDER

}  // namespace

REALclassDefinition &WindowClassRecord() {
    static REALclassDefinition record =
        MakeWrapperClassRecord({.name = "NSWindowTKV", .dataSize = sizeof(WindowData), .methods = gMethods});
    return record;
}

}  // namespace tkv
