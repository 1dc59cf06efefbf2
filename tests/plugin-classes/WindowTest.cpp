// NSWindowTKV: construction, lifecycle, frame geometry, size constraints, visibility and
// ordering, driven by declaration through the host.
#include <Carbon/Carbon.h>

#include <cctype>
#include <cmath>
#include <functional>
#include <limits>

#include "ClassesFixture.h"

namespace classes_test {
namespace {

class WindowTest : public ClassesTest {};

// A method of NSWindow replaced for the length of a test.
class ReplacedMethod {
  public:
    ReplacedMethod(const char *selector, IMP replacement)
        : cls_(objc_getClass("NSWindow")), sel_(sel_registerName(selector)) {
        types_ = class_getMethodTypeEncoding(cls_, sel_);
        original_ = class_replaceMethod(cls_, sel_, replacement, types_.c_str());
    }
    ~ReplacedMethod() { class_replaceMethod(cls_, sel_, original_, types_.c_str()); }

  private:
    Class cls_;
    SEL sel_;
    std::string types_;
    IMP original_;
};

// A host window and the Carbon window reference it makes on the first read of its Handle, with
// the host's own toolkit window for it (which holds a retain on the reference and is the window
// the toolkit answers for it); the host window gives both back when it goes.
struct HostWindow {
    Value window;
    WindowRef ref = nullptr;
    HostWindow() {
        // Left, top, width, height of the content, from the screen's top left.
        window = TheHost().New("Window", {Value::Integer(50), Value::Integer(100), Value::Integer(400),
                                          Value::Integer(200)});
        ref = reinterpret_cast<WindowRef>(static_cast<uintptr_t>(TheHost().Get(window, "Handle").AsInteger()));
        EXPECT_NE(ref, nullptr);
    }
    // Gives back the retains the plug-in never balances.
    void ReleaseUnbalancedRetains(UInt32 count) {
        for (UInt32 i = 0; i < count; ++i) ReleaseWindow(ref);
    }
};

id InitReturningNil(id self, SEL, void *) {
    Msg(self, "release");
    return nil;
}

// Every declaration parses; only the constructor that takes a host window carries the flag of
// members that take the host's Window class.
TEST_F(WindowTest, DeclarationsParseAndCarryTheirFlags) {
    for (const char *className : {"NSWindowTKV", "NSEventTKV", "NSUndoManagerTKV"}) {
        const host::ClassInfo *cls = host_.FindClass(className);
        ASSERT_NE(cls, nullptr) << className;
        for (const auto *table : {&cls->methods, &cls->sharedMethods}) {
            for (const host::MethodInfo &m : *table) {
                uint32_t expected = m.declarationText == "Constructor(w as window)" ? kHostClassFlags : kMethodFlags;
                EXPECT_EQ(m.flags, expected) << className << " " << m.declarationText;
                EXPECT_EQ(m.problem, "") << className << " " << m.declarationText;
            }
        }
    }
}

TEST_F(WindowTest, ContentRectConstructorCreatesMappedWindowThatIsNotReleasedWhenClosed) {
    TraceScope trace;
    Value w = NewWindow(NSMakeRect(10.1f, 20, 300, 200), NSTitledWindowMask | NSClosableWindowMask);
    std::vector<std::string> lines = trace.Lines();
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0], "+[NSWindow alloc]");
    EXPECT_EQ(
        lines[1].rfind("-[NSWindow initWithContentRect:styleMask:backing:defer:] {{10.1, 20}, {300, 200}} 3 2 NO", 0),
        0u)
        << lines[1];
    EXPECT_EQ(lines[2], "-[NSWindow setReleasedWhenClosed:] NO");

    id window = HandleOf(w);
    ASSERT_NE(window, nil);
    EXPECT_EQ(MappedWrapper(window), w.AsObject());
    NSRect content = Msg<NSRect>(window, "contentRectForFrameRect:", FrameOf(window));
    EXPECT_EQ(content.origin.x, 10.1f);
    EXPECT_EQ(content.size.width, 300.0f);
    EXPECT_EQ(Msg<NSUInteger>(window, "styleMask"), NSUInteger(NSTitledWindowMask | NSClosableWindowMask));
}

