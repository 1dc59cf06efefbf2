// Drawing: NSGraphicsContext over cairo, an image's focus, colours as the current fill and stroke
// colours, the rectangle functions, Core Graphics transformations, and views rendered as PDF and
// EPS documents through cairo's PDF and PostScript surfaces.
//
// A graphics context's port (-graphicsPort, a CGContextRef) is its cairo_t. User space is the
// kit's: y grows upwards unless the context is flipped; an image's context maps its size in
// points onto its pixels.
//
// One per-thread stack holds the graphics states saved with +saveGraphicsState. A focus (an
// image's lockFocus, or a document being drawn) begins a new section of that stack: states saved
// before it cannot be restored while it lasts, and states saved inside it are gone when it ends.
// Ending a focus with states still saved inside it is an error (raised once the focus has ended
// and the earlier context is current again), so code that unwinds after a failed drawing restores
// its states first and then gives up the focus.
#include "AppKitObjects.h"

#include <ApplicationServices/ApplicationServices.h>
#include <TKVPlatform/AppKitTesting.h>

#include <cairo-pdf.h>
#include <cairo-ps.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

using appkit::Sel;

extern "C" {
id const NSImageCacheException = TKVConstantString("NSImageCacheException");
}

namespace {

struct Paint {
    double red = 0, green = 0, blue = 0, alpha = 1;  // a new graphics state paints in black
};

// What the context keeps of a graphics state besides cairo's own (clip, transformation).
struct PaintState {
    Paint fill, stroke;
};

}  // namespace

struct TKV_INTERNAL NSGraphicsContextObject : objc_object {
    cairo_t *cr = nullptr;
    BOOL flipped = NO;
    PaintState paint;
    std::vector<PaintState> savedPaint;  // one entry per cairo_save made through the context
    ~NSGraphicsContextObject() {
        if (cr) cairo_destroy(cr);
    }
};

