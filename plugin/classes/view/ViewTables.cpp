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

using view::FrameComponent;
using Mask = Integer32<NSUInteger>;
using Window = KnownWrapper<"NSWindowTKV">;

// ---------- Properties ----------

#define TKV_FRAME_PROPERTY(name, component)                                                                \
    {0, name, "double", kPropertyFlags, Fn(view::GetFrameComponent<FrameComponent::component>),          \
     Fn(view::SetFrameComponent<FrameComponent::component>), 0, 0, 0, 0}

REALproperty gProperties[] = {
    TKV_FRAME_PROPERTY("frameTop", Top),
    TKV_FRAME_PROPERTY("frameLeft", Left),
    TKV_FRAME_PROPERTY("frameWidth", Width),
    TKV_FRAME_PROPERTY("frameHeight", Height),
};

#undef TKV_FRAME_PROPERTY
static_assert(std::size(gProperties) == 4);

// ---------- Methods ----------

#define TKV_METHOD(function, declaration) {Fn(function), nullptr, declaration, kMethodFlags}
// A computed property: the getter reads, the setter writes, both through the same conversion.
#define TKV_STATE(getter, setter, conversion, declaration) \
    {Fn(Get<getter, conversion>), Fn(Set<setter, conversion>), declaration, kMethodFlags}
// The same for a rectangle, which an empty wrapper answers with zeros itself.
#define TKV_RECT_STATE(getter, setter, declaration) \
    {Fn(GetWithZeroDefault<getter, RectObject>), Fn(Set<setter, RectObject>), declaration, kMethodFlags}
// A value converted from or to the coordinates of another view (nil: the window's).
#define TKV_CONVERSION(selector, value, declaration) \
    TKV_METHOD((Transform2<selector, value, ViewWrapper, value>), declaration)