// Both constructors make a window that their wrapper owns, whatever closes it.
TEST_F(WindowTest, ClosedWindowStaysAliveUntilItsWrapperIsDestroyed) {
    HostWindow hostWindow;  // its toolkit window lives with it, counted in `before`
    long before = TKVLiveObjectCount("NSWindow");
    struct Maker {
        const char *constructor;
        std::function<Value()> make;
        long newWindows;  // the host window's toolkit window is the one it wraps
    } makers[] = {
        {"from a content rectangle",
         [&] { return NewWindow(NSMakeRect(0, 0, 100, 100), NSTitledWindowMask | NSClosableWindowMask); }, 1},
        {"from a host window", [&] { return host_.New("NSWindowTKV", {hostWindow.window}); }, 0},
    };
    for (const Maker &maker : makers) {
        for (const char *closing : {"Close", "performClose"}) {
            SCOPED_TRACE(std::string(maker.constructor) + ", " + closing);
            Value w = maker.make();
            id window = HandleOf(w);
            ASSERT_NE(window, nil);
            double width = host_.Call(w, "Width").AsDouble();
            host_.Call(w, "Show");
            host_.Call(w, closing);
            EXPECT_EQ(TKVLiveObjectCount("NSWindow"), before + maker.newWindows);
            EXPECT_FALSE(host_.Get(w, "Visible").AsBoolean());
            EXPECT_EQ(HandleOf(w), window);
            EXPECT_EQ(host_.Call(w, "Width").AsDouble(), width);
            w = Value();
            EXPECT_EQ(TKVLiveObjectCount("NSWindow"), before);
            EXPECT_EQ(MappedWrapper(window), nullptr);
        }
    }
}

TEST_F(WindowTest, ContentRectConstructorThatRaisesLeavesNothingBehind) {
    float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        const char *what;
        NSRect content;
        int32_t backing;
    } cases[] = {{"rectangle not finite", NSMakeRect(nan, 0, 10, 10), NSBackingStoreBuffered},
                 {"unknown backing store type", NSMakeRect(0, 0, 10, 10), 7}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        try {
            host_.New("NSWindowTKV",
                      {Value::Double(c.content.origin.x), Value::Double(0), Value::Double(10), Value::Double(10),
                       Value::Integer(0), Value::Integer(c.backing), Value::Boolean(true)});
            ADD_FAILURE() << "no exception";
        } catch (const host::ScriptException &e) {
            EXPECT_EQ(e.ClassName(), "NSExceptionTKV");
            EXPECT_EQ(e.Message().rfind("A Cocoa NSInvalidArgumentException was not handled: ", 0), 0u) << e.Message();
        }
    }
}

TEST_F(WindowTest, HostWindowConstructorWithoutWindowRefRaisesAndSendsNothing) {
    Value zeroHandle = host_.New("Window");
    host_.Call(zeroHandle, "Close");  // a closed host window has no window reference
    for (const Value &hostWindow : {zeroHandle, Value()}) {
        SCOPED_TRACE(hostWindow.Describe());
        TraceScope trace;
        try {
            host_.New("NSWindowTKV", {hostWindow});
            ADD_FAILURE() << "no exception";
        } catch (const host::ScriptException &e) {
            EXPECT_EQ(Describe(e), "NilObjectException: Failed to get WindowRef from window.");
        }
        EXPECT_EQ(trace.Lines(), std::vector<std::string>{});
    }
}