namespace {

// The drawing state lives as long as the process: nothing is released while the process ends,
// after the runtime may be gone.
Class contextClass = Nil;
platform::Strong &gCurrentContext = *new platform::Strong;
std::vector<platform::Strong> &gSavedContexts = *new std::vector<platform::Strong>;  // what +saveGraphicsState pushed

// A focus: the image drawn into (nil for a document), the context current before it, and where
// its section of gSavedContexts begins. The focus holds a retain on its image, so an image
// released while it has the focus stays alive, and its context current, until -unlockFocus.
struct Focus {
    platform::Strong image;
    platform::Strong context;
    platform::Strong previous;
    size_t savedDepth = 0;
};
std::vector<Focus> &gFocusStack = *new std::vector<Focus>;

NSGraphicsContextObject *Current() { return static_cast<NSGraphicsContextObject *>(gCurrentContext.get()); }
cairo_t *CurrentPort() { return Current() ? Current()->cr : nullptr; }

// A new context (+1) that takes over `cr`.
id NewContext(cairo_t *cr, BOOL flipped) {
    auto *c = static_cast<NSGraphicsContextObject *>(platform::AllocateInstance(contextClass));
    c->cr = cr;
    c->flipped = flipped;
    return c;
}

void SetSource(cairo_t *cr, const Paint &p) { cairo_set_source_rgba(cr, p.red, p.green, p.blue, p.alpha); }

// ---------- graphics states ----------

void SaveContextState(NSGraphicsContextObject *c) {
    c->savedPaint.push_back(c->paint);
    cairo_save(c->cr);
}

// A restore without a save would put the cairo context in an error state for good (nothing
// drawn after it shows), so it is refused.
void RestoreContextState(NSGraphicsContextObject *c, const char *selector) {
    if (c->savedPaint.empty())
        platform::Raise(NSInternalInconsistencyException, "%s: the context has no saved graphics state to restore",
                   selector);
    c->paint = c->savedPaint.back();
    c->savedPaint.pop_back();
    cairo_restore(c->cr);
    SetSource(c->cr, c->paint.fill);
}

size_t FocusSectionStart() { return gFocusStack.empty() ? 0 : gFocusStack.back().savedDepth; }

void BeginFocus(id image, id context) {
    gFocusStack.push_back(Focus{platform::Strong(image), platform::Strong(context), gCurrentContext, gSavedContexts.size()});
    gCurrentContext = context;
}

// Ends the innermost focus: the context current before it is current again and the states saved
// inside it are dropped. Answers whether any were left (the caller decides whether to raise).
bool EndFocus() {
    Focus focus = std::move(gFocusStack.back());
    gFocusStack.pop_back();
    bool leftSaved = gSavedContexts.size() > focus.savedDepth;
    gSavedContexts.erase(gSavedContexts.begin() + focus.savedDepth, gSavedContexts.end());
    auto *own = static_cast<NSGraphicsContextObject *>(focus.context.get());
    cairo_surface_flush(cairo_get_target(own->cr));
    gCurrentContext = focus.previous;
    return leftSaved;
}

// ---------- NSGraphicsContext ----------

id CurrentContext(objc_class *, SEL) { return gCurrentContext; }
void SetCurrentContext(objc_class *, SEL, id context) {
    if (context && !platform::As<NSGraphicsContextObject>(context, contextClass))
        platform::Raise(NSInvalidArgumentException, "+[NSGraphicsContext setCurrentContext:]: %s is not a graphics context",
                   object_getClassName(context));
    gCurrentContext = context;
}
// As Cocoa documents: the current context saves its state and is pushed on the stack.
void SaveGraphicsState(objc_class *, SEL) {
    gSavedContexts.push_back(gCurrentContext);
    if (Current()) SaveContextState(Current());
}
// The context on top of the stack is made current and restores its state.
void RestoreGraphicsState(objc_class *, SEL) {
    if (gSavedContexts.size() <= FocusSectionStart())
        platform::Raise(NSInternalInconsistencyException,
                   gSavedContexts.empty()
                       ? "+[NSGraphicsContext restoreGraphicsState]: no saved graphics state to restore"
                       : "+[NSGraphicsContext restoreGraphicsState]: the graphics state was saved before the "
                         "current focus began");
    auto *saved = static_cast<NSGraphicsContextObject *>(gSavedContexts.back().get());
    if (saved) RestoreContextState(saved, "+[NSGraphicsContext restoreGraphicsState]");
    gCurrentContext = gSavedContexts.back();
    gSavedContexts.pop_back();
}
void *GraphicsPort(NSGraphicsContextObject *self, SEL) { return self->cr; }
BOOL IsFlipped(NSGraphicsContextObject *self, SEL) { return self->flipped; }
BOOL IsDrawingToScreen(NSGraphicsContextObject *, SEL) { return NO; }
void SaveState(NSGraphicsContextObject *self, SEL) { SaveContextState(self); }
void RestoreState(NSGraphicsContextObject *self, SEL) {
    RestoreContextState(self, "-[NSGraphicsContext restoreGraphicsState]");
}
void FlushGraphics(NSGraphicsContextObject *self, SEL) { cairo_surface_flush(cairo_get_target(self->cr)); }

// ---------- image focus ----------

// An image without pixels (an empty width or height) cannot take the focus: Cocoa raises
// NSImageCacheException for it, the exception -unlockFocus is documented not to follow. Nothing
// is focused afterwards.
void ImageLockFocus(objc_object *self, SEL) {
    NSSize size = objc::Send<NSSize>(self, Sel<"size">());
    cairo_surface_t *surface = appkit::ImageSurface(self);
    if (!surface)
        platform::Raise(NSImageCacheException, "-[NSImage lockFocus]: cannot lock focus on an image of size {%g, %g}",
                   size.width, size.height);
    cairo_t *cr = cairo_create(surface);
    BOOL flipped = objc::Send<BOOL>(self, Sel<"isFlipped">());
    if (!flipped) {
        cairo_translate(cr, 0, size.height);
        cairo_scale(cr, 1, -1);
    }
    BeginFocus(self, platform::Strong::Adopt(NewContext(cr, flipped)));
}

void ImageUnlockFocus(objc_object *self, SEL) {
    if (gFocusStack.empty() || gFocusStack.back().image.get() != self)
        platform::Raise(NSInternalInconsistencyException, "-[NSImage unlockFocus]: the image does not have the focus");
    if (EndFocus())
        platform::Raise(NSInternalInconsistencyException,
                   "-[NSImage unlockFocus]: graphics states saved while the image had the focus were not restored");
}

// ---------- colours ----------

Paint PaintOf(id color) {
    CGFloat r, g, b, a;
    objc::Send<void>(color, Sel<"getRed:green:blue:alpha:">(), &r, &g, &b, &a);
    return Paint{r, g, b, a};
}

// Without a current context a colour has nothing to become current in.
void ColorSet(objc_object *self, SEL) {
    if (NSGraphicsContextObject *c = Current()) {
        c->paint.fill = c->paint.stroke = PaintOf(self);
        SetSource(c->cr, c->paint.fill);
    }
}
void ColorSetFill(objc_object *self, SEL) {
    if (NSGraphicsContextObject *c = Current()) {
        c->paint.fill = PaintOf(self);
        SetSource(c->cr, c->paint.fill);
    }
}
void ColorSetStroke(objc_object *self, SEL) {
    if (NSGraphicsContextObject *c = Current()) c->paint.stroke = PaintOf(self);
}

// ---------- rectangle fills ----------

// Cocoa's compositing operations, by their values, as cairo operators. NSCompositePlusDarker has
// no cairo counterpart; NSCompositeHighlight is drawn as source-over, as Cocoa does.
struct Operation {
    NSCompositingOperation op;
    cairo_operator_t cairo;
};
constexpr Operation kOperations[] = {
    {NSCompositeClear, CAIRO_OPERATOR_CLEAR},
    {NSCompositeCopy, CAIRO_OPERATOR_SOURCE},
    {NSCompositeSourceOver, CAIRO_OPERATOR_OVER},
    {NSCompositeSourceIn, CAIRO_OPERATOR_IN},
    {NSCompositeSourceOut, CAIRO_OPERATOR_OUT},
    {NSCompositeSourceAtop, CAIRO_OPERATOR_ATOP},
    {NSCompositeDestinationOver, CAIRO_OPERATOR_DEST_OVER},
    {NSCompositeDestinationIn, CAIRO_OPERATOR_DEST_IN},
    {NSCompositeDestinationOut, CAIRO_OPERATOR_DEST_OUT},
    {NSCompositeDestinationAtop, CAIRO_OPERATOR_DEST_ATOP},
    {NSCompositeXOR, CAIRO_OPERATOR_XOR},
    {NSCompositeHighlight, CAIRO_OPERATOR_OVER},
    {NSCompositePlusLighter, CAIRO_OPERATOR_ADD},
};

void FillRect(NSRect rect, NSCompositingOperation op, const char *function) {
    const Operation *found = std::find_if(std::begin(kOperations), std::end(kOperations),
                                          [&](const Operation &o) { return o.op == op; });
    if (found == std::end(kOperations))
        platform::Raise(NSInvalidArgumentException, "%s: compositing operation %lu is not available", function,
                   (unsigned long)op);
    NSGraphicsContextObject *c = Current();
    if (!c) return;
    cairo_save(c->cr);
    SetSource(c->cr, c->paint.fill);
    cairo_set_operator(c->cr, found->cairo);
    cairo_rectangle(c->cr, rect.origin.x, rect.origin.y, rect.size.width, rect.size.height);
    cairo_fill(c->cr);
    cairo_restore(c->cr);
}

// ---------- views as documents ----------

bool IsEmpty(NSRect r) { return !(r.size.width > 0 && r.size.height > 0); }

NSRect Intersection(NSRect a, NSRect b) {
    CGFloat x0 = std::max(a.origin.x, b.origin.x), y0 = std::max(a.origin.y, b.origin.y);
    CGFloat x1 = std::min(a.origin.x + a.size.width, b.origin.x + b.size.width);
    CGFloat y1 = std::min(a.origin.y + a.size.height, b.origin.y + b.size.height);
    return x1 > x0 && y1 > y0 ? NSMakeRect(x0, y0, x1 - x0, y1 - y0) : NSZeroRect;
}

// The transformation from a subview's coordinates to its superview's, read off the view's own
// point conversion so that drawing and conversion can never disagree. False when it has no
// inverse (the subview then covers no area).
bool SubviewMatrix(id subview, id superview, cairo_matrix_t *m) {
    SEL convert = Sel<"convertPoint:toView:">();
    NSPoint o = objc::Send<NSPoint>(subview, convert, NSMakePoint(0, 0), superview);
    NSPoint x = objc::Send<NSPoint>(subview, convert, NSMakePoint(1, 0), superview);
    NSPoint y = objc::Send<NSPoint>(subview, convert, NSMakePoint(0, 1), superview);
    cairo_matrix_init(m, x.x - o.x, x.y - o.y, y.x - o.x, y.y - o.y, o.x, o.y);
    double det = m->xx * m->yy - m->xy * m->yx;
    return std::isfinite(det) && std::abs(det) > 1e-12;
}

// A view being drawn: the part of it being drawn (its own coordinates), its subviews as they
// were once it had drawn itself (drawRect: may change the hierarchy; the snapshot holds them),
// and the next of them to draw. The view itself is held by its superview's snapshot, or by the
// caller for the outermost one.
struct Drawing {
    id view;
    NSRect rect;
    std::vector<platform::Strong> subviews;
    size_t next = 0;
};

// Begins drawing `view`: the part of `dirty` (its own coordinates) inside its bounds, clipped to
// them, in a graphics state of its own that stays saved until its subviews are drawn. False when
// nothing of it is to be drawn.
bool BeginView(id view, NSRect dirty, cairo_t *cr, std::vector<Drawing> &drawing) {
    NSRect bounds = objc::Send<NSRect>(view, Sel<"bounds">());
    NSRect rect = Intersection(dirty, bounds);
    if (IsEmpty(rect)) return false;
    cairo_save(cr);
    cairo_rectangle(cr, bounds.origin.x, bounds.origin.y, bounds.size.width, bounds.size.height);
    cairo_clip(cr);
    objc::Send<void>(view, Sel<"drawRect:">(), rect);
    Drawing d{view, rect, {}};
    id subviews = objc::Send<id>(view, Sel<"subviews">());
    NSUInteger count = objc::Send<NSUInteger>(subviews, Sel<"count">());
    for (NSUInteger i = 0; i < count; ++i)
        d.subviews.emplace_back(objc::Send<id>(subviews, Sel<"objectAtIndex:">(), i));
    drawing.push_back(std::move(d));
    return true;
}

// What -displayRectIgnoringOpacity:inContext: does: the view draws the part of `dirty` (its own
// coordinates) inside its bounds, clipped to them, then its visible subviews, back to front,
// each in its own coordinates and inside its superview's clip. The views being drawn are kept in
// a list rather than on the call stack, so a tree of any depth is drawn.
void DrawViewTree(id view, NSRect dirty, cairo_t *cr) {
    std::vector<Drawing> drawing;
    if (!BeginView(view, dirty, cr, drawing)) return;
    while (!drawing.empty()) {
        Drawing &top = drawing.back();
        if (top.next == top.subviews.size()) {
            cairo_restore(cr);  // the view's clip
            drawing.pop_back();
            if (!drawing.empty()) cairo_restore(cr);  // the transformation into it
            continue;
        }
        id superview = top.view;
        NSRect rect = top.rect;
        id sub = top.subviews[top.next++].get();
        cairo_matrix_t m;
        if (objc::Send<BOOL>(sub, Sel<"isHidden">()) || !SubviewMatrix(sub, superview, &m)) continue;
        cairo_save(cr);
        cairo_transform(cr, &m);
        NSRect inSub = objc::Send<NSRect>(sub, Sel<"convertRect:fromView:">(), rect, superview);
        if (!BeginView(sub, inSub, cr, drawing)) cairo_restore(cr);
    }
}

cairo_status_t AppendBytes(void *closure, const unsigned char *data, unsigned int length) {
    static_cast<std::string *>(closure)->append(reinterpret_cast<const char *>(data), length);
    return CAIRO_STATUS_SUCCESS;
}

enum class Document { PDF, EPS };

const char *Selector(Document kind) {
    return kind == Document::PDF ? "dataWithPDFInsideRect:" : "dataWithEPSInsideRect:";
}

// cairo bounds an EPS by the ink drawn; the kit's EPS covers the whole rectangle asked for.
void BoundWholePage(std::string &eps, NSRect rect) {
    const std::string key = "%%BoundingBox:";
    size_t at = eps.find(key);
    if (at == std::string::npos) return;
    size_t end = eps.find('\n', at);
    char line[96];
    std::snprintf(line, sizeof line, "%%%%BoundingBox: 0 0 %.0f %.0f", std::ceil(rect.size.width),
                  std::ceil(rect.size.height));
    eps.replace(at, end == std::string::npos ? std::string::npos : end - at, line);
}

// The view's drawing inside `rect` (its own coordinates) as a one-page document of the
// rectangle's size, autoreleased. An empty rectangle has no page to draw: its data is empty.
id RenderDocument(id view, NSRect rect, Document kind, const char *className) {
    if (!std::isfinite(rect.origin.x) || !std::isfinite(rect.origin.y) || !std::isfinite(rect.size.width) ||
        !std::isfinite(rect.size.height))
        platform::Raise(NSInvalidArgumentException, "-[%s %s]: rectangle is not finite", className, Selector(kind));
    Class dataClass = objc_getClass("NSData");
    if (IsEmpty(rect)) return objc::Send<id>(dataClass, Sel<"data">());

    std::string bytes;
    cairo_surface_t *surface =
        kind == Document::PDF
            ? cairo_pdf_surface_create_for_stream(&AppendBytes, &bytes, rect.size.width, rect.size.height)
            : cairo_ps_surface_create_for_stream(&AppendBytes, &bytes, rect.size.width, rect.size.height);
    if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(surface);
        platform::Raise(NSInvalidArgumentException, "-[%s %s]: no document for {{%g, %g}, {%g, %g}}", className,
                   Selector(kind), rect.origin.x, rect.origin.y, rect.size.width, rect.size.height);
    }
    if (kind == Document::EPS) cairo_ps_surface_set_eps(surface, 1);
    // The page grows downwards from its top; the view's rectangle is laid on it in the view's own
    // coordinates, which grow upwards unless the view is flipped.
    BOOL flipped = objc::Send<BOOL>(view, Sel<"isFlipped">());
    cairo_t *cr = cairo_create(surface);
    if (!flipped) {
        cairo_translate(cr, 0, rect.size.height);
        cairo_scale(cr, 1, -1);
    }
    cairo_translate(cr, -rect.origin.x, -rect.origin.y);

