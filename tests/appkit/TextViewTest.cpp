// The text view's editing: key presses through the window to the first responder, the standard
// key bindings, the actions a script sends, ranges in UTF-16 units, field editors, editability,
// the text notifications, and actions the text view leaves to the responder chain.
#include "TextViewSupport.h"

#include <functional>
#include <vector>

namespace {

constexpr NSUInteger kShift = NSShiftKeyMask, kOption = NSAlternateKeyMask, kCommand = NSCommandKeyMask,
                     kControl = NSControlKeyMask;
// Arrow keys carry these as well; the bindings do not look at them.
constexpr NSUInteger kArrow = NSFunctionKeyMask | NSNumericPadKeyMask;
const std::u16string kLeft(1, char16_t(NSLeftArrowFunctionKey)), kRight(1, char16_t(NSRightArrowFunctionKey)),
    kUp(1, char16_t(NSUpArrowFunctionKey)), kDown(1, char16_t(NSDownArrowFunctionKey)),
    kForwardDelete(1, char16_t(NSDeleteFunctionKey));

TEST_F(TextViewTest, TypedKeysReachTheFirstResponderAsText) {
    EXPECT_EQ(Msg<BOOL>(view, "acceptsFirstResponder"), YES);
    Type("hello");
    EXPECT_EQ(Content(), "hello");
    EXPECT_EQ(Selection(), NSMakeRange(5, 0));
    Press(U16("\xC3\xA9"));  // é, as one key gives it
    Press(u"a", kOption, u"a"); // option changes the character, it stays text
    EXPECT_EQ(Content(), "hello\xC3\xA9" "a");
    const unsigned long beeps = TKVBeepCount();
    Press(u"q", kCommand, u"q");  // no binding: a command nobody implements, not text
    Press(u"\x11", kControl, u"q");
    Press(std::u16string(1, char16_t(NSF5FunctionKey)), kArrow);
    EXPECT_EQ(Content(), "hello\xC3\xA9" "a");
    EXPECT_EQ(TKVBeepCount(), beeps) << "an unhandled command ends silently at the end of the chain";
}

// One key press from a given text and selection: the standard binding's effect.
TEST_F(TextViewTest, KeyBindingsDoTheirStandardCommand) {
    struct Case {
        const char *binding;
        const char *text;
        NSRange before;
        std::u16string key;
        NSUInteger flags;
        const char *after;
        NSRange selection;
    };
    const Case cases[] = {
        {"backspace: deleteBackward:", "hello", {5, 0}, u"\x7f", 0, "hell", {4, 0}},
        {"backspace with a selection", "hello", {1, 3}, u"\x7f", 0, "ho", {1, 0}},
        {"backspace at the start", "hello", {0, 0}, u"\x7f", 0, "hello", {0, 0}},
        {"forward delete: deleteForward:", "hello", {0, 0}, kForwardDelete, kArrow, "ello", {0, 0}},
        {"option-backspace: deleteWordBackward:", "hello world", {11, 0}, u"\x7f", kOption, "hello ", {6, 0}},
        {"option-forward-delete: deleteWordForward:", "hello world", {5, 0}, kForwardDelete, kOption | kArrow,
         "hello", {5, 0}},
        {"command-backspace: deleteToBeginningOfLine:", "hello world", {8, 0}, u"\x7f", kCommand, "rld", {0, 0}},
        {"control-K: deleteToEndOfParagraph:", "ab\ncd", {1, 0}, u"\x0b", kControl, "a\ncd", {1, 0}},
        {"control-K at a line's end takes the newline", "ab\ncd", {2, 0}, u"\x0b", kControl, "abcd", {2, 0}},
        {"left: moveLeft:", "hello", {5, 0}, kLeft, kArrow, "hello", {4, 0}},
        {"left collapses a selection to its start", "hello", {1, 3}, kLeft, kArrow, "hello", {1, 0}},
        {"right collapses a selection to its end", "hello", {1, 3}, kRight, kArrow, "hello", {4, 0}},
        {"right at the end stays", "hello", {5, 0}, kRight, kArrow, "hello", {5, 0}},
        {"shift-left: moveLeftAndModifySelection:", "hello", {5, 0}, kLeft, kShift | kArrow, "hello", {4, 1}},
        {"shift-right: moveRightAndModifySelection:", "hello", {1, 0}, kRight, kShift | kArrow, "hello", {1, 1}},
        {"option-left: moveWordLeft:", "hello big world", {15, 0}, kLeft, kOption | kArrow, "hello big world", {10, 0}},
        {"option-left skips the space first", "hello big world", {10, 0}, kLeft, kOption | kArrow, "hello big world",
         {6, 0}},
        {"option-right: moveWordRight:", "hello big world", {0, 0}, kRight, kOption | kArrow, "hello big world", {5, 0}},
        {"option-shift-right: moveWordRightAndModifySelection:", "hello big world", {5, 0}, kRight,
         kOption | kShift | kArrow, "hello big world", {5, 4}},
        {"command-left: moveToLeftEndOfLine:", "ab\ncde", {5, 0}, kLeft, kCommand | kArrow, "ab\ncde", {3, 0}},
        {"command-right: moveToRightEndOfLine:", "ab\ncde", {0, 0}, kRight, kCommand | kArrow, "ab\ncde", {2, 0}},
        {"command-shift-right", "hello", {1, 0}, kRight, kCommand | kShift | kArrow, "hello", {1, 4}},
        {"up: moveUp: keeps the column", "abc\ndef", {6, 0}, kUp, kArrow, "abc\ndef", {2, 0}},
        {"up on the first line goes to the start", "abc\ndef", {2, 0}, kUp, kArrow, "abc\ndef", {0, 0}},
        {"down: moveDown:", "abc\nd", {2, 0}, kDown, kArrow, "abc\nd", {5, 0}},
        {"command-up: moveToBeginningOfDocument:", "abc\ndef", {6, 0}, kUp, kCommand | kArrow, "abc\ndef", {0, 0}},
        {"command-down: moveToEndOfDocument:", "abc\ndef", {1, 0}, kDown, kCommand | kArrow, "abc\ndef", {7, 0}},
        {"option-up: moveBackward: then moveToBeginningOfParagraph:", "abc\ndef", {4, 0}, kUp, kOption | kArrow,
         "abc\ndef", {0, 0}},
        {"control-A: moveToBeginningOfParagraph:", "abc\ndef", {6, 0}, u"\x01", kControl, "abc\ndef", {4, 0}},
        {"control-E: moveToEndOfParagraph:", "abc\ndef", {4, 0}, u"\x05", kControl, "abc\ndef", {7, 0}},
        {"command-A: selectAll:", "hello", {2, 0}, u"a", kCommand, "hello", {0, 5}},
        {"return: insertNewline:", "ab", {1, 0}, u"\r", 0, "a\nb", {2, 0}},
        {"tab: insertTab:", "ab", {2, 0}, u"\t", 0, "ab\t", {3, 0}},
        {"shift-tab: insertBacktab: inserts nothing", "ab", {2, 0}, u"\x19", kShift, "ab", {2, 0}},
        {"typing replaces the selection", "hello", {1, 3}, u"E", 0, "hEo", {2, 0}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.binding);
        Set(c.text, c.before);
        std::u16string ignoring = c.key;
        if (c.flags & kControl) ignoring = std::u16string(1, char16_t(u'a' + c.key[0] - 1));
        Press(c.key, c.flags, ignoring);
        EXPECT_EQ(Content(), c.after);
        EXPECT_EQ(Selection(), c.selection);
    }
}

// A run of shift-arrows grows and shrinks the selection from where it began.
TEST_F(TextViewTest, ExtendingKeepsTheAnchor) {
    Set("hello world", NSMakeRange(5, 0));
    Press(kLeft, kShift | kArrow);
    Press(kLeft, kShift | kArrow);
    EXPECT_EQ(Selection(), NSMakeRange(3, 2));
    Press(kRight, kShift | kArrow);
    Press(kRight, kShift | kArrow);
    Press(kRight, kShift | kArrow);
    EXPECT_EQ(Selection(), NSMakeRange(5, 1)) << "past the anchor the other way";
    Press(kRight, kShift | kOption | kArrow);
    EXPECT_EQ(Selection(), NSMakeRange(5, 6));
}

TEST_F(TextViewTest, ScriptActionsEditAsTheKeysDo) {
    Set("hello world", NSMakeRange(11, 0));
    Act("moveWordLeft:");
    EXPECT_EQ(Selection(), NSMakeRange(6, 0));
    Type("big ");
    EXPECT_EQ(Content(), "hello big world");
    EXPECT_EQ(Selection(), NSMakeRange(10, 0));

    Act("moveToBeginningOfLine:");
    Act("moveWordForwardAndModifySelection:");
    EXPECT_EQ(Selection(), NSMakeRange(0, 5));
    Act("selectWord:");
    EXPECT_EQ(Selection(), NSMakeRange(0, 5));
    Act("moveToEndOfDocument:");
    Act("selectWord:");
    EXPECT_EQ(Selection(), NSMakeRange(10, 5)) << "at the end, the last word";
    Act("selectAll:");
    Act("deleteBackward:");
    EXPECT_EQ(Content(), "");
    EXPECT_EQ(Selection(), NSMakeRange(0, 0));

    Set("one\ntwo\nthree", NSMakeRange(5, 0));
    Act("selectLine:");
    EXPECT_EQ(Selection(), NSMakeRange(4, 4)) << "the line with its newline";
    Act("moveLeft:");
    EXPECT_EQ(Selection(), NSMakeRange(4, 0));
    Act("moveToEndOfLine:");
    EXPECT_EQ(Selection(), NSMakeRange(7, 0));
    Act("deleteToBeginningOfLine:");
    EXPECT_EQ(Content(), "one\n\nthree");
    EXPECT_EQ(Selection(), NSMakeRange(4, 0));
    Act("insertLineBreak:");
    EXPECT_EQ(Selection(), NSMakeRange(5, 0));
    Act("deleteBackwardByDecomposingPreviousCharacter:");
    EXPECT_EQ(Content(), "one\n\nthree");
}

// Ranges count UTF-16 units; movement and deletion take whole characters as the user sees them.
TEST_F(TextViewTest, CharactersAreWholeInUTF16Units) {
    struct Case {
        const char *text;
        NSRange before;
        const char *action;
        const char *after;
        NSRange selection;
    };
    const Case cases[] = {
        {"a\xF0\x9F\x98\x80" "b", {1, 0}, "moveRight:", "a\xF0\x9F\x98\x80" "b", {3, 0}},
        {"a\xF0\x9F\x98\x80" "b", {3, 0}, "moveLeft:", "a\xF0\x9F\x98\x80" "b", {1, 0}},
        {"a\xF0\x9F\x98\x80" "b", {3, 0}, "deleteBackward:", "ab", {1, 0}},
        {"a\xF0\x9F\x98\x80" "b", {1, 0}, "deleteForward:", "ab", {1, 0}},
        {"e\xCC\x81x", {2, 0}, "deleteBackward:", "x", {0, 0}},
        {"e\xCC\x81x", {2, 0}, "deleteBackwardByDecomposingPreviousCharacter:", "ex", {1, 0}},
        {"e\xCC\x81x", {0, 0}, "moveRightAndModifySelection:", "e\xCC\x81x", {0, 2}},
        {"caf\xC3\xA9 \xE6\x97\xA5\xE6\x9C\xAC", {7, 0}, "moveWordLeft:", "caf\xC3\xA9 \xE6\x97\xA5\xE6\x9C\xAC", {5, 0}},
        {"caf\xC3\xA9 \xE6\x97\xA5\xE6\x9C\xAC", {0, 0}, "deleteWordForward:", " \xE6\x97\xA5\xE6\x9C\xAC", {0, 0}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.action) + " in " + c.text);
        Set(c.text, c.before);
        Act(c.action);
        EXPECT_EQ(Content(), c.after);
        EXPECT_EQ(Selection(), c.selection);
    }
    Set("a\xF0\x9F\x98\x80", NSMakeRange(3, 0));
    EXPECT_EQ(Msg<NSUInteger>(Msg<id>(view, "string"), "length"), 3u);
}

