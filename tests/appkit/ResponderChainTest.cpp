// NSResponder's chain: event messages passed up to the responder that handles them, the end of
// the chain, the action messages a responder does and does not implement, and the look-ups that
// follow the chain (undo manager, tryToPerform:with:, doCommandBySelector:, mnemonics).
#include "AppKitTestSupport.h"

#include <gmock/gmock.h>

#include <string>
#include <utility>
#include <vector>

using ::testing::ElementsAre;
using ::testing::MatchesRegex;

namespace {

// The event messages of the responder class, by the kind of event they report.
const char *const kEventMessages[] = {
    "mouseDown:", "mouseUp:", "mouseDragged:", "mouseMoved:", "mouseEntered:", "mouseExited:",
    "rightMouseDown:", "rightMouseUp:", "rightMouseDragged:",
    "otherMouseDown:", "otherMouseUp:", "otherMouseDragged:",
    "scrollWheel:",
    "keyDown:", "keyUp:", "flagsChanged:",
    "tabletPoint:", "tabletProximity:",
    "cursorUpdate:",
    "magnifyWithEvent:", "rotateWithEvent:", "swipeWithEvent:", "beginGestureWithEvent:", "endGestureWithEvent:",
    "helpRequested:",
};

// What the test classes below received: "receiver class selector argument".
std::vector<std::string> gReceived;

std::string Describe(id object) {
    if (!object) return "nil";
    return object_getClassName(object);
}

void Record(objc_object *self, SEL cmd, id argument) {
    gReceived.push_back(Describe(self) + " " + sel_getName(cmd) + " " + Describe(argument));
}
void RecordSelector(objc_object *self, SEL cmd, SEL selector) {
    gReceived.push_back(Describe(self) + " " + sel_getName(cmd) + " " + sel_getName(selector));
}
BOOL AcceptMnemonicX(objc_object *self, SEL cmd, id text) {
    Record(self, cmd, text);
    return Text(text) == "x" ? YES : NO;
}

// A responder that handles every event message and one action of its own ("doThing:"), and a
// responder that only observes the end of the chain.
Class CatcherClass() {
    static Class cls = [] {
        Class c = objc_allocateClassPair(objc_getClass("NSResponder"), "ChainCatcher", 0);
        for (const char *message : kEventMessages) objc::AddMethod(c, message, &Record);
        objc::AddMethod(c, "doThing:", &Record);
        objc::AddMethod(c, "showContextHelp:", &Record);
        objc_registerClassPair(c);
        return c;
    }();
    return cls;
}
Class EndClass() {
    static Class cls = [] {
        Class c = objc_allocateClassPair(objc_getClass("NSResponder"), "ChainEnd", 0);
        objc::AddMethod(c, "noResponderFor:", &RecordSelector);
        objc_registerClassPair(c);
        return c;
    }();
    return cls;
}
Class MnemonicViewClass() {
    static Class cls = [] {
        Class c = objc_allocateClassPair(objc_getClass("NSView"), "MnemonicView", 0);
        objc::AddMethod(c, "performMnemonic:", &AcceptMnemonicX);
        objc_registerClassPair(c);
        return c;
    }();
    return cls;
}

class ResponderChainTest : public AppKitTest {
protected:
    void SetUp() override {
        AppKitTest::SetUp();
        gReceived.clear();
        for (const char *name : {"ChainCatcher", "ChainEnd", "MnemonicView"}) before_.emplace_back(name, Live(name));
    }
    void TearDown() override {
        AppKitTest::TearDown();
        for (const auto &[name, count] : before_) EXPECT_EQ(Live(name), count) << name << " objects left alive";
    }
    static long Live(const char *name) { return TKVLiveObjectCount(name); }
    static id NewOf(Class cls) { return Msg<id>(Msg<id>(cls, "alloc"), "init"); }

private:
    std::vector<std::pair<const char *, long>> before_;
};

TEST_F(ResponderChainTest, EveryEventMessageReachesTheFirstResponderUpTheChainThatHandlesIt) {
    // child view > parent view > catcher
    Owned catcher(NewOf(CatcherClass()));
    Owned parent(New("NSView", "initWithFrame:", NSMakeRect(0, 0, 50, 50)));
    Owned child(New("NSView", "initWithFrame:", NSMakeRect(0, 0, 10, 10)));
    Msg(parent, "addSubview:", child);
    Msg(parent, "setNextResponder:", catcher);
    id event = Msg<id>("NSEvent", "mouseEventWithType:location:modifierFlags:timestamp:windowNumber:context:"
                                  "eventNumber:clickCount:pressure:",
                       (NSEventType)NSLeftMouseDown, NSMakePoint(1, 1), (NSUInteger)0, 0.0, (NSInteger)0,
                       (id)nil, (NSInteger)0, (NSInteger)1, 1.0f);
    ASSERT_NE(event, nil);
    for (const char *message : kEventMessages) {
        gReceived.clear();
        Msg(child, message, event);
        EXPECT_THAT(gReceived, ElementsAre(std::string("ChainCatcher ") + message + " NSEvent"));
        gReceived.clear();
        Msg(child, message, (id)nil);
        EXPECT_THAT(gReceived, ElementsAre(std::string("ChainCatcher ") + message + " nil"))
            << "a nil event is passed on as it is";
    }
}

TEST_F(ResponderChainTest, AnEventNobodyHandlesEndsInNoResponderForAtTheEndOfTheChain) {
    Owned end(NewOf(EndClass()));
    Owned view(New("NSView", "initWithFrame:", NSMakeRect(0, 0, 10, 10)));
    Msg(view, "setNextResponder:", end);
    for (const char *message : {"mouseDown:", "keyDown:", "helpRequested:"}) Msg(view, message, (id)nil);
    Msg(view, "showContextHelp:", view);
    EXPECT_THAT(gReceived, ElementsAre("ChainEnd noResponderFor: mouseDown:", "ChainEnd noResponderFor: keyDown:",
                                       "ChainEnd noResponderFor: helpRequested:",
                                       "ChainEnd noResponderFor: showContextHelp:"));

    // NSResponder's own noResponderFor: beeps for a key press only.
    const unsigned long beeps = TKVBeepCount();
    Msg(view, "setNextResponder:", (id)nil);
    Msg(view, "mouseDown:", (id)nil);
    Msg(view, "keyUp:", (id)nil);
    EXPECT_EQ(TKVBeepCount(), beeps);
    Msg(view, "keyDown:", (id)nil);
    EXPECT_EQ(TKVBeepCount(), beeps + 1);
}

TEST_F(ResponderChainTest, TextActionsAreNotARespondersOwnAndRaiseAsUnrecognizedSelectors) {
    Owned responder(New("NSResponder", "init"));
    Owned view(New("NSView", "initWithFrame:", NSMakeRect(0, 0, 10, 10)));
    for (const char *action : {"moveForward:", "moveToBeginningOfLineAndModifySelection:", "scrollToEndOfDocument:",
                               "insertDoubleQuoteIgnoringSubstitution:", "makeTextWritingDirectionNatural:",
                               "selectAll:", "insertTab:", "deleteBackward:", "pageDown:", "transpose:", "yank:",
                               "cancelOperation:"}) {
        for (id receiver : {responder.get(), view.get()}) {
            SCOPED_TRACE(std::string(object_getClassName(receiver)) + " " + action);
            EXPECT_EQ(Msg<BOOL>(receiver, "respondsToSelector:", sel_registerName(action)), NO);
            EXPECT_EQ(RaisedName([&] { Msg(receiver, action, receiver); }), "NSInvalidArgumentException");
        }
    }
    EXPECT_THAT(RaisedReason([&] { Msg(view, "moveForward:", view); }),
                MatchesRegex("-\\[NSView moveForward:\\]: unrecognized selector sent to instance 0x[0-9a-f]+"));

    // The responder's own: context help goes up the chain; flushing key events does nothing.
    Owned catcher(NewOf(CatcherClass()));
    Msg(view, "setNextResponder:", catcher);
    Msg(view, "showContextHelp:", view);
    EXPECT_THAT(gReceived, ElementsAre("ChainCatcher showContextHelp: NSView"));
    gReceived.clear();
    Msg(view, "flushBufferedKeyEvents");
    Msg(responder, "flushBufferedKeyEvents");
    EXPECT_TRUE(gReceived.empty());
}

TEST_F(ResponderChainTest, TryToPerformAndDoCommandFindTheFirstResponderThatImplementsTheAction) {
    Owned catcher(NewOf(CatcherClass()));
    Owned end(NewOf(EndClass()));
    Owned view(New("NSView", "initWithFrame:", NSMakeRect(0, 0, 10, 10)));
    Msg(view, "setNextResponder:", catcher);
    Msg(catcher, "setNextResponder:", end);

    Owned argument(New("NSResponder", "init"));
    EXPECT_EQ(Msg<BOOL>(view, "tryToPerform:with:", sel_registerName("doThing:"), argument), YES);
    EXPECT_EQ(Msg<BOOL>(view, "tryToPerform:with:", sel_registerName("noSuchAction:"), argument), NO);
    EXPECT_EQ(Msg<BOOL>(view, "tryToPerform:with:", (SEL) nullptr, argument), NO);
    EXPECT_EQ(Msg<BOOL>(view, "tryToPerform:with:", sel_registerName("setToolTip:"), Str("tip")), YES)
        << "the receiver's own method comes first";
    EXPECT_EQ(Text(Msg<id>(view, "toolTip")), "tip");
    EXPECT_EQ(RaisedName([&] { Msg<BOOL>(view, "tryToPerform:with:", sel_registerName("frame"), argument); }),
              "NSInvalidArgumentException")
        << "a method that takes no object is no action";

    Msg(view, "doCommandBySelector:", sel_registerName("doThing:"));
    Msg(view, "doCommandBySelector:", sel_registerName("insertNewline:"));
    EXPECT_THAT(gReceived, ElementsAre("ChainCatcher doThing: NSResponder", "ChainCatcher doThing: nil",
                                       "ChainEnd noResponderFor: insertNewline:"));
}

TEST_F(ResponderChainTest, UndoManagerIsTheWindowsForEveryResponderInIt) {
    Owned w(NewWindow(NSMakeRect(0, 0, 200, 100)));
    Owned outer(New("NSView", "initWithFrame:", NSMakeRect(0, 0, 50, 50)));
    Owned inner(New("NSView", "initWithFrame:", NSMakeRect(0, 0, 10, 10)));
    Msg(Msg<id>(w, "contentView"), "addSubview:", outer);
    Msg(outer, "addSubview:", inner);
    id undo = Msg<id>(w, "undoManager");
    ASSERT_NE(undo, nil);
    EXPECT_EQ(Msg<id>(inner, "undoManager"), undo);
    EXPECT_EQ(Msg<id>(Msg<id>(w, "contentView"), "undoManager"), undo);

    Owned responder(New("NSResponder", "init"));
    EXPECT_EQ(Msg<id>(responder, "undoManager"), nil) << "no window at the end of its chain";
    Msg(responder, "setNextResponder:", inner);
    EXPECT_EQ(Msg<id>(responder, "undoManager"), undo);

    Msg(inner, "removeFromSuperview");
    EXPECT_EQ(Msg<id>(inner, "undoManager"), nil) << "out of the window";
}

TEST_F(ResponderChainTest, MnemonicsGoDownTheViewHierarchyUntilAViewTakesThem) {
    Owned responder(New("NSResponder", "init"));
    EXPECT_EQ(Msg<BOOL>(responder, "performMnemonic:", Str("x")), NO);
    responder.Release();

    Owned root(New("NSView", "initWithFrame:", NSMakeRect(0, 0, 50, 50)));
    Owned plain(New("NSView", "initWithFrame:", NSMakeRect(0, 0, 10, 10)));
    Owned taker(Msg<id>(Msg<id>(MnemonicViewClass(), "alloc"), "initWithFrame:", NSMakeRect(0, 0, 10, 10)));
    Msg(root, "addSubview:", plain);
    Msg(plain, "addSubview:", taker);
    EXPECT_EQ(Msg<BOOL>(root, "performMnemonic:", Str("x")), YES) << "found two levels down";
    EXPECT_EQ(Msg<BOOL>(root, "performMnemonic:", Str("y")), NO);
    EXPECT_EQ(gReceived.size(), 2u);
}

}  // namespace