    BeginFocus(nil, platform::Strong::Adopt(NewContext(cairo_reference(cr), flipped)));
    auto finish = [&] {
        bool leftSaved = EndFocus();
        cairo_destroy(cr);
        cairo_surface_finish(surface);
        cairo_surface_destroy(surface);
        return leftSaved;
    };
    try {
        DrawViewTree(view, rect, cr);
    } catch (...) {
        finish();
        throw;
    }
    if (finish())
        platform::Raise(NSInternalInconsistencyException, "-[%s %s]: graphics states saved while drawing were not restored",
                   className, Selector(kind));
    if (kind == Document::EPS) BoundWholePage(bytes, rect);
    return objc::Send<id>(dataClass, Sel<"dataWithBytes:length:">(), static_cast<const void *>(bytes.data()),
                          (NSUInteger)bytes.size());
}

id ViewPDF(objc_object *self, SEL, NSRect rect) { return RenderDocument(self, rect, Document::PDF, "NSView"); }
id ViewEPS(objc_object *self, SEL, NSRect rect) { return RenderDocument(self, rect, Document::EPS, "NSView"); }

// A window's documents show its content view; the rectangle is in the window's base
// coordinates.
id WindowDocument(objc_object *self, NSRect rect, Document kind) {
    id content = objc::Send<id>(self, Sel<"contentView">());
    if (!content) return objc::Send<id>(objc_getClass("NSData"), Sel<"data">());
    NSRect inContent = objc::Send<NSRect>(content, Sel<"convertRect:fromView:">(), rect, (id)nil);
    return RenderDocument(content, inContent, kind, "NSWindow");
}
id WindowPDF(objc_object *self, SEL, NSRect rect) { return WindowDocument(self, rect, Document::PDF); }
id WindowEPS(objc_object *self, SEL, NSRect rect) { return WindowDocument(self, rect, Document::EPS); }

}  // namespace