// The reference the plug-in retains for the toolkit window is given back by the toolkit, which
// already has the host's window for it; the reference's creation count and the host's toolkit
// window's retain stay with the host window.
TEST_F(WindowTest, HostWindowConstructorRetainsWindowRefOnceForTheToolkitWindow) {
    HostWindow hw;
    EXPECT_EQ(GetWindowRetainCount(hw.ref), 2u);
    {
        Value w = host_.New("NSWindowTKV", {hw.window});
        id window = HandleOf(w);
        ASSERT_NE(window, nil);
        EXPECT_EQ(MappedWrapper(window), w.AsObject());
        EXPECT_EQ(GetWindowRetainCount(hw.ref), 2u);
        EXPECT_EQ(host_.Get(w, "WindowHandle").AsInteger(), static_cast<int32_t>(reinterpret_cast<uintptr_t>(hw.ref)));
    }
    EXPECT_EQ(GetWindowRetainCount(hw.ref), 2u);
}

TEST_F(WindowTest, HostWindowConstructorReportsWindowTheToolkitCannotBuild) {
    HostWindow hw;
    {
        ReplacedMethod init("initWithWindowRef:", reinterpret_cast<IMP>(InitReturningNil));
        try {
            host_.New("NSWindowTKV", {hw.window});
            ADD_FAILURE() << "no exception";
        } catch (const host::ScriptException &e) {
            EXPECT_EQ(Describe(e), "NilObjectException: Failed to create wrapper NSWindow from window.");
        }
    }
    EXPECT_EQ(GetWindowRetainCount(hw.ref), 3u) << "the host's two and the plug-in's unbalanced one";
    hw.ReleaseUnbalancedRetains(1);
}

// The toolkit hands back the window it already made for a reference: the map keeps naming the
// first wrapper, and the entry goes with that wrapper only.
TEST_F(WindowTest, SecondWrapperForMappedWindowLeavesTheFirstItsEntry) {
    for (bool firstGoesFirst : {true, false}) {
        SCOPED_TRACE(firstGoesFirst ? "first wrapper destroyed first" : "second wrapper destroyed first");
        HostWindow hw;
        Value first = host_.New("NSWindowTKV", {hw.window});
        id window = HandleOf(first);
        REALobject firstWrapper = first.AsObject();
        Value second = host_.New("NSWindowTKV", {hw.window});
        EXPECT_EQ(HandleOf(second), window);
        EXPECT_EQ(TKVRetainCount(window), 3u) << "one for each wrapper and the host window's";
        EXPECT_EQ(MappedWrapper(window), firstWrapper);

        (firstGoesFirst ? first : second) = Value();
        EXPECT_EQ(MappedWrapper(window), firstGoesFirst ? nullptr : firstWrapper);
        EXPECT_EQ(TKVRetainCount(window), 2u);
        (firstGoesFirst ? second : first) = Value();
        EXPECT_EQ(TKVRetainCount(window), 1u) << "the host window's";
        EXPECT_EQ(GetWindowRetainCount(hw.ref), 2u);
    }
}

TEST_F(WindowTest, FrameComponentSetterReplacesOneFloat32Component) {
    struct Case {
        const char *property;
        NSRect expected;
    } cases[] = {{"Left", NSMakeRect(250.3f, 20, 300, 200)},
                 {"Top", NSMakeRect(10, 250.3f, 300, 200)},
                 {"Width", NSMakeRect(10, 20, 250.3f, 200)},
                 {"Height", NSMakeRect(10, 20, 300, 250.3f)}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.property);
        Value w = NewWindow(NSMakeRect(0, 0, 1, 1), NSBorderlessWindowMask);
        host_.Call(w, "SetFrame", {Value::Double(10), Value::Double(20), Value::Double(300), Value::Double(200)});
        host_.Set(w, c.property, Value::Double(250.3));
        NSRect frame = FrameOf(HandleOf(w));
        EXPECT_EQ(frame.origin.x, c.expected.origin.x);
        EXPECT_EQ(frame.origin.y, c.expected.origin.y);
        EXPECT_EQ(frame.size.width, c.expected.size.width);
        EXPECT_EQ(frame.size.height, c.expected.size.height);
        EXPECT_EQ(host_.Get(w, c.property).AsDouble(), 250.3000030517578);
    }
}

