// NSWindow's place among the windows: the screen list (front to back, by level), key and main
// status, child windows and sheets, and NSApplication's view of them.
//
// The screen list keeps one chain of windows per level, the highest level in front; ordering a
// window in puts it in front of (or behind) the other windows of its level. Windows attached to
// another (its child windows, and the sheet running on it) are ordered with it and stay next to
// it: a child ordered "above" directly in front of its parent, one ordered "below" directly
// behind; a sheet in front. They move when it moves and leave the screen when it does. Windows
// keep their place in each list they are in, so leaving one takes constant time however many
// windows there are. Nothing here retains a window, as in Cocoa.
#include "AppKitObjects.h"
#include "../foundation/FoundationPrivate.h"
#include "screen/WindowServer.h"

#include <functional>
#include <map>
#include <vector>

using appkit::Sel;

namespace {

std::map<NSInteger, WindowChain, std::greater<NSInteger>> gScreen;  // the highest level first
NSWindowObject *gKeyWindow = nullptr;
NSWindowObject *gMainWindow = nullptr;

// ---------- places in chains ----------

void Leave(WindowPlace &place) {
    if (!place.chain) return;
    place.chain->erase(place.at);
    place.chain = nullptr;
}
// Enters `chain` before `before`; the window must have left its chain first.
void Enter(WindowPlace &place, WindowChain &chain, WindowChain::iterator before, NSWindowObject *w) {
    place.at = chain.insert(before, w);
    place.chain = &chain;
}

template <class Visit> void ForEachOnScreen(Visit visit) {
    for (auto &level : gScreen)
        for (NSWindowObject *w : level.second)
            if (!visit(w)) return;
}

// The window an argument stands for (nullptr for nil); anything else is refused.
NSWindowObject *AsWindow(id object, const char *receiver, const char *selector) {
    auto *w = platform::As<NSWindowObject>(object, appkit::WindowClass());
    if (object && !w)
        platform::Raise(NSInvalidArgumentException, "-[%s %s]: %s is not a window", receiver, selector,
                   object_getClassName(object));
    return w;
}

// ---------- the screen list ----------

void Shown(NSWindowObject *w) {
    w->visible = true;
    w->miniaturized = false;
    appkit::ScreenNotice(w, TKVScreenWindowOrdered);
}

// In front of or behind every window of its level.
void PlaceAtLevel(NSWindowObject *w, bool front) {
    Leave(w->onScreen);
    WindowChain &chain = gScreen[w->level];
    Enter(w->onScreen, chain, front ? chain.begin() : chain.end(), w);
    Shown(w);
}

// Directly in front of or behind `anchor`; a window of another level goes to the front or the
// back of its own.
void PlaceNextTo(NSWindowObject *w, NSWindowObject *anchor, NSWindowOrderingMode place) {
    Leave(w->onScreen);
    if (anchor->onScreen.chain && anchor->level == w->level) {
        auto at = anchor->onScreen.at;
        if (place == NSWindowBelow) ++at;
        Enter(w->onScreen, *anchor->onScreen.chain, at, w);
        Shown(w);
    } else {
        PlaceAtLevel(w, place == NSWindowAbove);
    }
}

// The windows attached to `w`: its children in the order they were added, then its sheet.
template <class Visit> void ForEachAttached(const NSWindowObject *w, Visit visit) {
    for (NSWindowObject *child : w->childWindows) visit(child, child->placeInParent);
    if (w->sheetSession.sheet) visit(w->sheetSession.sheet, NSWindowOrderingMode(NSWindowAbove));
}

void BringAttached(NSWindowObject *w) {
    ForEachAttached(w, [w](NSWindowObject *attached, NSWindowOrderingMode place) {
        PlaceNextTo(attached, w, place);
        BringAttached(attached);
    });
}

// The outermost window on screen that `w` is attached to (itself when none): ordering any
// window of a family orders the family.
NSWindowObject *FamilyHead(NSWindowObject *w) {
    for (;;) {
        NSWindowObject *up = w->parentWindow ? w->parentWindow : w->sheetParent;
        if (!up || !up->visible) return w;
        w = up;
    }
}

void TakeOff(NSWindowObject *w, std::vector<NSWindowObject *> &left) {
    w->visible = false;
    Leave(w->onScreen);
    appkit::ScreenNotice(w, TKVScreenWindowHidden);
    left.push_back(w);
    ForEachAttached(w, [&left](NSWindowObject *attached, NSWindowOrderingMode) {
        if (attached->visible) TakeOff(attached, left);
    });
}

// ---------- key and main ----------

bool CanBecomeKey(const NSWindowObject *w) {
    return (w->styleMask & (NSTitledWindowMask | NSResizableWindowMask)) != 0;
}
bool CanBecomeMain(const NSWindowObject *w) { return w->visible && CanBecomeKey(w); }

// The key or main window is leaving (`gone`: being deallocated, so it hears nothing): the
// frontmost window left that can take over does.
void PassOn(NSWindowObject *leaving, bool gone) {
    if (gKeyWindow == leaving) {
        gKeyWindow = nullptr;
        if (!gone) {
            objc::Send<void>(leaving, Sel<"resignKeyWindow">());
            appkit::PostWindowNotification(leaving, &NSWindowDidResignKeyNotification);
        }
        NSWindowObject *next = nullptr;
        ForEachOnScreen([&](NSWindowObject *w) { return CanBecomeKey(w) ? (next = w, false) : true; });
        if (next) appkit::MakeKey(next);
    }
    if (gMainWindow == leaving) {
        gMainWindow = nullptr;
        if (!gone) objc::Send<void>(leaving, Sel<"resignMainWindow">());
        NSWindowObject *next = nullptr;
        ForEachOnScreen([&](NSWindowObject *w) { return CanBecomeMain(w) ? (next = w, false) : true; });
        if (next) appkit::MakeMain(next);
    }
}

// ---------- the family ----------

// A window can only be a child of one window, and never of itself or of a window that is
// (through its parents) its own child.
void Attach(NSWindowObject *parent, NSWindowObject *child, NSWindowOrderingMode place, const char *selector) {
    if (place != NSWindowAbove && place != NSWindowBelow)
        platform::Raise(NSInvalidArgumentException, "-[NSWindow %s]: %ld is neither NSWindowAbove nor NSWindowBelow",
                   selector, (long)place);
    for (NSWindowObject *up = parent; up; up = up->parentWindow)
        if (up == child)
            platform::Raise(NSInvalidArgumentException,
                       "-[NSWindow %s]: the window is the parent or one of the parent's ancestors", selector);
    appkit::DetachFromParent(child);
    child->parentWindow = parent;
    child->placeInParent = place;
    Enter(child->amongSiblings, parent->childWindows, parent->childWindows.end(), child);
    if (parent->visible) {
        PlaceNextTo(child, parent, place);
        BringAttached(child);
    }
}

// A sheet appears at the top of the window's content area, centred, in front of the window; the
// sheet becomes key when the window is.
void RunSheet(NSWindowObject *sheet, NSWindowObject *window, const SheetSession &session) {
    const char *selector = "beginSheet:modalForWindow:modalDelegate:didEndSelector:contextInfo:";
    if (!sheet || !window)
        platform::Raise(NSInvalidArgumentException, "-[NSApplication %s]: the %s is nil", selector,
                   sheet ? "window" : "sheet");
    if (sheet == window)
        platform::Raise(NSInvalidArgumentException, "-[NSApplication %s]: a window cannot be its own sheet", selector);
    if (window->sheetSession.sheet)
        platform::Raise(NSInvalidArgumentException, "-[NSApplication %s]: the window already has a sheet", selector);
    if (sheet->sheetParent)
        platform::Raise(NSInvalidArgumentException, "-[NSApplication %s]: the sheet is already running on a window",
                   selector);
    window->sheetSession = session;
    window->sheetSession.sheet = sheet;
    sheet->sheetParent = window;
    sheet->hasRunAsSheet = true;
    NSRect content = appkit::ContentRectForFrameRect(window->frame, window->styleMask);
    NSRect frame = objc::Send<NSRect>(sheet, Sel<"frame">());
    frame.origin.x = window->frame.origin.x + (window->frame.size.width - frame.size.width) / 2;
    frame.origin.y = content.origin.y + content.size.height - frame.size.height;
    objc::Send<void>(sheet, Sel<"setFrame:display:">(), frame, (BOOL)YES);
    if (!window->visible) return;
    PlaceNextTo(sheet, window, NSWindowAbove);
    BringAttached(sheet);
    if (gKeyWindow == window) appkit::MakeKey(sheet);
}

// The sheet leaves its window (and stays on screen: whoever ran it orders it out); the
// delegate hears -didEndSelector with the sheet, the code and the context.
void EndSheet(NSWindowObject *sheet, NSInteger returnCode) {
    NSWindowObject *window = sheet ? sheet->sheetParent : nullptr;
    if (!window) return;
    SheetSession session = window->sheetSession;
    window->sheetSession = SheetSession{};
    sheet->sheetParent = nullptr;
    if (session.delegate && session.didEndSelector)
        objc::Send<void>(session.delegate, session.didEndSelector, (id)sheet, returnCode, session.contextInfo);
}

// ---------- NSWindow's messages ----------

void MakeKeyAndOrderFront(NSWindowObject *self, SEL, id) {
    appkit::OrderWindowIn(self, true);
    appkit::MakeKey(self);
    appkit::MakeMain(self);
}
void OrderFront(NSWindowObject *self, SEL, id) { appkit::OrderWindowIn(self, true); }
void OrderBack(NSWindowObject *self, SEL, id) { appkit::OrderWindowIn(self, false); }
void OrderFrontRegardless(NSWindowObject *self, SEL) { appkit::OrderWindowIn(self, true); }
// A child window ordered out leaves its parent first, as Cocoa documents.
void OrderOut(NSWindowObject *self, SEL, id) {
    appkit::DetachFromParent(self);
    appkit::OrderWindowOut(self);
}
void MakeKeyWindow(NSWindowObject *self, SEL) { appkit::MakeKey(self); }
void MakeMainWindow(NSWindowObject *self, SEL) { appkit::MakeMain(self); }
BOOL IsVisible(NSWindowObject *self, SEL) { return self->visible; }
BOOL IsKeyWindow(NSWindowObject *self, SEL) { return gKeyWindow == self; }
BOOL IsMainWindow(NSWindowObject *self, SEL) { return gMainWindow == self; }
BOOL CanBecomeKeyWindow(NSWindowObject *self, SEL) { return CanBecomeKey(self); }
BOOL CanBecomeMainWindow(NSWindowObject *self, SEL) { return CanBecomeMain(self); }

// Level numbers pass unchanged. A window on screen goes to the front of its new level.
NSInteger Level(NSWindowObject *self, SEL) { return self->level; }
void SetLevel(NSWindowObject *self, SEL, NSInteger level) {
    if (level == self->level) return;
    self->level = level;
    if (self->onScreen.chain) {
        PlaceAtLevel(self, true);
        BringAttached(self);
    }
}

void AddChildWindow(NSWindowObject *self, SEL, id child, NSWindowOrderingMode place) {
    NSWindowObject *c = AsWindow(child, "NSWindow", "addChildWindow:ordered:");
    if (!c) platform::Raise(NSInvalidArgumentException, "-[NSWindow addChildWindow:ordered:]: the window is nil");
    Attach(self, c, place, "addChildWindow:ordered:");
}
void RemoveChildWindow(NSWindowObject *self, SEL, id child) {
    NSWindowObject *c = AsWindow(child, "NSWindow", "removeChildWindow:");
    if (c && c->parentWindow == self) appkit::DetachFromParent(c);
}
// An autoreleased array, empty for a window without child windows.
id ChildWindows(NSWindowObject *self, SEL) {
    id array = objc::Send<id>(objc_getClass("NSMutableArray"), Sel<"array">());
    for (NSWindowObject *child : self->childWindows) objc::Send<void>(array, Sel<"addObject:">(), (id)child);
    return array;
}
id ParentWindow(NSWindowObject *self, SEL) { return self->parentWindow; }
// A new parent takes the window as a child in front of it; nil takes it from its parent.
void SetParentWindow(NSWindowObject *self, SEL, id parent) {
    NSWindowObject *p = AsWindow(parent, "NSWindow", "setParentWindow:");
    if (p == self->parentWindow) return;
    if (p)
        Attach(p, self, NSWindowAbove, "setParentWindow:");
    else
        appkit::DetachFromParent(self);
}

id AttachedSheet(NSWindowObject *self, SEL) { return self->sheetSession.sheet; }
// Whether the window ever ran as a sheet.
BOOL IsSheet(NSWindowObject *self, SEL) { return self->hasRunAsSheet; }

// ---------- NSApplication's view of the windows ----------

id AppKeyWindow(objc_object *, SEL) { return gKeyWindow; }
id AppMainWindow(objc_object *, SEL) { return gMainWindow; }
id AppOrderedWindows(objc_object *, SEL) {
    id array = objc::Send<id>(objc_getClass("NSMutableArray"), Sel<"array">());
    ForEachOnScreen([array](NSWindowObject *w) {
        objc::Send<void>(array, Sel<"addObject:">(), (id)w);
        return true;
    });
    return array;
}

void AppBeginSheet(objc_object *, SEL, id sheet, id window, id delegate, SEL didEnd, void *contextInfo) {
    const char *selector = "beginSheet:modalForWindow:modalDelegate:didEndSelector:contextInfo:";
    RunSheet(AsWindow(sheet, "NSApplication", selector), AsWindow(window, "NSApplication", selector),
             SheetSession{nullptr, delegate, didEnd, contextInfo});
}
// Without a code the session counts as stopped.
void AppEndSheet(objc_object *, SEL, id sheet) {
    EndSheet(AsWindow(sheet, "NSApplication", "endSheet:"), NSRunStoppedResponse);
}
void AppEndSheetWithCode(objc_object *, SEL, id sheet, NSInteger code) {
    EndSheet(AsWindow(sheet, "NSApplication", "endSheet:returnCode:"), code);
}

}  // namespace

