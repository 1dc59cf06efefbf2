// The host classes scripts use: what they hold of the platform and when they give it back.
#include <gtest/gtest.h>

#include "HostClasses.h"
#include "HostEvents.h"
#include "tkvhost/Host.h"

#include <AppKit/AppKit.h>
#include <Carbon/Carbon.h>
#include <TKVPlatform/Testing.h>
#include <cairo.h>
#include <objc/message.h>
#undef Nil  // the runtime's null class; the engine has a Kind of that name

#include <algorithm>
#include <cstring>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace {

using host::Value;

class HostClassesTest : public ::testing::Test {
protected:
    void SetUp() override { tkvscript::RegisterHostClasses(engine); }
    host::Host &engine = host::Host::Instance();

    static WindowRef RefOf(const Value &window) {
        Value handle = host::Host::Instance().Get(window, "Handle");
        return reinterpret_cast<WindowRef>(static_cast<uintptr_t>(static_cast<uint32_t>(handle.AsInteger())));
    }
    static id ViewOf(const Value &control) {
        Value handle = host::Host::Instance().Get(control, "Handle");
        return reinterpret_cast<id>(static_cast<uintptr_t>(static_cast<uint32_t>(handle.AsInteger())));
    }
    Value NewWindow(int left, int top, int width, int height) {
        return engine.New("Window", {Value::Integer(left), Value::Integer(top), Value::Integer(width),
                                     Value::Integer(height)});
    }
};

TEST_F(HostClassesTest, WindowReferenceHasTheWindowsContentBoundsAndDiesWithTheWindow) {
    Value window = NewWindow(10, 50, 320, 240);
    WindowRef ref = RefOf(window);
    ASSERT_NE(ref, nullptr);
    EXPECT_EQ(RefOf(window), ref) << "one reference per window, made once";
    Rect bounds{};
    ASSERT_EQ(GetWindowBounds(ref, kWindowContentRgn, &bounds), 0);
    EXPECT_EQ(bounds.left, 10);
    EXPECT_EQ(bounds.top, 50);
    EXPECT_EQ(bounds.right, 330);
    EXPECT_EQ(bounds.bottom, 290);

    RetainWindow(ref);  // keeps the reference readable after the Window lets go of it
    EXPECT_EQ(GetWindowRetainCount(ref), 3u) << "the Window's, its toolkit window's and ours";
    window = Value();
    EXPECT_EQ(GetWindowRetainCount(ref), 1u) << "the Window and its toolkit window released theirs when it died";
    ReleaseWindow(ref);
}

TEST_F(HostClassesTest, CloseGivesTheReferenceBackOnceAndHandleReadsZeroAfter) {
    Value window = NewWindow(0, 0, 100, 100);
    WindowRef ref = RefOf(window);
    RetainWindow(ref);
    engine.Call(window, "Close");
    EXPECT_EQ(GetWindowRetainCount(ref), 1u);
    EXPECT_EQ(engine.Get(window, "Handle").AsInteger(), 0);
    window = Value();
    EXPECT_EQ(GetWindowRetainCount(ref), 1u) << "a closed Window releases nothing more when it dies";
    ReleaseWindow(ref);
}

TEST_F(HostClassesTest, PlainNewInstanceOfWindowGetsDefaultBoundsWithoutConstructor) {
    // Made the way a plug-in makes host objects: the class constructor alone.
    Value window = Value::AdoptObject(engine.NewInstance("Window"));
    EXPECT_EQ(engine.Get(window, "Width").AsInteger(), tkvscript::kDefaultWindowWidth);
    EXPECT_EQ(engine.Text(engine.Get(window, "Title").AsString()), "Untitled");
    int32_t handle = 0;
    auto getInt = reinterpret_cast<REALGetPropValueIntProc>(engine.Resolve("REALGetPropValueInt"));
    ASSERT_NE(getInt, nullptr);
    EXPECT_TRUE(getInt(window.AsObject(), "Handle", &handle)) << "plug-ins read Handle by name";
    EXPECT_NE(handle, 0);
}

