// NSViewTKV: the class record and its declaration tables. View wrappers share the responder's
// instance record and inherit its class constructor, destructor, Handle property and methods.
#include "classes/ClassRecords.h"
#include "classes/Passthrough.h"
#include "classes/responder/Responder.h"
#include "classes/view/View.h"
#include "classes/view/ViewGeometry.h"

#include <AppKit/AppKit.h>

#include <iterator>

namespace tkv {

namespace {

using Mask = Integer32<NSUInteger>;
using Window = KnownWrapper<"NSWindowTKV">;

// ---------- Properties ----------

REALproperty gProperties[] = {
    TKV_PROPERTY("frameTop", "double", view::GetFrameComponent<FrameComponent::Top>,
                 view::SetFrameComponent<FrameComponent::Top>),
    TKV_PROPERTY("frameLeft", "double", view::GetFrameComponent<FrameComponent::Left>,
                 view::SetFrameComponent<FrameComponent::Left>),
    TKV_PROPERTY("frameWidth", "double", view::GetFrameComponent<FrameComponent::Width>,
                 view::SetFrameComponent<FrameComponent::Width>),
    TKV_PROPERTY("frameHeight", "double", view::GetFrameComponent<FrameComponent::Height>,
                 view::SetFrameComponent<FrameComponent::Height>),
};
static_assert(std::size(gProperties) == 4);

// ---------- Methods ----------

// Entries in the order the host has always listed them.
REALmethodDefinition gMethods[] = {
    TKV_METHOD(view::NSViewClassMarker, "_NSViewClass"),
    TKV_METHOD(view::ConstructDefault, "Constructor"),
    TKV_METHOD(view::ConstructFromHandle, "Constructor(Handle as integer)"),
    TKV_METHOD(view::ConstructWithFrame, "Constructor(left as double, top as double, width as double, height as double)"),
    TKV_ACTION("removeAllToolTips", "removeAllToolTips"),
    TKV_SETTER("scaleUnitSquareToSize:", SizeObject, "scaleUnitSquareToSize(size as NSSizeTKV)"),
    TKV_TRANSFORM2("convertRect:fromView:", RectObject, ViewWrapper, RectObject, "convertRectFromView(rect as NSRectTKV, View as NSViewTKV) as NSRectTKV"),
    TKV_TRANSFORM2("convertPoint:fromView:", PointObject, ViewWrapper, PointObject, "convertPointFromView(point as NSPointTKV, View as NSViewTKV) as NSPointTKV"),
    TKV_TRANSFORM2("convertRect:toView:", RectObject, ViewWrapper, RectObject, "convertRectToView(rect as NSRectTKV, View as NSViewTKV) as NSRectTKV"),
    TKV_TRANSFORM2("convertPoint:toView:", PointObject, ViewWrapper, PointObject, "convertPointToView(point as NSPointTKV, View as NSViewTKV) as NSPointTKV"),
    TKV_TRANSFORM2("convertSize:toView:", SizeObject, ViewWrapper, SizeObject, "convertSizeToView(Size as NSSizeTKV, View as NSViewTKV) as NSSizeTKV"),
    TKV_TRANSFORM2("convertSize:fromView:", SizeObject, ViewWrapper, SizeObject, "convertSizeFromView(Size as NSSizeTKV, View as NSViewTKV) as NSSizeTKV"),
    TKV_GETTER("animator", ViewWrapper, "animator as NSViewTKV"),
    TKV_METHOD(view::ClassPath, "classPath as string"),
    TKV_GETTER("className", String, "className as string"),
    TKV_STATE("wantsRestingTouches", "setWantsRestingTouches:", Boolean, "wantsRestingTouches as boolean"),
    TKV_STATE("acceptsTouchEvents", "setAcceptsTouchEvents:", Boolean, "acceptsTouchEvents as boolean"),
    TKV_ZERO_DEFAULT_GETTER("visibleRect", RectObject, "visibleRect as NSRectTKV"),
    TKV_STATE("canDrawConcurrently", "setCanDrawConcurrently:", Boolean, "canDrawConcurrently as boolean"),
    TKV_GETTER("canDraw", Boolean, "canDraw as boolean"),
    TKV_STATE("frameCenterRotation", "setFrameCenterRotation:", Float32, "frameCenterRotation as double"),
    TKV_GETTER("wantsDefaultClipping", Boolean, "wantsDefaultClipping as boolean"),
    TKV_TRANSFORM("ancestorSharedWithView:", ViewWrapper, ViewWrapper, "ancestorSharedWithView(view as NSViewTKV) as NSViewTKV"),
    TKV_GETTER("opaqueAncestor", ViewWrapper, "opaqueAncestor as NSViewTKV"),
    TKV_METHOD(view::Subviews, "subviews as NSViewTKV()"),
    TKV_GETTER("window", Window, "window as NSWindowTKV"),
    TKV_METHOD(view::RenderImage, "RenderImage(subviews as boolean=false) as variant"),
    TKV_METHOD(view::DataWithPDFInsideRect, "dataWithPDFInsideRect(left as double, top as double, width as double, height as double) as string"),
    TKV_METHOD(view::DataWithEPSInsideRect, "dataWithEPSInsideRect(left as double, top as double, width as double, height as double) as string"),
    TKV_STATE("autoresizingMask", "setAutoresizingMask:", Mask, "autoresizingMask as Integer"),
    TKV_STATE("autoresizesSubviews", "setAutoresizesSubviews:", Boolean, "autoresizesSubviews as boolean"),
    TKV_STATE("focusRingType", "setFocusRingType:", Mask, "focusRingType as Integer"),
    TKV_STATE("wantsLayer", "setWantsLayer:", Boolean, "wantsLayer as Boolean"),
    TKV_STATE("alphaValue", "setAlphaValue:", Float32, "alphaValue as double"),
    TKV_TRANSFORM("isDescendantOf:", ViewWrapper, Boolean, "isDescendantOf(view as NSViewTKV) as boolean"),
    TKV_METHOD((view::SetPair<"setBoundsOrigin:", NSPoint>), "setBoundsOrigin(left as double, top as double)"),
    TKV_METHOD((view::SetPair<"setBoundsSize:", NSSize>), "setBoundsSize(width as double, height as double)"),
    TKV_METHOD((view::SetPair<"setFrameOrigin:", NSPoint>), "setFrameOrigin(left as double, top as double)"),
    TKV_METHOD((view::SetPair<"setFrameSize:", NSSize>), "setFrameSize(width as double, height as double)"),
    TKV_ZERO_DEFAULT_STATE("frame", "setFrame:", RectObject, "frame as NSRectTKV"),
    TKV_ZERO_DEFAULT_STATE("bounds", "setBounds:", RectObject, "bounds as NSRectTKV"),
    TKV_STATE("frameRotation", "setFrameRotation:", Float32, "frameRotation as double"),
    TKV_STATE("boundsRotation", "setBoundsRotation:", Float32, "boundsRotation as double"),
    TKV_GETTER("superview", ViewWrapper, "superview as NSViewTKV"),
    TKV_STATE("isHidden", "setHidden:", Boolean, "isHidden as Boolean"),
    TKV_GETTER("isHiddenOrHasHiddenAncestor", Boolean, "isHiddenOrHasHiddenAncestor as Boolean"),
    TKV_GETTER("isOpaque", Boolean, "isOpaque as Boolean"),
    TKV_GETTER("isFlipped", Boolean, "isFlipped as Boolean"),
    TKV_GETTER("isRotatedFromBase", Boolean, "isRotatedFromBase as Boolean"),
    TKV_GETTER("isRotatedOrScaledFromBase", Boolean, "isRotatedOrScaledFromBase as Boolean"),
    TKV_STATE("needsDisplay", "setNeedsDisplay:", Boolean, "needsDisplay as Boolean"),
    // nil removes the tool tip: the empty script string reaches the toolkit as nil.
    TKV_STATE("toolTip", "setToolTip:", String, "toolTip as string"),
    TKV_SETTER("addSubview:", ViewWrapper, "addSubview(subview as NSViewTKV)"),
    TKV_ACTION("removeFromSuperview", "removeFromSuperview"),
};

static_assert(std::size(gMethods) == 54);

// ---------- Shared methods: the view notification names ----------

// NSViewDidUpdateTrackingAreasNotification is optional: nil where the toolkit lacks it.
REALmethodDefinition gSharedMethods[] = {
    TKV_NOTIFICATION_NAME(NSViewFrameDidChangeNotification),
    TKV_NOTIFICATION_NAME(NSViewFocusDidChangeNotification),
    TKV_NOTIFICATION_NAME(NSViewBoundsDidChangeNotification),
    TKV_NOTIFICATION_NAME(NSViewGlobalFrameDidChangeNotification),
    TKV_NOTIFICATION_NAME(NSViewDidUpdateTrackingAreasNotification),
};

static_assert(std::size(gSharedMethods) == 5);

// ---------- Constants ----------

REALconstant gConstants[] = {
    // Focus ring types ("focusRingType as Integer")
    TKV_CONSTANT("NSFocusRingTypeDefault = 0"),
    TKV_CONSTANT("NSFocusRingTypeNone = 1"),
    TKV_CONSTANT("NSFocusRingTypeExterior = 2"),
    // Border types
    TKV_CONSTANT("NSNoBorder = 0"),
    TKV_CONSTANT("NSLineBorder = 1"),
    TKV_CONSTANT("NSBezelBorder = 2"),
    TKV_CONSTANT("NSGrooveBorder = 3"),
    // Autoresizing mask bits ("autoresizingMask as Integer")
    TKV_CONSTANT("NSViewNotSizable = 0"),
    TKV_CONSTANT("NSViewMinXMargin = 1"),
    TKV_CONSTANT("NSViewWidthSizable = 2"),
    TKV_CONSTANT("NSViewMaxXMargin = 4"),
    TKV_CONSTANT("NSViewMinYMargin = 8"),
    TKV_CONSTANT("NSViewHeightSizable = 16"),
    TKV_CONSTANT("NSViewMaxYMargin = 32"),
    // Layer contents redraw policies
    TKV_CONSTANT("NSViewLayerContentsRedrawNever = 0"),
    TKV_CONSTANT("NSViewLayerContentsRedrawOnSetNeedsDisplay = 1"),
    TKV_CONSTANT("NSViewLayerContentsRedrawDuringViewResize = 2"),
    TKV_CONSTANT("NSViewLayerContentsRedrawBeforeViewResize = 3"),
};

static_assert(std::size(gConstants) == 18);

}  // namespace

REALclassDefinition &ViewClassRecord() {
    static REALclassDefinition record = MakeClassRecord({
        .name = "NSViewTKV",
        .superName = "NSResponderTKV",
        .dataSize = sizeof(ResponderData),
        .properties = gProperties,
        .methods = gMethods,
        .constants = gConstants,
        .sharedMethods = gSharedMethods,
    });
    return record;
}

}  // namespace tkv
