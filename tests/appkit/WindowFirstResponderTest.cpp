// -makeFirstResponder: as Apple documents it: the current first responder is asked to resign and
// may refuse (NO, nothing changes); the new one is asked whether it accepts and is then told it
// becomes first responder; one that does not accept or refuses leaves the window as its own
// first responder and the answer is still YES. Responders the window refers to without
// retaining them are forgotten when they go away, in either order of deallocation.
#include "AppKitTestSupport.h"

#include <vector>

namespace {

// A view whose answers to the three questions are set per object, and that records each
// question it is asked as "<name>.<selector>".
struct Answers {
    const char *name;
    BOOL accepts = YES, becomes = YES, resigns = YES;
};
std::map<id, Answers> gAnswers;
std::vector<std::string> gAsked;

BOOL Answer(id self, const char *selector, BOOL Answers::*which) {
    const Answers &a = gAnswers.at(self);
    gAsked.push_back(std::string(a.name) + "." + selector);
    return a.*which;
}

Class ScriptedViewClass() {
    static Class cls = [] {
        Class made = objc_allocateClassPair(objc_getClass("NSView"), "TKVTestScriptedResponderView", 0);
        objc::AddMethod(made, "acceptsFirstResponder", +[](objc_object *self, SEL) -> BOOL {
            return Answer(self, "acceptsFirstResponder", &Answers::accepts);
        });
        objc::AddMethod(made, "becomeFirstResponder", +[](objc_object *self, SEL) -> BOOL {
            return Answer(self, "becomeFirstResponder", &Answers::becomes);
        });
        objc::AddMethod(made, "resignFirstResponder", +[](objc_object *self, SEL) -> BOOL {
            return Answer(self, "resignFirstResponder", &Answers::resigns);
        });
        objc_registerClassPair(made);
        return made;
    }();
    return cls;
}

class WindowFirstResponderTest : public AppKitTest {
protected:
    void SetUp() override {
        AppKitTest::SetUp();
        window_ = NewWindow(NSMakeRect(0, 0, 200, 100));
    }
    void TearDown() override {
        for (auto &entry : gAnswers) Msg(entry.first, "release");
        gAnswers.clear();
        gAsked.clear();
        Msg(window_, "release");
        AppKitTest::TearDown();
    }
    // A scripted view inside the window's content view, released by the fixture.
    id View(Answers answers) {
        id v = Msg<id>(Msg<id>(ScriptedViewClass(), "alloc"), "initWithFrame:", NSMakeRect(0, 0, 10, 10));
        gAnswers[v] = answers;
        Msg(Msg<id>(window_, "contentView"), "addSubview:", v);
        return v;
    }
    id window_ = nil;
};

struct Case {
    const char *what;
    Answers next;
    BOOL result;
    bool becomesFirst;
    std::vector<std::string> asked;
};

TEST_F(WindowFirstResponderTest, TheNewResponderIsAskedAfterTheOldOneResignsAndARefusalLeavesTheWindow) {
    const Case cases[] = {
        {"accepts and becomes", {"next"}, YES, true,
         {"old.resignFirstResponder", "next.acceptsFirstResponder", "next.becomeFirstResponder"}},
        {"does not accept", {"next", NO}, YES, false, {"old.resignFirstResponder", "next.acceptsFirstResponder"}},
        {"accepts but refuses to become", {"next", YES, NO}, YES, false,
         {"old.resignFirstResponder", "next.acceptsFirstResponder", "next.becomeFirstResponder"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        id old = View({"old"});
        ASSERT_EQ(Msg<BOOL>(window_, "makeFirstResponder:", old), YES);
        ASSERT_EQ(Msg<id>(window_, "firstResponder"), old);
        id next = View(c.next);
        gAsked.clear();
        EXPECT_EQ(Msg<BOOL>(window_, "makeFirstResponder:", next), c.result);
        EXPECT_EQ(gAsked, c.asked);
        EXPECT_EQ(Msg<id>(window_, "firstResponder"), c.becomesFirst ? next : window_);
    }
}

TEST_F(WindowFirstResponderTest, AResponderThatWillNotResignStaysAndTheAnswerIsNo) {
    id stubborn = View({"stubborn", YES, YES, NO});
    id other = View({"other"});
    ASSERT_EQ(Msg<BOOL>(window_, "makeFirstResponder:", stubborn), YES);
    gAsked.clear();
    EXPECT_EQ(Msg<BOOL>(window_, "makeFirstResponder:", other), NO);
    EXPECT_EQ(gAsked, (std::vector<std::string>{"stubborn.resignFirstResponder"})) << "the new one is not asked";
    EXPECT_EQ(Msg<id>(window_, "firstResponder"), stubborn);
    EXPECT_EQ(Msg<BOOL>(window_, "makeFirstResponder:", (id)nil), NO) << "nil asks the current one too";
    EXPECT_EQ(Msg<id>(window_, "firstResponder"), stubborn);
}

TEST_F(WindowFirstResponderTest, NilOrTheWindowMakesTheWindowItsOwnFirstResponder) {
    for (bool useNil : {true, false}) {
        SCOPED_TRACE(useNil ? "nil" : "the window");
        id v = View({"v"});
        ASSERT_EQ(Msg<BOOL>(window_, "makeFirstResponder:", v), YES);
        gAsked.clear();
        EXPECT_EQ(Msg<BOOL>(window_, "makeFirstResponder:", useNil ? (id)nil : window_), YES);
        EXPECT_EQ(gAsked, (std::vector<std::string>{"v.resignFirstResponder"}));
        EXPECT_EQ(Msg<id>(window_, "firstResponder"), window_);
    }
    EXPECT_EQ(Msg<BOOL>(window_, "acceptsFirstResponder"), YES) << "a window takes the role";
    Owned plain(New("NSView", "initWithFrame:", NSMakeRect(0, 0, 1, 1)));
    EXPECT_EQ(Msg<BOOL>(plain, "acceptsFirstResponder"), NO);
    EXPECT_EQ(Msg<BOOL>(window_, "makeFirstResponder:", plain), YES);
    EXPECT_EQ(Msg<id>(window_, "firstResponder"), window_) << "a plain view does not accept";
}

TEST_F(WindowFirstResponderTest, TheCurrentFirstResponderAgainIsAskedNothing) {
    id v = View({"v"});
    ASSERT_EQ(Msg<BOOL>(window_, "makeFirstResponder:", v), YES);
    gAsked.clear();
    EXPECT_EQ(Msg<BOOL>(window_, "makeFirstResponder:", v), YES);
    EXPECT_TRUE(gAsked.empty());
    EXPECT_EQ(RaisedName([&] { Msg<BOOL>(window_, "makeFirstResponder:", Msg<id>("NSScreen", "mainScreen")); }),
              "NSInvalidArgumentException");
    EXPECT_EQ(Msg<id>(window_, "firstResponder"), v);
}

// The window does not retain its first or initial first responder; one that goes away is
// forgotten, and a window that goes away leaves nothing behind that its responders could reach.
// Under the address sanitizer a dangling reference either way would be caught here.
TEST_F(WindowFirstResponderTest, RespondersAndWindowsMayGoAwayInEitherOrder) {
    Owned responder(New("NSResponder", "init"));
    ASSERT_EQ(Msg<BOOL>(window_, "makeFirstResponder:", responder), YES) << "NSResponder does not accept";
    EXPECT_EQ(Msg<id>(window_, "firstResponder"), window_);

    id field = NewAcceptingView(NSMakeRect(0, 0, 5, 5));
    Msg(Msg<id>(window_, "contentView"), "addSubview:", field);
    Msg(window_, "setInitialFirstResponder:", field);
    ASSERT_EQ(Msg<BOOL>(window_, "makeFirstResponder:", field), YES);
    Msg(field, "release");  // the content view still holds it
    Msg(field, "removeFromSuperview");
    EXPECT_EQ(Msg<id>(window_, "firstResponder"), window_) << "the field left and went away";
    EXPECT_EQ(Msg<id>(window_, "initialFirstResponder"), nil);

    // Several windows refer to one view that outlives them all.
    Owned survivor(NewAcceptingView(NSMakeRect(0, 0, 5, 5)));
    std::vector<Owned> windows;
    for (int i = 0; i < 3; ++i) {
        Owned &w = windows.emplace_back(NewWindow(NSMakeRect(0, 0, 50, 50)));
        Msg(w, "setInitialFirstResponder:", survivor);
    }
    Msg(Msg<id>(windows[0], "contentView"), "addSubview:", survivor);
    ASSERT_EQ(Msg<BOOL>(windows[0], "makeFirstResponder:", survivor), YES);
}

TEST_F(WindowFirstResponderTest, FirstResponderOfAnotherWindowIsForgottenWhenThatWindowGoesAway) {
    Owned other(NewWindow(NSMakeRect(0, 0, 50, 50)));
    ASSERT_EQ(Msg<BOOL>(window_, "makeFirstResponder:", other), YES) << "a window accepts";
    EXPECT_EQ(Msg<id>(window_, "firstResponder"), other);
    other.Release();
    EXPECT_EQ(Msg<id>(window_, "firstResponder"), window_);
}

}  // namespace