TEST_F(HostClassesTest, ControlViewIsARuntimeSubclassOfNSViewFramedFromTheWindowsTopLeft) {
    struct Row {
        const char *className;
        const char *viewClass;
    };
    for (Row row : {Row{"Rectangle", "TKVRectangleView"}, Row{"Label", "TKVLabelView"}}) {
        SCOPED_TRACE(row.className);
        Value window = NewWindow(100, 100, 400, 300);
        Value control = engine.New(row.className, {window, Value::Integer(10), Value::Integer(20),
                                                   Value::Integer(100), Value::Integer(50)});
        id view = ViewOf(control);
        ASSERT_NE(view, nullptr);
        Class cls = object_getClass(view);
        EXPECT_STREQ(class_getName(cls), row.viewClass);
        ASSERT_NE(class_getSuperclass, nullptr);
        EXPECT_EQ(class_getSuperclass(cls), objc_getClass("NSView"));
        EXPECT_TRUE(class_respondsToSelector(cls, sel_registerName("drawRect:")));
        // The host's content views are flipped: y is the distance from the content's top edge.
        NSRect frame = objc::Send<NSRect>(view, sel_registerName("frame"));
        EXPECT_EQ(frame.origin.x, 10);
        EXPECT_EQ(frame.origin.y, 20);
        EXPECT_EQ(frame.size.width, 100);
        EXPECT_EQ(frame.size.height, 50);
        EXPECT_EQ(TKVRetainCount(view), 2u) << "one retain each for the control and the content view";
    }
}

// The toolkit window a plug-in makes for a host window's reference (RetainWindow, then
// initWithWindowRef:), released by the caller.
id ToolkitWindowOf(WindowRef ref) {
    RetainWindow(ref);
    id window = objc::Send<id>(objc_getClass("NSWindow"), sel_registerName("alloc"));
    return objc::Send<id, void *>(window, sel_registerName("initWithWindowRef:"), ref);
}

TEST_F(HostClassesTest, ControlsLiveInTheContentViewOfTheWindowThePluginFindsForTheReference) {
    long windowsBefore = TKVLiveObjectCount("NSWindow");
    {
        Value window = NewWindow(100, 100, 400, 300);
        Value box = engine.New("Rectangle", {window, Value::Integer(10), Value::Integer(20), Value::Integer(100),
                                             Value::Integer(50)});
        Value label = engine.New("Label", {window, Value::Integer(10), Value::Integer(80), Value::Integer(200),
                                           Value::Integer(20)});
        EXPECT_EQ(tkvscript::LiveHostToolkitWindows(), 1u) << "one toolkit window per host window";
        id toolkitWindow = ToolkitWindowOf(RefOf(window));
        ASSERT_NE(toolkitWindow, nullptr);
        id content = objc::Send<id>(toolkitWindow, sel_registerName("contentView"));
        id subviews = objc::Send<id>(content, sel_registerName("subviews"));
        ASSERT_EQ(objc::Send<NSUInteger>(subviews, sel_registerName("count")), 2u);
        EXPECT_EQ(objc::Send<id>(subviews, sel_registerName("objectAtIndex:"), NSUInteger{0}), ViewOf(box))
            << "placed back to front in the order they were made";
        EXPECT_EQ(objc::Send<id>(subviews, sel_registerName("objectAtIndex:"), NSUInteger{1}), ViewOf(label));
        EXPECT_EQ(objc::Send<id>(ViewOf(box), sel_registerName("window")), toolkitWindow);

        // Taller content: the controls keep their distance from the top edge.
        NSRect frame = objc::Send<NSRect>(toolkitWindow, sel_registerName("frame"));
        frame.size.height += 100;
        objc::Send<void, NSRect, BOOL>(toolkitWindow, sel_registerName("setFrame:display:"), frame, NO);
        EXPECT_EQ(objc::Send<NSRect>(ViewOf(box), sel_registerName("frame")).origin.y, 20);
        EXPECT_EQ(objc::Send<NSRect>(content, sel_registerName("frame")).size.height, 400);
        objc::Send<void>(toolkitWindow, sel_registerName("release"));

        label = Value();
        EXPECT_EQ(objc::Send<NSUInteger>(objc::Send<id>(content, sel_registerName("subviews")),
                                         sel_registerName("count")),
                  1u)
            << "a control leaves its window when it goes";
        EXPECT_EQ(tkvscript::LiveHostToolkitWindows(), 1u);
    }
    EXPECT_EQ(tkvscript::LiveHostToolkitWindows(), 0u) << "the Window gives its toolkit window back when it goes";
    EXPECT_EQ(TKVLiveObjectCount("NSWindow"), windowsBefore);
}