TEST_F(TextViewTest, RangesBeyondTheTextRaise) {
    Set("abc", NSMakeRange(3, 0));
    EXPECT_EQ(RaisedName([&] { Msg(view, "setSelectedRange:", NSMakeRange(2, 2)); }), "NSRangeException");
    EXPECT_EQ(RaisedName([&] { Msg(view, "setSelectedRange:", NSMakeRange(4, 0)); }), "NSRangeException");
    EXPECT_EQ(RaisedName([&] { Msg(view, "setSelectedRange:", NSMakeRange(1, NSUInteger(-1))); }), "NSRangeException")
        << "a length that wraps around";
    EXPECT_EQ(RaisedName([&] { Msg(view, "replaceCharactersInRange:withString:", NSMakeRange(1, 5), Str("x")); }),
              "NSRangeException");
    EXPECT_EQ(RaisedName([&] { Msg(view, "insertText:replacementRange:", Str("x"), NSMakeRange(9, 0)); }),
              "NSRangeException");
    EXPECT_EQ(Content(), "abc");
    EXPECT_EQ(Selection(), NSMakeRange(3, 0));

    Msg(view, "insertText:replacementRange:", Str("XY"), NSMakeRange(0, 1));
    EXPECT_EQ(Content(), "XYbc");
    EXPECT_EQ(Selection(), NSMakeRange(2, 0));
    Msg(view, "insertText:replacementRange:", Str("!"), NSMakeRange(NSNotFound, 0));
    EXPECT_EQ(Content(), "XY!bc") << "NSNotFound: at the selection";

    // A program's replacement keeps the selection in its place in the text.
    Msg(view, "setSelectedRange:", NSMakeRange(4, 1));
    Msg(view, "replaceCharactersInRange:withString:", NSMakeRange(0, 2), Str("x"));
    EXPECT_EQ(Content(), "x!bc");
    EXPECT_EQ(Selection(), NSMakeRange(3, 1));
}

