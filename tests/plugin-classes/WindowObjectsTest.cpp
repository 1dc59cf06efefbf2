// NSWindowTKV: related objects and their wrappers, the miniature image in a variant, operations
// with a wrapper or a rectangle, the documents, the actions, and the host Window's own toolkit
// window, driven by declaration through the host.
#include <Carbon/Carbon.h>

#include <algorithm>

#include "ClassesFixture.h"
#include "DocumentSource.h"
#include "bridge/WrapperFactory.h"

namespace classes_test {
namespace {

class WindowObjectsTest : public ClassesTest {
  protected:
    void SetUp() override {
        ClassesTest::SetUp();
        for (const char *cls : {"NSImage", "NSColor"}) objects_.emplace_back(cls, TKVLiveObjectCount(cls));
        window_ = NewWindow(NSMakeRect(100, 100, 300, 200), NSTitledWindowMask | NSClosableWindowMask);
        window = HandleOf(window_);
    }
    void TearDown() override {
        window_ = Value();
        window = nil;
        for (const auto &[cls, count] : objects_)
            EXPECT_EQ(TKVLiveObjectCount(cls), count) << cls << " objects left alive";
        ClassesTest::TearDown();
    }

    Value &w() { return window_; }
    id window = nil;
    std::string ClassName(const Value &wrapper) { return host_.ClassOf(wrapper.AsObject())->name; }