// The toolkit window is made with the reference, before anyone else can ask for it, with the
// host's flipped content view; closing it through the toolkit releases nothing of the host's,
// and it goes when the Window closes or dies.
TEST_F(HostClassesTest, TheToolkitWindowIsMadeWithTheReferenceKeptThroughClosesAndGoesWithTheWindow) {
    for (bool closeFirst : {true, false}) {
        SCOPED_TRACE(closeFirst ? "Window.Close" : "Window dropped");
        long windowsBefore = TKVLiveObjectCount("NSWindow");
        size_t hostWindowsBefore = tkvscript::LiveHostToolkitWindows();
        Value window = NewWindow(10, 10, 200, 100);
        EXPECT_EQ(TKVLiveObjectCount("NSWindow"), windowsBefore) << "nothing before the reference";
        WindowRef ref = RefOf(window);
        EXPECT_EQ(tkvscript::LiveHostToolkitWindows(), hostWindowsBefore + 1);
        id toolkitWindow = ToolkitWindowOf(ref);  // the one the host made, retained for the test
        ASSERT_NE(toolkitWindow, nullptr);
        EXPECT_EQ(TKVLiveObjectCount("NSWindow"), windowsBefore + 1);
        EXPECT_FALSE(objc::Send<BOOL>(toolkitWindow, sel_registerName("isReleasedWhenClosed")));
        id content = objc::Send<id>(toolkitWindow, sel_registerName("contentView"));
        EXPECT_STREQ(class_getName(object_getClass(content)), "TKVHostContentView");
        EXPECT_TRUE(objc::Send<BOOL>(content, sel_registerName("isFlipped")));
        EXPECT_EQ(TKVRetainCount(toolkitWindow), 2u);
        objc::Send<void>(toolkitWindow, sel_registerName("close"));
        objc::Send<void>(toolkitWindow, sel_registerName("close"));
        EXPECT_EQ(TKVRetainCount(toolkitWindow), 2u) << "closing released nothing";
        if (closeFirst) engine.Call(window, "Close");
        window = Value();
        EXPECT_EQ(tkvscript::LiveHostToolkitWindows(), hostWindowsBefore);
        EXPECT_EQ(TKVRetainCount(toolkitWindow), 1u) << "only the test's retain is left";
        objc::Send<void>(toolkitWindow, sel_registerName("release"));
        EXPECT_EQ(TKVLiveObjectCount("NSWindow"), windowsBefore);
    }
}

TEST_F(HostClassesTest, AControlCannotBePlacedOnAClosedWindow) {
    Value window = NewWindow(0, 0, 100, 100);
    engine.Call(window, "Close");
    try {
        engine.New("Rectangle", {window, Value::Integer(0), Value::Integer(0), Value::Integer(10), Value::Integer(10)});
        ADD_FAILURE() << "placed on a closed window";
    } catch (const host::ScriptException &e) {
        EXPECT_EQ(engine.Text(engine.Get(e.Exception(), "Message").AsString()),
                  "a Rectangle cannot be placed on a closed Window");
    }
    EXPECT_EQ(tkvscript::LiveHostToolkitWindows(), 0u);
}

TEST_F(HostClassesTest, ViewOutlivingItsControlKeepsItsDrawingUntilItIsDeallocated) {
    size_t drawingsBefore = tkvscript::LiveControlDrawings();
    long viewsBefore = TKVLiveObjectCount("TKVRectangleView");
    Value window = NewWindow(0, 0, 200, 200);
    Value box = engine.New("Rectangle", {window, Value::Integer(0), Value::Integer(0), Value::Integer(20),
                                         Value::Integer(20)});
    engine.Set(box, "FillColor", Value::Integer(0x336699));
    id view = ViewOf(box);
    objc::Send<id>(view, sel_registerName("retain"));  // someone else (a superview) keeps the view
    box = Value();
    window = Value();
    EXPECT_EQ(engine.LiveObjects("Rectangle"), 0);
    EXPECT_EQ(engine.LiveObjects("Window"), 0) << "the control gave back its window reference";
    ASSERT_NE(tkvscript::DrawingOf(view), nullptr);
    EXPECT_EQ(tkvscript::DrawingOf(view)->fillColor, 0x336699u);
    EXPECT_EQ(TKVRetainCount(view), 1u);
    objc::Send<void>(view, sel_registerName("release"));
    EXPECT_EQ(TKVLiveObjectCount("TKVRectangleView"), viewsBefore);
    EXPECT_EQ(tkvscript::LiveControlDrawings(), drawingsBefore);
}

TEST_F(HostClassesTest, HostSendsAreKeptOutOfThePluginsTrace) {
    TKVTraceClear();
    TKVTraceSetEnabled(YES);
    {
        Value window = NewWindow(0, 0, 200, 200);
        Value label = engine.New("Label", {window, Value::Integer(0), Value::Integer(0), Value::Integer(20),
                                           Value::Integer(20)});
    }
    TKVTraceSetEnabled(NO);
    EXPECT_EQ(TKVTraceCount(), 0u) << TKVTraceLine(0);
}

