// NSWindowTKV: the two script constructors. The class constructor and destructor are the common
// wrapper lifecycle's (core/Wrapper.h).
#include "classes/Passthrough.h"
#include "classes/window/Window.h"
#include "core/HostEntries.h"

#include <AppKit/AppKit.h>
#include <Carbon/Carbon.h>

namespace tkv::window {

namespace {

// A window a constructor made is owned by its wrapper: closing it must not release it.
void KeepUntilWrapperGoes(id window) {
    if (window) Send<"setReleasedWhenClosed:">(window, NO);
}

}  // namespace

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
        if (!entries::REALGetPropValueInt(hostWindow, "Handle", &reference)) reference = 0;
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

}  // namespace tkv::window
