// The host's own classes that scripts use beside the plug-in's: Window (a Carbon window
// reference in its integer "Handle"), Control (a toolkit view in its integer "Handle"), two
// drawing controls placed on a window, Rectangle and Label, and two text controls, TextField and
// TextArea. Registered with the engine in the plug-in record format, before any bundle loads, so
// extensions of Window and Control apply.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include <tkvsdk/PluginInterface.h>

struct objc_class;
struct objc_object;
struct OpaqueWindowPtr;  // a Carbon WindowRef
struct REALobjectStruct;

namespace host {
class Host;
}

namespace tkvscript {

// Registers Window, Control, Rectangle, Label, TextField, TextArea and Input once per process
// (later calls do nothing).
void RegisterHostClasses(host::Host &host);
// Registers TextField and TextArea (after Control), from TextFieldControl.cpp.
void RegisterTextControls(host::Host &host);
// Input (Input.cpp): shared methods that post toolkit events, as a user's mouse and keyboard.
void RegisterInputClass(host::Host &host);
// The toolkit window of a host Window, made now with its Handle; nil for a closed Window.
objc_object *ToolkitWindowOf(REALobjectStruct *window);

// Default placement of a Window made without bounds, in the host's screen coordinates (top-left
// origin, y growing downwards, content region).
constexpr int32_t kDefaultWindowLeft = 100;
constexpr int32_t kDefaultWindowTop = 100;
constexpr int32_t kDefaultWindowWidth = 400;
constexpr int32_t kDefaultWindowHeight = 300;

// What a control's view draws; kept beside the view for as long as the view lives.
struct ControlDrawing {
    enum class Shape { Rectangle, Label };
    Shape shape = Shape::Rectangle;
    uint32_t fillColor = 0xFFFFFF;    // &hRRGGBB
    uint32_t borderColor = 0x000000;  // &hRRGGBB
    uint32_t textColor = 0x000000;
    std::string text;                 // UTF-8
};

// The run-time subclasses of NSView the drawing controls use ("TKVRectangleView",
// "TKVLabelView"): made on first use; Nil when the toolkit has no NSView.
objc_class *ControlViewClass(ControlDrawing::Shape shape);
// The toolkit window for a host window's reference (+1 for the host Window), made as the plug-in
// makes one (a retain on the reference handed to initWithWindowRef:), so that everyone who asks
// the toolkit for the reference's window finds this one. It has the host's flipped content view
// and `title`, and is not released when closed. Nil when the toolkit has no NSWindow.
objc_object *NewHostToolkitWindow(OpaqueWindowPtr *ref, const std::string &title);
// The host Window closes or goes: its toolkit window is closed and the host's retain given back
// (it lives on while a wrapper holds it). Nil does nothing.
void ReleaseHostToolkitWindow(objc_object *window);
// The window's title as UTF-8, and setting it; the empty text is the empty title.
std::string HostToolkitWindowTitle(objc_object *window);
void SetHostToolkitWindowTitle(objc_object *window, const std::string &title);
// The host Window `owner` stands for the toolkit window and its content view from now on: their
// messages raise its events (HostEvents.h). It hears mouse moves, and its content view is first
// responder. Detached (DetachHostObjectsOf) before the Window goes.
void AttachHostWindow(objc_object *window, REALobjectStruct *owner);
// Toolkit windows host Windows hold.
size_t LiveHostToolkitWindows();

// ---------- what every Control is, for the controls defined in files of their own ----------

// Every Control's instance data.
struct ControlData {
    objc_object *view;  // the toolkit view, one retain
    REALobject window;  // the Window the control is placed on, one host reference
    int32_t left, top, width, height;  // within the window's content, from its top left
};
ControlData &ControlOf(REALobject control);
// Places `control` on `window` at (left, top), width by height, from the top left of its
// content: `make` gives the control's view (+1) for the window's toolkit window, and the control
// keeps it. `what` names the control's class in the exceptions raised for a control placed
// twice, a Nil or closed Window, or a size that is not positive; false then, and when `make`
// gives nil.
bool PlaceControl(REALobject control, REALobject window, int32_t left, int32_t top, int32_t width, int32_t height,
                  const char *what, const std::function<objc_object *(objc_object *toolkitWindow)> &make);
// Raises a host exception of `className` with `message`, thrown by the engine once the host
// class's function returns.
void RaiseHostException(const char *className, const std::string &message);
// A new host string (+1 for whoever stores or returns it; the empty text gives the nil string,
// as the host's empty string is), and a host string's text (UTF-8; the nil string is the empty
// text).
REALstring NewHostString(const std::string &utf8);
std::string HostText(REALstring s);

// A new view (+1 for the control) of `cls`, an NSView subclass, placed as NewControlView places
// it; it has no drawing state. Nil when `cls` or `window` is nil.
objc_object *NewControlViewOfClass(objc_class *cls, objc_object *window, int32_t left, int32_t top, int32_t width,
                                   int32_t height);
// A new view (+1 for the control) of the shape's class, placed in the content view of `window`
// (whichever view that is now) at (left, top), width by height, given from the top left of the
// window's content with y growing downwards. Nil when the toolkit has no NSView or `window` is
// nil.
objc_object *NewControlView(ControlDrawing::Shape shape, objc_object *window, int32_t left, int32_t top,
                            int32_t width, int32_t height);
// The control is going: its view leaves `window` (unless moved elsewhere) and the control's
// retain on it is given up. Nil does nothing.
void ReleaseControlView(objc_object *view, objc_object *window);
// The drawing state of a live control view, or nullptr.
ControlDrawing *DrawingOf(objc_object *view);
// Views whose drawing state is alive (they are given back on dealloc).
size_t LiveControlDrawings();
// A control's look changed (its colours, its text): its view needs display, as the host redraws
// a control whose properties change.
void ControlViewChanged(objc_object *view);

}  // namespace tkvscript