TEST_F(TextViewTest, FieldEditorEndsEditingOnReturnAndTab) {
    EXPECT_EQ(Msg<BOOL>(view, "isFieldEditor"), NO);
    Msg(view, "setFieldEditor:", (BOOL)YES);
    EXPECT_EQ(Msg<BOOL>(view, "isFieldEditor"), YES);
    Set("ab", NSMakeRange(2, 0));
    for (const char *ending : {"insertNewline:", "insertTab:", "insertBacktab:", "insertParagraphSeparator:"}) {
        SCOPED_TRACE(ending);
        Act(ending);
        EXPECT_EQ(Content(), "ab");
    }
    Press(u"\r");
    Press(u"\t");
    EXPECT_EQ(Content(), "ab");
    Act("insertNewlineIgnoringFieldEditor:");
    Act("insertTabIgnoringFieldEditor:");
    EXPECT_EQ(Content(), "ab\n\t");
    Press(u"\r", kOption);
    EXPECT_EQ(Content(), "ab\n\t\n") << "option-return: insertNewlineIgnoringFieldEditor:";
}

TEST_F(TextViewTest, EditableAndSelectableGoTogether) {
    Set("abc", NSMakeRange(3, 0));
    Msg(view, "setEditable:", (BOOL)NO);
    EXPECT_EQ(Msg<BOOL>(view, "isSelectable"), YES);
    const unsigned long beeps = TKVBeepCount();
    Type("x");
    Act("deleteBackward:");
    EXPECT_EQ(Content(), "abc") << "not editable";
    EXPECT_EQ(TKVBeepCount(), beeps + 2) << "each refused edit beeps";
    EXPECT_EQ(Msg<BOOL>(um, "canUndo"), NO);
    Act("moveLeft:");
    EXPECT_EQ(Selection(), NSMakeRange(2, 0)) << "still selectable";

    Msg(view, "setSelectable:", (BOOL)NO);
    EXPECT_EQ(Msg<BOOL>(view, "acceptsFirstResponder"), NO);
    Msg(view, "setEditable:", (BOOL)YES);
    EXPECT_EQ(Msg<BOOL>(view, "isSelectable"), YES) << "editable implies selectable";
    Msg(view, "setSelectable:", (BOOL)NO);
    EXPECT_EQ(Msg<BOOL>(view, "isEditable"), NO) << "not selectable implies not editable";
}