TEST_F(WindowTest, TopIsTheFrameOriginGrowingUpwards) {
    Value w = NewWindow(NSMakeRect(40, 60, 200, 100), NSBorderlessWindowMask);
    double top = host_.Get(w, "Top").AsDouble();
    EXPECT_EQ(top, 60.0);
    host_.Set(w, "Top", Value::Double(top));
    NSRect frame = FrameOf(HandleOf(w));
    EXPECT_EQ(frame.origin.y, 60.0f);
    EXPECT_EQ(frame.size.height, 100.0f);
    host_.Set(w, "Top", Value::Double(top + 25));
    frame = FrameOf(HandleOf(w));
    EXPECT_EQ(frame.origin.y, 85.0f);
    EXPECT_EQ(frame.size.height, 100.0f);
    EXPECT_EQ(frame.origin.x, 40.0f);
}

TEST_F(WindowTest, SetFrameAndGetFrameRoundTripExactFloat32Values) {
    Value w = NewWindow(NSMakeRect(0, 0, 1, 1));
    host_.Call(w, "SetFrame", {Value::Double(10.5), Value::Double(-20.25), Value::Double(300), Value::Double(200.75)});
    Value left = Value::Double(7), top = Value::Double(7), width = Value::Double(7), height = Value::Double(7);
    host_.Call(w, "GetFrame", {Value::ByRef(left), Value::ByRef(top), Value::ByRef(width), Value::ByRef(height)});
    EXPECT_EQ(left.AsDouble(), 10.5);
    EXPECT_EQ(top.AsDouble(), -20.25);
    EXPECT_EQ(width.AsDouble(), 300.0);
    EXPECT_EQ(height.AsDouble(), 200.75);

    Value frame = host_.Call(w, "frame");
    EXPECT_EQ(RectFields(frame), (std::array<float, 4>{10.5f, -20.25f, 300, 200.75f}));

    {
        TraceScope trace;
        host_.Call(w, "setFrame", {NewRectObject(1, 2, -30, 40), Value::Boolean(false)});
        host_.Call(w, "SetFrame", {Value::Double(1), Value::Double(2), Value::Double(30), Value::Double(40)});
        EXPECT_EQ(trace.Lines(), (std::vector<std::string>{"-[NSWindow setFrame:display:] {{1, 2}, {-30, 40}} NO",
                                                           "-[NSWindow setFrame:display:] {{1, 2}, {30, 40}} YES"}));
    }
    host_.Call(w, "setFrame", {NewRectObject(1, 2, -30, 40), Value::Boolean(true)});
    EXPECT_EQ(RectFields(host_.Call(w, "frame")), (std::array<float, 4>{1, 2, -30, 40}));
}

TEST_F(WindowTest, NilGeometryArgumentsReadAsZeros) {
    struct Case {
        const char *method;
        std::vector<Value> args;
        NSRect expectedFrame;  // from a frame of (10, 20, 300, 200)
    } cases[] = {
        {"setFrame", {Value(), Value::Boolean(true)}, NSMakeRect(0, 0, 0, 0)},
        {"setFrameOrigin", {Value()}, NSMakeRect(0, 0, 300, 200)},
        {"setFrameTopLeftPoint", {Value()}, NSMakeRect(0, -200, 300, 200)},
        {"setContentSize", {Value()}, NSMakeRect(10, 20, 0, 0)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.method);
        Value w = NewWindow(NSMakeRect(10, 20, 300, 200), NSBorderlessWindowMask);
        host_.Call(w, c.method, c.args);
        NSRect frame = FrameOf(HandleOf(w));
        EXPECT_EQ(frame.origin.x, c.expectedFrame.origin.x);
        EXPECT_EQ(frame.origin.y, c.expectedFrame.origin.y);
        EXPECT_EQ(frame.size.width, c.expectedFrame.size.width);
        EXPECT_EQ(frame.size.height, c.expectedFrame.size.height);
    }
}

