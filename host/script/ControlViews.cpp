// The toolkit views behind the drawing controls: run-time subclasses of NSView whose drawRect:
// paints with cairo into the current graphics context's port, placed in the content view of the
// toolkit window that stands for their host window's window reference.
#include <AppKit/AppKit.h>
#include <Carbon/Carbon.h>
#include <TKVPlatform/Testing.h>
#include <cairo.h>
#include <objc/message.h>

#include <cstring>
#include <unordered_map>

#include "HostClasses.h"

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

Class MakeViewClass(const char *name) {
    Class superclass = ViewSuperclass();
    if (!superclass) return Nil;
    if (Class existing = objc_getClass(name)) return existing;
    Class cls = objc_allocateClassPair(superclass, name, 0);
    if (!cls) return Nil;
    objc::AddMethod(cls, "drawRect:", &ControlViewDrawRect);
    objc::AddMethod(cls, "dealloc", &ControlViewDealloc);
    objc_registerClassPair(cls);
    return cls;
}

// Messages the host sends for itself are kept out of the plug-in's trace.
class QuietTrace {
public:
    QuietTrace() : was_(TKVTraceIsEnabled()) { TKVTraceSetEnabled(NO); }
    ~QuietTrace() { TKVTraceSetEnabled(was_); }

private:
    BOOL was_;
};

// ---------- placement ----------

// The toolkit window the host made for a window reference, and how many live controls are placed
// on it. The host holds one retain on it while any control is; the window keeps the reference.
struct HostWindow {
    id window = nil;
    size_t controls = 0;
};

std::unordered_map<WindowRef, HostWindow> &HostWindows() {
    static std::unordered_map<WindowRef, HostWindow> windows;
    return windows;
}

// The window reference each placed control's view was placed for, until the control goes.
std::unordered_map<id, WindowRef> &Placements() {
    static std::unordered_map<id, WindowRef> placements;
    return placements;
}

// The host lays its controls out from the top left of a window's content, so the content view
// it gives its windows is flipped: y grows downwards from the top edge, and a picture of the
// content drawn into a flipped image comes out upright.
BOOL ContentViewIsFlipped(objc_object *, SEL) { return YES; }

Class HostContentViewClass() {
    static Class cls = [] {
        Class superclass = ViewSuperclass();
        if (!superclass) return Class(Nil);
        if (Class existing = objc_getClass("TKVHostContentView")) return existing;
        Class made = objc_allocateClassPair(superclass, "TKVHostContentView", 0);
        if (!made) return Class(Nil);
        objc::AddMethod(made, "isFlipped", &ContentViewIsFlipped);
        objc_registerClassPair(made);
        return made;
    }();
    return cls;
}

// Gives the window the host's flipped content view, of the same frame, unless it has one.
void UseHostContentView(id window) {
    Class flipped = HostContentViewClass();
    id content = objc::Send<id>(window, sel_registerName("contentView"));
    if (!flipped || !content || object_getClass(content) == flipped) return;
    NSRect frame = objc::Send<NSRect>(content, sel_registerName("frame"));
    id view = objc::Send<id, NSRect>(objc::Send<id>(flipped, sel_registerName("alloc")),
                                     sel_registerName("initWithFrame:"), frame);
    if (!view) return;
    objc::Send<void, NSUInteger>(view, sel_registerName("setAutoresizingMask:"),
                                 NSUInteger{NSViewWidthSizable | NSViewHeightSizable});
    objc::Send<void, id>(window, sel_registerName("setContentView:"), view);
    objc::Send<void>(view, sel_registerName("release"));  // the window holds it now
}