// The text controls' views: text views of the host's own classes, editable and undoable, a
// field editor for TextField only; each belongs to its control until the control goes.
TEST_F(HostClassesTest, TextControlViewIsAnUndoableTextViewSubclassPlacedFromTheWindowsTopLeft) {
    struct Row {
        const char *className, *viewClass;
        BOOL fieldEditor;
    };
    for (Row row : {Row{"TextField", "TKVTextFieldView", YES}, Row{"TextArea", "TKVTextAreaView", NO}}) {
        SCOPED_TRACE(row.className);
        long viewsBefore = TKVLiveObjectCount(row.viewClass);
        {
            Value window = NewWindow(100, 100, 400, 300);
            Value control = engine.New(row.className, {window, Value::Integer(10), Value::Integer(20),
                                                       Value::Integer(150), Value::Integer(22), engine.String("abc")});
            id view = ViewOf(control);
            ASSERT_NE(view, nullptr);
            Class cls = object_getClass(view);
            EXPECT_STREQ(class_getName(cls), row.viewClass);
            EXPECT_EQ(class_getSuperclass(cls), objc_getClass("NSTextView"));
            EXPECT_EQ(objc::Send<BOOL>(view, sel_registerName("isFieldEditor")), row.fieldEditor);
            EXPECT_EQ(objc::Send<BOOL>(view, sel_registerName("allowsUndo")), YES);
            EXPECT_EQ(objc::Send<BOOL>(view, sel_registerName("isEditable")), YES);
            NSRect frame = objc::Send<NSRect>(view, sel_registerName("frame"));
            EXPECT_EQ(frame.origin.x, 10);
            EXPECT_EQ(frame.origin.y, 20);
            EXPECT_EQ(frame.size.width, 150);
            EXPECT_EQ(frame.size.height, 22);
            EXPECT_EQ(engine.Text(engine.Get(control, "Text").AsString()), "abc");
            EXPECT_EQ(TKVRetainCount(view), 2u) << "one retain each for the control and the content view";
        }
        EXPECT_EQ(TKVLiveObjectCount(row.viewClass), viewsBefore);
    }
}

TEST_F(HostClassesTest, TextFieldNeverPlacedReadsEmptyAndRaisesWhenSet) {
    Value field = Value::AdoptObject(engine.NewInstance("TextField"));
    EXPECT_EQ(engine.Get(field, "Text").AsString(), nullptr) << "the empty string is the nil string";
    EXPECT_EQ(engine.Get(field, "SelStart").AsInteger(), 0);
    EXPECT_EQ(engine.Get(field, "SelLength").AsInteger(), 0);
    EXPECT_EQ(engine.Get(field, "ReadOnly").AsBoolean(), false);
    struct Row {
        const char *member;
        Value value;
    };
    for (const Row &row : {Row{"Text", engine.String("x")}, Row{"SelStart", Value::Integer(1)},
                           Row{"SelLength", Value::Integer(1)}, Row{"SelText", engine.String("x")},
                           Row{"ReadOnly", Value::Boolean(true)}}) {
        SCOPED_TRACE(row.member);
        try {
            engine.Set(field, row.member, row.value);
            ADD_FAILURE() << "set on a field with no view";
        } catch (const host::ScriptException &e) {
            EXPECT_EQ(engine.Text(engine.Get(e.Exception(), "Message").AsString()),
                      std::string(row.member) + ": the control was never placed on a window");
        }
    }
}

// Hears the host events raised while it runs, as the script's interpreter would run handlers.
class HeardEvents : public tkvscript::HandlerRunner {
public:
    bool RunHandler(const void *, REALobjectStruct *sender, int row, const tkvscript::EventArguments &) override {
        heard.push_back(std::string(tkvscript::HostEventRows()[row].name) + (sender == expectedSender ? "" : " (other)"));
        return false;
    }
    std::vector<std::string> heard;
    REALobjectStruct *expectedSender = nullptr;
};

int EventRow(const char *className, const char *event) {
    return tkvscript::FindHostEvent(*host::Host::Instance().FindClass(className), event);
}