TEST_F(WindowTest, CoordinateConversionsPassPointsThroughTheToolkit) {
    Value w = NewWindow(NSMakeRect(100, 50, 300, 200), NSBorderlessWindowMask);
    EXPECT_EQ(PairFields(host_.Call(w, "convertScreenToBase", {NewPointObject(110.5f, 70)})),
              (std::array<float, 2>{10.5f, 20}));
    EXPECT_EQ(PairFields(host_.Call(w, "convertBaseToScreen", {NewPointObject(10.5f, 20)})),
              (std::array<float, 2>{110.5f, 70}));
    EXPECT_EQ(PairFields(host_.Call(w, "convertScreenToBase", {Value()})), (std::array<float, 2>{-100, -50}));
}

TEST_F(WindowTest, SizeConstraintsPassBothFloat32Values) {
    const char *constraints[][2] = {
        {"minSize", "minSize"},
        {"maxSize", "maxSize"},
        {"contentMinSize", "contentMinSize"},
        {"contentMaxSize", "contentMaxSize"},
        {"aspectRatio", "aspectRatio"},
        {"contentAspectRatio", "contentAspectRatio"},
        {"resizeIncrements", "resizeIncrements"},
        {"contentResizeIncrements", "contentResizeIncrements"},
    };
    for (auto [property, getter] : constraints) {
        SCOPED_TRACE(property);
        Value w = NewWindow(NSMakeRect(0, 0, 400, 400));
        {
            TraceScope trace;
            host_.Set(w, property, NewSizeObject(31.5f, 47.25f));
            std::string setter = std::string("set") + char(std::toupper(property[0])) + (property + 1) + ":";
            EXPECT_EQ(trace.Lines(), std::vector<std::string>{"-[NSWindow " + setter + "] {31.5, 47.25}"});
        }
        NSSize toolkit = Msg<NSSize>(HandleOf(w), getter);
        EXPECT_EQ(toolkit.width, 31.5f);
        EXPECT_EQ(toolkit.height, 47.25f);
        EXPECT_EQ(PairFields(host_.Get(w, property)), (std::array<float, 2>{31.5f, 47.25f}));
        host_.Set(w, property, Value());
        EXPECT_EQ(PairFields(host_.Get(w, property)), (std::array<float, 2>{0, 0}));
    }
}

TEST_F(WindowTest, VisibilityAndOrderingSendOneMessageEach) {
    struct Case {
        const char *declaration;
        const char *expectedLine;
    } cases[] = {
        {"Show", "-[NSWindow makeKeyAndOrderFront:] <NSWindow>"},
        {"Hide", "-[NSWindow orderOut:] <NSWindow>"},
        {"Visible", "-[NSWindow isVisible]"},
        {"orderFront", "-[NSWindow orderFront:] <NSWindow>"},
        {"orderBack", "-[NSWindow orderBack:] <NSWindow>"},
        {"orderFrontRegardless", "-[NSWindow orderFrontRegardless]"},
        {"Close", "-[NSWindow close]"},
        {"performClose", "-[NSWindow performClose:] <NSWindow>"},
        {"miniaturize", "-[NSWindow miniaturize:] <NSWindow>"},
        {"deminiaturize", "-[NSWindow deminiaturize:] <NSWindow>"},
        {"performMiniaturize", "-[NSWindow performMiniaturize:] <NSWindow>"},
        {"zoom", "-[NSWindow zoom:] <NSWindow>"},
        {"performZoom", "-[NSWindow performZoom:] <NSWindow>"},
        {"WindowHandle", "-[NSWindow windowRef]"},
        {"ClearFocus", "-[NSWindow makeFirstResponder:] <NSWindow>"},
        {"Center", "-[NSWindow center]"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.declaration);
        Value w = NewWindow(NSMakeRect(0, 0, 100, 100), NSTitledWindowMask | NSClosableWindowMask |
                                                            NSMiniaturizableWindowMask | NSResizableWindowMask);
        TraceScope trace;
        host_.Call(w, c.declaration);
        EXPECT_EQ(trace.Lines(), std::vector<std::string>{c.expectedLine});
    }
}

