// The toolkit views behind the drawing controls: run-time subclasses of NSView whose drawRect:
// paints with cairo into the current graphics context's port, placed in the content view of their
// host window's toolkit window.
#include <AppKit/AppKit.h>
#include <Carbon/Carbon.h>
#include <TKVPlatform/Testing.h>
#include <cairo.h>
#include <objc/message.h>

#include <cstring>
#include <unordered_map>

#include "HostClasses.h"
#include "QuietTrace.h"
#include "HostEvents.h"

namespace tkvscript {

namespace {

std::unordered_map<id, ControlDrawing> &Drawings() {
    static std::unordered_map<id, ControlDrawing> drawings;
    return drawings;
}

Class ViewSuperclass() { return objc_getClass("NSView"); }

// The method `sel` of `cls` exists with exactly this encoding: a send with other types would
// stop the process, so optional toolkit features are checked before use.
bool HasMethod(Class cls, const char *selector, const char *encoding) {
    const char *types = cls ? class_getMethodTypeEncoding(cls, sel_registerName(selector)) : nullptr;
    return types && std::strcmp(types, encoding) == 0;
}

void SetSourceColor(cairo_t *cr, uint32_t rgb) {
    cairo_set_source_rgb(cr, ((rgb >> 16) & 0xFF) / 255.0, ((rgb >> 8) & 0xFF) / 255.0, (rgb & 0xFF) / 255.0);
}

// The cairo context the toolkit draws into now, or nullptr when there is none.
cairo_t *CurrentCairoContext() {
    Class contextClass = objc_getClass("NSGraphicsContext");
    if (!contextClass) return nullptr;
    Class meta = object_getClass(reinterpret_cast<id>(contextClass));
    if (!HasMethod(meta, "currentContext", objc::MethodEncoding<id>().c_str())) return nullptr;
    id context = objc::Send<id>(contextClass, sel_registerName("currentContext"));
    if (!context || !HasMethod(object_getClass(context), "graphicsPort", objc::MethodEncoding<void *>().c_str()))
        return nullptr;
    return static_cast<cairo_t *>(objc::Send<void *>(context, sel_registerName("graphicsPort")));
}

void DrawRectangle(cairo_t *cr, const ControlDrawing &d, NSRect bounds) {
    cairo_rectangle(cr, bounds.origin.x, bounds.origin.y, bounds.size.width, bounds.size.height);
    SetSourceColor(cr, d.fillColor);
    cairo_fill(cr);
    // A one-unit outline inside the bounds, on whole pixels.
    cairo_rectangle(cr, bounds.origin.x + 0.5, bounds.origin.y + 0.5, bounds.size.width - 1, bounds.size.height - 1);
    cairo_set_line_width(cr, 1);
    SetSourceColor(cr, d.borderColor);
    cairo_stroke(cr);
}

void DrawLabel(cairo_t *cr, const ControlDrawing &d, NSRect bounds) {
    if (d.text.empty()) return;
    // The face `./tkv setup` installs, so that a label looks the same wherever it is drawn.
    cairo_select_font_face(cr, "DejaVu Sans", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
    cairo_set_font_size(cr, 12);
    cairo_font_extents_t font;
    cairo_font_extents(cr, &font);
    // The text sits on a baseline centred vertically. When user space grows upwards (the toolkit's
    // unflipped views), glyphs are drawn through a local flip so that they stay upright.
    double ux = 0, uy = 1;
    cairo_user_to_device_distance(cr, &ux, &uy);
    bool upwards = uy < 0;
    double middle = bounds.origin.y + bounds.size.height / 2;
    double baselineOffset = (font.ascent - font.descent) / 2;
    cairo_save(cr);
    cairo_rectangle(cr, bounds.origin.x, bounds.origin.y, bounds.size.width, bounds.size.height);
    cairo_clip(cr);
    SetSourceColor(cr, d.textColor);
    if (upwards) {
        cairo_translate(cr, bounds.origin.x + 2, middle - baselineOffset);
        cairo_scale(cr, 1, -1);
        cairo_move_to(cr, 0, 0);
    } else {
        cairo_move_to(cr, bounds.origin.x + 2, middle + baselineOffset);
    }
    cairo_show_text(cr, d.text.c_str());
    cairo_restore(cr);
}

void ControlViewDrawRect(objc_object *self, SEL, NSRect) {
    auto it = Drawings().find(self);
    if (it == Drawings().end()) return;
    cairo_t *cr = CurrentCairoContext();
    if (!cr) return;
    NSRect bounds = objc::Send<NSRect>(self, sel_registerName("bounds"));
    cairo_save(cr);
    if (it->second.shape == ControlDrawing::Shape::Rectangle)
        DrawRectangle(cr, it->second, bounds);
    else
        DrawLabel(cr, it->second, bounds);
    cairo_restore(cr);
}

// The drawing state goes with the view, whoever gives up the view's last retain.
void ControlViewDealloc(objc_object *self, SEL) {
    Drawings().erase(self);
    objc::SendSuper<void>(self, ViewSuperclass(), sel_registerName("dealloc"));
}

Class MakeViewClass(const char *name, const char *hostClass) {
    Class superclass = ViewSuperclass();
    if (!superclass) return Nil;
    if (Class existing = objc_getClass(name)) return existing;
    Class cls = objc_allocateClassPair(superclass, name, 0);
    if (!cls) return Nil;
    objc::AddMethod(cls, "drawRect:", &ControlViewDrawRect);
    objc::AddMethod(cls, "dealloc", &ControlViewDealloc);
    objc_registerClassPair(cls);
    InstallHostEvents(cls, hostClass);
    return cls;
}

// ---------- placement ----------

// The one conversion from the host's control coordinates (from the top left of the window's
// content, y growing downwards) to the content view's own. The host's content views are flipped,
// so `top` is the frame's y; an unflipped content view (one a script gave the window in place of
// the host's) counts y upwards from its bottom edge, so there the control's top edge lies at the
// bounds' top minus `top`. A control keeps its distance from the top when the content view
// changes height (its bottom margin is the flexible one).
NSRect ContentViewFrame(id contentView, int32_t left, int32_t top, int32_t width, int32_t height) {
    NSRect bounds = objc::Send<NSRect>(contentView, sel_registerName("bounds"));
    CGFloat x = bounds.origin.x + left;
    if (objc::Send<BOOL>(contentView, sel_registerName("isFlipped")))
        return NSMakeRect(x, bounds.origin.y + top, width, height);
    return NSMakeRect(x, bounds.origin.y + bounds.size.height - top - height, width, height);
}

}  // namespace

objc_class *ControlViewClass(ControlDrawing::Shape shape) {
    static Class rectangle = MakeViewClass("TKVRectangleView", "Rectangle");
    static Class label = MakeViewClass("TKVLabelView", "Label");
    return shape == ControlDrawing::Shape::Rectangle ? rectangle : label;
}

objc_object *NewControlViewOfClass(objc_class *cls, objc_object *window, int32_t left, int32_t top, int32_t width,
                                   int32_t height) {
    if (!cls || !window) return nil;
    QuietTrace quiet;
    id content = objc::Send<id>(window, sel_registerName("contentView"));
    if (!content) return nil;
    NSRect frame = ContentViewFrame(content, left, top, width, height);  // before anything is made
    id view = objc::Send<id>(cls, sel_registerName("alloc"));
    view = objc::Send<id, NSRect>(view, sel_registerName("initWithFrame:"), frame);
    if (!view) return nil;
    // A toolkit failure while the view is set up gives the view back before it goes on.
    try {
        // The margin below the control is the flexible one, whichever way the content view counts y.
        bool flippedContent = objc::Send<BOOL>(content, sel_registerName("isFlipped"));
        objc::Send<void, NSUInteger>(view, sel_registerName("setAutoresizingMask:"),
                                     NSUInteger{flippedContent ? NSViewMaxYMargin : NSViewMinYMargin});
        objc::Send<void, id>(content, sel_registerName("addSubview:"), view);
        // The pointer entering and leaving the control raises its MouseEnter and MouseExit; the
        // rectangle goes with the view.
        objc::Send<NSInteger, NSRect, id, void *, BOOL>(
            view, sel_registerName("addTrackingRect:owner:userData:assumeInside:"),
            objc::Send<NSRect>(view, sel_registerName("bounds")), view, nullptr, NO);
    } catch (...) {
        ReleaseControlView(view, window);
        throw;
    }
    return view;
}

objc_object *NewControlView(ControlDrawing::Shape shape, objc_object *window, int32_t left, int32_t top,
                            int32_t width, int32_t height) {
    id view = NewControlViewOfClass(ControlViewClass(shape), window, left, top, width, height);
    if (!view) return nil;
    ControlDrawing drawing;
    drawing.shape = shape;
    if (shape == ControlDrawing::Shape::Label) drawing.fillColor = 0xFFFFFF;
    Drawings()[view] = drawing;
    return view;
}

ControlDrawing *DrawingOf(objc_object *view) {
    auto it = Drawings().find(view);
    return it == Drawings().end() ? nullptr : &it->second;
}

size_t LiveControlDrawings() { return Drawings().size(); }

void ControlViewChanged(objc_object *view) {
    if (!view) return;
    QuietTrace quiet;
    objc::Send<void, BOOL>(view, sel_registerName("setNeedsDisplay:"), YES);
}

void ReleaseControlView(objc_object *view, objc_object *window) {
    if (!view) return;
    QuietTrace quiet;
    // A control leaves the window it was placed on; a view moved elsewhere stays where it is.
    if (window && objc::Send<id>(view, sel_registerName("window")) == window)
        objc::Send<void>(view, sel_registerName("removeFromSuperview"));
    objc::Send<void>(view, sel_registerName("release"));
}

}  // namespace tkvscript
