// Carbon window references (with their own retain count) and ExitToShell.
#include <Carbon/Carbon.h>
#include <TKVPlatform/Testing.h>

#include <cstdio>
#include <cstdlib>
#include <unordered_set>

#include "../runtime/Object.h"

namespace platform {
namespace {

struct WindowRecord {
    UInt32 retainCount = 1;
    WindowClass windowClass = 0;
    WindowAttributes attributes = 0;
    Rect contentBounds{};
};

// The title bar a document window draws above its content.
constexpr short kTitleBarHeight = 22;

std::unordered_set<const void *> &LiveWindows() {
    static auto *windows = new std::unordered_set<const void *>;
    return *windows;
}

WindowRecord *Record(WindowRef window) {
    return window && LiveWindows().count(window) ? reinterpret_cast<WindowRecord *>(window) : nullptr;
}

TKVExitHook gExitHook = nullptr;

}  // namespace
}  // namespace platform

using namespace platform;

extern "C" {

OSStatus CreateNewWindow(WindowClass windowClass, WindowAttributes attributes, const Rect *contentBounds,
                         WindowRef *outWindow) {
    if (!contentBounds || !outWindow) return paramErr;
    auto *record = new WindowRecord;
    record->windowClass = windowClass;
    record->attributes = attributes;
    record->contentBounds = *contentBounds;
    LiveWindows().insert(record);
    CountLive("WindowRef", +1);
    *outWindow = reinterpret_cast<WindowRef>(record);
    return noErr;
}

OSStatus RetainWindow(WindowRef window) {
    WindowRecord *record = Record(window);
    if (!record) return errInvalidWindowRef;
    ++record->retainCount;
    return noErr;
}

OSStatus ReleaseWindow(WindowRef window) {
    WindowRecord *record = Record(window);
    if (!record) return errInvalidWindowRef;
    if (--record->retainCount == 0) {
        LiveWindows().erase(record);
        delete record;
        CountLive("WindowRef", -1);
    }
    return noErr;
}

UInt32 GetWindowRetainCount(WindowRef window) {
    WindowRecord *record = Record(window);
    return record ? record->retainCount : 0;
}

OSStatus GetWindowBounds(WindowRef window, UInt16 regionCode, Rect *globalBounds) {
    WindowRecord *record = Record(window);
    if (!record) return errInvalidWindowRef;
    if (!globalBounds) return paramErr;
    *globalBounds = record->contentBounds;
    // Global coordinates grow downwards: the structure region adds the title bar on top.
    if (regionCode == kWindowStructureRgn && record->windowClass == kDocumentWindowClass)
        globalBounds->top = short(globalBounds->top - kTitleBarHeight);
    return noErr;
}

void ExitToShell(void) {
    if (gExitHook) gExitHook();
    std::fflush(nullptr);
    std::exit(0);
}

void TKVSetExitToShellHook(TKVExitHook hook) { gExitHook = hook; }

}  // extern "C"