// The toolkit window for the reference, made as the plug-in makes one (a retain on the reference
// handed to initWithWindowRef:), so that the plug-in finds this same window for it later.
id ToolkitWindowFor(WindowRef ref) {
    auto found = HostWindows().find(ref);
    if (found != HostWindows().end()) return found->second.window;
    Class windowClass = objc_getClass("NSWindow");
    if (!windowClass || RetainWindow(ref) != 0) return nil;
    id window = objc::Send<id>(windowClass, sel_registerName("alloc"));
    window = objc::Send<id, void *>(window, sel_registerName("initWithWindowRef:"), ref);
    if (!window) {
        ReleaseWindow(ref);
        return nil;
    }
    UseHostContentView(window);
    HostWindows()[ref] = HostWindow{window, 0};
    return window;
}

// Gives the toolkit window back once no control is placed on it.
void ReleaseIfUnused(WindowRef ref) {
    auto found = HostWindows().find(ref);
    if (found == HostWindows().end() || found->second.controls > 0) return;
    id window = found->second.window;
    HostWindows().erase(found);
    objc::Send<void>(window, sel_registerName("release"));
}

// The one conversion from the host's control coordinates (from the top left of the window's
// content, y growing downwards) to the content view's own. The host's content views are flipped,
// so `top` is the frame's y; an unflipped content view (a window the plug-in made before any
// control) counts y upwards from its bottom edge, so there the control's top edge lies at the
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
    static Class rectangle = MakeViewClass("TKVRectangleView");
    static Class label = MakeViewClass("TKVLabelView");
    return shape == ControlDrawing::Shape::Rectangle ? rectangle : label;
}

objc_object *NewControlView(ControlDrawing::Shape shape, WindowRef windowRef, int32_t left, int32_t top,
                            int32_t width, int32_t height) {
    Class cls = ControlViewClass(shape);
    if (!cls || !windowRef) return nil;
    QuietTrace quiet;
    id window = ToolkitWindowFor(windowRef);
    id content = window ? objc::Send<id>(window, sel_registerName("contentView")) : nil;
    if (!content) {
        ReleaseIfUnused(windowRef);
        return nil;
    }
    id view = objc::Send<id>(cls, sel_registerName("alloc"));
    view = objc::Send<id, NSRect>(view, sel_registerName("initWithFrame:"),
                                  ContentViewFrame(content, left, top, width, height));
    if (!view) {
        ReleaseIfUnused(windowRef);
        return nil;
    }
    // The margin below the control is the flexible one, whichever way the content view counts y.
    bool flippedContent = objc::Send<BOOL>(content, sel_registerName("isFlipped"));
    objc::Send<void, NSUInteger>(view, sel_registerName("setAutoresizingMask:"),
                                 NSUInteger{flippedContent ? NSViewMaxYMargin : NSViewMinYMargin});
    objc::Send<void, id>(content, sel_registerName("addSubview:"), view);
    ControlDrawing drawing;
    drawing.shape = shape;
    if (shape == ControlDrawing::Shape::Label) drawing.fillColor = 0xFFFFFF;
    Drawings()[view] = drawing;
    Placements()[view] = windowRef;
    ++HostWindows()[windowRef].controls;
    return view;
}

ControlDrawing *DrawingOf(objc_object *view) {
    auto it = Drawings().find(view);
    return it == Drawings().end() ? nullptr : &it->second;
}

size_t LiveControlDrawings() { return Drawings().size(); }

size_t LiveHostToolkitWindows() { return HostWindows().size(); }

void ReleaseControlView(objc_object *view) {
    if (!view) return;
    QuietTrace quiet;
    auto placed = Placements().find(view);
    if (placed != Placements().end()) {
        WindowRef ref = placed->second;
        Placements().erase(placed);
        // A control leaves the window it was placed on; a view moved elsewhere stays where it is.
        auto host = HostWindows().find(ref);
        if (host != HostWindows().end() &&
            objc::Send<id>(view, sel_registerName("window")) == host->second.window)
            objc::Send<void>(view, sel_registerName("removeFromSuperview"));
        if (host != HostWindows().end()) --host->second.controls;
        ReleaseIfUnused(ref);
    }
    objc::Send<void>(view, sel_registerName("release"));
}

}  // namespace tkvscript
