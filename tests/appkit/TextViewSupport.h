// Shared by the text view tests: a window whose content holds one text view that is its first
// responder, key presses made as the event class makes them, and the text and selection read
// back.
#pragma once

#include "AppKitTestSupport.h"

#include <string>

inline bool operator==(NSRange a, NSRange b) { return a.location == b.location && a.length == b.length; }
inline std::ostream &operator<<(std::ostream &os, NSRange r) {
    return os << "{" << r.location << ", " << r.length << "}";
}

// A key-down event as +[NSEvent keyEventWithType:...] makes it (autoreleased).
inline id KeyEvent(const std::u16string &characters, NSUInteger flags = 0, const std::u16string &ignoring = u"",
                   unsigned short keyCode = 0) {
    id chars = Msg<id>("NSString", "stringWithCharacters:length:", (const unsigned short *)characters.data(),
                       (NSUInteger)characters.size());
    const std::u16string &plain = ignoring.empty() ? characters : ignoring;
    id unmodified =
        Msg<id>("NSString", "stringWithCharacters:length:", (const unsigned short *)plain.data(), (NSUInteger)plain.size());
    return Msg<id>("NSEvent",
                   "keyEventWithType:location:modifierFlags:timestamp:windowNumber:context:characters:"
                   "charactersIgnoringModifiers:isARepeat:keyCode:",
                   (NSEventType)NSKeyDown, NSMakePoint(0, 0), flags, (NSTimeInterval)0, (NSInteger)0, (id)nil, chars,
                   unmodified, (BOOL)NO, keyCode);
}

inline std::u16string U16(const char *utf8) {
    id s = Msg<id>("NSString", "stringWithUTF8String:", utf8);
    std::u16string out;
    NSUInteger n = Msg<NSUInteger>(s, "length");
    for (NSUInteger i = 0; i < n; ++i) out += char16_t(Msg<unsigned short>(s, "characterAtIndex:", i));
    return out;
}

class TextViewTest : public AppKitTest {
public:
    void SetUp() override {
        AppKitTest::SetUp();
        textViewsBefore_ = TKVLiveObjectCount("NSTextView");
        operationsBefore_ = TKVLiveObjectCount("NSUndoTextOperation");
        window = NewWindow(NSMakeRect(100, 100, 300, 200));
        view = New("NSTextView", "initWithFrame:", NSMakeRect(10, 150, 200, 24));
        Msg(Msg<id>(window, "contentView"), "addSubview:", view);
        Msg(view, "release");  // the content view holds it
        Msg(view, "setAllowsUndo:", (BOOL)YES);
        ASSERT_EQ(Msg<BOOL>(window, "makeFirstResponder:", view), YES);
        ASSERT_EQ(Msg<id>(window, "firstResponder"), view);
        um = Msg<id>(window, "undoManager");
        ASSERT_NE(um, nil);
    }
    void TearDown() override {
        Msg(window, "release");
        AppKitTest::TearDown();
        EXPECT_EQ(TKVLiveObjectCount("NSTextView"), textViewsBefore_);
        EXPECT_EQ(TKVLiveObjectCount("NSUndoTextOperation"), operationsBefore_);
    }

    // One key press through the window, as one event: the run loop's pass ends after it.
    void Press(const std::u16string &characters, NSUInteger flags = 0, const std::u16string &ignoring = u"") {
        Msg(window, "sendEvent:", KeyEvent(characters, flags, ignoring));
        TKVRunLoopPassEnded();
    }
    void Type(const char *utf8) {
        for (char16_t c : U16(utf8)) Press(std::u16string(1, c));
    }
    // An action message as a script sends it: the view is its own sender.
    void Act(const char *action) { Msg(view, action, view); }
    void Set(const char *utf8, NSRange selection) {
        Msg(view, "setString:", Msg<id>("NSString", "stringWithUTF8String:", utf8));
        Msg(view, "setSelectedRange:", selection);
    }

    std::string Content() const { return Text(Msg<id>(view, "string")); }
    NSRange Selection() const { return Msg<NSRange>(view, "selectedRange"); }
    std::string UndoTitle() const { return Text(Msg<id>(um, "undoMenuItemTitle")); }
    std::string RedoTitle() const { return Text(Msg<id>(um, "redoMenuItemTitle")); }

    id window = nil;
    id view = nil;
    id um = nil;

private:
    long textViewsBefore_ = 0;
    long operationsBefore_ = 0;
};