namespace appkit {

void DrawViewsOnto(id view, NSRect rect, cairo_t *cr) {
    BeginFocus(nil, platform::Strong::Adopt(NewContext(cairo_reference(cr), objc::Send<BOOL>(view, Sel<"isFlipped">()))));
    try {
        DrawViewTree(view, rect, cr);
    } catch (...) {
        EndFocus();
        throw;
    }
    if (EndFocus())
        platform::Raise(NSInternalInconsistencyException, "-[NSWindow display]: graphics states saved while drawing were not restored");
}

void DefineDrawing() {
    contextClass = platform::DefineClass<NSGraphicsContextObject>("NSGraphicsContext", objc_getClass("NSObject"));
    platform::AddClassMethods(contextClass, {
        platform::Method("currentContext", &CurrentContext),
        platform::Method("setCurrentContext:", &SetCurrentContext),
        platform::Method("saveGraphicsState", &SaveGraphicsState),
        platform::Method("restoreGraphicsState", &RestoreGraphicsState),
    });
    platform::AddMethods(contextClass, {
        platform::Method("graphicsPort", &GraphicsPort),
        platform::Method("isFlipped", &IsFlipped),
        platform::Method("isDrawingToScreen", &IsDrawingToScreen),
        platform::Method("saveGraphicsState", &SaveState),
        platform::Method("restoreGraphicsState", &RestoreState),
        platform::Method("flushGraphics", &FlushGraphics),
    });
    platform::AddMethods(ImageClass(), {
        platform::Method("lockFocus", &ImageLockFocus),
        platform::Method("unlockFocus", &ImageUnlockFocus),
    });
    platform::AddMethods(objc_getClass("NSColor"), {
        platform::Method("set", &ColorSet),
        platform::Method("setFill", &ColorSetFill),
        platform::Method("setStroke", &ColorSetStroke),
    });
    platform::AddMethods(ViewClass(), {
        platform::Method("dataWithPDFInsideRect:", &ViewPDF),
        platform::Method("dataWithEPSInsideRect:", &ViewEPS),
    });
    platform::AddMethods(WindowClass(), {
        platform::Method("dataWithPDFInsideRect:", &WindowPDF),
        platform::Method("dataWithEPSInsideRect:", &WindowEPS),
    });
}

}  // namespace appkit