// Records the receiver and the argument of each action it overrides.
struct SentAction {
    std::string selector;
    id receiver;
    id argument;
};
std::vector<SentAction> gSentActions;
void RecordAction(id self, SEL cmd, id sender) { gSentActions.push_back({sel_getName(cmd), self, sender}); }
BOOL RecordFirstResponder(id self, SEL cmd, id responder) {
    RecordAction(self, cmd, responder);
    return YES;
}

Class SenderSpyWindowClass() {
    static Class cls = [] {
        Class spy = objc_allocateClassPair(objc_getClass("NSWindow"), "SenderSpyWindow", 0);
        for (const char *selector : {"makeKeyAndOrderFront:", "orderOut:", "orderFront:", "orderBack:", "performClose:",
                                     "miniaturize:", "deminiaturize:", "performMiniaturize:", "zoom:", "performZoom:"})
            class_addMethod(spy, sel_registerName(selector), reinterpret_cast<IMP>(RecordAction), "v@:@");
        class_addMethod(spy, sel_registerName("makeFirstResponder:"), reinterpret_cast<IMP>(RecordFirstResponder),
                        "c@:@");
        objc_registerClassPair(spy);
        return spy;
    }();
    return cls;
}

TEST_F(WindowTest, ActionsNameTheWindowItselfAsSender) {
    const char *actions[][2] = {
        {"Show", "makeKeyAndOrderFront:"},
        {"Hide", "orderOut:"},
        {"orderFront", "orderFront:"},
        {"orderBack", "orderBack:"},
        {"performClose", "performClose:"},
        {"miniaturize", "miniaturize:"},
        {"deminiaturize", "deminiaturize:"},
        {"performMiniaturize", "performMiniaturize:"},
        {"zoom", "zoom:"},
        {"performZoom", "performZoom:"},
        {"ClearFocus", "makeFirstResponder:"},
    };
    id spy = Msg<id>(Msg<id>(SenderSpyWindowClass(), "alloc"),
                     "initWithContentRect:styleMask:backing:defer:", NSMakeRect(0, 0, 10, 10),
                     NSUInteger(NSTitledWindowMask), NSBackingStoreType(NSBackingStoreBuffered), NO);
    Value w = NewWindow(NSMakeRect(0, 0, 10, 10));
    id own = HandleOf(w);
    // A script may point Handle at any window; operations then message that one.
    host_.Set(w, "Handle", Value::Integer(static_cast<int32_t>(reinterpret_cast<uintptr_t>(spy))));
    for (auto [declaration, selector] : actions) {
        SCOPED_TRACE(declaration);
        gSentActions.clear();
        host_.Call(w, declaration);
        ASSERT_EQ(gSentActions.size(), 1u);
        EXPECT_EQ(gSentActions[0].selector, selector);
        EXPECT_EQ(gSentActions[0].receiver, spy);
        EXPECT_EQ(gSentActions[0].argument, spy);
    }
    host_.Set(w, "Handle", Value::Integer(static_cast<int32_t>(reinterpret_cast<uintptr_t>(own))));
    w = Value();
    Msg(spy, "release");
}

TEST_F(WindowTest, ShowAndHideChangeVisibility) {
    Value w = NewWindow(NSMakeRect(0, 0, 100, 100));
    EXPECT_FALSE(host_.Get(w, "Visible").AsBoolean());
    host_.Call(w, "Show");
    EXPECT_TRUE(host_.Get(w, "Visible").AsBoolean());
    EXPECT_TRUE(Msg<BOOL>(HandleOf(w), "isKeyWindow"));
    host_.Call(w, "Hide");
    EXPECT_FALSE(host_.Get(w, "Visible").AsBoolean());
}

