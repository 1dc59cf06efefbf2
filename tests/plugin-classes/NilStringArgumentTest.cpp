// The host's nil string (what a script's empty string is) as the argument of every string
// parameter: where the toolkit declares the string as never nil it receives the empty string,
// and where nil has a meaning of its own (no tool tip, no URL, no mnemonic) it receives nil.
#include "ClassesFixture.h"
#include "bridge/WrapperFactory.h"

namespace classes_test {
namespace {

class NilStringArgumentTest : public ClassesTest {
  protected:
    void SetUp() override {
        ClassesTest::SetUp();
        pool_ = NewToolkitObject("NSAutoreleasePool");
        window_ = NewWindow(NSMakeRect(100, 100, 300, 200));
        view_ = host_.New("NSViewTKV");
        id undoManager = NewToolkitObject("NSUndoManager");
        undoManager_ = Value::AdoptObject(tkv::WrapKnown<"NSUndoManagerTKV">(undoManager));
        Msg(undoManager, "release");
        id responder = NewToolkitObject("NSResponder");
        responder_ = Value::AdoptObject(tkv::WrapKnown<"NSResponderTKV">(responder));
        Msg(responder, "release");
    }
    void TearDown() override {
        window_ = view_ = undoManager_ = responder_ = Value();
        Msg(pool_, "release");
        ClassesTest::TearDown();
    }
    Value &Receiver(const std::string &name) {
        if (name == "window") return window_;
        if (name == "view") return view_;
        if (name == "responder") return responder_;
        return undoManager_;
    }

    id pool_ = nil;
    Value window_, view_, undoManager_, responder_;
};

// The messages sent to the receiver itself, without the class name's prefix.
std::vector<std::string> SentTo(const char *toolkitClass, const TraceScope &trace) {
    std::string prefix = std::string("-[") + toolkitClass + " ";
    std::vector<std::string> kept;
    for (const std::string &line : trace.Lines())
        if (line.rfind(prefix, 0) == 0) kept.push_back(line.substr(prefix.size()));
    return kept;
}

struct Case {
    const char *receiver;      // "window", "view", "undo manager", "responder"
    const char *toolkitClass;  // of the receiver's toolkit object
    const char *member;
    bool property;             // assigned, else called with the one argument
    const char *sent;          // the one message to the receiver, as traced
};

const Case kCases[] = {
    // Never nil: the empty string.
    {"window", "NSWindow", "Title", true, "setTitle:] @\"\""},
    {"window", "NSWindow", "miniwindowTitle", true, "setMiniwindowTitle:] @\"\""},
    {"window", "NSWindow", "representedFilename", true, "setRepresentedFilename:] @\"\""},
    {"window", "NSWindow", "setTitleWithRepresentedFilename", false, "setTitleWithRepresentedFilename:] @\"\""},
    {"undo manager", "NSUndoManager", "setActionName", false, "setActionName:] @\"\""},
    {"undo manager", "NSUndoManager", "undoMenuTitleForUndoActionName", false,
     "undoMenuTitleForUndoActionName:] @\"\""},
    {"undo manager", "NSUndoManager", "redoMenuTitleForUndoActionName", false,
     "redoMenuTitleForUndoActionName:] @\"\""},
    // nil has a meaning: nil.
    {"view", "NSView", "toolTip", true, "setToolTip:] nil"},
    {"window", "NSWindow", "representedURL", true, "setRepresentedURL:] nil"},
    {"responder", "NSResponder", "performMnemonic", false, "performMnemonic:] nil"},
};

TEST_F(NilStringArgumentTest, NilHostStringIsTheEmptyStringWhereTheToolkitTakesNoNil) {
    for (const Case &c : kCases) {
        SCOPED_TRACE(std::string(c.receiver) + " " + c.member);
        TraceScope trace;
        if (c.property)
            host_.Set(Receiver(c.receiver), c.member, Value());
        else
            host_.Call(Receiver(c.receiver), c.member, {Value()});
        EXPECT_EQ(SentTo(c.toolkitClass, trace), std::vector<std::string>{c.sent});
    }
}

// What a script sees: the title it cleared reads empty, and the toolkit holds the empty string.
TEST_F(NilStringArgumentTest, ClearedTitleIsTheEmptyString) {
    id window = HandleOf(window_);
    struct Title {
        const char *member, *getter;
    };
    for (Title t : {Title{"Title", "title"}, Title{"miniwindowTitle", "miniwindowTitle"},
                    Title{"representedFilename", "representedFilename"}}) {
        SCOPED_TRACE(t.member);
        host_.Set(window_, t.member, host_.String("Draft"));
        host_.Set(window_, t.member, Value());
        id held = Msg<id>(window, t.getter);
        ASSERT_NE(held, nil);
        EXPECT_EQ(Msg<NSUInteger>(held, "length"), 0u);
        EXPECT_TRUE(host_.Get(window_, t.member).IsNil()) << "the empty string reads as the nil host string";
    }
    host_.Set(view_, "toolTip", host_.String("Help"));
    host_.Set(view_, "toolTip", Value());
    EXPECT_EQ(Msg<id>(HandleOf(view_), "toolTip"), nil);
}

}  // namespace
}  // namespace classes_test