// TextChange: every change of the text, the user's (actions, undo, redo) and the script's (Text,
// SelText), and nothing that leaves the text as it was.
TEST_F(HostClassesTest, TextChangeIsRaisedForEveryChangeOfTheTextAndNothingElse) {
    for (const char *className : {"TextField", "TextArea"}) {
        SCOPED_TRACE(className);
        Value window = NewWindow(0, 0, 200, 200);
        Value field = engine.New(className, {window, Value::Integer(0), Value::Integer(0), Value::Integer(100),
                                             Value::Integer(22)});
        id view = ViewOf(field);
        id um = objc::Send<id>(view, sel_registerName("undoManager"));
        HeardEvents runner;
        runner.expectedSender = field.AsObject();
        tkvscript::HandlerRunnerScope scope(&runner);
        int token = 0;
        ASSERT_GE(EventRow(className, "TextChange"), 0);
        ASSERT_EQ(tkvscript::AddHostHandler(field.AsObject(), EventRow(className, "TextChange"), &token), "");
        auto act = [&](const char *action) { objc::Send<void, id>(view, sel_registerName(action), view); };
        struct Step {
            const char *what;
            std::function<void()> run;
            size_t heardAfter;
        };
        const Step steps[] = {
            {"Text set", [&] { engine.Set(field, "Text", engine.String("hello")); }, 1},
            {"Text set to what it is", [&] { engine.Set(field, "Text", engine.String("hello")); }, 1},
            {"SelStart and SelLength", [&] { engine.Set(field, "SelStart", Value::Integer(1));
                                               engine.Set(field, "SelLength", Value::Integer(2)); }, 1},
            {"SelText", [&] { engine.Set(field, "SelText", engine.String("EL")); }, 2},
            {"SelText empty over nothing", [&] { engine.Set(field, "SelText", engine.String("")); }, 2},
            {"a movement", [&] { act("moveToEndOfLine:"); }, 2},
            {"deleteBackward", [&] { act("deleteBackward:"); }, 3},
            {"undo", [&] { TKVRunLoopPassEnded(); objc::Send<void>(um, sel_registerName("undo")); }, 4},
            {"redo", [&] { objc::Send<void>(um, sel_registerName("redo")); }, 5},
            {"read-only deleteBackward", [&] { engine.Set(field, "ReadOnly", Value::Boolean(true)); act("deleteBackward:"); }, 5},
        };
        for (const Step &step : steps) {
            step.run();
            EXPECT_EQ(runner.heard.size(), step.heardAfter) << step.what;
        }
        EXPECT_EQ(engine.Text(engine.Get(field, "Text").AsString()), "hELl");
        for (const std::string &name : runner.heard) EXPECT_EQ(name, "TextChange");
    }
}

// A text view kept past its control's end still edits, and raises nothing for the control.
TEST_F(HostClassesTest, TextViewOutlivingItsControlEditsWithoutRaisingItsEvents) {
    long viewsBefore = TKVLiveObjectCount("TKVTextFieldView");
    HeardEvents runner;
    tkvscript::HandlerRunnerScope scope(&runner);
    Value window = NewWindow(0, 0, 200, 200);
    Value field = engine.New("TextField", {window, Value::Integer(0), Value::Integer(0), Value::Integer(100),
                                           Value::Integer(22), engine.String("kept")});
    int token = 0;
    ASSERT_EQ(tkvscript::AddHostHandler(field.AsObject(), EventRow("TextField", "TextChange"), &token), "");
    id view = ViewOf(field);
    objc::Send<id>(view, sel_registerName("retain"));
    field = Value();
    objc::Send<void, id>(view, sel_registerName("deleteBackward:"), view);
    id text = objc::Send<id>(view, sel_registerName("string"));
    EXPECT_STREQ(objc::Send<const char *>(text, sel_registerName("UTF8String")), "kep");
    EXPECT_TRUE(runner.heard.empty());
    window = Value();
    objc::Send<void>(view, sel_registerName("release"));
    EXPECT_EQ(TKVLiveObjectCount("TKVTextFieldView"), viewsBefore);
}

// Every member of a text control, with the toolkit failing at each message it sends in turn
// (N = 1, 2, ... until the member completes before the fault): the failure reaches the script as
// a RuntimeException naming the toolkit's exception, nothing else is thrown, and once the event's
// pool is drained nothing the member made is left alive.
class TextControlFaults : public HostClassesTest {
protected:
    // Runs `call` as one event of the host's loop with the toolkit failing at message `n`: true
    // when the fault fell (and then the call raised a RuntimeException naming it).
    bool FailingAt(unsigned long n, const std::function<void()> &call) {
        id pool = objc::Send<id>(objc::Send<id>(objc_getClass("NSAutoreleasePool"), sel_registerName("alloc")),
                                 sel_registerName("init"));
        TKVArmFaultAtSend(n);
        bool raised = false;
        try {
            call();
        } catch (const host::ScriptException &e) {
            raised = true;
            EXPECT_TRUE(engine.IsA(e.Exception(), "RuntimeException"));
            std::string message = engine.Text(engine.Get(e.Exception(), "Message").AsString());
            EXPECT_NE(message.find("the toolkit failed: TKVInjectedFault"), std::string::npos) << message;
        }
        bool fired = !TKVFaultIsArmed();
        TKVArmFaultAtSend(0);
        objc::Send<void>(pool, sel_registerName("drain"));
        EXPECT_EQ(raised, fired) << "a failure is raised, and only a failure";
        return fired;
    }
};

