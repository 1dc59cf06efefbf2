// Tracking rectangles: -[NSView addTrackingRect:owner:userData:assumeInside:] and
// -removeTrackingRect:, -mouse:inRect:, and the entered and exited events the pointer's moves
// cause.
//
// A rectangle is kept in its view's coordinates, so it follows the view as the view moves. The
// owner is not retained, as in Cocoa; a rectangle goes away with its view or its owner (when
// the owner is a responder), or when removed. A rectangle counts only while its view is in a
// window: the pointer is inside it when a mouse event of that window lies in it, and outside
// once the pointer is in another window.
#include "AppKitObjects.h"

#include <algorithm>
#include <vector>

using appkit::Sel;

namespace {

struct TrackingRect {
    NSInteger tag;
    NSViewObject *view;
    NSRect rect;
    id owner;
    void *userData;
    bool inside;
};

std::vector<TrackingRect> &Rects() {
    static auto *rects = new std::vector<TrackingRect>;
    return *rects;
}
NSInteger gLastTag = 0;

constexpr unsigned long kMouseMask = NSLeftMouseDownMask | NSLeftMouseUpMask | NSRightMouseDownMask |
                                     NSRightMouseUpMask | NSOtherMouseDownMask | NSOtherMouseUpMask |
                                     NSMouseMovedMask | NSLeftMouseDraggedMask | NSRightMouseDraggedMask |
                                     NSOtherMouseDraggedMask;

NSInteger AddTrackingRect(NSViewObject *self, SEL, NSRect rect, id owner, void *userData, BOOL assumeInside) {
    NSInteger tag = ++gLastTag;
    Rects().push_back({tag, self, rect, owner, userData, assumeInside != NO});
    return tag;
}

void RemoveTrackingRect(NSViewObject *, SEL, NSInteger tag) {
    auto &rects = Rects();
    rects.erase(std::remove_if(rects.begin(), rects.end(), [&](const TrackingRect &r) { return r.tag == tag; }),
                rects.end());
}

// Whether the pointer at `point` is in `rect`, seen as the user sees it: the edge at the bottom
// of the screen is outside and the top edge inside, whichever way the coordinates grow.
bool PointerInRect(NSPoint point, NSRect rect, bool flipped) {
    CGFloat minX = rect.origin.x, maxX = rect.origin.x + rect.size.width;
    CGFloat minY = rect.origin.y, maxY = rect.origin.y + rect.size.height;
    if (!(point.x >= minX && point.x < maxX)) return false;
    return flipped ? (point.y >= minY && point.y < maxY) : (point.y > minY && point.y <= maxY);
}

BOOL MouseInRect(NSViewObject *self, SEL, NSPoint point, NSRect rect) {
    return PointerInRect(point, rect, objc::Send<BOOL>(self, Sel<"isFlipped">()) != NO) ? YES : NO;
}

}  // namespace

namespace appkit {

std::vector<id> TrackingEventsFor(const NSEventObject *event) {
    std::vector<id> exits, entries;
    const TKVEventFields &f = event->fields;
    auto *window = platform::As<NSWindowObject>(event->window, WindowClass());
    if (f.type >= 32 || !(NSEventMaskFromType(f.type) & kMouseMask) || !window || Rects().empty()) return exits;
    NSPoint screen = {f.locationInWindow.x + window->frame.origin.x, f.locationInWindow.y + window->frame.origin.y};
    // Owners may remove or add rectangles only once these events are dispatched, so the list
    // does not change while it is walked.
    for (TrackingRect &r : Rects()) {
        NSWindowObject *home = r.view->Window();
        if (!home) continue;
        NSPoint inHome = {screen.x - home->frame.origin.x, screen.y - home->frame.origin.y};
        bool inside = false;
        if (home == window) {
            NSPoint local = objc::Send<NSPoint>(r.view, Sel<"convertPoint:fromView:">(), inHome, (id)nil);
            inside = objc::Send<BOOL>(r.view, Sel<"mouse:inRect:">(), local, r.rect) != NO;
        }
        if (inside == r.inside) continue;
        r.inside = inside;
        id made = objc::Send<id>(
            objc_getClass("NSEvent"),
            Sel<"enterExitEventWithType:location:modifierFlags:timestamp:windowNumber:context:eventNumber:"
                "trackingNumber:userData:">(),
            (NSEventType)(inside ? NSMouseEntered : NSMouseExited), inHome, f.modifierFlags, f.timestamp,
            home->windowNumber, (id)nil, f.eventNumber, r.tag, r.userData);
        (inside ? entries : exits).push_back(platform::Retain(made));
    }
    exits.insert(exits.end(), entries.begin(), entries.end());
    return exits;
}

bool TrackingRectOwner(NSInteger tag, id *owner) {
    for (const TrackingRect &r : Rects())
        if (r.tag == tag) {
            *owner = r.owner;
            return true;
        }
    return false;
}

void TrackingRectsForget(const objc_object *responder) {
    auto &rects = Rects();
    if (rects.empty()) return;
    rects.erase(std::remove_if(rects.begin(), rects.end(),
                               [&](const TrackingRect &r) { return r.view == responder || r.owner == responder; }),
                rects.end());
}

void AddViewTrackingMethods(Class viewClass) {
    platform::AddMethods(viewClass, {
        platform::Method("addTrackingRect:owner:userData:assumeInside:", &AddTrackingRect),
        platform::Method("removeTrackingRect:", &RemoveTrackingRect),
        platform::Method("mouse:inRect:", &MouseInRect),
    });
}

}  // namespace appkit
