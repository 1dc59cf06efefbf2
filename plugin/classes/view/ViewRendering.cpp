// NSViewTKV: drawing a view (and optionally its subviews) into a new image, and the view's PDF
// and EPS documents.
#include "bridge/Geometry.h"
#include "bridge/WrapperFactory.h"
#include "classes/view/View.h"
#include "core/ExceptionBridge.h"
#include "core/Strings.h"
#include "core/Wrapper.h"

#include <tkvrows/Messaging.h>

#include <AppKit/AppKit.h>

namespace tkv::view {

namespace {

// Clean-up after an interrupted render. The exception that interrupted it is the one the script
// is told about, so a toolkit exception raised while cleaning up is dropped.
template <class Step> void QuietlyAfterFailure(Step &&step) {
    try {
        step();
    } catch (id) {
    }
}

// Draws the view through the current graphics context, then (when asked) each subview in the
// toolkit's order, depth first. The state saved for the view is restored before its subviews
// are drawn, so a subview is moved by its own frame origin only, in the image's coordinates.
// Whatever interrupts the view's drawing, the state saved here is restored.
void DrawViewTree(id view, bool includeSubviews, bool isSubview) {
    Class context = ClassNamed<"NSGraphicsContext">();
    Send<"saveGraphicsState">(context);
    try {
        if (isSubview) {
            NSPoint origin = Send<"frame", NSRect>(view).origin;
            auto port = static_cast<CGContextRef>(Send<"graphicsPort", void *>(Send<"currentContext", id>(context)));
            CGContextTranslateCTM(port, origin.x, origin.y);
        }
        NSRect bounds = Send<"bounds", NSRect>(view);
        NSRectClip(bounds);
        Send<"drawRect:">(view, bounds);
    } catch (...) {
        QuietlyAfterFailure([&] { Send<"restoreGraphicsState">(context); });
        throw;
    }
    Send<"restoreGraphicsState">(context);

    if (!includeSubviews) return;
    id subviews = Send<"subviews", id>(view);
    NSUInteger count = Send<"count", NSUInteger>(subviews);
    for (NSUInteger i = 0; i < count; ++i) DrawViewTree(Send<"objectAtIndex:", id>(subviews, i), true, true);
}

// Draws into the image and wraps it. The image's own reference is given up on every path; an
// interrupted drawing also gives the focus back, so no image stays the current drawing context.
REALobject DrawIntoImage(id image, id view, bool includeSubviews) {
    REALobject wrapper = nullptr;
    bool focused = false;
    try {
        Send<"setFlipped:">(image, YES);
        Send<"lockFocus">(image);
        focused = true;
        DrawViewTree(view, includeSubviews, false);
        Send<"unlockFocus">(image);
        focused = false;  // only once the focus is given back: a failed unlockFocus is tried again
        wrapper = WrapKnown<"NSImageTKV">(image);
    } catch (...) {
        if (focused) QuietlyAfterFailure([&] { Send<"unlockFocus">(image); });
        QuietlyAfterFailure([&] { Send<"release">(image); });
        throw;
    }
    Send<"release">(image);
    return wrapper;
}

template <FixedString Selector>
REALstring DocumentInsideRect(REALobject self, double left, double top, double width, double height) {
    REALstring result = nullptr;
    ToolkitGuard([&] {
        result = HostStringFromNSData(Send<Selector, id>(Handle(self), RectFromDoubles(left, top, width, height)));
    });
    return result;
}

}  // namespace

// An image of the view's bounds size, flipped; nil for an empty wrapper, a failed drawing or
// without the NSImageTKV class. What the drawing autoreleases goes with the call's own pool.
REALobject RenderImage(REALobject self, RBBoolean subviews) {
    REALobject result = nullptr;
    id pool = nil;
    ToolkitGuard([&] {
        pool = Send<"init", id>(Send<"alloc", id>(ClassNamed<"NSAutoreleasePool">()));
        id view = Handle(self);
        if (!view) return;
        NSSize size = Send<"bounds", NSRect>(view).size;
        id image = Send<"initWithSize:", id>(Send<"alloc", id>(ClassNamed<"NSImage">()), size);
        if (!image) return;
        result = DrawIntoImage(image, view, subviews != 0);
    });
    Send<"release">(pool);
    return result;
}

REALstring DataWithPDFInsideRect(REALobject self, double left, double top, double width, double height) {
    return DocumentInsideRect<"dataWithPDFInsideRect:">(self, left, top, width, height);
}

REALstring DataWithEPSInsideRect(REALobject self, double left, double top, double width, double height) {
    return DocumentInsideRect<"dataWithEPSInsideRect:">(self, left, top, width, height);
}

}  // namespace tkv::view