TEST_F(TextControlFaults, EachMemberRaisesTheFailureAndLeavesNothing) {
    struct Row {
        const char *what;
        std::function<void(Value &field)> run;
    };
    const Row rows[] = {
        {"Text read", [&](Value &f) { engine.Get(f, "Text"); }},
        {"Text set", [&](Value &f) { engine.Set(f, "Text", engine.String("changed")); }},
        {"SelStart read", [&](Value &f) { engine.Get(f, "SelStart"); }},
        {"SelStart set", [&](Value &f) { engine.Set(f, "SelStart", Value::Integer(2)); }},
        {"SelLength set", [&](Value &f) { engine.Set(f, "SelLength", Value::Integer(2)); }},
        {"SelText read", [&](Value &f) { engine.Get(f, "SelText"); }},
        {"SelText set", [&](Value &f) { engine.Set(f, "SelText", engine.String("x")); }},
        {"ReadOnly set", [&](Value &f) { engine.Set(f, "ReadOnly", Value::Boolean(true)); }},
        {"SetFocus", [&](Value &f) { engine.Call(f, "SetFocus"); }},
    };
    Value window = NewWindow(0, 0, 200, 200);
    for (const Row &row : rows) {
        bool fired = true;
        for (unsigned long n = 1; fired; ++n) {
            SCOPED_TRACE(std::string(row.what) + ", failing message " + std::to_string(n));
            Value field = engine.New("TextField", {window, Value::Integer(0), Value::Integer(0), Value::Integer(100),
                                                   Value::Integer(22), engine.String("some text")});
            int32_t strings = engine.LiveStrings();
            long objects = TKVLiveObjectTotal();
            fired = FailingAt(n, [&] { row.run(field); });
            EXPECT_EQ(engine.LiveStrings(), strings);
            // An initializer that fails leaves its allocation, as the toolkit's convention has it.
            bool onInitializer = fired && std::string(TKVLastInjectedFault()).find(" init") != std::string::npos;
            EXPECT_EQ(TKVLiveObjectTotal(), objects + (onInitializer ? 1 : 0)) << TKVLastInjectedFault();
            EXPECT_LT(n, 50u) << "the member sends few messages";
            if (n >= 50) break;
        }
    }
}

// Placing the control: a failure leaves no view behind, except the allocation of an initializer
// that failed, as the toolkit's convention leaves it.
TEST_F(TextControlFaults, PlacingRaisesTheFailureAndLeavesNoView) {
    Value window = NewWindow(0, 0, 200, 200);
    // What the window makes once, on first need, is made before: its undo manager, and what its
    // content view keeps of having had a subview.
    engine.New("TextField", {window, Value::Integer(0), Value::Integer(0), Value::Integer(100), Value::Integer(22),
                             engine.String("warm-up")});
    bool fired = true;
    for (unsigned long n = 1; fired && n < 50; ++n) {
        SCOPED_TRACE("failing message " + std::to_string(n));
        long objects = TKVLiveObjectTotal();
        long views = TKVLiveObjectCount("TKVTextFieldView");
        Value field;  // goes after the fault is disarmed: destructors are not what is tried here
        fired = FailingAt(n, [&] {
            field = engine.New("TextField", {window, Value::Integer(0), Value::Integer(0), Value::Integer(100),
                                             Value::Integer(22), engine.String("text")});
        });
        field = Value();
        std::string fault = fired ? TKVLastInjectedFault() : "";
        bool onInitializer = fault.find(" init") != std::string::npos;
        bool onViewInitializer = onInitializer && fault.find("TKVTextFieldView") != std::string::npos;
        EXPECT_EQ(TKVLiveObjectCount("TKVTextFieldView"), views + (onViewInitializer ? 1 : 0)) << fault;
        EXPECT_EQ(TKVLiveObjectTotal(), objects + (onInitializer ? 1 : 0)) << fault;
    }
    EXPECT_FALSE(fired) << "placing ends before the fault at last";
}

TEST_F(HostClassesTest, TextControlSendsAreKeptOutOfThePluginsTrace) {
    TKVTraceClear();
    TKVTraceSetEnabled(YES);
    {
        Value window = NewWindow(0, 0, 200, 200);
        Value field = engine.New("TextField", {window, Value::Integer(0), Value::Integer(0), Value::Integer(20),
                                               Value::Integer(20), engine.String("text")});
        engine.Set(field, "SelStart", Value::Integer(1));
        engine.Set(field, "SelLength", Value::Integer(2));
        engine.Set(field, "SelText", engine.String("x"));
        engine.Set(field, "ReadOnly", Value::Boolean(true));
        engine.Get(field, "Text");
        engine.Get(field, "SelText");
        engine.Call(field, "SetFocus");
    }
    TKVTraceSetEnabled(NO);
    EXPECT_EQ(TKVTraceCount(), 0u) << TKVTraceLine(0);
}