// Counts the text notifications a view posts.
struct Listener {
    static inline std::vector<std::string> heard;
    static void Heard(objc_object *, SEL, id note) { heard.push_back(Text(Msg<id>(note, "name"))); }
    static id Make() {
        static Class cls = [] {
            Class c = objc_allocateClassPair(objc_getClass("NSObject"), "TKVTestTextListener", 0);
            objc::AddMethod(c, "heard:", &Heard);
            objc_registerClassPair(c);
            return c;
        }();
        heard.clear();
        return Msg<id>(Msg<id>(cls, "alloc"), "init");
    }
};

TEST_F(TextViewTest, EditsPostTheTextNotifications) {
    id listener = Listener::Make();
    id center = Msg<id>("NSNotificationCenter", "defaultCenter");
    for (id name : {NSTextDidBeginEditingNotification, NSTextDidChangeNotification, NSTextDidEndEditingNotification})
        Msg(center, "addObserver:selector:name:object:", listener, sel_registerName("heard:"), name, view);
    id other = New("NSTextView", "initWithFrame:", NSMakeRect(0, 0, 50, 20));

    Set("ab", NSMakeRange(2, 0));
    Act("moveLeft:");
    EXPECT_TRUE(Listener::heard.empty()) << "a program's change and a move are no edits";
    Type("xy");
    Act("deleteBackward:");
    Msg(other, "insertText:", Str("elsewhere"));
    EXPECT_EQ(Listener::heard, (std::vector<std::string>{"NSTextDidBeginEditingNotification",
                                                         "NSTextDidChangeNotification", "NSTextDidChangeNotification",
                                                         "NSTextDidChangeNotification"}))
        << "only this view's";
    Listener::heard.clear();
    Msg<BOOL>(window, "makeFirstResponder:", (id)nil);
    EXPECT_EQ(Listener::heard, std::vector<std::string>{"NSTextDidEndEditingNotification"});
    Listener::heard.clear();
    Msg<BOOL>(window, "makeFirstResponder:", view);
    Msg<BOOL>(window, "makeFirstResponder:", (id)nil);
    EXPECT_TRUE(Listener::heard.empty()) << "no editing began, none ends";

    Msg(center, "removeObserver:", listener);
    Msg<BOOL>(window, "makeFirstResponder:", view);
    Type("z");
    EXPECT_TRUE(Listener::heard.empty()) << "removed";
    Msg(other, "release");
    Msg(listener, "release");
}

