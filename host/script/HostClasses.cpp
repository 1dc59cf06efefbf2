// Window, Control, Rectangle and Label: host classes in the plug-in record format (TextField and
// TextArea are in TextFieldControl.cpp).
#include "HostClasses.h"
#include "HostEvents.h"

#include "tkvhost/Host.h"

#include <Carbon/Carbon.h>
#include <objc/runtime.h>
#undef Nil  // the runtime's null class; the engine has a Kind of that name

#include <cstddef>
#include <string>

namespace tkvscript {

namespace {

host::Host &Engine() { return host::Host::Instance(); }

// Raises a host exception from a host-class function: the engine throws it once the function
// returns, as it does for plug-ins. Nothing is thrown through the engine's call frames.
void Raise(const char *className, const std::string &message) {
    try {
        host::Value exception = Engine().New(className);
        Engine().Set(exception, "Message", Engine().String(message));
        Engine().RaiseException(exception.AsObject());
    } catch (const std::exception &e) {
        std::fprintf(stderr, "tkvhost: cannot raise %s (%s): %s\n", className, message.c_str(), e.what());
    }
}

// String references taken and given back as the entry points take them. These classes are the
// host's own: what the host withholds from bundles they still have.
void LockString(REALstring s) { Engine().LockString(s); }
void UnlockString(REALstring s) { Engine().UnlockString(s); }

// A new host string (+1 for whoever stores or returns it).
REALstring NewString(const std::string &utf8) {
    host::Value value = Engine().String(utf8);
    REALstring s = value.AsString();
    LockString(s);
    return s;
}

std::string TextOf(REALstring s) { return s ? Engine().Text(s) : std::string(); }

bool FitsInShort(int64_t v) { return v >= -32768 && v <= 32767; }

// ---------- Window ----------

// A host Window is one window: its reference and the toolkit window for it are made together
// (on the first read of "Handle") and go together, and from then on its title is the toolkit
// window's, whoever sets it.
struct WindowData {
    REALstring title;  // the title until the toolkit window exists, and after it has gone
    WindowRef ref;     // made on first use of "Handle"; released when the Window dies or closes
    id toolkitWindow;  // made with `ref`, one retain, given back with it
    int32_t left, top, width, height;  // content region, in screen coordinates from the top left
    int32_t closed;
};

WindowData &WindowOf(REALobject self) { return *InstanceData<WindowData>(self); }

void StoreTitle(WindowData &w, REALstring title) {
    LockString(title);  // the Window keeps its own reference
    UnlockString(w.title);
    w.title = title;
}

void WindowInitialize(REALobject self) {
    WindowData &w = WindowOf(self);
    w.left = kDefaultWindowLeft;
    w.top = kDefaultWindowTop;
    w.width = kDefaultWindowWidth;
    w.height = kDefaultWindowHeight;
    w.title = NewString("Untitled");
}

REALstring WindowGetTitle(REALobject self, uint32_t);

// The reference and the toolkit window go; the title the toolkit window had stays readable.
void ReleaseWindowReference(REALobject self) {
    WindowData &w = WindowOf(self);
    if (w.toolkitWindow) {
        UnlockString(WindowGetTitle(self, 0));
        ReleaseHostToolkitWindow(w.toolkitWindow);
    }
    w.toolkitWindow = nil;
    if (w.ref) ReleaseWindow(w.ref);
    w.ref = nullptr;
}

void WindowDestroy(REALobject self) {
    WindowData &w = WindowOf(self);
    // A Window that goes raises no more events, not even its Close.
    ForgetHandlersOf(self);
    DetachHostObjectsOf(self);
    ReleaseWindowReference(self);
    UnlockString(w.title);
    w.title = nullptr;
}

// Sets the bounds the window reference will be made with; refused once it exists, since a
// Carbon window does not move here.
void SetBounds(REALobject self, int32_t left, int32_t top, int32_t width, int32_t height) {
    WindowData &w = WindowOf(self);
    if (w.ref || w.closed) {
        Raise("RuntimeException",
              "the Window's bounds are fixed once its Handle exists; move or resize it through NSWindowTKV");
        return;
    }
    if (width <= 0 || height <= 0) {
        Raise("RuntimeException", "a Window needs a positive width and height, not " + std::to_string(width) + " x " +
                                      std::to_string(height));
        return;
    }
    if (!FitsInShort(left) || !FitsInShort(top) || !FitsInShort(int64_t(left) + width) ||
        !FitsInShort(int64_t(top) + height)) {
        Raise("RuntimeException", "a Window's bounds must lie within -32768 to 32767");
        return;
    }
    w.left = left;
    w.top = top;
    w.width = width;
    w.height = height;
}

void WindowConstructWithBounds(REALobject self, int32_t left, int32_t top, int32_t width, int32_t height) {
    SetBounds(self, left, top, width, height);
}

void WindowConstructWithTitle(REALobject self, int32_t left, int32_t top, int32_t width, int32_t height,
                              REALstring title) {
    SetBounds(self, left, top, width, height);
    StoreTitle(WindowOf(self), title);
}

// The toolkit window's title, kept in the field as well, so that reading an unchanged title
// again makes no new string.
REALstring WindowGetTitle(REALobject self, uint32_t) {
    WindowData &w = WindowOf(self);
    if (w.toolkitWindow) {
        std::string current = HostToolkitWindowTitle(w.toolkitWindow);
        if (current != TextOf(w.title)) {
            REALstring changed = NewString(current);
            StoreTitle(w, changed);
            UnlockString(changed);
        }
    }
    LockString(w.title);  // the result carries one reference
    return w.title;
}

void WindowSetTitle(REALobject self, uint32_t, REALstring title) {
    WindowData &w = WindowOf(self);
    StoreTitle(w, title);
    if (w.toolkitWindow) SetHostToolkitWindowTitle(w.toolkitWindow, TextOf(title));
}

void WindowConstructDefault(REALobject) {}

// The window reference, made now with the window's bounds when it has none yet.
WindowRef WindowReference(REALobject self) {
    WindowData &w = WindowOf(self);
    if (!w.ref && !w.closed) {
        Rect bounds{static_cast<short>(w.top), static_cast<short>(w.left), static_cast<short>(w.top + w.height),
                    static_cast<short>(w.left + w.width)};
        WindowRef ref = nullptr;
        if (CreateNewWindow(kDocumentWindowClass, kWindowStandardDocumentAttributes, &bounds, &ref) == 0) w.ref = ref;
        // Before anyone can reach it through the reference, as the host's own window.
        if (w.ref) w.toolkitWindow = NewHostToolkitWindow(w.ref, TextOf(w.title));
        if (w.toolkitWindow) AttachHostWindow(w.toolkitWindow, self);
    }
    return w.ref;
}

int32_t WindowGetHandle(REALobject self, uint32_t) {
    return static_cast<int32_t>(reinterpret_cast<uintptr_t>(WindowReference(self)));
}

// Left, Top, Width, Height: from the window reference once it exists, else as set.
enum class Edge { Left, Top, Width, Height };

template <Edge E> int32_t WindowGetEdge(REALobject self, uint32_t) {
    WindowData &w = WindowOf(self);
    if (w.ref) {
        Rect r{};
        if (GetWindowBounds(w.ref, kWindowContentRgn, &r) == 0) {
            switch (E) {
            case Edge::Left: return r.left;
            case Edge::Top: return r.top;
            case Edge::Width: return r.right - r.left;
            case Edge::Height: return r.bottom - r.top;
            }
        }
    }
    switch (E) {
    case Edge::Left: return w.left;
    case Edge::Top: return w.top;
    case Edge::Width: return w.width;
    case Edge::Height: return w.height;
    }
    return 0;
}

template <Edge E> void WindowSetEdge(REALobject self, uint32_t, int32_t value) {
    WindowData &w = WindowOf(self);
    int32_t left = w.left, top = w.top, width = w.width, height = w.height;
    (E == Edge::Left ? left : E == Edge::Top ? top : E == Edge::Width ? width : height) = value;
    SetBounds(self, left, top, width, height);
}

void WindowClose(REALobject self) {
    ReleaseWindowReference(self);  // raises the Window's Close
    DetachHostObjectsOf(self);
    ForgetHandlersOf(self);
    WindowOf(self).closed = 1;
}


REALproperty gWindowProperties[] = {
    {0, "Title", "String", kPropertyFlags, Fn(&WindowGetTitle), Fn(&WindowSetTitle), 0, 0, 0, 0},
    {0, "Handle", "Integer", kPropertyFlags, Fn(&WindowGetHandle), nullptr, 0, 0, 0, 0},
    {0, "Left", "Integer", kPropertyFlags, Fn(&WindowGetEdge<Edge::Left>), Fn(&WindowSetEdge<Edge::Left>), 0, 0, 0, 0},
    {0, "Top", "Integer", kPropertyFlags, Fn(&WindowGetEdge<Edge::Top>), Fn(&WindowSetEdge<Edge::Top>), 0, 0, 0, 0},
    {0, "Width", "Integer", kPropertyFlags, Fn(&WindowGetEdge<Edge::Width>), Fn(&WindowSetEdge<Edge::Width>), 0, 0, 0, 0},
    {0, "Height", "Integer", kPropertyFlags, Fn(&WindowGetEdge<Edge::Height>), Fn(&WindowSetEdge<Edge::Height>), 0, 0, 0, 0},
};

REALmethodDefinition gWindowMethods[] = {
    {Fn(&WindowConstructDefault), nullptr, "Constructor()", kMethodFlags},
    {Fn(&WindowConstructWithBounds), nullptr,
     "Constructor(left as integer, top as integer, width as integer, height as integer)", kMethodFlags},
    {Fn(&WindowConstructWithTitle), nullptr,
     "Constructor(left as integer, top as integer, width as integer, height as integer, title as string)", kMethodFlags},
    {Fn(&WindowClose), nullptr, "Close", kMethodFlags},
};

// ---------- Control, Rectangle, Label ----------

void ControlDestroy(REALobject self) {
    ControlData &c = ControlOf(self);
    ForgetHandlersOf(self);
    DetachHostObjectsOf(self);
    ReleaseControlView(c.view, c.window ? WindowOf(c.window).toolkitWindow : nil);
    c.view = nil;
    if (c.window) Engine().Unlock(c.window);
    c.window = nullptr;
}

int32_t ControlGetHandle(REALobject self, uint32_t) {
    return static_cast<int32_t>(reinterpret_cast<uintptr_t>(ControlOf(self).view));
}

template <Edge E> int32_t ControlGetEdge(REALobject self, uint32_t) {
    ControlData &c = ControlOf(self);
    switch (E) {
    case Edge::Left: return c.left;
    case Edge::Top: return c.top;
    case Edge::Width: return c.width;
    case Edge::Height: return c.height;
    }
    return 0;
}

REALobject ControlGetWindow(REALobject self) {
    REALobject window = ControlOf(self).window;
    if (window) Engine().Lock(window);  // the result carries one reference
    return window;
}

// Makes a drawing control's view in the window's content at (left, top) from its top left.
void PlaceDrawingControl(REALobject self, REALobject window, int32_t left, int32_t top, int32_t width, int32_t height,
                         ControlDrawing::Shape shape) {
    const char *what = shape == ControlDrawing::Shape::Rectangle ? "Rectangle" : "Label";
    PlaceControl(self, window, left, top, width, height, what, [&](id toolkitWindow) {
        return NewControlView(shape, toolkitWindow, left, top, width, height);
    });
}

void RectangleConstruct(REALobject self, REALobject window, int32_t left, int32_t top, int32_t width, int32_t height) {
    PlaceDrawingControl(self, window, left, top, width, height, ControlDrawing::Shape::Rectangle);
}

void LabelConstruct(REALobject self, REALobject window, int32_t left, int32_t top, int32_t width, int32_t height) {
    PlaceDrawingControl(self, window, left, top, width, height, ControlDrawing::Shape::Label);
}

void LabelConstructWithText(REALobject self, REALobject window, int32_t left, int32_t top, int32_t width,
                            int32_t height, REALstring text) {
    PlaceDrawingControl(self, window, left, top, width, height, ControlDrawing::Shape::Label);
    if (ControlDrawing *d = DrawingOf(ControlOf(self).view)) d->text = TextOf(text);
}

// The drawing state of a placed control; raises NilObjectException for one never placed.
ControlDrawing *PlacedDrawing(REALobject self, const char *member) {
    ControlDrawing *d = DrawingOf(ControlOf(self).view);
    if (!d) Raise("NilObjectException", std::string(member) + ": the control was never placed on a window");
    return d;
}

enum class Paint { Fill, Border };

template <Paint P> int32_t RectangleGetColor(REALobject self, uint32_t) {
    ControlDrawing *d = DrawingOf(ControlOf(self).view);
    if (!d) return 0;
    return static_cast<int32_t>(P == Paint::Fill ? d->fillColor : d->borderColor);
}

template <Paint P> void RectangleSetColor(REALobject self, uint32_t, int32_t value) {
    const char *name = P == Paint::Fill ? "FillColor" : "BorderColor";
    if (value < 0 || value > 0xFFFFFF) {
        char shown[16];
        std::snprintf(shown, sizeof shown, "&h%X", static_cast<unsigned>(value));
        Raise("RuntimeException", std::string(name) + " takes a colour &hRRGGBB (0 to &hFFFFFF), not " + shown);
        return;
    }
    if (ControlDrawing *d = PlacedDrawing(self, name)) {
        (P == Paint::Fill ? d->fillColor : d->borderColor) = static_cast<uint32_t>(value);
        ControlViewChanged(ControlOf(self).view);
    }
}

REALstring LabelGetText(REALobject self, uint32_t) {
    ControlDrawing *d = DrawingOf(ControlOf(self).view);
    return NewString(d ? d->text : std::string());
}

void LabelSetText(REALobject self, uint32_t, REALstring text) {
    if (ControlDrawing *d = PlacedDrawing(self, "Text")) {
        d->text = TextOf(text);
        ControlViewChanged(ControlOf(self).view);
    }
}

REALproperty gControlProperties[] = {
    {0, "Handle", "Integer", kPropertyFlags, Fn(&ControlGetHandle), nullptr, 0, 0, 0, 0},
    {0, "Left", "Integer", kPropertyFlags, Fn(&ControlGetEdge<Edge::Left>), nullptr, 0, 0, 0, 0},
    {0, "Top", "Integer", kPropertyFlags, Fn(&ControlGetEdge<Edge::Top>), nullptr, 0, 0, 0, 0},
    {0, "Width", "Integer", kPropertyFlags, Fn(&ControlGetEdge<Edge::Width>), nullptr, 0, 0, 0, 0},
    {0, "Height", "Integer", kPropertyFlags, Fn(&ControlGetEdge<Edge::Height>), nullptr, 0, 0, 0, 0},
};
REALmethodDefinition gControlMethods[] = {
    {Fn(&ControlGetWindow), nullptr, "Window as Window", kMethodFlags},
};

REALproperty gRectangleProperties[] = {
    {0, "FillColor", "Integer", kPropertyFlags, Fn(&RectangleGetColor<Paint::Fill>),
     Fn(&RectangleSetColor<Paint::Fill>), 0, 0, 0, 0},
    {0, "BorderColor", "Integer", kPropertyFlags, Fn(&RectangleGetColor<Paint::Border>),
     Fn(&RectangleSetColor<Paint::Border>), 0, 0, 0, 0},
};
REALmethodDefinition gRectangleMethods[] = {
    {Fn(&RectangleConstruct), nullptr,
     "Constructor(w as Window, left as integer, top as integer, width as integer, height as integer)", kMethodFlags},
};

REALproperty gLabelProperties[] = {
    {0, "Text", "String", kPropertyFlags, Fn(&LabelGetText), Fn(&LabelSetText), 0, 0, 0, 0},
};
REALmethodDefinition gLabelMethods[] = {
    {Fn(&LabelConstruct), nullptr,
     "Constructor(w as Window, left as integer, top as integer, width as integer, height as integer)", kMethodFlags},
    {Fn(&LabelConstructWithText), nullptr,
     "Constructor(w as Window, left as integer, top as integer, width as integer, height as integer, text as string)",
     kMethodFlags},
};

REALclassDefinition gWindowRecord = MakeClassRecord({.name = "Window",
                                                    .dataSize = sizeof(WindowData),
                                                    .constructor = &WindowInitialize,
                                                    .destructor = &WindowDestroy,
                                                    .properties = gWindowProperties,
                                                    .methods = gWindowMethods});
REALclassDefinition gControlRecord = MakeClassRecord({.name = "Control",
                                                     .dataSize = sizeof(ControlData),
                                                     .destructor = &ControlDestroy,
                                                     .properties = gControlProperties,
                                                     .methods = gControlMethods});
REALclassDefinition gRectangleRecord = MakeClassRecord({.name = "Rectangle",
                                                       .superName = "Control",
                                                       .dataSize = sizeof(ControlData),
                                                       .properties = gRectangleProperties,
                                                       .methods = gRectangleMethods});
REALclassDefinition gLabelRecord = MakeClassRecord({.name = "Label",
                                                   .superName = "Control",
                                                   .dataSize = sizeof(ControlData),
                                                   .properties = gLabelProperties,
                                                   .methods = gLabelMethods});

}  // namespace

ControlData &ControlOf(REALobject self) { return *InstanceData<ControlData>(self); }

bool PlaceControl(REALobject self, REALobject window, int32_t left, int32_t top, int32_t width, int32_t height,
                  const char *what, const std::function<objc_object *(objc_object *toolkitWindow)> &make) {
    ControlData &c = ControlOf(self);
    if (c.view) {
        Raise("RuntimeException", std::string("this ") + what + " is already placed on a window");
        return false;
    }
    if (!window) {
        Raise("NilObjectException", std::string("a ") + what + " needs a Window to be placed on, not Nil");
        return false;
    }
    if (width <= 0 || height <= 0) {
        Raise("RuntimeException", std::string("a ") + what + " needs a positive width and height, not " +
                                      std::to_string(width) + " x " + std::to_string(height));
        return false;
    }
    if (!WindowReference(window)) {
        Raise("RuntimeException", std::string("a ") + what + " cannot be placed on a closed Window");
        return false;
    }
    id view = make(WindowOf(window).toolkitWindow);
    if (!view) {
        Raise("RuntimeException", "the toolkit has no NSView or NSWindow to place a control in");
        return false;
    }
    try {
        AttachHostObject(view, self, true);  // a control's Notification rows come from its view
    } catch (...) {
        ReleaseControlView(view, WindowOf(window).toolkitWindow);
        throw;
    }
    Engine().Lock(window);
    c.view = view;
    c.window = window;
    c.left = left;
    c.top = top;
    c.width = width;
    c.height = height;
    return true;
}

void RaiseHostException(const char *className, const std::string &message) { Raise(className, message); }
REALstring NewHostString(const std::string &utf8) { return utf8.empty() ? nullptr : NewString(utf8); }
std::string HostText(REALstring s) { return TextOf(s); }

void RegisterHostClasses(host::Host &host) {
    if (host.FindClass("Window")) return;
    host.RegisterHostClass(&gWindowRecord);
    host.RegisterHostClass(&gControlRecord);
    host.RegisterHostClass(&gRectangleRecord);
    host.RegisterHostClass(&gLabelRecord);
    RegisterTextControls(host);
    RegisterInputClass(host);
}

objc_object *ToolkitWindowOf(REALobject window) {
    if (!window || !WindowReference(window)) return nil;
    return WindowOf(window).toolkitWindow;
}

}  // namespace tkvscript
