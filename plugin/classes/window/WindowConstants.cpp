// NSWindowTKV: the class's constants, plain numbers for scripts to pass to the integer state.
// No operation reads them: "Level" passes its value to the toolkit unchanged, so the window
// levels here are numbers of their own, not translated to the toolkit's level numbers.
#include "classes/window/WindowTables.h"

#include <tkvrows/Rows.h>

#include <iterator>

namespace tkv::window {

namespace {

REALconstant gConstants[] = {
    // Style mask bits ("styleMask")
    TKV_CONSTANT("NSBorderlessWindowMask=0"),
    TKV_CONSTANT("NSTitledWindowMask=1"),
    TKV_CONSTANT("NSClosableWindowMask=2"),
    TKV_CONSTANT("NSMiniaturizableWindowMask=4"),
    TKV_CONSTANT("NSResizableWindowMask=8"),
    TKV_CONSTANT("NSTexturedBackgroundWindowMask=256"),
    TKV_CONSTANT("NSUnscaledWindowMask=2048"),
    TKV_CONSTANT("NSUnifiedTitleAndToolbarWindowMask=4096"),
    // Backing locations ("backingLocation", "preferredBackingLocation")
    TKV_CONSTANT("NSWindowBackingLocationDefault=0"),
    TKV_CONSTANT("NSWindowBackingLocationVideoMemory=1"),
    TKV_CONSTANT("NSWindowBackingLocationMainMemory=2"),
    // Sharing types ("sharingType")
    TKV_CONSTANT("NSWindowSharingNone=0"),
    TKV_CONSTANT("NSWindowSharingReadOnly=1"),
    TKV_CONSTANT("NSWindowSharingReadWrite=2"),
    // Collection behaviour bits ("collectionBehavior")
    TKV_CONSTANT("NSWindowCollectionBehaviorDefault=0"),
    TKV_CONSTANT("NSWindowCollectionBehaviorCanJoinAllSpaces=1"),
    TKV_CONSTANT("NSWindowCollectionBehaviorMoveToActiveSpace=2"),
    TKV_CONSTANT("NSWindowCollectionBehaviorManaged=4"),
    TKV_CONSTANT("NSWindowCollectionBehaviorTransient=8"),
    TKV_CONSTANT("NSWindowCollectionBehaviorStationary=16"),
    TKV_CONSTANT("NSWindowCollectionBehaviorParticipatesInCycle=32"),
    TKV_CONSTANT("NSWindowCollectionBehaviorIgnoresCycle=64"),
    // Window number list options
    TKV_CONSTANT("NSWindowNumberListAllApplications=1"),
    TKV_CONSTANT("NSWindowNumberListAllSpaces=16"),
    // Title bar buttons
    TKV_CONSTANT("NSWindowCloseButton=0"),
    TKV_CONSTANT("NSWindowMiniaturizeButton=1"),
    TKV_CONSTANT("NSWindowZoomButton=2"),
    TKV_CONSTANT("NSWindowToolbarButton=3"),
    TKV_CONSTANT("NSWindowDocumentIconButton=4"),
    // Key view selection directions
    TKV_CONSTANT("NSDirectSelection=0"),
    TKV_CONSTANT("NSSelectingNext=1"),
    TKV_CONSTANT("NSSelectingPrevious=2"),
    // Window levels ("Level"); two share 6, and the dock's follows the status window's
    TKV_CONSTANT("NSNormalWindowLevel=4"),
    TKV_CONSTANT("NSFloatingWindowLevel=5"),
    TKV_CONSTANT("NSSubmenuWindowLevel=6"),
    TKV_CONSTANT("NSTornOffMenuWindowLevel=6"),
    TKV_CONSTANT("NSMainMenuWindowLevel=8"),
    TKV_CONSTANT("NSStatusWindowLevel=9"),
    TKV_CONSTANT("NSDockWindowLevel=7"),
    TKV_CONSTANT("NSModalPanelWindowLevel=10"),
    TKV_CONSTANT("NSPopUpMenuWindowLevel=11"),
    TKV_CONSTANT("NSScreenSaverWindowLevel=13"),
};

static_assert(std::size(gConstants) == kConstantCount);

}  // namespace

std::span<REALconstant> ConstantTable() { return gConstants; }

}  // namespace tkv::window