extern "C" {

void NSRectClip(NSRect rect) {
    if (cairo_t *cr = CurrentPort()) {
        cairo_rectangle(cr, rect.origin.x, rect.origin.y, rect.size.width, rect.size.height);
        cairo_clip(cr);
    }
}

// Cocoa fills with the copy operation: the colour's components replace what was there.
void NSRectFill(NSRect rect) { FillRect(rect, NSCompositeCopy, "NSRectFill"); }
void NSRectFillUsingOperation(NSRect rect, NSCompositingOperation op) {
    FillRect(rect, op, "NSRectFillUsingOperation");
}

void CGContextTranslateCTM(CGContextRef c, CGFloat tx, CGFloat ty) {
    if (c) cairo_translate(reinterpret_cast<cairo_t *>(c), tx, ty);
}
void CGContextScaleCTM(CGContextRef c, CGFloat sx, CGFloat sy) {
    if (c) cairo_scale(reinterpret_cast<cairo_t *>(c), sx, sy);
}
void CGContextRotateCTM(CGContextRef c, CGFloat angle) {
    if (c) cairo_rotate(reinterpret_cast<cairo_t *>(c), angle);
}
void CGContextSaveGState(CGContextRef c) {
    if (c) cairo_save(reinterpret_cast<cairo_t *>(c));
}
void CGContextRestoreGState(CGContextRef c) {
    if (c) cairo_restore(reinterpret_cast<cairo_t *>(c));
}

unsigned long TKVImagePixel(id image, long x, long yFromBottom) {
    cairo_surface_t *s = appkit::ImageSurface(image);
    if (!s) return 0;
    cairo_surface_flush(s);
    int w = cairo_image_surface_get_width(s), h = cairo_image_surface_get_height(s);
    if (x < 0 || yFromBottom < 0 || x >= w || yFromBottom >= h) return 0;
    const unsigned char *row = cairo_image_surface_get_data(s) + (h - 1 - yFromBottom) * cairo_image_surface_get_stride(s);
    return reinterpret_cast<const uint32_t *>(row)[x];
}

}  // extern "C"
