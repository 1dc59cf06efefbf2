// The frame view: the root of every window's view hierarchy, the view that draws the title bar
// and border around the content area (nothing is drawn here). Like Cocoa's private NSThemeFrame
// it is a plain NSView to everyone else: the content view's superview, covering the window's
// frame in its base coordinates, with the window as its next responder. Its one extra is the
// window it frames (`windowOfContent`), through which every view below it finds its window.
#include "AppKitObjects.h"

#include <vector>

using appkit::Sel;

namespace {

Class gFrameViewClass = Nil;

}  // namespace

namespace appkit {

id NewFrameView(NSWindowObject *window) {
    id view = objc::Send<id>(objc::Send<id>(gFrameViewClass, Sel<"alloc">()), Sel<"initWithFrame:">(),
                             NSMakeRect(0, 0, window->frame.size.width, window->frame.size.height));
    auto *frame = static_cast<NSViewObject *>(view);
    frame->windowOfContent = window;
    frame->isFrameView = true;
    frame->topFrameView = frame;
    frame->nextResponder = window;
    return view;
}

std::vector<NSViewObject *> ViewsOfWindow(const NSWindowObject *window) {
    std::vector<NSViewObject *> views;
    if (auto *frame = static_cast<NSViewObject *>(window->frameView.get())) views.push_back(frame);
    for (size_t i = 0; i < views.size(); ++i)
        for (NSViewObject *child : views[i]->subviews) views.push_back(child);
    return views;
}

void DefineFrameViewClass() { gFrameViewClass = platform::DefineClass<NSViewObject>("NSThemeFrame", ViewClass()); }

}  // namespace appkit
