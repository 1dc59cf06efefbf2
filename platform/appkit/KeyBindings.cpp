// The responder's part in text input: -interpretKeyEvents:, the input manager's work, turns each
// key press into commands (doCommandBySelector:, from the standard key bindings of
// KeyBindings.def) or into text (insertText:), sent to the receiver; -insertText: of a plain
// responder passes the text up the responder chain and beeps at its end, as Cocoa documents.
//
// A key press with control or command held that no binding names, or one that gives no
// printable text (an unbound function key), becomes the command noop:, which no responder
// implements, so it ends at the end of the chain as any unhandled command does.
#include "AppKitObjects.h"

#include <unicode/uchar.h>
#include <unicode/utf16.h>

#include <vector>

using appkit::Sel;

namespace {

constexpr NSUInteger N = 0;
constexpr NSUInteger S = NSShiftKeyMask;
constexpr NSUInteger C = NSControlKeyMask;
constexpr NSUInteger O = NSAlternateKeyMask;
constexpr NSUInteger M = NSCommandKeyMask;
constexpr NSUInteger SO = S | O, SM = S | M, SC = S | C;
constexpr NSUInteger kBindingModifiers = S | C | O | M;

struct Binding {
    char16_t key;
    NSUInteger modifiers;
    const char *first;
    const char *second;
};

constexpr Binding kBindings[] = {
#define TKV_KEY_BINDING(key, modifiers, first, second) {char16_t(key), modifiers, first, second},
#include "KeyBindings.def"
};

struct CompiledBinding {
    char16_t key;
    NSUInteger modifiers;
    appkit::KeyCommands commands;
};

const std::vector<CompiledBinding> &Compiled() {
    static const std::vector<CompiledBinding> compiled = [] {
        std::vector<CompiledBinding> rows;
        for (const Binding &b : kBindings)
            rows.push_back({b.key, b.modifiers,
                            {sel_registerName(b.first), b.second ? sel_registerName(b.second) : nullptr}});
        return rows;
    }();
    return compiled;
}

// Text that can be inserted: no control characters and nothing from the function keys' private
// range.
bool IsPrintable(const std::u16string &text) {
    if (text.empty()) return false;
    for (size_t i = 0; i < text.size();) {
        UChar32 c;
        U16_NEXT(text.data(), i, text.size(), c);
        if (u_iscntrl(c) || (c >= 0xF700 && c <= 0xF8FF)) return false;
    }
    return true;
}

void InterpretKeyEvent(id responder, id event) {
    if (objc::Send<NSEventType>(event, Sel<"type">()) != NSKeyDown) return;
    NSUInteger flags = objc::Send<NSUInteger>(event, Sel<"modifierFlags">());
    std::u16string text = platform::UTF16(objc::Send<id>(event, Sel<"characters">()));
    std::u16string key = platform::UTF16(objc::Send<id>(event, Sel<"charactersIgnoringModifiers">()));
    if (key.empty()) key = text;
    SEL doCommand = Sel<"doCommandBySelector:">();
    if (!key.empty()) {
        appkit::KeyCommands commands = appkit::CommandsForKey(key[0], flags);
        if (commands.first) {
            objc::Send<void>(responder, doCommand, commands.first);
            if (commands.second) objc::Send<void>(responder, doCommand, commands.second);
            return;
        }
    }
    if (!(flags & (NSControlKeyMask | NSCommandKeyMask)) && IsPrintable(text))
        objc::Send<void>(responder, Sel<"insertText:">(), objc::Send<id>(event, Sel<"characters">()));
    else
        objc::Send<void>(responder, doCommand, Sel<"noop:">());
}

// Each key-down event of the array in turn; other kinds of event are not text input.
void InterpretKeyEvents(NSResponderObject *self, SEL, id events) {
    NSUInteger count = objc::Send<NSUInteger>(events, Sel<"count">());
    for (NSUInteger i = 0; i < count; ++i) {
        id event = objc::Send<id>(events, Sel<"objectAtIndex:">(), i);
        if (!platform::As<objc_object>(event, appkit::EventClass()))
            platform::Raise(NSInvalidArgumentException, "-[%s interpretKeyEvents:]: %s is not an event",
                       object_getClassName(self), event ? object_getClassName(event) : "nil");
        InterpretKeyEvent(self, event);
    }
}

void InsertText(NSResponderObject *self, SEL, id text) {
    if (self->nextResponder)
        objc::Send<void>(self->nextResponder, Sel<"insertText:">(), text);
    else
        appkit::Beep();
}

}  // namespace

namespace appkit {

// Letters are bound in lower case; shift is matched as a modifier.
KeyCommands CommandsForKey(char16_t key, NSUInteger modifierFlags) {
    if (key >= u'A' && key <= u'Z') key = char16_t(key - u'A' + u'a');
    NSUInteger modifiers = modifierFlags & kBindingModifiers;
    for (const CompiledBinding &b : Compiled())
        if (b.key == key && b.modifiers == modifiers) return b.commands;
    return {};
}

void AddKeyBindingMethods(Class responderClass) {
    platform::AddMethods(responderClass, {
        platform::Method("interpretKeyEvents:", &InterpretKeyEvents),
        platform::Method("insertText:", &InsertText),
    });
}

}  // namespace appkit