namespace appkit {

void OrderWindowIn(NSWindowObject *window, bool front) {
    NSWindowObject *head = FamilyHead(window);
    PlaceAtLevel(head, front);
    BringAttached(head);
}

void OrderWindowOut(NSWindowObject *window) {
    std::vector<NSWindowObject *> left;
    TakeOff(window, left);
    for (NSWindowObject *w : left) PassOn(w, false);
}

void DetachFromParent(NSWindowObject *window) {
    if (!window->parentWindow) return;
    Leave(window->amongSiblings);
    window->parentWindow = nullptr;
}

void PostWindowNotification(NSWindowObject *window, id const *name) {
    if (!name || !*name) return;
    id center = platform::DefaultNotificationCenterIfMade();
    if (!center) return;
    objc::Send<void>(center, Sel<"postNotificationName:object:">(), *name, static_cast<id>(window));
}

// The window that was key hears -resignKeyWindow, the new one -becomeKeyWindow; each posts its
// notification after.
void MakeKey(NSWindowObject *window) {
    if (gKeyWindow == window || !CanBecomeKey(window)) return;
    NSWindowObject *old = gKeyWindow;
    gKeyWindow = window;
    if (old) {
        objc::Send<void>(old, Sel<"resignKeyWindow">());
        PostWindowNotification(old, &NSWindowDidResignKeyNotification);
    }
    objc::Send<void>(window, Sel<"becomeKeyWindow">());
    PostWindowNotification(window, &NSWindowDidBecomeKeyNotification);
    CursorRectsOnBecomingKey(window);
}

void MakeMain(NSWindowObject *window) {
    if (gMainWindow == window || !CanBecomeMain(window)) return;
    NSWindowObject *old = gMainWindow;
    gMainWindow = window;
    if (old) objc::Send<void>(old, Sel<"resignMainWindow">());
    objc::Send<void>(window, Sel<"becomeMainWindow">());
}

void MoveAttachedWindows(NSWindowObject *window, CGFloat dx, CGFloat dy) {
    ForEachAttached(window, [dx, dy](NSWindowObject *attached, NSWindowOrderingMode) {
        NSRect frame = attached->frame;
        frame.origin.x += dx;
        frame.origin.y += dy;
        objc::Send<void>(attached, Sel<"setFrameOrigin:">(), frame.origin);
    });
}

void WindowLeavesOrder(NSWindowObject *window) {
    Leave(window->onScreen);
    window->visible = false;
    PassOn(window, true);
    DetachFromParent(window);
    for (NSWindowObject *child : window->childWindows) {
        child->parentWindow = nullptr;
        child->amongSiblings.chain = nullptr;
    }
    window->childWindows.clear();
    if (NSWindowObject *sheet = window->sheetSession.sheet) sheet->sheetParent = nullptr;
    window->sheetSession = SheetSession{};
    if (NSWindowObject *parent = window->sheetParent) parent->sheetSession = SheetSession{};
    window->sheetParent = nullptr;
}

void AddWindowOrderMethods(Class windowClass) {
    platform::AddMethods(windowClass, {
        platform::Method("makeKeyAndOrderFront:", &MakeKeyAndOrderFront),
        platform::Method("orderFront:", &OrderFront),
        platform::Method("orderBack:", &OrderBack),
        platform::Method("orderOut:", &OrderOut),
        platform::Method("orderFrontRegardless", &OrderFrontRegardless),
        platform::Method("makeKeyWindow", &MakeKeyWindow),
        platform::Method("makeMainWindow", &MakeMainWindow),
        platform::Method("isVisible", &IsVisible),
        platform::Method("isKeyWindow", &IsKeyWindow),
        platform::Method("isMainWindow", &IsMainWindow),
        platform::Method("canBecomeKeyWindow", &CanBecomeKeyWindow),
        platform::Method("canBecomeMainWindow", &CanBecomeMainWindow),
        platform::Method("level", &Level),
        platform::Method("setLevel:", &SetLevel),
        platform::Method("addChildWindow:ordered:", &AddChildWindow),
        platform::Method("removeChildWindow:", &RemoveChildWindow),
        platform::Method("childWindows", &ChildWindows),
        platform::Method("parentWindow", &ParentWindow),
        platform::Method("setParentWindow:", &SetParentWindow),
        platform::Method("attachedSheet", &AttachedSheet),
        platform::Method("isSheet", &IsSheet),
    });
}

void AddApplicationWindowMethods(Class app) {
    platform::AddMethods(app, {
        platform::Method("keyWindow", &AppKeyWindow),
        platform::Method("mainWindow", &AppMainWindow),
        platform::Method("orderedWindows", &AppOrderedWindows),
        platform::Method("beginSheet:modalForWindow:modalDelegate:didEndSelector:contextInfo:", &AppBeginSheet),
        platform::Method("endSheet:", &AppEndSheet),
        platform::Method("endSheet:returnCode:", &AppEndSheetWithCode),
    });
}

}  // namespace appkit
