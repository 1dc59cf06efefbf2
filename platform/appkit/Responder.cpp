// NSResponder.
//
// A responder handles the event messages and passes each one it does not handle to its next
// responder; the last responder in the chain gets noResponderFor:. Of the standard action
// messages a responder implements only its own (showContextHelp:); the editing and movement
// actions (moveForward:, selectAll:, insertTab:...) belong to the text classes, so a plain
// responder or view does not recognise them.
#include "AppKitObjects.h"

#include <TKVPlatform/AppKitTesting.h>

#include <string>
#include <vector>

#include "../runtime/Encoding.h"

using appkit::Sel;

namespace {

unsigned long gBeepCount = 0;

Class gResponderClass = Nil;

// ---------- the next responder, the menu and the undo manager ----------

id NextResponder(NSResponderObject *self, SEL) { return self->nextResponder; }
// Any object is taken, as Cocoa takes it; one that is not a responder answers the chain's
// messages as it can (an unknown one raises when it reaches it).
void SetNextResponder(NSResponderObject *self, SEL, id next) { self->nextResponder = next; }
id Menu(NSResponderObject *self, SEL) { return self->menu; }
void SetMenu(NSResponderObject *self, SEL, id menu) { self->menu = menu; }

// A responder's undo manager is its next responder's; a window answers its own, so a view in a
// window finds the window's.
id UndoManager(NSResponderObject *self, SEL) { return objc::Send<id>(self->nextResponder, Sel<"undoManager">()); }

BOOL No(objc_object *, SEL) { return NO; }
BOOL Yes(objc_object *, SEL) { return YES; }

// ---------- dispatching action messages ----------

// Sends an action message (one object argument) with its own result type, which is dropped.
// An action of another shape cannot be performed with one object: that is a caller's error.
void Perform(id target, SEL action, id argument, const char *caller) {
    const char *types = class_getMethodTypeEncoding(object_getClass(target), action);
    std::string shape = types ? platform::enc::Canonical(types) : std::string();
    if (shape == "v@:@")
        objc::Send<void>(target, action, argument);
    else if (shape == "@@:@")
        objc::Send<id>(target, action, argument);
    else if (shape == "c@:@")
        objc::Send<BOOL>(target, action, argument);
    else
        platform::Raise(NSInvalidArgumentException, "-[%s %s]: %s is not an action method taking one object",
                   object_getClassName(target), caller, sel_getName(action));
}

bool RespondsTo(id object, SEL selector) {
    return objc::Send<BOOL>(object, Sel<"respondsToSelector:">(), selector) != NO;
}

BOOL TryToPerform(NSResponderObject *self, SEL, SEL action, id argument) {
    if (!action) return NO;
    if (RespondsTo(self, action)) {
        Perform(self, action, argument, "tryToPerform:with:");
        return YES;
    }
    return objc::Send<BOOL>(self->nextResponder, Sel<"tryToPerform:with:">(), action, argument);
}

// A command from the key bindings: performed with a nil argument by the first responder in the
// chain that implements it.
void DoCommandBySelector(NSResponderObject *self, SEL, SEL command) {
    if (command && RespondsTo(self, command))
        Perform(self, command, nil, "doCommandBySelector:");
    else if (self->nextResponder)
        objc::Send<void>(self->nextResponder, Sel<"doCommandBySelector:">(), command);
    else
        objc::Send<void>(self, Sel<"noResponderFor:">(), command);
}

// The end of the chain: Cocoa beeps for an unhandled key press and ignores the rest.
void NoResponderFor(NSResponderObject *, SEL, SEL eventSelector) {
    if (eventSelector == Sel<"keyDown:">()) appkit::Beep();
}

// An event message, or showContextHelp: (no help is registered for any responder here), goes up
// the responder chain until a responder overrides it.
void PassToNextResponder(NSResponderObject *self, SEL cmd, id argument) {
    if (self->nextResponder)
        objc::Send<void>(self->nextResponder, cmd, argument);
    else
        objc::Send<void>(self, Sel<"noResponderFor:">(), cmd);
}

BOOL PerformMnemonic(NSResponderObject *, SEL, id) { return NO; }
BOOL PerformKeyEquivalent(NSResponderObject *, SEL, id) { return NO; }
void FlushBufferedKeyEvents(NSResponderObject *, SEL) {}

// The event messages of the responder class, in Cocoa's order.
constexpr const char *kEventMessages[] = {
    "mouseDown:",       "rightMouseDown:",       "otherMouseDown:",     "mouseUp:",
    "rightMouseUp:",    "otherMouseUp:",         "mouseMoved:",         "mouseDragged:",
    "scrollWheel:",     "rightMouseDragged:",    "otherMouseDragged:",  "mouseEntered:",
    "mouseExited:",     "keyDown:",              "keyUp:",              "flagsChanged:",
    "tabletPoint:",     "tabletProximity:",      "cursorUpdate:",       "magnifyWithEvent:",
    "rotateWithEvent:", "swipeWithEvent:",       "beginGestureWithEvent:", "endGestureWithEvent:",
    "helpRequested:",
};

}  // namespace

NSResponderObject::~NSResponderObject() { appkit::ResponderDies(this); }

namespace appkit {
Class ResponderClass() { return gResponderClass; }
void Beep() { ++gBeepCount; }
}  // namespace appkit

extern "C" {

BOOL NSApplicationLoad(void) {
    platform::EnsureLoaded();
    return YES;
}

void NSBeep(void) { appkit::Beep(); }

unsigned long TKVBeepCount(void) { return gBeepCount; }

}  // extern "C"

void appkit::DefineResponderClasses() {
    gResponderClass = platform::DefineClass<NSResponderObject>("NSResponder", objc_getClass("NSObject"));
    platform::AddMethods(gResponderClass, {
        platform::Method("nextResponder", &NextResponder),
        platform::Method("setNextResponder:", &SetNextResponder),
        platform::Method("menu", &Menu),
        platform::Method("setMenu:", &SetMenu),
        platform::Method("undoManager", &UndoManager),
        platform::Method("acceptsFirstResponder", &No),
        platform::Method("becomeFirstResponder", &Yes),
        platform::Method("resignFirstResponder", &Yes),
        platform::Method("tryToPerform:with:", &TryToPerform),
        platform::Method("doCommandBySelector:", &DoCommandBySelector),
        platform::Method("noResponderFor:", &NoResponderFor),
        platform::Method("performMnemonic:", &PerformMnemonic),
        platform::Method("performKeyEquivalent:", &PerformKeyEquivalent),
        platform::Method("flushBufferedKeyEvents", &FlushBufferedKeyEvents),
        platform::Method("showContextHelp:", &PassToNextResponder),
    });
    std::vector<platform::MethodRow> events;
    for (const char *message : kEventMessages) events.push_back(platform::Method(message, &PassToNextResponder));
    platform::AddMethods(gResponderClass, events);

    appkit::DefineApplicationClass(gResponderClass);
}