// A subclass that overrides -didChangeText hears of each of the user's edits (typing, deleting,
// undo and redo), and of no change a program makes; the notification comes from the text view's
// own -didChangeText, so an override that does not call it silences the notification.
struct ChangeCounter {
    static inline int calls = 0;
    static inline bool passOn = true;
    static void DidChangeText(objc_object *self, SEL cmd) {
        ++calls;
        if (passOn) objc::SendSuper<void>(self, objc_getClass("NSTextView"), cmd);
    }
    static Class Cls() {
        static Class cls = [] {
            Class c = objc_allocateClassPair(objc_getClass("NSTextView"), "TKVTestChangeCountingTextView", 0);
            objc::AddMethod(c, "didChangeText", &DidChangeText);
            objc_registerClassPair(c);
            return c;
        }();
        return cls;
    }
};

TEST_F(TextViewTest, EachUserEditEndsWithDidChangeTextWhichPostsTheChangeNotification) {
    id counting = Msg<id>(Msg<id>(ChangeCounter::Cls(), "alloc"), "initWithFrame:", NSMakeRect(10, 100, 200, 24));
    Msg(Msg<id>(window, "contentView"), "addSubview:", counting);
    Msg(counting, "release");
    Msg(counting, "setAllowsUndo:", (BOOL)YES);
    ASSERT_EQ(Msg<BOOL>(window, "makeFirstResponder:", counting), YES);
    id listener = Listener::Make();
    id center = Msg<id>("NSNotificationCenter", "defaultCenter");
    Msg(center, "addObserver:selector:name:object:", listener, sel_registerName("heard:"), NSTextDidChangeNotification,
        counting);
    ChangeCounter::calls = 0;
    ChangeCounter::passOn = true;

    struct Step {
        const char *what;
        std::function<void()> act;
        int callsAfter;
    };
    const Step steps[] = {
        {"a program's setString:", [&] { Msg(counting, "setString:", Str("abc")); }, 0},
        {"a program's replaceCharactersInRange:withString:",
         [&] { Msg(counting, "replaceCharactersInRange:withString:", NSMakeRange(0, 1), Str("A")); }, 0},
        {"a selection change", [&] { Msg(counting, "setSelectedRange:", NSMakeRange(3, 0)); }, 0},
        {"a typed key", [&] { Press(u"d"); }, 1},
        {"deleteBackward:", [&] { Msg(counting, "deleteBackward:", counting); }, 2},
        {"a deletion with nothing to delete", [&] { Msg(counting, "deleteForward:", counting); }, 2},
        {"undo", [&] { TKVRunLoopPassEnded(); Msg(um, "undo"); }, 3},
        {"redo", [&] { Msg(um, "redo"); }, 4},
    };
    for (const Step &step : steps) {
        step.act();
        EXPECT_EQ(ChangeCounter::calls, step.callsAfter) << step.what;
        EXPECT_EQ(Listener::heard.size(), size_t(step.callsAfter)) << step.what;
    }
    EXPECT_EQ(Text(Msg<id>(counting, "string")), "Abc");

    ChangeCounter::passOn = false;
    Press(u"e");
    EXPECT_EQ(ChangeCounter::calls, 5);
    EXPECT_EQ(Listener::heard.size(), 4u) << "the override did not pass it on: no notification";
    Msg(center, "removeObserver:", listener);
    Msg(listener, "release");
}