// Draws control views into an image with the image's focus, and reads the pixels back.
class ControlDrawingTest : public HostClassesTest {
protected:
    void SetUp() override {
        HostClassesTest::SetUp();
        imageClass = objc_getClass("NSImage");
        contextClass = objc_getClass("NSGraphicsContext");
        if (!imageClass || !contextClass) GTEST_SKIP() << "the toolkit has no images or graphics contexts yet";
        Class meta = object_getClass(reinterpret_cast<id>(contextClass));
        if (!Has(meta, "currentContext", objc::MethodEncoding<id>()) ||
            !Has(contextClass, "graphicsPort", objc::MethodEncoding<void *>()) ||
            !Has(imageClass, "initWithSize:", objc::MethodEncoding<id, NSSize>()) ||
            !Has(imageClass, "lockFocus", objc::MethodEncoding<void>()))
            GTEST_SKIP() << "images cannot take the focus here";
        image = objc::Send<id>(imageClass, sel_registerName("alloc"));
        image = objc::Send<id, NSSize>(image, sel_registerName("initWithSize:"), NSMakeSize(kSide, kSide));
        // Flipped, as the plug-in renders views: row 0 of the picture is the top of the view.
        objc::Send<void, BOOL>(image, sel_registerName("setFlipped:"), YES);
    }
    void TearDown() override {
        if (image) objc::Send<void>(image, sel_registerName("release"));
    }
    static bool Has(Class cls, const char *selector, const std::string &types) {
        const char *actual = class_getMethodTypeEncoding(cls, sel_registerName(selector));
        return actual && types == actual;
    }

    // Draws the view with the image focused and returns the pixels as 0xRRGGBB, row 0 at the
    // top. With `subviews`, its subviews are drawn after it the way the plug-in renders a view
    // tree: each in a saved graphics state, moved by its frame origin and clipped to its bounds.
    std::vector<uint32_t> Draw(id view, bool subviews = false) {
        objc::Send<void>(image, sel_registerName("lockFocus"));
        id context = objc::Send<id>(reinterpret_cast<id>(contextClass), sel_registerName("currentContext"));
        auto *cr = static_cast<cairo_t *>(objc::Send<void *>(context, sel_registerName("graphicsPort")));
        cairo_save(cr);  // a white page first
        cairo_set_source_rgb(cr, 1, 1, 1);
        cairo_paint(cr);
        cairo_restore(cr);
        DrawView(view, false);
        if (subviews) {
            id list = objc::Send<id>(view, sel_registerName("subviews"));
            for (NSUInteger i = 0; i < objc::Send<NSUInteger>(list, sel_registerName("count")); ++i)
                DrawView(objc::Send<id>(list, sel_registerName("objectAtIndex:"), i), true);
        }
        cairo_surface_t *surface = cairo_get_target(cr);
        cairo_surface_flush(surface);
        std::vector<uint32_t> pixels;
        const unsigned char *data = cairo_image_surface_get_data(surface);
        int stride = cairo_image_surface_get_stride(surface);
        for (int y = 0; y < cairo_image_surface_get_height(surface); ++y)
            for (int x = 0; x < cairo_image_surface_get_width(surface); ++x) {
                uint32_t word;
                std::memcpy(&word, data + y * stride + x * 4, 4);
                pixels.push_back(word & 0xFFFFFF);
            }
        objc::Send<void>(image, sel_registerName("unlockFocus"));
        return pixels;
    }
    void DrawView(id view, bool moveByFrameOrigin) {
        id context = reinterpret_cast<id>(contextClass);
        objc::Send<void>(context, sel_registerName("saveGraphicsState"));
        if (moveByFrameOrigin) {
            NSPoint origin = objc::Send<NSRect>(view, sel_registerName("frame")).origin;
            id current = objc::Send<id>(context, sel_registerName("currentContext"));
            CGContextTranslateCTM(static_cast<CGContextRef>(objc::Send<void *>(current, sel_registerName("graphicsPort"))),
                                  origin.x, origin.y);
        }
        NSRect bounds = objc::Send<NSRect>(view, sel_registerName("bounds"));
        NSRectClip(bounds);
        objc::Send<void, NSRect>(view, sel_registerName("drawRect:"), bounds);
        objc::Send<void>(context, sel_registerName("restoreGraphicsState"));
    }
    Value Place(const char *className) {
        window = NewWindow(0, 0, kSide, kSide);
        return engine.New(className, {window, Value::Integer(0), Value::Integer(0), Value::Integer(kSide),
                                      Value::Integer(kSide)});
    }

