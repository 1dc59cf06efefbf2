// NSWindow as the head of its responder chain: the first responder, the initial first
// responder, and the view that took the mouse-down being tracked (EventDispatch.cpp).
//
// The window refers to these responders without retaining them, as in Cocoa. So that a
// responder that goes away (or a view that leaves the window) is forgotten at once, an index
// maps each responder to the windows that refer to it; a responder's death looks up only its
// own referrers, however many windows there are.
#include "AppKitObjects.h"

#include <unordered_map>

using appkit::Sel;

namespace {

std::unordered_multimap<const objc_object *, NSWindowObject *> gReferrers;

void Forget(NSWindowObject *w, id responder) {
    auto [from, to] = gReferrers.equal_range(responder);
    for (auto it = from; it != to; ++it)
        if (it->second == w) {
            gReferrers.erase(it);
            return;
        }
}

// Points one of the window's responder slots at `responder`, keeping the index in step.
void Refer(NSWindowObject *w, id &slot, id responder) {
    if (slot == responder) return;
    if (slot) Forget(w, slot);
    slot = responder;
    if (responder) gReferrers.emplace(responder, w);
}

id FirstResponder(NSWindowObject *self, SEL) { return self->firstResponder ? self->firstResponder : self; }

// Cocoa's protocol: the current first responder is asked to resign and may refuse (the answer is
// then NO and nothing changes); the new one is asked whether it accepts the role and then told
// it becomes it. A responder that does not accept or refuses leaves the window itself as first
// responder, and the answer is still YES. nil, or the window, makes the window its own first
// responder.
BOOL MakeFirstResponder(NSWindowObject *self, SEL, id responder) {
    if (responder && !platform::As<NSResponderObject>(responder, appkit::ResponderClass()))
        platform::Raise(NSInvalidArgumentException, "-[NSWindow makeFirstResponder:]: %s is not a responder",
                   object_getClassName(responder));
    id current = FirstResponder(self, nullptr);
    if (responder == current) return YES;
    if (!objc::Send<BOOL>(current, Sel<"resignFirstResponder">())) return NO;
    Refer(self, self->firstResponder, nil);
    if (!responder || responder == self) return YES;
    if (!objc::Send<BOOL>(responder, Sel<"acceptsFirstResponder">())) return YES;
    if (!objc::Send<BOOL>(responder, Sel<"becomeFirstResponder">())) return YES;
    Refer(self, self->firstResponder, responder);
    return YES;
}

// A window takes the role of first responder (it is one whenever no other responder is).
BOOL AcceptsFirstResponder(NSWindowObject *, SEL) { return YES; }

id InitialFirstResponder(NSWindowObject *self, SEL) { return self->initialFirstResponder; }
void SetInitialFirstResponder(NSWindowObject *self, SEL, id view) {
    if (view && !platform::As<NSViewObject>(view, appkit::ViewClass()))
        platform::Raise(NSInvalidArgumentException, "-[NSWindow setInitialFirstResponder:]: %s is not a view",
                   object_getClassName(view));
    Refer(self, self->initialFirstResponder, view);
}

}  // namespace

namespace appkit {

void ViewLeavesWindow(NSViewObject *view, NSWindowObject *window) {
    auto *first = platform::As<NSViewObject>(window->firstResponder, ViewClass());
    if (first && first->IsDescendantOf(view)) Refer(window, window->firstResponder, nil);
    auto *down = platform::As<NSViewObject>(window->mouseDownView, ViewClass());
    if (down && down->IsDescendantOf(view)) Refer(window, window->mouseDownView, nil);
}

void ResponderDies(NSResponderObject *responder) {
    auto [from, to] = gReferrers.equal_range(responder);
    for (auto it = from; it != to; ++it) {
        NSWindowObject *w = it->second;
        if (w->firstResponder == responder) w->firstResponder = nil;
        if (w->initialFirstResponder == responder) w->initialFirstResponder = nil;
        if (w->mouseDownView == responder) w->mouseDownView = nil;
    }
    gReferrers.erase(from, to);
    TrackingRectsForget(responder);
}

void WindowForgetsResponders(NSWindowObject *window) {
    Refer(window, window->firstResponder, nil);
    Refer(window, window->initialFirstResponder, nil);
    Refer(window, window->mouseDownView, nil);
}

void SetMouseDownView(NSWindowObject *window, id view) { Refer(window, window->mouseDownView, view); }
void ForgetMouseDownView(NSWindowObject *window) { Refer(window, window->mouseDownView, nil); }

void AddWindowResponderMethods(Class windowClass) {
    platform::AddMethods(windowClass, {
        platform::Method("firstResponder", &FirstResponder),
        platform::Method("makeFirstResponder:", &MakeFirstResponder),
        platform::Method("acceptsFirstResponder", &AcceptsFirstResponder),
        platform::Method("initialFirstResponder", &InitialFirstResponder),
        platform::Method("setInitialFirstResponder:", &SetInitialFirstResponder),
    });
}

}  // namespace appkit