// Cocoa's text view implements editing actions; a plain view does not, and a command the text
// view does not implement goes on along the chain.
TEST_F(TextViewTest, ActionsTheTextViewLacksGoUpTheChain) {
    static std::vector<std::string> yanked;
    static Class spy = [] {
        Class c = objc_allocateClassPair(objc_getClass("NSView"), "TKVTestYankingView", 0);
        objc::AddMethod(c, "yank:", +[](objc_object *, SEL, id) { yanked.push_back("yank:"); });
        objc_registerClassPair(c);
        return c;
    }();
    yanked.clear();
    id holder = Msg<id>(Msg<id>(spy, "alloc"), "initWithFrame:", NSMakeRect(0, 0, 250, 60));
    Msg(Msg<id>(window, "contentView"), "addSubview:", holder);
    Msg(holder, "addSubview:", view);
    ASSERT_EQ(Msg<BOOL>(window, "makeFirstResponder:", view), YES);
    Press(u"\x19", kControl, u"y");
    EXPECT_EQ(yanked, std::vector<std::string>{"yank:"}) << "control-Y reached the superview";
    Msg(view, "doCommandBySelector:", sel_registerName("transpose:"));  // nobody: ends quietly

    id plain = New("NSView", "initWithFrame:", NSMakeRect(0, 0, 10, 10));
    EXPECT_EQ(RaisedName([&] { Msg(plain, "deleteBackward:", plain); }), "NSInvalidArgumentException");
    const unsigned long beeps = TKVBeepCount();
    Msg(plain, "insertText:", Str("x"));
    EXPECT_EQ(TKVBeepCount(), beeps + 1) << "a responder passes text up; at the chain's end it beeps";
    id notEvents = Msg<id>("NSArray", "arrayWithObject:", plain);
    EXPECT_EQ(RaisedName([&] { Msg(view, "interpretKeyEvents:", notEvents); }), "NSInvalidArgumentException");
    EXPECT_EQ(RaisedName([&] { Msg(view, "transpose:", view); }), "NSInvalidArgumentException");
    Msg(plain, "release");
    Msg(holder, "release");
}

TEST_F(TextViewTest, AClickPutsTheInsertionPointThere) {
    Set("hello world", NSMakeRange(0, 0));
    Msg<BOOL>(window, "makeFirstResponder:", (id)nil);
    // The view is flipped: its top left is its origin. Its frame starts 10 points into the
    // content, and the text 5 points into the view.
    NSPoint top = Msg<NSPoint>(view, "convertPoint:toView:", NSMakePoint(0, 2), (id)nil);
    for (double x : {0.0, 400.0}) {
        id click = Msg<id>("NSEvent",
                           "mouseEventWithType:location:modifierFlags:timestamp:windowNumber:context:eventNumber:"
                           "clickCount:pressure:",
                           (NSEventType)NSLeftMouseDown, NSMakePoint(top.x + float(x), top.y), (NSUInteger)0,
                           (NSTimeInterval)0, Msg<NSInteger>(window, "windowNumber"), (id)nil, (NSInteger)1,
                           (NSInteger)1, 1.0f);
        Msg(view, "mouseDown:", click);
        EXPECT_EQ(Selection(), NSMakeRange(x == 0 ? 0 : 11, 0));
        EXPECT_EQ(Msg<id>(window, "firstResponder"), view) << "a click makes it first responder";
    }
}

}  // namespace