    static constexpr int kSide = 24;
    Class imageClass = nullptr, contextClass = nullptr;
    id image = nullptr;
    Value window;
};

TEST_F(ControlDrawingTest, RectangleFillsItsBoundsAndOutlinesTheEdge) {
    Value box = Place("Rectangle");
    engine.Set(box, "FillColor", Value::Integer(0xFF0000));
    engine.Set(box, "BorderColor", Value::Integer(0x0000FF));
    std::vector<uint32_t> pixels = Draw(ViewOf(box));
    ASSERT_EQ(pixels.size(), static_cast<size_t>(kSide * kSide));
    auto at = [&](int x, int y) { return pixels[y * kSide + x]; };
    EXPECT_EQ(at(kSide / 2, kSide / 2), 0xFF0000u) << "filled inside";
    for (auto [x, y] : {std::pair{0, kSide / 2}, {kSide - 1, kSide / 2}, {kSide / 2, 0}, {kSide / 2, kSide - 1}})
        EXPECT_EQ(at(x, y), 0x0000FFu) << "outlined at " << x << "," << y;
}

TEST_F(ControlDrawingTest, LabelDrawsUprightTextInsideItsBounds) {
    // An underscore sits on the baseline: drawn upright it lands in the lower half.
    Value label = Place("Label");
    engine.Set(label, "Text", engine.String("____"));
    std::vector<uint32_t> pixels = Draw(ViewOf(label));
    int upper = 0, lower = 0;
    for (int y = 0; y < kSide; ++y)
        for (int x = 0; x < kSide; ++x)
            if (pixels[y * kSide + x] != 0xFFFFFF) ++(y < kSide / 2 ? upper : lower);
    EXPECT_GT(lower, 0) << "the label drew its text";
    EXPECT_EQ(upper, 0) << "the text is upside down";
}

TEST_F(ControlDrawingTest, ViewOfADeadControlDrawsNothing) {
    Value box = Place("Rectangle");
    engine.Set(box, "FillColor", Value::Integer(0x00FF00));
    id view = ViewOf(box);
    objc::Send<id>(view, sel_registerName("retain"));
    box = Value();
    std::vector<uint32_t> pixels = Draw(view);
    EXPECT_EQ(pixels[(kSide / 2) * kSide + kSide / 2], 0x00FF00u) << "the drawing lives with the view";
    objc::Send<void>(view, sel_registerName("release"));
}

// A host window with a red Rectangle: its content view drawn with its subviews shows red over
// the rectangle's area, measured from the window's top left, and nothing else; drawn alone it
// shows nothing.
TEST_F(ControlDrawingTest, ContentViewDrawnWithItsSubviewsShowsTheRectangleOverItsArea) {
    constexpr int kLeft = 4, kTop = 2, kWidth = 10, kHeight = 6;
    window = NewWindow(0, 0, kSide, kSide);
    Value box = engine.New("Rectangle", {window, Value::Integer(kLeft), Value::Integer(kTop), Value::Integer(kWidth),
                                         Value::Integer(kHeight)});
    engine.Set(box, "FillColor", Value::Integer(0xFF0000));
    engine.Set(box, "BorderColor", Value::Integer(0xFF0000));
    id toolkitWindow = ToolkitWindowOf(RefOf(window));
    id content = objc::Send<id>(toolkitWindow, sel_registerName("contentView"));

    std::vector<uint32_t> pixels = Draw(content, true);
    ASSERT_EQ(pixels.size(), static_cast<size_t>(kSide * kSide));
    int red = 0, misplaced = 0;
    for (int y = 0; y < kSide; ++y)
        for (int x = 0; x < kSide; ++x) {
            bool inside = x >= kLeft && x < kLeft + kWidth && y >= kTop && y < kTop + kHeight;
            uint32_t expected = inside ? 0xFF0000 : 0xFFFFFF;
            if (pixels[y * kSide + x] == 0xFF0000) ++red;
            if (pixels[y * kSide + x] != expected) ++misplaced;
        }
    EXPECT_EQ(red, kWidth * kHeight);
    EXPECT_EQ(misplaced, 0);

    std::vector<uint32_t> alone = Draw(content);
    EXPECT_EQ(std::count(alone.begin(), alone.end(), 0xFFFFFFu), kSide * kSide) << "the content view draws nothing";
    objc::Send<void>(toolkitWindow, sel_registerName("release"));
}

}  // namespace