  private:
    Value window_;
    std::vector<std::pair<const char *, long>> objects_;
};

// The messages objects of the class received (the plug-in's own housekeeping aside).
std::vector<std::string> LinesTo(const TraceScope &trace, const std::string &className) {
    std::vector<std::string> kept;
    for (const std::string &line : trace.Lines())
        if (line.rfind("-[" + className + " ", 0) == 0) kept.push_back(line);
    return kept;
}

// A view that accepts first responder status, which a plain view refuses.
Class AcceptingViewClass() {
    static Class cls = [] {
        Class made = objc_allocateClassPair(objc_getClass("NSView"), "WindowTestAcceptingView", 0);
        objc::AddMethod(made, "acceptsFirstResponder", +[](objc_object *, SEL) -> BOOL { return YES; });
        objc_registerClassPair(made);
        return made;
    }();
    return cls;
}

// ---------- Related objects ----------

TEST_F(WindowObjectsTest, ContentViewIsANewWrapperEachTimeParentWindowTheSameOne) {
    Value first = host_.Get(w(), "contentView");
    Value second = host_.Get(w(), "contentView");
    ASSERT_FALSE(first.IsNil());
    ASSERT_FALSE(second.IsNil());
    EXPECT_NE(first.AsObject(), second.AsObject());
    EXPECT_EQ(HandleOf(first), Msg<id>(window, "contentView"));
    EXPECT_EQ(HandleOf(second), HandleOf(first));
    EXPECT_EQ(ClassName(first), "NSViewTKV");
    EXPECT_EQ(MappedWrapper(HandleOf(first)), nullptr);

    Value parent = NewWindow(NSMakeRect(0, 0, 500, 400));
    EXPECT_TRUE(host_.Get(w(), "parentWindow").IsNil());
    {
        TraceScope trace;
        host_.Set(w(), "parentWindow", parent);
        EXPECT_EQ(LinesTo(trace, "NSWindow"), std::vector<std::string>{"-[NSWindow setParentWindow:] <NSWindow>"});
    }
    EXPECT_EQ(Msg<id>(window, "parentWindow"), HandleOf(parent));
    // The parent's own wrapper, the one the map holds for it, each time.
    Value read1 = host_.Get(w(), "parentWindow");
    Value read2 = host_.Get(w(), "parentWindow");
    EXPECT_EQ(read1.AsObject(), parent.AsObject());
    EXPECT_EQ(read2.AsObject(), parent.AsObject());
    host_.Set(w(), "parentWindow", Value());
    EXPECT_EQ(Msg<id>(window, "parentWindow"), nil);
}

TEST_F(WindowObjectsTest, ContentViewSetterInstallsTheViewOfTheWrapper) {
    Value view = host_.New("NSViewTKV", {Value::Double(0), Value::Double(0), Value::Double(300), Value::Double(200)});
    TraceScope trace;
    host_.Set(w(), "contentView", view);
    EXPECT_EQ(LinesTo(trace, "NSWindow"), std::vector<std::string>{"-[NSWindow setContentView:] <NSView>"});
    EXPECT_EQ(Msg<id>(window, "contentView"), HandleOf(view));
    EXPECT_EQ(Msg<id>(HandleOf(view), "window"), window);
    EXPECT_EQ(HandleOf(host_.Get(w(), "contentView")), HandleOf(view));
}

// A new window is its own first responder: the most specific wrapper class for it is
// NSWindowTKV, made anew and not entered in the map (which keeps the window's own wrapper).
TEST_F(WindowObjectsTest, FirstResponderOfAWindowThatIsItsOwnIsANewWindowWrapper) {
    ASSERT_EQ(Msg<id>(window, "firstResponder"), window);
    Value responder = host_.Get(w(), "firstResponder");
    ASSERT_FALSE(responder.IsNil());
    EXPECT_EQ(ClassName(responder), "NSWindowTKV");
    EXPECT_NE(responder.AsObject(), w().AsObject());
    EXPECT_EQ(HandleOf(responder), window);
    EXPECT_EQ(MappedWrapper(window), w().AsObject());
}

TEST_F(WindowObjectsTest, MakeFirstResponderPassesTheResponderAndAnswersTheToolkit) {
    id content = Msg<id>(window, "contentView");
    id accepting = Msg<id>(Msg<id>(AcceptingViewClass(), "alloc"), "initWithFrame:", NSMakeRect(10, 10, 50, 20));
    id refusing = Msg<id>(Msg<id>(objc_getClass("NSView"), "alloc"), "initWithFrame:", NSMakeRect(10, 40, 50, 20));
    Msg(content, "addSubview:", accepting);
    Msg(content, "addSubview:", refusing);
    Value acceptingView = Value::AdoptObject(tkv::WrapAsView(accepting));
    Value refusingView = Value::AdoptObject(tkv::WrapAsView(refusing));
    Msg(accepting, "release");
    Msg(refusing, "release");
    {
        TraceScope trace;
        EXPECT_TRUE(host_.Call(w(), "makeFirstResponder", {acceptingView}).AsBoolean());
        EXPECT_EQ(LinesTo(trace, "NSWindow"),
                  std::vector<std::string>{"-[NSWindow makeFirstResponder:] <WindowTestAcceptingView>"});
    }
    Value responder = host_.Get(w(), "firstResponder");
    EXPECT_EQ(ClassName(responder), "NSViewTKV") << "the nearest registered class of the view's chain";
    EXPECT_EQ(HandleOf(responder), accepting);
    // A responder that refuses, and nil: the window becomes its own first responder, and the
    // toolkit answers YES.
    for (Value *argument : {&refusingView, static_cast<Value *>(nullptr)}) {
        Msg<BOOL>(window, "makeFirstResponder:", accepting);
        TraceScope trace;
        EXPECT_TRUE(host_.Call(w(), "makeFirstResponder", {argument ? *argument : Value()}).AsBoolean());
        EXPECT_EQ(LinesTo(trace, "NSWindow"),
                  std::vector<std::string>{std::string("-[NSWindow makeFirstResponder:] ") +
                                           (argument ? "<NSView>" : "nil")});
        EXPECT_EQ(Msg<id>(window, "firstResponder"), window);
    }

    // An empty wrapper sends nothing at all, not even to nil.
    {
        Value empty = Value::AdoptObject(host_.NewInstance("NSWindowTKV"));
        TraceScope trace;
        EXPECT_FALSE(host_.Call(empty, "makeFirstResponder", {acceptingView}).AsBoolean());
        EXPECT_EQ(trace.Lines(), std::vector<std::string>{});
    }

    host_.Set(w(), "initialFirstResponder", acceptingView);
    EXPECT_EQ(Msg<id>(window, "initialFirstResponder"), accepting);
    Value initial = host_.Get(w(), "initialFirstResponder");
    EXPECT_EQ(ClassName(initial), "NSViewTKV");
    EXPECT_EQ(HandleOf(initial), accepting);
}

TEST_F(WindowObjectsTest, SiblingWrappersAreOnePerObject) {
    Value screen = host_.Get(w(), "screen");
    ASSERT_FALSE(screen.IsNil());
    EXPECT_EQ(ClassName(screen), "NSScreenTKV");
    EXPECT_EQ(HandleOf(screen), Msg<id>(window, "screen"));
    EXPECT_EQ(host_.Get(w(), "screen").AsObject(), screen.AsObject());
    Value deepest = host_.Get(w(), "deepestScreen");
    EXPECT_EQ(HandleOf(deepest), Msg<id>(window, "deepestScreen"));

    Value colour = host_.New("NSColorTKV", {Value::Double(0.25), Value::Double(0.5), Value::Double(0.75)});
    host_.Set(w(), "backgroundColor", colour);
    EXPECT_EQ(Msg<id>(window, "backgroundColor"), HandleOf(colour));
    EXPECT_EQ(host_.Get(w(), "backgroundColor").AsObject(), colour.AsObject());

    Value space = host_.GetShared("NSColorSpaceTKV", "genericRGBColorSpace");
    ASSERT_FALSE(space.IsNil());
    host_.Set(w(), "colorSpace", space);
    EXPECT_EQ(Msg<id>(window, "colorSpace"), HandleOf(space));
    EXPECT_EQ(host_.Get(w(), "colorSpace").AsObject(), space.AsObject());
}

// ---------- The miniature image ----------

TEST_F(WindowObjectsTest, MiniwindowImageIsTheImageWrapperInTheVariant) {
    Value image = host_.New("NSImageTKV", {Value::Double(32), Value::Double(32)});
    {
        TraceScope trace;
        host_.Set(w(), "miniwindowImage", image);
        EXPECT_EQ(LinesTo(trace, "NSWindow"), std::vector<std::string>{"-[NSWindow setMiniwindowImage:] <NSImage>"});
    }
    EXPECT_EQ(Msg<id>(window, "miniwindowImage"), HandleOf(image));
    Value back = host_.Get(w(), "miniwindowImage");
    EXPECT_EQ(back.AsObject(), image.AsObject()) << "the image's one wrapper, which can be assigned back";
    host_.Set(w(), "miniwindowImage", back);
    EXPECT_EQ(Msg<id>(window, "miniwindowImage"), HandleOf(image));
}

// Only a wrapper of the family holding an image stands for one: any other object in the variant
// passes nil, never its first word as if it were a toolkit object.
TEST_F(WindowObjectsTest, MiniwindowImageFromAVariantWithoutAnImagePassesNil) {
    Value image = host_.New("NSImageTKV", {Value::Double(16), Value::Double(16)});
    Value forged = host_.New("NSViewTKV");
    host_.Set(forged, "Handle", Value::Integer(static_cast<int32_t>(reinterpret_cast<uintptr_t>(HandleOf(image)))));
    Value hostWindow = host_.New("Window");
    struct Case {
        const char *what;
        Value value;
    } cases[] = {
        {"nil", Value()},
        {"a colour wrapper", host_.New("NSColorTKV", {Value::Double(1), Value::Double(0), Value::Double(0)})},
        {"a host folder item, whose first word is its path string", host_.FolderItem("/tmp")},
        {"a host window, whose Handle is a window reference", hostWindow},
        {"a view wrapper whose Handle was written to the image's address", forged},
        {"an image wrapper holding no image", Value::AdoptObject(host_.NewInstance("NSImageTKV"))},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        host_.Set(w(), "miniwindowImage", image);
        ASSERT_EQ(Msg<id>(window, "miniwindowImage"), HandleOf(image));
        TraceScope trace;
        host_.Set(w(), "miniwindowImage", c.value);
        EXPECT_EQ(LinesTo(trace, "NSWindow"), std::vector<std::string>{"-[NSWindow setMiniwindowImage:] nil"});
        EXPECT_EQ(Msg<id>(window, "miniwindowImage"), nil);
        EXPECT_TRUE(host_.Get(w(), "miniwindowImage").IsNil());
    }
    host_.Set(forged, "Handle", Value::Integer(0));
    host_.Call(hostWindow, "Close");
}

// ---------- Operations with a wrapper or a rectangle ----------

TEST_F(WindowObjectsTest, WrapperArgumentsPassTheirObjectOrNil) {
    TKVEventFields fields{};
    fields.type = NSKeyDown;
    fields.characters = fields.charactersIgnoringModifiers = "a";
    id event = TKVEventCreate(&fields);
    Value e = Value::AdoptObject(tkv::WrapKnown<"NSEventTKV">(event));
    Msg(event, "release");
    Value view = host_.Get(w(), "contentView");
    struct Case {
        const char *method;
        Value argument;
        const char *line;
    } cases[] = {
        {"keyDown", e, "-[NSWindow keyDown:] <NSEvent>"},
        {"keyDown", Value(), "-[NSWindow keyDown:] nil"},
        {"sendEvent", e, "-[NSWindow sendEvent:] <NSEvent>"},
        {"invalidateCursorRectsForView", view, "-[NSWindow invalidateCursorRectsForView:] <NSView>"},
        {"selectKeyViewPrecedingView", view, "-[NSWindow selectKeyViewPrecedingView:] <NSView>"},
        {"cacheImageInRect", NewRectObject(1.5f, 2, 30, 40), "-[NSWindow cacheImageInRect:] {{1.5, 2}, {30, 40}}"},
        {"cacheImageInRect", Value(), "-[NSWindow cacheImageInRect:] {{0, 0}, {0, 0}}"},
        {"useOptimizedDrawing", Value::Boolean(true), "-[NSWindow useOptimizedDrawing:] YES"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.method) + " " + c.argument.Describe());
        TraceScope trace;
        try {
            host_.Call(w(), c.method, {c.argument});
        } catch (const host::ScriptException &ex) {
            ADD_FAILURE() << Describe(ex);
        }
        EXPECT_EQ(LinesTo(trace, "NSWindow"), std::vector<std::string>{c.line});
    }
}

// A window whose documents are whatever the test puts in Document().
Class DocumentWindowClass() {
    static Class cls = NewDocumentSourceClass("NSWindow", "WindowTestDocumentWindow");
    return cls;
}

TEST_F(WindowObjectsTest, DocumentsOfANilRectangleAskForZerosAndKeepEveryByte) {
    id pool = NewToolkitObject("NSAutoreleasePool");
    id toolkit = Msg<id>(Msg<id>(DocumentWindowClass(), "alloc"), "initWithContentRect:styleMask:backing:defer:",
                         NSMakeRect(0, 0, 100, 100), NSUInteger(0), NSBackingStoreType(NSBackingStoreBuffered), NO);
    Value documentWindow = Value::AdoptObject(tkv::WrapKnown<"NSWindowTKV">(toolkit));
    Msg(toolkit, "release");
    for (const char *method : {"dataWithPDFInsideRect", "dataWithEPSInsideRect"}) {
        SCOPED_TRACE(method);
        Document() = NextDocument{std::string("%PDF-1.4\0\0binary\0end", 21)};
        TraceScope trace;
        Value data = host_.Call(documentWindow, method, {Value()});
        EXPECT_EQ(LinesTo(trace, "WindowTestDocumentWindow"),
                  std::vector<std::string>{"-[WindowTestDocumentWindow " + std::string(method) + ":] {{0, 0}, {0, 0}}"});
        ASSERT_EQ(data.kind(), host::Kind::String);
        EXPECT_EQ(StoredBytes(data), Document().bytes);
        EXPECT_EQ(EncodingOf(data), 0xFFFFu);
        for (bool none : {false, true}) {
            Document() = NextDocument{"", none};
            EXPECT_TRUE(host_.Call(documentWindow, method, {NewRectObject(0, 0, 10, 10)}).IsNil());
        }
    }
    documentWindow = Value();
    Msg(pool, "release");
    EXPECT_EQ(TKVLiveObjectCount("WindowTestDocumentWindow"), 0);
}

TEST_F(WindowObjectsTest, DocumentsOfTheWindowAreRealPDFAndEPS) {
    id pool = NewToolkitObject("NSAutoreleasePool");
    NSRect content = Msg<NSRect>(Msg<id>(window, "contentView"), "frame");
    Value rect = NewRectObject(0, 0, content.size.width, content.size.height);
    Value pdf = host_.Call(w(), "dataWithPDFInsideRect", {rect});
    Value eps = host_.Call(w(), "dataWithEPSInsideRect", {rect});
    ASSERT_EQ(pdf.kind(), host::Kind::String);
    ASSERT_EQ(eps.kind(), host::Kind::String);
    EXPECT_EQ(StoredBytes(pdf).rfind("%PDF-", 0), 0u);
    EXPECT_EQ(StoredBytes(eps).rfind("%!PS-Adobe-3.0 EPSF-3.0", 0), 0u);
    pdf = eps = Value();
    Msg(pool, "release");
}

// ---------- Actions ----------

TEST_F(WindowObjectsTest, ActionsSendOneMessageEachWithTheWindowAsSender) {
    const char *const withSender[] = {"toggleToolbarShown", "selectNextKeyView", "selectPreviousKeyView", "print"};
    const char *const bare[] = {"discardCachedImage",
                                "restoreCachedImage",
                                "disableCursorRects",
                                "enableCursorRects",
                                "discardCursorRects",
                                "resetCursorRects",
                                "disableScreenUpdatesUntilFlush",
                                "makeKeyWindow",
                                "makeMainWindow",
                                "becomeKeyWindow",
                                "resignKeyWindow",
                                "becomeMainWindow",
                                "resignMainWindow",
                                "displayIfNeeded",
                                "display",
                                "flushWindow",
                                "flushWindowIfNeeded",
                                "enableFlushWindow",
                                "disableFlushWindow",
                                "update",
                                "invalidateShadow"};
    auto expect = [&](const char *method, const std::string &line) {
        SCOPED_TRACE(method);
        TraceScope trace;
        try {
            host_.Call(w(), method);
        } catch (const host::ScriptException &e) {
            ADD_FAILURE() << Describe(e);
        }
        EXPECT_EQ(LinesTo(trace, "NSWindow"), std::vector<std::string>{line});
    };
    for (const char *method : withSender) expect(method, "-[NSWindow " + std::string(method) + ":] <NSWindow>");
    for (const char *method : bare) expect(method, "-[NSWindow " + std::string(method) + "]");
    host_.Call(w(), "enableFlushWindow");
}

TEST_F(WindowObjectsTest, KeyMainCursorAndFlushingStateFollowTheActions) {
    host_.Call(w(), "Show");
    host_.Call(w(), "makeKeyWindow");
    EXPECT_TRUE(host_.Get(w(), "isKeyWindow").AsBoolean());
    host_.Call(w(), "makeMainWindow");
    EXPECT_TRUE(host_.Get(w(), "isMainWindow").AsBoolean());
    Value other = NewWindow(NSMakeRect(0, 0, 50, 50));
    host_.Call(other, "Show");
    host_.Call(other, "makeKeyWindow");
    EXPECT_TRUE(host_.Get(other, "isKeyWindow").AsBoolean());
    EXPECT_FALSE(host_.Get(w(), "isKeyWindow").AsBoolean()) << "one key window at a time";

    host_.Call(w(), "disableCursorRects");
    EXPECT_FALSE(host_.Get(w(), "areCursorRectsEnabled").AsBoolean());
    host_.Call(w(), "enableCursorRects");
    EXPECT_TRUE(host_.Get(w(), "areCursorRectsEnabled").AsBoolean());
    host_.Call(w(), "disableFlushWindow");
    EXPECT_TRUE(host_.Get(w(), "isFlushWindowDisabled").AsBoolean());
    host_.Call(w(), "enableFlushWindow");
    EXPECT_FALSE(host_.Get(w(), "isFlushWindowDisabled").AsBoolean());
    host_.Call(other, "Hide");
    host_.Call(w(), "Hide");
}

// ---------- The host Window's toolkit window ----------

// The Window extension's wrapper holds the very toolkit window the host placed its controls in;
// the Control extension still answers nil.
TEST_F(WindowObjectsTest, HostWindowAccessorGivesTheWindowHoldingTheHostsControls) {
    const long referencesAlive = TKVLiveObjectCount("WindowRef");
    Value hostWindow = host_.New("Window", {Value::Integer(60), Value::Integer(80), Value::Integer(320),
                                            Value::Integer(200)});
    Value rectangle = host_.New("Rectangle", {hostWindow, Value::Integer(10), Value::Integer(20), Value::Integer(60),
                                              Value::Integer(30)});
    id controlView = reinterpret_cast<id>(static_cast<uintptr_t>(host_.Get(rectangle, "Handle").AsInteger()));
    ASSERT_NE(controlView, nil);
    id toolkitWindow = Msg<id>(controlView, "window");
    ASSERT_NE(toolkitWindow, nil);
    {
        Value wrapper = host_.Call(hostWindow, "NSWindowTKV");
        ASSERT_FALSE(wrapper.IsNil());
        EXPECT_EQ(HandleOf(wrapper), toolkitWindow);
        EXPECT_EQ(host_.Get(wrapper, "WindowHandle").AsInteger(), host_.Get(hostWindow, "Handle").AsInteger());
        Value content = host_.Get(wrapper, "contentView");
        EXPECT_EQ(HandleOf(content), Msg<id>(controlView, "superview"));
        Value subviews = host_.Get(content, "subviews");
        std::vector<id> views;
        for (int32_t i = 0; i <= host_.ArrayUBound(subviews.AsArray()); ++i)
            views.push_back(HandleOf(host_.ArrayElement(subviews.AsArray(), i)));
        EXPECT_NE(std::find(views.begin(), views.end(), controlView), views.end());
        EXPECT_EQ(host_.Call(hostWindow, "NSWindowTKV").AsObject(), wrapper.AsObject());

        EXPECT_TRUE(host_.Call(rectangle, "NSViewTKV").IsNil());
    }
    // Each accessor call keeps the retain its toolkit window came with; give them back.
    Msg(toolkitWindow, "release");
    Msg(toolkitWindow, "release");
    rectangle = Value();
    hostWindow = Value();
    EXPECT_EQ(TKVLiveObjectCount("WindowRef"), referencesAlive);
}

}  // namespace
}  // namespace classes_test