TEST_F(WindowTest, ToolkitExceptionInAnOperationBecomesNSExceptionTKVAndKeepsTheFrame) {
    Value w = NewWindow(NSMakeRect(10, 20, 300, 200), NSBorderlessWindowMask);
    double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        const char *what;
        std::function<void()> call;
    } cases[] = {
        {"SetFrame",
         [&] {
             host_.Call(w, "SetFrame", {Value::Double(nan), Value::Double(0), Value::Double(1), Value::Double(1)});
         }},
        {"Width", [&] { host_.Set(w, "Width", Value::Double(nan)); }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        try {
            c.call();
            ADD_FAILURE() << "no exception";
        } catch (const host::ScriptException &e) {
            EXPECT_EQ(e.ClassName(), "NSExceptionTKV");
            EXPECT_NE(e.Message().find("NSInvalidArgumentException"), std::string::npos) << e.Message();
        }
        EXPECT_EQ(RectFields(host_.Call(w, "frame")), (std::array<float, 4>{10, 20, 300, 200}));
    }
}

// A wrapper the host made without a script constructor holds no window.
TEST_F(WindowTest, EmptyWrapperAnswersZerosAndSendsNothingOfItsOwn) {
    Value w = Value::AdoptObject(host_.NewInstance("NSWindowTKV"));
    ASSERT_EQ(HandleOf(w), nil);
    ExpectEveryMethodAnswersZero(w);

    Value left = Value::Double(7), top = Value::Double(7), width = Value::Double(7), height = Value::Double(7);
    host_.Call(w, "GetFrame", {Value::ByRef(left), Value::ByRef(top), Value::ByRef(width), Value::ByRef(height)});
    for (const Value *v : {&left, &top, &width, &height}) EXPECT_EQ(v->AsDouble(), 0.0);
    EXPECT_EQ(RectFields(host_.Call(w, "frame")), (std::array<float, 4>{0, 0, 0, 0}));

    TraceScope trace;
    EXPECT_EQ(host_.Get(w, "WindowHandle").AsInteger(), 0);
    host_.Call(w, "ClearFocus");
    w = Value();
    EXPECT_EQ(trace.Lines(), std::vector<std::string>{});
}

// Setting one component means reading the frame first; a frame "read" from nil is whatever the
// result memory held (the poison, here), so an empty wrapper must not send the setter either.
TEST_F(WindowTest, EmptyWrapperFrameComponentSettersSendNothing) {
    ASSERT_TRUE(TKVNilStructPoisonIsOn());
    Value w = Value::AdoptObject(host_.NewInstance("NSWindowTKV"));
    for (const char *component : {"Left", "Top", "Width", "Height"}) {
        SCOPED_TRACE(component);
        TraceScope trace;
        host_.Set(w, component, Value::Double(5));
        EXPECT_EQ(trace.Lines(), std::vector<std::string>{});
        EXPECT_EQ(host_.Get(w, component).AsDouble(), 0.0);
    }
}

TEST_F(WindowTest, ScriptWrittenHandleNeitherLeaksNorReleasesWhatTheWrapperNeverRetained) {
    long before = TKVLiveObjectCount("NSWindow");
    id foreign = Msg<id>(Msg<id>(objc_getClass("NSWindow"), "alloc"),
                         "initWithContentRect:styleMask:backing:defer:", NSMakeRect(0, 0, 10, 10), NSUInteger(0),
                         NSBackingStoreType(NSBackingStoreBuffered), NO);
    Value w = NewWindow(NSMakeRect(0, 0, 10, 10));
    host_.Set(w, "Handle", Value::Integer(static_cast<int32_t>(reinterpret_cast<uintptr_t>(foreign))));
    EXPECT_EQ(host_.Get(w, "Width").AsDouble(), 10.0);
    w = Value();
    EXPECT_EQ(TKVRetainCount(foreign), 1u);
    EXPECT_EQ(TKVLiveObjectCount("NSWindow"), before + 1);
    Msg(foreign, "release");
}

}  // namespace
}  // namespace classes_test
