// The host's own classes that scripts use beside the plug-in's: Window (a Carbon window
// reference in its integer "Handle"), Control (a toolkit view in its integer "Handle") and two
// drawing controls placed on a window, Rectangle and Label. Registered with the engine in the
// plug-in record format, before any bundle loads, so extensions of Window and Control apply.
#pragma once

#include <cstdint>
#include <string>


struct objc_class;
struct objc_object;
struct OpaqueWindowPtr;  // a Carbon WindowRef

namespace host {
class Host;
}

namespace tkvscript {

// Registers Window, Control, Rectangle and Label once per process (later calls do nothing).
void RegisterHostClasses(host::Host &host);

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
// A new view (+1 for the control) of the shape's class, placed in the content view of the
// toolkit window for `windowRef` (made on the first control, the way the plug-in makes one) at
// (left, top), width by height, given from the top left of the window's content with y growing
// downwards. Nil when the toolkit has no NSView or no window for the reference.
objc_object *NewControlView(ControlDrawing::Shape shape, OpaqueWindowPtr *windowRef, int32_t left, int32_t top,
                            int32_t width, int32_t height);
// The control is going: its view leaves the window it was placed on (unless moved elsewhere) and
// the control's retain on it is given up; the toolkit window goes with the last control on it.
// Nil does nothing.
void ReleaseControlView(objc_object *view);
// Toolkit windows held for the controls placed on them.
size_t LiveHostToolkitWindows();
// The drawing state of a live control view, or nullptr.
ControlDrawing *DrawingOf(objc_object *view);
// Views whose drawing state is alive (they are given back on dealloc).
size_t LiveControlDrawings();

}  // namespace tkvscript
