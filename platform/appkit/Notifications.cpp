// The view and window notification names. The variables are written once, when the kit is
// set up (before any message can be sent), and read through the `id const` declarations of
// AppKit/AppKit.h; that header is not included here so that they can be assigned. The
// optional names do not exist in the legacy platform variant.
#include "../runtime/Object.h"

#define TKV_REQUIRED_NOTIFICATIONS(X)                                                            \
    X(NSViewFrameDidChangeNotification) X(NSViewFocusDidChangeNotification)                     \
    X(NSViewBoundsDidChangeNotification) X(NSViewGlobalFrameDidChangeNotification)              \
    X(NSWindowDidBecomeKeyNotification) X(NSWindowDidBecomeMainNotification)                    \
    X(NSWindowDidChangeScreenNotification) X(NSWindowDidDeminiaturizeNotification)              \
    X(NSWindowDidExposeNotification) X(NSWindowDidMiniaturizeNotification)                      \
    X(NSWindowDidMoveNotification) X(NSWindowDidResignKeyNotification)                          \
    X(NSWindowDidResignMainNotification) X(NSWindowDidResizeNotification)                       \
    X(NSWindowDidUpdateNotification) X(NSWindowWillCloseNotification)                           \
    X(NSWindowWillMiniaturizeNotification) X(NSWindowWillMoveNotification)                      \
    X(NSWindowWillBeginSheetNotification) X(NSWindowDidEndSheetNotification)                    \
    X(NSWindowDidChangeScreenProfileNotification)

#define TKV_OPTIONAL_NOTIFICATIONS(X)                                                            \
    X(NSViewDidUpdateTrackingAreasNotification) X(NSWindowWillStartLiveResizeNotification)      \
    X(NSWindowDidEndLiveResizeNotification)

#define TKV_DEFINE_NAME(name) __attribute__((visibility("default"))) id name = nil;
#define TKV_SET_NAME(name) name = TKVConstantString(#name);

extern "C" {
TKV_REQUIRED_NOTIFICATIONS(TKV_DEFINE_NAME)
#ifndef TKV_PLATFORM_LEGACY
TKV_OPTIONAL_NOTIFICATIONS(TKV_DEFINE_NAME)
#endif
}

namespace appkit {
void DefineNotificationNames() {
    TKV_REQUIRED_NOTIFICATIONS(TKV_SET_NAME)
#ifndef TKV_PLATFORM_LEGACY
    TKV_OPTIONAL_NOTIFICATIONS(TKV_SET_NAME)
#endif
}
}  // namespace appkit
