// NSWindowTKV: every declaration in the host's table order, which entries are computed
// properties, the notification names (also where the system lacks the optional two) and the
// constants as plain numbers.
#include <cstdlib>

#include "ClassesFixture.h"

namespace classes_test {
namespace {

// A method entry as the host lists it; `computed` when it carries a setter too.
struct Entry {
    const char *declaration;
    bool computed = false;
};
constexpr bool kComputed = true;

const Entry kMethods[] = {
    // Construction, the frame, size constraints, visibility and ordering
    {"Constructor(x as double, y as double, w as double, h as double, styleMask as integer, BackingStoreType as "
     "integer, deferCreation as boolean)"},
    {"Constructor(w as window)"},
    {"frame as NSRectTKV"},
    {"setFrame(frameRect as NSRectTKV, display as boolean)"},
    {"setFrameOrigin(point as NSPointTKV)"},
    {"setFrameTopLeftPoint(point as NSPointTKV)"},
    {"setContentSize(size as NSSizeTKV)"},
    {"SetFrame(left as double, top as double, width as double, height as double)"},
    {"GetFrame(byref left as double, byref top as double, byref width as double, byref height as double)"},
    {"Left as double", kComputed},
    {"Top as double", kComputed},
    {"Width as double", kComputed},
    {"Height as double", kComputed},
    {"convertScreenToBase(p as NSPointTKV) as NSPointTKV"},
    {"convertBaseToScreen(p as NSPointTKV) as NSPointTKV"},
    {"Center"},
    {"minSize as NSSizeTKV", kComputed},
    {"maxSize as NSSizeTKV", kComputed},
    {"contentMinSize as NSSizeTKV", kComputed},
    {"contentMaxSize as NSSizeTKV", kComputed},
    {"aspectRatio as NSSizeTKV", kComputed},
    {"contentAspectRatio as NSSizeTKV", kComputed},
    {"resizeIncrements as NSSizeTKV", kComputed},
    {"contentResizeIncrements as NSSizeTKV", kComputed},
    {"Show"},
    {"Hide"},
    {"Visible as boolean"},
    {"orderFront"},
    {"orderBack"},
    {"orderFrontRegardless"},
    {"Close"},
    {"performClose"},
    {"miniaturize"},
    {"deminiaturize"},
    {"performMiniaturize"},
    {"zoom"},
    {"performZoom"},
    {"WindowHandle as integer"},
    {"ClearFocus"},
    // Boolean state
    {"canStoreColor as boolean"},
    {"hasDynamicDepthLimit as boolean", kComputed},
    {"isOneShot as boolean", kComputed},
    {"areCursorRectsEnabled as boolean"},
    {"allowsToolTipsWhenApplicationIsInactive as boolean", kComputed},
    {"isSheet as boolean"},
    {"isOnActiveSpace as boolean"},
    {"canBeVisibleOnAllSpaces as boolean", kComputed},
    {"canBecomeVisibleWithoutLogin as boolean", kComputed},
    {"displaysWhenScreenProfileChanges as boolean", kComputed},
    {"allowsConcurrentViewDrawing as boolean", kComputed},
    {"preventsApplicationTerminationWhenModal as boolean", kComputed},
    {"isKeyWindow as boolean"},
    {"isMainWindow as boolean"},
    {"canBecomeKeyWindow as boolean"},
    {"canBecomeMainWindow as boolean"},
    {"worksWhenModal as boolean"},
    {"Movable as boolean", kComputed},
    {"preservesContentDuringLiveResize as boolean", kComputed},
    {"Autodisplay as boolean", kComputed},
    {"viewsNeedDisplay as boolean", kComputed},
    {"isFlushWindowDisabled as boolean"},
    {"inLiveResize as boolean"},
    {"canHide as boolean", kComputed},
    {"hidesOnDeactivate as boolean", kComputed},
    {"isMovableByWindowBackground as boolean", kComputed},
    {"isZoomed as boolean"},
    {"isMiniaturized as boolean"},
    {"hasShadow as boolean", kComputed},
    {"isOpaque as boolean", kComputed},
    {"acceptsMouseMovedEvents as boolean", kComputed},
    {"ignoresMouseEvents as boolean", kComputed},
    {"showsToolbarButton as boolean", kComputed},
    {"isDocumentEdited as boolean", kComputed},
    {"showsResizeIndicator as boolean", kComputed},
    {"isExcludedFromWindowsMenu as boolean", kComputed},
    {"useOptimizedDrawing(value as boolean)"},
    // Integer state and opacity
    {"depthLimit as integer", kComputed},
    {"backingLocation as integer"},
    {"preferredBackingLocation as integer", kComputed},
    {"sharingType as integer", kComputed},
    {"gState as integer"},
    {"backingType as integer", kComputed},
    {"resizeFlags as integer"},
    {"collectionBehavior as integer", kComputed},
    {"Level as integer", kComputed},
    {"styleMask as integer", kComputed},
    {"windowNumber as integer"},
    {"alphaValue as double", kComputed},
    // Strings, files and URLs
    {"Title as String", kComputed},
    {"miniwindowTitle as String", kComputed},
    {"representedFilename as string", kComputed},
    {"setTitleWithRepresentedFilename(filename as string)"},
    {"representedFile as folderitem", kComputed},
    {"setTitleWithRepresentedFile(filename as folderitem)"},
    {"representedURL as string", kComputed},
    // Related objects
    {"animator as NSWindowTKV"},
    {"screen as NSScreenTKV"},
    {"deepestScreen as NSScreenTKV"},
    {"parentWindow as NSWindowTKV", kComputed},
    {"attachedSheet as NSWindowTKV"},
    {"firstResponder as NSResponderTKV"},
    {"initialFirstResponder as NSViewTKV", kComputed},
    {"contentView as NSViewTKV", kComputed},
    {"colorSpace as NSColorSpaceTKV", kComputed},
    {"backgroundColor as NSColorTKV", kComputed},
    {"currentEvent as NSEventTKV"},
    {"miniwindowImage as variant", kComputed},
    // Operations with a wrapper or a rectangle
    {"makeFirstResponder(r as NSResponderTKV) as boolean"},
    {"keyDown(e as NSEventTKV)"},
    {"sendEvent(e as NSEventTKV)"},
    {"invalidateCursorRectsForView(View as NSViewTKV)"},
    {"selectKeyViewPrecedingView(view as NSViewTKV)"},
    {"cacheImageInRect(r as NSRectTKV)"},
    {"dataWithPDFInsideRect(r as NSRectTKV) as string"},
    {"dataWithEPSInsideRect(r as NSRectTKV) as string"},
    // Actions
    {"toggleToolbarShown"},
    {"selectNextKeyView"},
    {"selectPreviousKeyView"},
    {"print"},
    {"discardCachedImage"},
    {"restoreCachedImage"},
    {"disableCursorRects"},
    {"enableCursorRects"},
    {"discardCursorRects"},
    {"resetCursorRects"},
    {"disableScreenUpdatesUntilFlush"},
    {"makeKeyWindow"},
    {"makeMainWindow"},
    {"becomeKeyWindow"},
    {"resignKeyWindow"},
    {"becomeMainWindow"},
    {"resignMainWindow"},
    {"displayIfNeeded"},
    {"display"},
    {"flushWindow"},
    {"flushWindowIfNeeded"},
    {"enableFlushWindow"},
    {"disableFlushWindow"},
    {"update"},
    {"invalidateShadow"},
};

const char *const kRequiredNotificationNames[] = {
    "NSWindowDidBecomeKeyNotification",     "NSWindowDidBecomeMainNotification",
    "NSWindowDidChangeScreenNotification",  "NSWindowDidDeminiaturizeNotification",
    "NSWindowDidExposeNotification",        "NSWindowDidMiniaturizeNotification",
    "NSWindowDidMoveNotification",          "NSWindowDidResignKeyNotification",
    "NSWindowDidResignMainNotification",    "NSWindowDidResizeNotification",
    "NSWindowDidUpdateNotification",        "NSWindowWillCloseNotification",
    "NSWindowWillMiniaturizeNotification",  "NSWindowWillMoveNotification",
    "NSWindowWillBeginSheetNotification",   "NSWindowDidEndSheetNotification",
    "NSWindowDidChangeScreenProfileNotification",
};
const char *const kOptionalNotificationNames[] = {
    "NSWindowWillStartLiveResizeNotification",
    "NSWindowDidEndLiveResizeNotification",
};

const char *const kConstants[] = {
    "NSBorderlessWindowMask=0",
    "NSTitledWindowMask=1",
    "NSClosableWindowMask=2",
    "NSMiniaturizableWindowMask=4",
    "NSResizableWindowMask=8",
    "NSTexturedBackgroundWindowMask=256",
    "NSUnscaledWindowMask=2048",
    "NSUnifiedTitleAndToolbarWindowMask=4096",
    "NSWindowBackingLocationDefault=0",
    "NSWindowBackingLocationVideoMemory=1",
    "NSWindowBackingLocationMainMemory=2",
    "NSWindowSharingNone=0",
    "NSWindowSharingReadOnly=1",
    "NSWindowSharingReadWrite=2",
    "NSWindowCollectionBehaviorDefault=0",
    "NSWindowCollectionBehaviorCanJoinAllSpaces=1",
    "NSWindowCollectionBehaviorMoveToActiveSpace=2",
    "NSWindowCollectionBehaviorManaged=4",
    "NSWindowCollectionBehaviorTransient=8",
    "NSWindowCollectionBehaviorStationary=16",
    "NSWindowCollectionBehaviorParticipatesInCycle=32",
    "NSWindowCollectionBehaviorIgnoresCycle=64",
    "NSWindowNumberListAllApplications=1",
    "NSWindowNumberListAllSpaces=16",
    "NSWindowCloseButton=0",
    "NSWindowMiniaturizeButton=1",
    "NSWindowZoomButton=2",
    "NSWindowToolbarButton=3",
    "NSWindowDocumentIconButton=4",
    "NSDirectSelection=0",
    "NSSelectingNext=1",
    "NSSelectingPrevious=2",
    "NSNormalWindowLevel=4",
    "NSFloatingWindowLevel=5",
    "NSSubmenuWindowLevel=6",
    "NSTornOffMenuWindowLevel=6",
    "NSMainMenuWindowLevel=8",
    "NSStatusWindowLevel=9",
    "NSDockWindowLevel=7",
    "NSModalPanelWindowLevel=10",
    "NSPopUpMenuWindowLevel=11",
    "NSScreenSaverWindowLevel=13",
};

class WindowDeclarationsTest : public ClassesTest {
  protected:
    const host::ClassInfo &WindowClass() {
        const host::ClassInfo *cls = host_.FindClass("NSWindowTKV");
        if (!cls) throw std::runtime_error("NSWindowTKV is not registered");
        return *cls;
    }
};

TEST_F(WindowDeclarationsTest, MethodsInTableOrderWithTheirSettersAndFlags) {
    const host::ClassInfo &cls = WindowClass();
    ASSERT_EQ(cls.methods.size(), std::size(kMethods));
    ASSERT_EQ(cls.methods.size(), 140u);
    size_t computed = 0;
    for (size_t i = 0; i < cls.methods.size(); ++i) {
        const host::MethodInfo &m = cls.methods[i];
        SCOPED_TRACE("entry " + std::to_string(i));
        EXPECT_EQ(m.declarationText, kMethods[i].declaration);
        EXPECT_EQ(m.problem, "");
        EXPECT_NE(m.function, nullptr);
        EXPECT_EQ(m.setter != nullptr, kMethods[i].computed) << m.declarationText;
        EXPECT_EQ(m.flags, m.declarationText == "Constructor(w as window)" ? kHostClassFlags : kMethodFlags);
        computed += m.setter != nullptr;
    }
    EXPECT_EQ(computed, 54u);
    ASSERT_EQ(cls.properties.size(), 1u);
    EXPECT_EQ(cls.properties.front().name, "Handle");
    EXPECT_EQ(cls.superName, "");
}

TEST_F(WindowDeclarationsTest, SharedMethodsAreTheNotificationNamesInTableOrder) {
    const host::ClassInfo &cls = WindowClass();
    std::vector<std::string> expected;
    for (const char *name : kRequiredNotificationNames) expected.push_back(std::string(name) + " as string");
    for (const char *name : kOptionalNotificationNames) expected.push_back(std::string(name) + " as string");
    std::vector<std::string> declared;
    for (const host::MethodInfo &m : cls.sharedMethods) {
        declared.push_back(m.declarationText);
        EXPECT_EQ(m.flags, kMethodFlags) << m.declarationText;
        EXPECT_EQ(m.setter, nullptr) << m.declarationText;
    }
    EXPECT_EQ(declared, expected);
    EXPECT_EQ(declared.size(), 19u);
}

TEST_F(WindowDeclarationsTest, ConstantsInTableOrderAsPlainNumbers) {
    const host::ClassInfo &cls = WindowClass();
    std::vector<std::string> declared;
    for (const host::ConstantInfo &c : cls.constants) {
        declared.push_back(c.declaration);
        EXPECT_EQ(c.flags, kConstantFlags) << c.declaration;
    }
    EXPECT_EQ(declared, std::vector<std::string>(std::begin(kConstants), std::end(kConstants)));
    EXPECT_EQ(declared.size(), 42u);
    // Read through the host, each has the number written after its equals sign.
    for (const char *text : kConstants) {
        std::string declaration = text;
        size_t equals = declaration.find('=');
        Value value = host_.Constant("NSWindowTKV", declaration.substr(0, equals));
        EXPECT_EQ(value.AsInteger(), std::stoi(declaration.substr(equals + 1))) << declaration;
    }
}

// The shared methods start the toolkit themselves and need no window. The legacy run (the
// system without the two optional names) answers nil for those two.
class WindowNotificationNameTest : public ClassesTest {};

TEST_F(WindowNotificationNameTest, NamesAreTheToolkitsBeforeAnyWindowExistsAndNilForAMissingOne) {
    const bool legacy = std::getenv("TKV_EXPECT_LEGACY_PLATFORM") != nullptr;
    ASSERT_EQ(&NSWindowWillStartLiveResizeNotification == nullptr, legacy)
        << "the platform variant is not the one this run expects";
    ASSERT_EQ(&NSWindowDidEndLiveResizeNotification == nullptr, legacy);
    ASSERT_EQ(TKVLiveObjectCount("NSWindow"), 0);
    TraceScope trace;
    for (const char *name : kRequiredNotificationNames) {
        Value text = host_.CallShared("NSWindowTKV", name);
        ASSERT_EQ(text.kind(), host::Kind::String) << name;
        EXPECT_EQ(host::Text(text.AsString()), name);
    }
    for (const char *name : kOptionalNotificationNames) {
        Value text = host_.CallShared("NSWindowTKV", name);
        if (legacy)
            EXPECT_TRUE(text.IsNil()) << name;
        else
            EXPECT_EQ(host::Text(text.AsString()), name);
    }
    EXPECT_EQ(TKVLiveObjectCount("NSWindow"), 0);
    EXPECT_EQ(trace.Lines(), std::vector<std::string>{}) << "a constant is read, no message sent";
}

}  // namespace
}  // namespace classes_test
