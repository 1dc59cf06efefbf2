// How a window hands its events to its views: -[NSWindow sendEvent:], with -[NSView hitTest:]
// and -acceptsFirstMouse:, and the window's forwarding of the event queue to the application.
//
// - A mouse-down goes to the view under the pointer. In a window that is not key and can become
//   key, the click first makes it key and front, and reaches the view only when the view
//   accepts the first mouse. A left mouse-down makes the view first responder when it accepts
//   the role. The view that took the down gets the drags and the mouse-up that follow, wherever
//   the pointer goes; without one they go to the view under the pointer.
// - Key and modifier-key events go to the first responder; mouse-moved events too, and only
//   while the window accepts them. Scroll-wheel and gesture events go to the view under the
//   pointer.
// - Entered and exited events go to the owner of their tracking rectangle.
// - The title bar and border are the window's own: a click there reaches no view.
#include "AppKitObjects.h"

using appkit::Sel;

namespace {

// The point is in the superview's coordinates (in the window's base coordinates for a view
// without one). A hidden view and what it holds are not hit.
id HitTest(NSViewObject *self, SEL, NSPoint point) {
    if (self->state.hidden) return nil;
    NSViewObject *superview = self->superview;
    bool flipped = superview && objc::Send<BOOL>(superview, Sel<"isFlipped">());
    NSRect frame = objc::Send<NSRect>(self, Sel<"frame">());
    CGFloat minY = frame.origin.y, maxY = frame.origin.y + frame.size.height;
    bool inX = point.x >= frame.origin.x && point.x < frame.origin.x + frame.size.width;
    bool inY = flipped ? (point.y >= minY && point.y < maxY) : (point.y > minY && point.y <= maxY);
    if (self->frameRotation == 0 && !(inX && inY)) return nil;
    NSPoint local = objc::Send<NSPoint>(self, Sel<"convertPoint:fromView:">(), point, (id)superview);
    if (self->frameRotation != 0) {
        // A rotated frame: the point must lie in the view's own bounds.
        NSRect bounds = objc::Send<NSRect>(self, Sel<"bounds">());
        bool flippedSelf = objc::Send<BOOL>(self, Sel<"isFlipped">());
        CGFloat bMinY = bounds.origin.y, bMaxY = bounds.origin.y + bounds.size.height;
        if (!(local.x >= bounds.origin.x && local.x < bounds.origin.x + bounds.size.width)) return nil;
        if (!(flippedSelf ? (local.y >= bMinY && local.y < bMaxY) : (local.y > bMinY && local.y <= bMaxY)))
            return nil;
    }
    // Front to back: the last subview is drawn on top. A copy, in case a view's hitTest:
    // changes the hierarchy.
    std::vector<NSViewObject *> subviews(self->subviews.begin(), self->subviews.end());
    for (auto it = subviews.rbegin(); it != subviews.rend(); ++it)
        if (id hit = objc::Send<id>(*it, Sel<"hitTest:">(), local)) return hit;
    return self;
}

BOOL AcceptsFirstMouse(NSViewObject *, SEL, id) { return NO; }

// ---------- the window ----------

id App() { return objc::Send<id>(objc_getClass("NSApplication"), Sel<"sharedApplication">()); }

id CurrentEvent(NSWindowObject *, SEL) { return objc::Send<id>(App(), Sel<"currentEvent">()); }

void PostEvent(NSWindowObject *, SEL, id event, BOOL atStart) {
    objc::Send<void>(App(), Sel<"postEvent:atStart:">(), event, atStart);
}
id NextEventFull(NSWindowObject *, SEL, NSUInteger mask, id expiration, id mode, BOOL dequeue) {
    return objc::Send<id>(App(), Sel<"nextEventMatchingMask:untilDate:inMode:dequeue:">(), mask, expiration, mode,
                          dequeue);
}
// As Cocoa documents it: wait for ever in the tracking mode and dequeue; here, answers nil at
// once when nothing of the mask is queued.
id NextEvent(NSWindowObject *, SEL, NSUInteger mask) {
    return objc::Send<id>(App(), Sel<"nextEventMatchingMask:untilDate:inMode:dequeue:">(), mask, (id)nil,
                          NSEventTrackingRunLoopMode, (BOOL)YES);
}
void DiscardEvents(NSWindowObject *, SEL, NSUInteger mask, id last) {
    objc::Send<void>(App(), Sel<"discardEventsMatchingMask:beforeEvent:">(), mask, last);
}

// The view under the event's location, or nil when it is outside the content (off the window,
// or on its title bar or border).
id ViewUnderPointer(NSWindowObject *w, const NSEventObject *e) {
    id frame = w->frameView;
    if (!frame) return nil;
    id hit = objc::Send<id>(frame, Sel<"hitTest:">(), e->fields.locationInWindow);
    return hit == frame ? nil : hit;
}

SEL DownMessage(NSEventType type) {
    if (type == NSRightMouseDown) return Sel<"rightMouseDown:">();
    if (type == NSOtherMouseDown) return Sel<"otherMouseDown:">();
    return Sel<"mouseDown:">();
}

void MouseDown(NSWindowObject *self, id event, NSEventObject *e) {
    id view = ViewUnderPointer(self, e);
    bool wasKey = objc::Send<BOOL>(self, Sel<"isKeyWindow">());
    if (!wasKey && objc::Send<BOOL>(self, Sel<"canBecomeKeyWindow">())) {
        objc::Send<void>(self, Sel<"makeKeyAndOrderFront:">(), (id)nil);
        if (!view || !objc::Send<BOOL>(view, Sel<"acceptsFirstMouse:">(), event)) return;
    }
    if (!view) return;
    if (e->fields.type == NSLeftMouseDown && view != objc::Send<id>(self, Sel<"firstResponder">()) &&
        objc::Send<BOOL>(view, Sel<"acceptsFirstResponder">()))
        objc::Send<BOOL>(self, Sel<"makeFirstResponder:">(), view);
    appkit::SetMouseDownView(self, view);
    objc::Send<void>(view, DownMessage(e->fields.type), event);
}

// Drags and mouse-ups: to the view that took the down.
void MouseFollowUp(NSWindowObject *self, id event, NSEventObject *e, SEL message, bool ends) {
    id view = self->mouseDownView ? self->mouseDownView : ViewUnderPointer(self, e);
    if (ends) appkit::ForgetMouseDownView(self);
    if (view) objc::Send<void>(view, message, event);
}

void ToViewUnderPointer(NSWindowObject *self, id event, NSEventObject *e, SEL message) {
    if (id view = ViewUnderPointer(self, e)) objc::Send<void>(view, message, event);
}

void ToFirstResponder(NSWindowObject *self, id event, SEL message) {
    objc::Send<void>(objc::Send<id>(self, Sel<"firstResponder">()), message, event);
}

void ToTrackingOwner(NSEventObject *e, id event, SEL message) {
    id owner = nil;
    if (appkit::TrackingRectOwner(e->fields.trackingNumber, &owner) && owner)
        objc::Send<void>(owner, message, event);
}

void SendEvent(NSWindowObject *self, SEL, id event) {
    NSEventObject *e = appkit::AsEvent(event);
    if (!e) return;
    switch (e->fields.type) {
    case NSLeftMouseDown:
    case NSRightMouseDown:
    case NSOtherMouseDown: MouseDown(self, event, e); break;
    case NSLeftMouseDragged: MouseFollowUp(self, event, e, Sel<"mouseDragged:">(), false); break;
    case NSRightMouseDragged: MouseFollowUp(self, event, e, Sel<"rightMouseDragged:">(), false); break;
    case NSOtherMouseDragged: MouseFollowUp(self, event, e, Sel<"otherMouseDragged:">(), false); break;
    case NSLeftMouseUp: MouseFollowUp(self, event, e, Sel<"mouseUp:">(), true); break;
    case NSRightMouseUp: MouseFollowUp(self, event, e, Sel<"rightMouseUp:">(), true); break;
    case NSOtherMouseUp: MouseFollowUp(self, event, e, Sel<"otherMouseUp:">(), true); break;
    case NSMouseMoved:
        if (self->state.acceptsMouseMovedEvents) ToFirstResponder(self, event, Sel<"mouseMoved:">());
        break;
    case NSMouseEntered: ToTrackingOwner(e, event, Sel<"mouseEntered:">()); break;
    case NSMouseExited: ToTrackingOwner(e, event, Sel<"mouseExited:">()); break;
    case NSKeyDown: ToFirstResponder(self, event, Sel<"keyDown:">()); break;
    case NSKeyUp: ToFirstResponder(self, event, Sel<"keyUp:">()); break;
    case NSFlagsChanged: ToFirstResponder(self, event, Sel<"flagsChanged:">()); break;
    case NSScrollWheel: ToViewUnderPointer(self, event, e, Sel<"scrollWheel:">()); break;
    case NSEventTypeMagnify: ToViewUnderPointer(self, event, e, Sel<"magnifyWithEvent:">()); break;
    case NSEventTypeRotate: ToViewUnderPointer(self, event, e, Sel<"rotateWithEvent:">()); break;
    case NSEventTypeSwipe: ToViewUnderPointer(self, event, e, Sel<"swipeWithEvent:">()); break;
    case NSEventTypeBeginGesture: ToViewUnderPointer(self, event, e, Sel<"beginGestureWithEvent:">()); break;
    case NSEventTypeEndGesture: ToViewUnderPointer(self, event, e, Sel<"endGestureWithEvent:">()); break;
    default: break;  // kit-, system- and application-defined events are the application's
    }
}

}  // namespace

void appkit::DefineEventDispatch() {
    Class view = ViewClass();
    platform::AddMethods(view, {
        platform::Method("hitTest:", &HitTest),
        platform::Method("acceptsFirstMouse:", &AcceptsFirstMouse),
    });
    AddViewTrackingMethods(view);
    platform::AddMethods(WindowClass(), {
        platform::Method("sendEvent:", &SendEvent),
        platform::Method("currentEvent", &CurrentEvent),
        platform::Method("postEvent:atStart:", &PostEvent),
        platform::Method("nextEventMatchingMask:", &NextEvent),
        platform::Method("nextEventMatchingMask:untilDate:inMode:dequeue:", &NextEventFull),
        platform::Method("discardEventsMatchingMask:beforeEvent:", &DiscardEvents),
    });
}
