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

#include <vector>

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

// One view on the walk whose subviews are being drawn: the array its `subviews` answered once
// its own drawing was done, and the index of the next one to draw.
struct OpenView {
    id subviews;
    NSUInteger next, count;
};

// Draws the view through the current graphics context, then (when asked) each subview in the
// toolkit's order, depth first, back to front. A subview is drawn inside its superview's state:
// moved by its own frame origin on top of its ancestors' (so it lands where the view's PDF shows
// it) and clipped by their bounds as well as its own. With subviews to draw, the view's own
// drawing has a state of its own, so what drawRect: leaves in it does not reach them.
//
// The walk keeps its open views in a list rather than on the call stack, so a tree of any depth
// is drawn in the same stack space. Every state it saves is restored whatever interrupts it; a
// restore that fails is not tried again, and a save that fails is not restored.
class TreeDrawing {
  public:
    explicit TreeDrawing(bool includeSubviews)
        : context_(ClassNamed<"NSGraphicsContext">()), includeSubviews_(includeSubviews) {}

    void Draw(id top) {
        try {
            Open(top, false);
            while (!open_.empty()) {
                OpenView &view = open_.back();
                if (view.next == view.count) {
                    open_.pop_back();
                    Restore();
                    continue;
                }
                id subview = Send<"objectAtIndex:", id>(view.subviews, view.next++);
                Open(subview, true);  // may grow the list: `view` is not used past here
            }
        } catch (...) {
            while (saved_ > 0) QuietlyAfterFailure([&] { Restore(); });
            throw;
        }
    }

  private:
    void Save() {
        Send<"saveGraphicsState">(context_);
        ++saved_;
    }
    void Restore() {
        --saved_;
        Send<"restoreGraphicsState">(context_);
    }

    // Enters the view's state and draws the view. Without subviews to draw, its state is restored
    // here; with them, it stays open on the list until the walk has drawn the last of them.
    void Open(id view, bool isSubview) {
        Save();
        if (isSubview) {
            NSPoint origin = Send<"frame", NSRect>(view).origin;
            auto port = static_cast<CGContextRef>(Send<"graphicsPort", void *>(Send<"currentContext", id>(context_)));
            CGContextTranslateCTM(port, origin.x, origin.y);
        }
        NSRect bounds = Send<"bounds", NSRect>(view);
        NSRectClip(bounds);
        if (!includeSubviews_) {
            Send<"drawRect:">(view, bounds);
            Restore();
            return;
        }
        Save();
        Send<"drawRect:">(view, bounds);
        Restore();
        id subviews = Send<"subviews", id>(view);
        open_.push_back({subviews, 0, Send<"count", NSUInteger>(subviews)});
    }

    Class context_;
    bool includeSubviews_;
    NSUInteger saved_ = 0;
    std::vector<OpenView> open_;
};

// Draws into the image and wraps it. The image's own reference is given up on every path; an
// interrupted drawing also gives the focus back, so no image stays the current drawing context.
REALobject DrawIntoImage(id image, id view, bool includeSubviews) {
    REALobject wrapper = nullptr;
    bool focused = false;
    try {
        Send<"setFlipped:">(image, YES);
        Send<"lockFocus">(image);
        focused = true;
        TreeDrawing(includeSubviews).Draw(view);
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
