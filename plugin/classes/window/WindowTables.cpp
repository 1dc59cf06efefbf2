// NSWindowTKV: the class record and its method table, in the order the host has always listed
// the entries: construction and the frame, size constraints, visibility and ordering, then the
// window's state, its document, related objects, operations and actions. Nearly every entry is
// one toolkit message through the pass-through rows (classes/Passthrough.h).
#include "classes/ClassRecords.h"
#include "classes/Passthrough.h"
#include "classes/window/Window.h"
#include "classes/window/WindowTables.h"

#include <AppKit/AppKit.h>

#include <cstddef>
#include <iterator>

namespace tkv {

namespace window {
namespace {

// The window's instance data: Handle, then words no operation reads or writes.
struct WindowData {
    id handle;
    uint32_t reserved[9];
};
static_assert(sizeof(WindowData) == 40 && offsetof(WindowData, handle) == 0);

using Signed = Integer32<NSInteger>;
using Unsigned = Integer32<NSUInteger>;
using Depth = Integer32<int>;  // NSWindowDepth
using Window = KnownWrapper<"NSWindowTKV">;
using Screen = KnownWrapper<"NSScreenTKV">;
using ColorSpace = KnownWrapper<"NSColorSpaceTKV">;
using Color = KnownWrapper<"NSColorTKV">;
using Event = KnownWrapper<"NSEventTKV">;

REALmethodDefinition gMethods[] = {
    // Construction
    TKV_METHOD(ConstructWithContentRect,
               "Constructor(x as double, y as double, w as double, h as double, styleMask as integer, "
               "BackingStoreType as integer, deferCreation as boolean)"),
    TKV_HOST_CLASS_METHOD(ConstructFromHostWindow, "Constructor(w as window)"),

    // The frame
    TKV_ZERO_DEFAULT_GETTER("frame", RectObject, "frame as NSRectTKV"),
    TKV_METHOD(SetFrameRect, "setFrame(frameRect as NSRectTKV, display as boolean)"),
    TKV_SETTER_ROW(setFrameOrigin, point, NSPointTKV, PointObject),
    TKV_SETTER_ROW(setFrameTopLeftPoint, point, NSPointTKV, PointObject),
    TKV_SETTER_ROW(setContentSize, size, NSSizeTKV, SizeObject),
    TKV_METHOD(SetFrameFromDoubles, "SetFrame(left as double, top as double, width as double, height as double)"),
    TKV_METHOD(GetFrame, "GetFrame(byref left as double, byref top as double, byref width as double, byref height as double)"),
    TKV_FUNCTION_STATE(GetFrameComponent<FrameComponent::Left>, SetFrameComponent<FrameComponent::Left>, "Left as double"),
    TKV_FUNCTION_STATE(GetFrameComponent<FrameComponent::Top>, SetFrameComponent<FrameComponent::Top>, "Top as double"),
    TKV_FUNCTION_STATE(GetFrameComponent<FrameComponent::Width>, SetFrameComponent<FrameComponent::Width>, "Width as double"),
    TKV_FUNCTION_STATE(GetFrameComponent<FrameComponent::Height>, SetFrameComponent<FrameComponent::Height>, "Height as double"),
    TKV_TRANSFORM_ROW(convertScreenToBase, p, NSPointTKV, PointObject, NSPointTKV, PointObject),
    TKV_TRANSFORM_ROW(convertBaseToScreen, p, NSPointTKV, PointObject, NSPointTKV, PointObject),
    TKV_ACTION("center", "Center"),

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
    TKV_SENDER_ACTION("makeKeyAndOrderFront:", "Show"),
    TKV_SENDER_ACTION("orderOut:", "Hide"),
    TKV_GETTER("isVisible", Boolean, "Visible as boolean"),
    TKV_SENDER_ACTION_ROW(orderFront),
    TKV_SENDER_ACTION_ROW(orderBack),
    TKV_ACTION_ROW(orderFrontRegardless),
    TKV_ACTION("close", "Close"),
    TKV_SENDER_ACTION_ROW(performClose),
    TKV_SENDER_ACTION_ROW(miniaturize),
    TKV_SENDER_ACTION_ROW(deminiaturize),
    TKV_SENDER_ACTION_ROW(performMiniaturize),
    TKV_SENDER_ACTION_ROW(zoom),
    TKV_SENDER_ACTION_ROW(performZoom),
    TKV_METHOD(WindowHandle, "WindowHandle as integer"),
    TKV_METHOD(ClearFocus, "ClearFocus"),

    // Boolean state
    TKV_GETTER_ROW(canStoreColor, boolean, Boolean),
    TKV_PROPERTY_ROW(hasDynamicDepthLimit, setDynamicDepthLimit, boolean, Boolean),
    TKV_PROPERTY_ROW(isOneShot, setOneShot, boolean, Boolean),
    TKV_GETTER_ROW(areCursorRectsEnabled, boolean, Boolean),
    TKV_PROPERTY_ROW(allowsToolTipsWhenApplicationIsInactive, setAllowsToolTipsWhenApplicationIsInactive, boolean, Boolean),
    TKV_GETTER_ROW(isSheet, boolean, Boolean),
    TKV_GETTER_ROW(isOnActiveSpace, boolean, Boolean),
    TKV_PROPERTY_ROW(canBeVisibleOnAllSpaces, setCanBeVisibleOnAllSpaces, boolean, Boolean),
    TKV_PROPERTY_ROW(canBecomeVisibleWithoutLogin, setCanBecomeVisibleWithoutLogin, boolean, Boolean),
    TKV_PROPERTY_ROW(displaysWhenScreenProfileChanges, setDisplaysWhenScreenProfileChanges, boolean, Boolean),
    TKV_PROPERTY_ROW(allowsConcurrentViewDrawing, setAllowsConcurrentViewDrawing, boolean, Boolean),
    TKV_PROPERTY_ROW(preventsApplicationTerminationWhenModal, setPreventsApplicationTerminationWhenModal, boolean, Boolean),
    TKV_GETTER_ROW(isKeyWindow, boolean, Boolean),
    TKV_GETTER_ROW(isMainWindow, boolean, Boolean),
    TKV_GETTER_ROW(canBecomeKeyWindow, boolean, Boolean),
    TKV_GETTER_ROW(canBecomeMainWindow, boolean, Boolean),
    TKV_GETTER_ROW(worksWhenModal, boolean, Boolean),
    TKV_STATE("isMovable", "setMovable:", Boolean, "Movable as boolean"),
    TKV_PROPERTY_ROW(preservesContentDuringLiveResize, setPreservesContentDuringLiveResize, boolean, Boolean),
    TKV_STATE("isAutodisplay", "setAutodisplay:", Boolean, "Autodisplay as boolean"),
    TKV_PROPERTY_ROW(viewsNeedDisplay, setViewsNeedDisplay, boolean, Boolean),
    TKV_GETTER_ROW(isFlushWindowDisabled, boolean, Boolean),
    TKV_GETTER_ROW(inLiveResize, boolean, Boolean),
    TKV_PROPERTY_ROW(canHide, setCanHide, boolean, Boolean),
    TKV_PROPERTY_ROW(hidesOnDeactivate, setHidesOnDeactivate, boolean, Boolean),
    TKV_PROPERTY_ROW(isMovableByWindowBackground, setMovableByWindowBackground, boolean, Boolean),
    TKV_GETTER_ROW(isZoomed, boolean, Boolean),
    TKV_GETTER_ROW(isMiniaturized, boolean, Boolean),
    TKV_PROPERTY_ROW(hasShadow, setHasShadow, boolean, Boolean),
    TKV_PROPERTY_ROW(isOpaque, setOpaque, boolean, Boolean),
    TKV_PROPERTY_ROW(acceptsMouseMovedEvents, setAcceptsMouseMovedEvents, boolean, Boolean),
    TKV_PROPERTY_ROW(ignoresMouseEvents, setIgnoresMouseEvents, boolean, Boolean),
    TKV_PROPERTY_ROW(showsToolbarButton, setShowsToolbarButton, boolean, Boolean),
    TKV_PROPERTY_ROW(isDocumentEdited, setDocumentEdited, boolean, Boolean),
    TKV_PROPERTY_ROW(showsResizeIndicator, setShowsResizeIndicator, boolean, Boolean),
    TKV_PROPERTY_ROW(isExcludedFromWindowsMenu, setExcludedFromWindowsMenu, boolean, Boolean),
    TKV_SETTER_ROW(useOptimizedDrawing, value, boolean, Boolean),

    // Integer state, passed unchanged both ways
    TKV_PROPERTY_ROW(depthLimit, setDepthLimit, integer, Depth),
    TKV_GETTER_ROW(backingLocation, integer, Unsigned),
    TKV_PROPERTY_ROW(preferredBackingLocation, setPreferredBackingLocation, integer, Unsigned),
    TKV_PROPERTY_ROW(sharingType, setSharingType, integer, Unsigned),
    TKV_GETTER_ROW(gState, integer, Signed),
    TKV_PROPERTY_ROW(backingType, setBackingType, integer, Unsigned),
    TKV_GETTER_ROW(resizeFlags, integer, Signed),
    TKV_PROPERTY_ROW(collectionBehavior, setCollectionBehavior, integer, Unsigned),
    TKV_STATE("level", "setLevel:", Signed, "Level as integer"),
    TKV_PROPERTY_ROW(styleMask, setStyleMask, integer, Unsigned),
    TKV_GETTER_ROW(windowNumber, integer, Signed),

    // Opacity
    TKV_PROPERTY_ROW(alphaValue, setAlphaValue, double, Float32),

    // Titles and the represented document. The toolkit takes none of these strings as nil: the
    // empty script string reaches it as the empty string.
    TKV_STATE("title", "setTitle:", NonNilString, "Title as String"),
    TKV_PROPERTY_ROW(miniwindowTitle, setMiniwindowTitle, String, NonNilString),
    TKV_PROPERTY_ROW(representedFilename, setRepresentedFilename, string, NonNilString),
    TKV_SETTER_ROW(setTitleWithRepresentedFilename, filename, string, NonNilString),
    TKV_STATE("representedFilename", "setRepresentedFilename:", FileItem, "representedFile as folderitem"),
    TKV_SETTER("setTitleWithRepresentedFilename:", FileItem, "setTitleWithRepresentedFile(filename as folderitem)"),
    TKV_PROPERTY_ROW(representedURL, setRepresentedURL, string, URLText),

    // Related objects
    TKV_GETTER_ROW(animator, NSWindowTKV, Window),
    TKV_GETTER_ROW(screen, NSScreenTKV, Screen),
    TKV_GETTER_ROW(deepestScreen, NSScreenTKV, Screen),
    TKV_PROPERTY_ROW(parentWindow, setParentWindow, NSWindowTKV, Window),
    TKV_GETTER_ROW(attachedSheet, NSWindowTKV, Window),
    TKV_GETTER_ROW(firstResponder, NSResponderTKV, ResponderWrapper),
    TKV_PROPERTY_ROW(initialFirstResponder, setInitialFirstResponder, NSViewTKV, ViewWrapper),
    TKV_PROPERTY_ROW(contentView, setContentView, NSViewTKV, ViewWrapper),
    TKV_PROPERTY_ROW(colorSpace, setColorSpace, NSColorSpaceTKV, ColorSpace),
    TKV_PROPERTY_ROW(backgroundColor, setBackgroundColor, NSColorTKV, Color),
    TKV_GETTER_ROW(currentEvent, NSEventTKV, Event),
    TKV_PROPERTY_ROW(miniwindowImage, setMiniwindowImage, variant, ImageInVariant),

    // Operations with a wrapper or a rectangle
    TKV_METHOD(MakeFirstResponder, "makeFirstResponder(r as NSResponderTKV) as boolean"),
    TKV_SETTER_ROW(keyDown, e, NSEventTKV, Event),
    TKV_SETTER_ROW(sendEvent, e, NSEventTKV, Event),
    TKV_SETTER_ROW(invalidateCursorRectsForView, View, NSViewTKV, ViewWrapper),
    TKV_SETTER_ROW(selectKeyViewPrecedingView, view, NSViewTKV, ViewWrapper),
    TKV_SETTER_ROW(cacheImageInRect, r, NSRectTKV, RectObject),
    TKV_TRANSFORM_ROW(dataWithPDFInsideRect, r, NSRectTKV, RectObject, string, DocumentData),
    TKV_TRANSFORM_ROW(dataWithEPSInsideRect, r, NSRectTKV, RectObject, string, DocumentData),

    // Actions with the window as sender
    TKV_SENDER_ACTION_ROW(toggleToolbarShown),
    TKV_SENDER_ACTION_ROW(selectNextKeyView),
    TKV_SENDER_ACTION_ROW(selectPreviousKeyView),
    TKV_SENDER_ACTION_ROW(print),

    // Actions without arguments
    TKV_ACTION_ROW(discardCachedImage),
    TKV_ACTION_ROW(restoreCachedImage),
    TKV_ACTION_ROW(disableCursorRects),
    TKV_ACTION_ROW(enableCursorRects),
    TKV_ACTION_ROW(discardCursorRects),
    TKV_ACTION_ROW(resetCursorRects),
    TKV_ACTION_ROW(disableScreenUpdatesUntilFlush),
    TKV_ACTION_ROW(makeKeyWindow),
    TKV_ACTION_ROW(makeMainWindow),
    TKV_ACTION_ROW(becomeKeyWindow),
    TKV_ACTION_ROW(resignKeyWindow),
    TKV_ACTION_ROW(becomeMainWindow),
    TKV_ACTION_ROW(resignMainWindow),
    TKV_ACTION_ROW(displayIfNeeded),
    TKV_ACTION_ROW(display),
    TKV_ACTION_ROW(flushWindow),
    TKV_ACTION_ROW(flushWindowIfNeeded),
    TKV_ACTION_ROW(enableFlushWindow),
    TKV_ACTION_ROW(disableFlushWindow),
    TKV_ACTION_ROW(update),
    TKV_ACTION_ROW(invalidateShadow),
};

static_assert(std::size(gMethods) == kMethodCount);

}  // namespace
}  // namespace window

REALclassDefinition &WindowClassRecord() {
    static REALclassDefinition record = MakeWrapperClassRecord({
        .name = "NSWindowTKV",
        .dataSize = sizeof(window::WindowData),
        .methods = window::gMethods,
        .constants = window::ConstantTable(),
        .sharedMethods = window::SharedMethodTable(),
    });
    return record;
}

}  // namespace tkv
