// NSWindowTKV: the shared methods, one per window notification name. Each answers the toolkit's
// constant of the same name; NSWindowWillStartLiveResizeNotification and
// NSWindowDidEndLiveResizeNotification are optional (weak imports) and answer nil where the
// running system lacks them.
#include "classes/Passthrough.h"
#include "classes/window/WindowTables.h"

#include <AppKit/AppKit.h>

#include <iterator>

namespace tkv::window {

namespace {

REALmethodDefinition gSharedMethods[] = {
    TKV_NOTIFICATION_NAME(NSWindowDidBecomeKeyNotification),
    TKV_NOTIFICATION_NAME(NSWindowDidBecomeMainNotification),
    TKV_NOTIFICATION_NAME(NSWindowDidChangeScreenNotification),
    TKV_NOTIFICATION_NAME(NSWindowDidDeminiaturizeNotification),
    TKV_NOTIFICATION_NAME(NSWindowDidExposeNotification),
    TKV_NOTIFICATION_NAME(NSWindowDidMiniaturizeNotification),
    TKV_NOTIFICATION_NAME(NSWindowDidMoveNotification),
    TKV_NOTIFICATION_NAME(NSWindowDidResignKeyNotification),
    TKV_NOTIFICATION_NAME(NSWindowDidResignMainNotification),
    TKV_NOTIFICATION_NAME(NSWindowDidResizeNotification),
    TKV_NOTIFICATION_NAME(NSWindowDidUpdateNotification),
    TKV_NOTIFICATION_NAME(NSWindowWillCloseNotification),
    TKV_NOTIFICATION_NAME(NSWindowWillMiniaturizeNotification),
    TKV_NOTIFICATION_NAME(NSWindowWillMoveNotification),
    TKV_NOTIFICATION_NAME(NSWindowWillBeginSheetNotification),
    TKV_NOTIFICATION_NAME(NSWindowDidEndSheetNotification),
    TKV_NOTIFICATION_NAME(NSWindowDidChangeScreenProfileNotification),
    TKV_NOTIFICATION_NAME(NSWindowWillStartLiveResizeNotification),
    TKV_NOTIFICATION_NAME(NSWindowDidEndLiveResizeNotification),
};

static_assert(std::size(gSharedMethods) == kSharedMethodCount);

}  // namespace

std::span<REALmethodDefinition> SharedMethodTable() { return gSharedMethods; }

}  // namespace tkv::window
