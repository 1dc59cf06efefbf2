// Accessors that the host's Control and Window classes gain.
#include "bridge/WrapperFactory.h"
#include "classes/ClassRecords.h"
#include "core/ExceptionBridge.h"
#include "core/HostEntries.h"
#include "core/Startup.h"

#include <tkvrows/Messaging.h>
#include <tkvrows/Rows.h>

#include <Carbon/Carbon.h>

namespace tkv {

namespace {

REALobject ControlViewAccessor(REALobject) {
    EnsureToolkitStarted();
    return nullptr;
}

REALobject WindowWrapperAccessor(REALobject window) {
    REALobject result = nullptr;
    EnsureToolkitStarted();
    ToolkitGuard([&] {
        int32_t reference = 0;
        if (!entries::REALGetPropValueInt(window, "Handle", &reference)) reference = 0;
        if (reference == 0) return;
        WindowRef windowRef = reinterpret_cast<WindowRef>(static_cast<uintptr_t>(reference));
        // Neither this reference nor the one the toolkit window comes with is given back here:
        // the toolkit window keeps both for as long as it lives.
        RetainWindow(windowRef);
        id toolkitWindow = Send<"initWithWindowRef:", id>(Send<"alloc", id>(ClassNamed<"NSWindow">()), windowRef);
        // Its wrapper owns a retain on it: closing must not release it, however often a script
        // closes it.
        if (toolkitWindow) Send<"setReleasedWhenClosed:">(toolkitWindow, NO);
        result = WrapKnown<"NSWindowTKV">(toolkitWindow);
    });
    return result;
}

REALmethodDefinition gControlMethods[] = {
    TKV_HOST_CLASS_METHOD(ControlViewAccessor, "NSViewTKV as NSViewTKV"),
};
REALmethodDefinition gWindowMethods[] = {
    TKV_HOST_CLASS_METHOD(WindowWrapperAccessor, "NSWindowTKV as NSWindowTKV"),
};

REALclassDefinition MakeExtensionRecord(const char *hostClass, std::span<REALmethodDefinition> methods) {
    return MakeClassRecord({
        .name = hostClass,
        .methods = methods,
        .flags = kHostClassFlags,
    });
}

}  // namespace

REALclassDefinition &ControlExtensionRecord() {
    static REALclassDefinition record = MakeExtensionRecord("Control", gControlMethods);
    return record;
}

REALclassDefinition &WindowExtensionRecord() {
    static REALclassDefinition record = MakeExtensionRecord("Window", gWindowMethods);
    return record;
}

}  // namespace tkv