// Entries in the order the host has always listed them.
REALmethodDefinition gMethods[] = {
    TKV_METHOD(view::NSViewClassMarker, "_NSViewClass"),
    TKV_METHOD(view::ConstructDefault, "Constructor"),
    TKV_METHOD(view::ConstructFromHandle, "Constructor(Handle as integer)"),
    TKV_METHOD(view::ConstructWithFrame, "Constructor(left as double, top as double, width as double, height as double)"),
    TKV_METHOD(Action<"removeAllToolTips">, "removeAllToolTips"),
    TKV_METHOD((Set<"scaleUnitSquareToSize:", SizeObject>), "scaleUnitSquareToSize(size as NSSizeTKV)"),
    TKV_CONVERSION("convertRect:fromView:", RectObject, "convertRectFromView(rect as NSRectTKV, View as NSViewTKV) as NSRectTKV"),
    TKV_CONVERSION("convertPoint:fromView:", PointObject, "convertPointFromView(point as NSPointTKV, View as NSViewTKV) as NSPointTKV"),
    TKV_CONVERSION("convertRect:toView:", RectObject, "convertRectToView(rect as NSRectTKV, View as NSViewTKV) as NSRectTKV"),
    TKV_CONVERSION("convertPoint:toView:", PointObject, "convertPointToView(point as NSPointTKV, View as NSViewTKV) as NSPointTKV"),
    TKV_CONVERSION("convertSize:toView:", SizeObject, "convertSizeToView(Size as NSSizeTKV, View as NSViewTKV) as NSSizeTKV"),
    TKV_CONVERSION("convertSize:fromView:", SizeObject, "convertSizeFromView(Size as NSSizeTKV, View as NSViewTKV) as NSSizeTKV"),
    TKV_METHOD((Get<"animator", ViewWrapper>), "animator as NSViewTKV"),
    TKV_METHOD(view::ClassPath, "classPath as string"),
    TKV_METHOD((Get<"className", String>), "className as string"),
    TKV_STATE("wantsRestingTouches", "setWantsRestingTouches:", Boolean, "wantsRestingTouches as boolean"),
    TKV_STATE("acceptsTouchEvents", "setAcceptsTouchEvents:", Boolean, "acceptsTouchEvents as boolean"),
    TKV_METHOD((GetWithZeroDefault<"visibleRect", RectObject>), "visibleRect as NSRectTKV"),
    TKV_STATE("canDrawConcurrently", "setCanDrawConcurrently:", Boolean, "canDrawConcurrently as boolean"),
    TKV_METHOD((Get<"canDraw", Boolean>), "canDraw as boolean"),
    TKV_STATE("frameCenterRotation", "setFrameCenterRotation:", Float32, "frameCenterRotation as double"),
    TKV_METHOD((Get<"wantsDefaultClipping", Boolean>), "wantsDefaultClipping as boolean"),
    TKV_METHOD((Transform<"ancestorSharedWithView:", ViewWrapper, ViewWrapper>), "ancestorSharedWithView(view as NSViewTKV) as NSViewTKV"),
    TKV_METHOD((Get<"opaqueAncestor", ViewWrapper>), "opaqueAncestor as NSViewTKV"),
    TKV_METHOD(view::Subviews, "subviews as NSViewTKV()"),
    TKV_METHOD((Get<"window", Window>), "window as NSWindowTKV"),
    TKV_METHOD(view::RenderImage, "RenderImage(subviews as boolean=false) as variant"),
    TKV_METHOD(view::DataWithPDFInsideRect, "dataWithPDFInsideRect(left as double, top as double, width as double, height as double) as string"),
    TKV_METHOD(view::DataWithEPSInsideRect, "dataWithEPSInsideRect(left as double, top as double, width as double, height as double) as string"),
    TKV_STATE("autoresizingMask", "setAutoresizingMask:", Mask, "autoresizingMask as Integer"),
    TKV_STATE("autoresizesSubviews", "setAutoresizesSubviews:", Boolean, "autoresizesSubviews as boolean"),
    TKV_STATE("focusRingType", "setFocusRingType:", Mask, "focusRingType as Integer"),
    TKV_STATE("wantsLayer", "setWantsLayer:", Boolean, "wantsLayer as Boolean"),
    TKV_STATE("alphaValue", "setAlphaValue:", Float32, "alphaValue as double"),
    TKV_METHOD((Transform<"isDescendantOf:", ViewWrapper, Boolean>), "isDescendantOf(view as NSViewTKV) as boolean"),
    TKV_METHOD((view::SetPair<"setBoundsOrigin:", NSPoint>), "setBoundsOrigin(left as double, top as double)"),
    TKV_METHOD((view::SetPair<"setBoundsSize:", NSSize>), "setBoundsSize(width as double, height as double)"),
    TKV_METHOD((view::SetPair<"setFrameOrigin:", NSPoint>), "setFrameOrigin(left as double, top as double)"),
    TKV_METHOD((view::SetPair<"setFrameSize:", NSSize>), "setFrameSize(width as double, height as double)"),
    TKV_RECT_STATE("frame", "setFrame:", "frame as NSRectTKV"),
    TKV_RECT_STATE("bounds", "setBounds:", "bounds as NSRectTKV"),
    TKV_STATE("frameRotation", "setFrameRotation:", Float32, "frameRotation as double"),
    TKV_STATE("boundsRotation", "setBoundsRotation:", Float32, "boundsRotation as double"),
    TKV_METHOD((Get<"superview", ViewWrapper>), "superview as NSViewTKV"),
    TKV_STATE("isHidden", "setHidden:", Boolean, "isHidden as Boolean"),
    TKV_METHOD((Get<"isHiddenOrHasHiddenAncestor", Boolean>), "isHiddenOrHasHiddenAncestor as Boolean"),
    TKV_METHOD((Get<"isOpaque", Boolean>), "isOpaque as Boolean"),
    TKV_METHOD((Get<"isFlipped", Boolean>), "isFlipped as Boolean"),
    TKV_METHOD((Get<"isRotatedFromBase", Boolean>), "isRotatedFromBase as Boolean"),
    TKV_METHOD((Get<"isRotatedOrScaledFromBase", Boolean>), "isRotatedOrScaledFromBase as Boolean"),
    TKV_STATE("needsDisplay", "setNeedsDisplay:", Boolean, "needsDisplay as Boolean"),
    TKV_STATE("toolTip", "setToolTip:", String, "toolTip as string"),
    TKV_METHOD((Set<"addSubview:", ViewWrapper>), "addSubview(subview as NSViewTKV)"),
    TKV_METHOD(Action<"removeFromSuperview">, "removeFromSuperview"),
};

#undef TKV_METHOD
#undef TKV_STATE
#undef TKV_RECT_STATE
#undef TKV_CONVERSION
static_assert(std::size(gMethods) == 54);

// ---------- Shared methods: the view notification names ----------

// NSViewDidUpdateTrackingAreasNotification is optional: nil where the toolkit lacks it.
#define TKV_NOTIFICATION_NAME(name) \
    {Fn(SharedConstant<decltype([] { return &name; }), String>), nullptr, #name " as string", kMethodFlags}

REALmethodDefinition gSharedMethods[] = {
    TKV_NOTIFICATION_NAME(NSViewFrameDidChangeNotification),
    TKV_NOTIFICATION_NAME(NSViewFocusDidChangeNotification),
    TKV_NOTIFICATION_NAME(NSViewBoundsDidChangeNotification),
    TKV_NOTIFICATION_NAME(NSViewGlobalFrameDidChangeNotification),
    TKV_NOTIFICATION_NAME(NSViewDidUpdateTrackingAreasNotification),
};

#undef TKV_NOTIFICATION_NAME
static_assert(std::size(gSharedMethods) == 5);

// ---------- Constants ----------

#define TKV_CONSTANT(declaration) {declaration, 0, kConstantFlags}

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

#undef TKV_CONSTANT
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
