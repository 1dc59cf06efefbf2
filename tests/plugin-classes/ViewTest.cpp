// NSViewTKV: construction and adoption, the frame properties, geometry and state rows, coordinate
// conversion, the hierarchy, the class path, the notification names and the constants, driven
// by declaration through the host.
#include <cstdlib>
#include <functional>
#include <map>

#include "ClassesFixture.h"
#include "classes/responder/Responder.h"
#include "classes/view/View.h"

namespace classes_test {
namespace {

// ---------- Run-time view classes ----------

// A view class of the test's own, unknown to every wrapper class.
Class CustomViewClass() {
    static Class cls = [] {
        Class made = objc_allocateClassPair(objc_getClass("NSView"), "ViewTestCustomView", 0);
        objc_registerClassPair(made);
        return made;
    }();
    return cls;
}

// A view that denies being one (as a proxy might): no wrapper can be made for it.
Class UnwrappableViewClass() {
    static Class cls = [] {
        Class made = objc_allocateClassPair(objc_getClass("NSView"), "ViewTestUnwrappableView", 0);
        objc::AddMethod(made, "isKindOfClass:", +[](objc_object *, SEL, Class) -> BOOL { return NO; });
        objc_registerClassPair(made);
        return made;
    }();
    return cls;
}

// A view whose kind test raises, so that wrapping it fails part-way through a subview list.
Class RaisingKindViewClass() {
    static Class cls = [] {
        Class made = objc_allocateClassPair(objc_getClass("NSView"), "ViewTestRaisingKindView", 0);
        objc::AddMethod(made, "isKindOfClass:", +[](objc_object *, SEL, Class) -> BOOL {
            TKVRaiseException(TKVConstantString("NSInternalInconsistencyException"), "no kind today");
        });
        objc_registerClassPair(made);
        return made;
    }();
    return cls;
}

id NewToolkitView(NSRect frame, Class cls = objc_getClass("NSView")) {
    return Msg<id>(Msg<id>(cls, "alloc"), "initWithFrame:", frame);
}

int32_t AddressOf(id object) { return static_cast<int32_t>(reinterpret_cast<uintptr_t>(object)); }

std::array<float, 4> Fields(NSRect r) { return {r.origin.x, r.origin.y, r.size.width, r.size.height}; }
std::array<float, 2> Fields(NSPoint p) { return {p.x, p.y}; }
std::array<float, 2> Fields(NSSize s) { return {s.width, s.height}; }

// What the toolkit answers a conversion sent directly, as the fields of the value.
template <class T> std::vector<float> ToolkitAnswer(id view, const char *selector, T value, id other) {
    auto fields = Fields(Msg<T>(view, selector, value, other));
    return {fields.begin(), fields.end()};
}
std::vector<float> AnswerFields(const Value &answer, size_t count) {
    if (count == 4) {
        auto fields = RectFields(answer);
        return {fields.begin(), fields.end()};
    }
    auto fields = PairFields(answer);
    return {fields.begin(), fields.end()};
}

CFIndex MapCount() {
    CFMutableDictionaryRef map = family_test::PublishedWrapperMap();
    return map ? CFDictionaryGetCount(map) : -1;
}

class ViewTest : public ClassesTest {
  protected:
    void SetUp() override {
        ClassesTest::SetUp();
        poisonWasOn_ = TKVNilStructPoisonIsOn();
        for (Class cls : {CustomViewClass(), UnwrappableViewClass(), RaisingKindViewClass()})
            runtimeClassObjects_.emplace_back(cls, TKVLiveObjectCount(class_getName(cls)));
    }
    void TearDown() override {
        TKVSetNilStructPoison(poisonWasOn_);
        for (const auto &[cls, count] : runtimeClassObjects_)
            EXPECT_EQ(TKVLiveObjectCount(class_getName(cls)), count) << class_getName(cls) << " objects left alive";
        ClassesTest::TearDown();
    }

    Value NewView(float x, float y, float width, float height) {
        return host_.New("NSViewTKV", {Value::Double(x), Value::Double(y), Value::Double(width), Value::Double(height)});
    }
    Value Adopt(id object) { return host_.New("NSViewTKV", {Value::Integer(AddressOf(object))}); }

  private:
    BOOL poisonWasOn_ = NO;
    std::vector<std::pair<Class, long>> runtimeClassObjects_;
};

// ---------- The class record ----------

TEST_F(ViewTest, RecordListsItsTablesAsTheHostSeesThem) {
    const host::ClassInfo *cls = host_.FindClass("NSViewTKV");
    ASSERT_NE(cls, nullptr);
    EXPECT_EQ(cls->superName, "NSResponderTKV");
    EXPECT_EQ(cls->dataSize, 32u) << "the responder's 24 bytes, rounded up to 16 at registration";
    EXPECT_EQ(cls->flags, kClassFlags);
    EXPECT_EQ(cls->constructor, nullptr);
    EXPECT_EQ(cls->destructor, nullptr);

    ASSERT_EQ(cls->methods.size(), 54u);
    for (const host::MethodInfo &m : cls->methods) {
        EXPECT_EQ(m.problem, "") << m.declarationText;
        EXPECT_EQ(m.flags, kMethodFlags) << m.declarationText;
    }
    std::map<size_t, std::string> landmarks = {
        {0, "_NSViewClass"},
        {1, "Constructor"},
        {24, "subviews as NSViewTKV()"},
        {26, "RenderImage(subviews as boolean=false) as variant"},
        {39, "frame as NSRectTKV"},
        {53, "removeFromSuperview"},
    };
    for (const auto &[position, declaration] : landmarks)
        EXPECT_EQ(cls->methods[position].declarationText, declaration) << "position " << position;

    const char *properties[] = {"frameTop", "frameLeft", "frameWidth", "frameHeight"};
    ASSERT_EQ(cls->properties.size(), std::size(properties));
    for (size_t i = 0; i < std::size(properties); ++i) {
        const host::PropertyInfo &p = cls->properties[i];
        EXPECT_EQ(p.name, properties[i]);
        EXPECT_EQ(p.type.text, "double") << p.name;
        EXPECT_EQ(p.flags, kPropertyFlags) << p.name;
        EXPECT_FALSE(p.directField) << p.name;
        EXPECT_NE(p.getter, nullptr) << p.name;
        EXPECT_NE(p.setter, nullptr) << p.name;
    }

    ASSERT_EQ(cls->sharedMethods.size(), 5u);
    for (const host::MethodInfo &m : cls->sharedMethods) {
        EXPECT_EQ(m.problem, "") << m.declarationText;
        EXPECT_EQ(m.flags, kMethodFlags) << m.declarationText;
        EXPECT_EQ(m.declaration.result.kind, host::Kind::String) << m.declarationText;
    }
}

// The host reads each constant from its text: name, " = ", decimal value.
TEST_F(ViewTest, ConstantsAreDeclaredWithTheToolkitsValues) {
    std::pair<const char *, int32_t> expected[] = {
        {"NSFocusRingTypeDefault", 0},
        {"NSFocusRingTypeNone", 1},
        {"NSFocusRingTypeExterior", 2},
        {"NSNoBorder", 0},
        {"NSLineBorder", 1},
        {"NSBezelBorder", 2},
        {"NSGrooveBorder", 3},
        {"NSViewNotSizable", NSViewNotSizable},
        {"NSViewMinXMargin", NSViewMinXMargin},
        {"NSViewWidthSizable", NSViewWidthSizable},
        {"NSViewMaxXMargin", NSViewMaxXMargin},
        {"NSViewMinYMargin", NSViewMinYMargin},
        {"NSViewHeightSizable", NSViewHeightSizable},
        {"NSViewMaxYMargin", NSViewMaxYMargin},
        {"NSViewLayerContentsRedrawNever", 0},
        {"NSViewLayerContentsRedrawOnSetNeedsDisplay", 1},
        {"NSViewLayerContentsRedrawDuringViewResize", 2},
        {"NSViewLayerContentsRedrawBeforeViewResize", 3},
    };
    const host::ClassInfo *cls = host_.FindClass("NSViewTKV");
    ASSERT_EQ(cls->constants.size(), std::size(expected));
    for (size_t i = 0; i < std::size(expected); ++i) {
        const auto &[name, value] = expected[i];
        const host::ConstantInfo &c = cls->constants[i];
        EXPECT_EQ(c.declaration, std::string(name) + " = " + std::to_string(value));
        EXPECT_EQ(c.flags, kConstantFlags) << name;
        EXPECT_EQ(host_.Constant("NSViewTKV", name).AsInteger(), value) << name;
    }
}

// ---------- Construction ----------

TEST_F(ViewTest, DefaultConstructorMakesAMappedViewOf100By100AtTheOrigin) {
    TraceScope trace;
    Value v = host_.New("NSViewTKV");
    EXPECT_EQ(trace.Lines(),
              (std::vector<std::string>{"+[NSView alloc]", "-[NSView initWithFrame:] {{0, 0}, {100, 100}}"}));
    id view = HandleOf(v);
    ASSERT_NE(view, nil);
    EXPECT_EQ(MappedWrapper(view), v.AsObject());
    EXPECT_EQ(TKVRetainCount(view), 1u);
    EXPECT_EQ(RectFields(host_.Get(v, "frame")), (std::array<float, 4>{0, 0, 100, 100}));
}

// Nothing turns "top" into a distance from the superview's top edge.
TEST_F(ViewTest, FrameConstructorRoundsToFloat32AndTakesTopAsTheOriginY) {
    Value v = NewView(5.1f, 10, 30.7f, 40);
    EXPECT_EQ(Fields(Msg<NSRect>(HandleOf(v), "frame")), (std::array<float, 4>{5.1f, 10, 30.7f, 40}));
    Value superview = NewView(0, 0, 200, 200);
    host_.Call(superview, "addSubview", {v});
    EXPECT_EQ(PairFields(host_.Call(v, "convertPointToView", {NewPointObject(0, 0), superview})),
              (std::array<float, 2>{5.1f, 10}));
}

TEST_F(ViewTest, HandleConstructorAdoptsAnyObjectWithOneRetainAndKeepsTheFirstMapEntry) {
    id view = NewToolkitView(NSMakeRect(1, 2, 3, 4));
    id undoManager = NewToolkitObject("NSUndoManager");  // nothing checks that it is a view
    for (id object : {view, undoManager}) {
        SCOPED_TRACE(object_getClassName(object));
        Value first = Adopt(object);
        Value second = Adopt(object);
        EXPECT_EQ(HandleOf(first), object);
        EXPECT_EQ(HandleOf(second), object);
        EXPECT_EQ(TKVRetainCount(object), 3u);
        EXPECT_EQ(MappedWrapper(object), first.AsObject());
        first = Value();
        EXPECT_EQ(MappedWrapper(object), nullptr);
        second = Value();
        EXPECT_EQ(TKVRetainCount(object), 1u);
    }
    EXPECT_EQ(Fields(Msg<NSRect>(view, "frame")), (std::array<float, 4>{1, 2, 3, 4}));
    Msg(view, "release");
    Msg(undoManager, "release");
}

// The removal rule holds across the family: a plug-in wrapper adopted through the Handle
// constructor for an object the sibling part mapped is not entered, and when it dies first it
// gives back its own retain and leaves the sibling wrapper its entry.
TEST_F(ViewTest, AWrapperOfAnObjectTheSiblingMappedLeavesTheSiblingsEntry) {
    Value image = host_.New("NSImageTKV", {Value::Double(4), Value::Double(4)});
    id object = HandleOf(image);
    ASSERT_EQ(MappedWrapper(object), image.AsObject());
    const unsigned long retainsBefore = TKVRetainCount(object);
    const CFIndex entriesBefore = MapCount();
    {
        Value adopted = Adopt(object);
        EXPECT_EQ(HandleOf(adopted), object);
        EXPECT_EQ(TKVRetainCount(object), retainsBefore + 1);
        EXPECT_EQ(MapCount(), entriesBefore) << "the plug-in's wrapper is not entered";
    }
    EXPECT_EQ(MappedWrapper(object), image.AsObject()) << "the entry names the wrapper that lives";
    EXPECT_EQ(TKVRetainCount(object), retainsBefore);
    image = Value();
    EXPECT_EQ(MappedWrapper(object), nullptr) << "the sibling's destructor removed its own entry";
    EXPECT_EQ(MapCount(), entriesBefore - 1);
}

// The three constructors on a wrapper the host made: the callback sees the wrapper with its
// Handle stored; the address 0 stores nothing, maps nothing and still calls back.
TEST_F(ViewTest, ConstructorsCallTheConstructedCallbackOnceTheHandleIsStored) {
    static std::vector<std::pair<REALobject, id>> calls;
    auto record = [](REALobject wrapper) { calls.emplace_back(wrapper, *InstanceData<id>(wrapper)); };
    id existing = NewToolkitView(NSMakeRect(0, 0, 5, 5));
    struct Case {
        const char *what;
        std::vector<Value> args;
        bool storesView;
    } cases[] = {
        {"no arguments", {}, true},
        {"a frame", {Value::Double(1), Value::Double(2), Value::Double(3), Value::Double(4)}, true},
        {"an existing view", {Value::Integer(AddressOf(existing))}, true},
        {"the address 0", {Value::Integer(0)}, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        calls.clear();
        Value w = Value::AdoptObject(host_.NewInstance("NSViewTKV"));
        tkv::ResponderDataOf(w.AsObject()).constructedCallback = record;
        CFIndex mapped = MapCount();
        host_.Call(w, "Constructor", c.args);
        ASSERT_EQ(calls.size(), 1u);
        EXPECT_EQ(calls[0].first, w.AsObject());
        EXPECT_EQ(calls[0].second, HandleOf(w));
        EXPECT_EQ(HandleOf(w) != nil, c.storesView);
        EXPECT_EQ(MapCount(), mapped + (c.storesView ? 1 : 0));
    }
    Msg(existing, "release");
}

// ---------- Frame properties ----------

TEST_F(ViewTest, FramePropertiesReadOneComponentAndTheSetterSendsOnlyItsPair) {
    struct Case {
        const char *property;
        double current;
        double value;
        std::string sent;
        std::array<float, 4> frame;
    } cases[] = {
        {"frameTop", 20, 10, "-[NSView setFrameOrigin:] {5, 10}", {5, 10, 30, 40}},
        {"frameLeft", 5, 7.5, "-[NSView setFrameOrigin:] {7.5, 20}", {7.5f, 20, 30, 40}},
        {"frameWidth", 30, 60, "-[NSView setFrameSize:] {60, 40}", {5, 20, 60, 40}},
        {"frameHeight", 40, 50, "-[NSView setFrameSize:] {30, 50}", {5, 20, 30, 50}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.property);
        Value v = NewView(5, 20, 30, 40);
        EXPECT_EQ(host_.Get(v, c.property).AsDouble(), c.current);
        {
            TraceScope trace;
            host_.Set(v, c.property, Value::Double(c.value));
            EXPECT_EQ(trace.Lines(), (std::vector<std::string>{"-[NSView frame]", c.sent}));
        }
        EXPECT_EQ(Fields(Msg<NSRect>(HandleOf(v), "frame")), c.frame);
        EXPECT_EQ(host_.Get(v, c.property).AsDouble(), c.value);
    }
}

TEST_F(ViewTest, FrameWidthReadsBackAsTheNearestFloat32) {
    Value v = host_.New("NSViewTKV");
    host_.Set(v, "frameWidth", Value::Double(0.1));
    double width = host_.Get(v, "frameWidth").AsDouble();
    EXPECT_EQ(width, static_cast<double>(0.1f));
    EXPECT_NE(width, 0.1);
}

// ---------- Empty wrappers ----------

// A message to nil leaves a rectangle result as the caller had it (poisoned here): every row must
// give its zeros itself.
TEST_F(ViewTest, EmptyWrapperAnswersZerosEvenWhereAMessageToNilLeavesTheResultAlone) {
    TKVSetNilStructPoison(YES);
    for (bool constructed : {true, false}) {
        SCOPED_TRACE(constructed ? "Constructor(0)" : "made by the host alone");
        Value w = constructed ? host_.New("NSViewTKV", {Value::Integer(0)})
                              : Value::AdoptObject(host_.NewInstance("NSViewTKV"));
        ASSERT_EQ(HandleOf(w), nil);
        ExpectEveryMethodAnswersZero(w);
        for (const char *property : {"frameTop", "frameLeft", "frameWidth", "frameHeight"}) {
            EXPECT_EQ(host_.Get(w, property).AsDouble(), 0.0) << property;
            host_.Set(w, property, Value::Double(3));
            EXPECT_EQ(host_.Get(w, property).AsDouble(), 0.0) << property;
        }
        EXPECT_EQ(RectFields(host_.Get(w, "frame")), (std::array<float, 4>{}));
        EXPECT_EQ(RectFields(host_.Get(w, "bounds")), (std::array<float, 4>{}));
        EXPECT_EQ(RectFields(host_.Get(w, "visibleRect")), (std::array<float, 4>{}));
        EXPECT_EQ(RectFields(host_.Call(w, "convertRectToView", {NewRectObject(1, 2, 3, 4), Value()})),
                  (std::array<float, 4>{}));
        EXPECT_EQ(RectFields(host_.Call(w, "convertRectFromView", {NewRectObject(1, 2, 3, 4), Value()})),
                  (std::array<float, 4>{}));
        EXPECT_EQ(host_.ArrayUBound(host_.Get(w, "subviews").AsArray()), -1);
    }
}

// ---------- Geometry and state ----------

TEST_F(ViewTest, GeometryRowsSendTheirMessageWithFloat32Values) {
    struct Case {
        const char *what;
        std::function<void(Value &)> call;
        std::string sent;
    };
    Case cases[] = {
        {"setFrameOrigin", [&](Value &v) { host_.Call(v, "setFrameOrigin", {Value::Double(1.5), Value::Double(-2)}); },
         "-[NSView setFrameOrigin:] {1.5, -2}"},
        {"setFrameSize", [&](Value &v) { host_.Call(v, "setFrameSize", {Value::Double(0.1), Value::Double(40)}); },
         "-[NSView setFrameSize:] {0.1, 40}"},
        {"setBoundsOrigin", [&](Value &v) { host_.Call(v, "setBoundsOrigin", {Value::Double(-5), Value::Double(6)}); },
         "-[NSView setBoundsOrigin:] {-5, 6}"},
        {"setBoundsSize", [&](Value &v) { host_.Call(v, "setBoundsSize", {Value::Double(60), Value::Double(80)}); },
         "-[NSView setBoundsSize:] {60, 80}"},
        {"frame", [&](Value &v) { host_.Set(v, "frame", NewRectObject(1, 2, -3, 4)); },
         "-[NSView setFrame:] {{1, 2}, {-3, 4}}"},
        {"frame set to nil", [&](Value &v) { host_.Set(v, "frame", Value()); }, "-[NSView setFrame:] {{0, 0}, {0, 0}}"},
        {"bounds", [&](Value &v) { host_.Set(v, "bounds", NewRectObject(-10, -20, 30, 40)); },
         "-[NSView setBounds:] {{-10, -20}, {30, 40}}"},
        {"scaleUnitSquareToSize", [&](Value &v) { host_.Call(v, "scaleUnitSquareToSize", {NewSizeObject(2, 4)}); },
         "-[NSView scaleUnitSquareToSize:] {2, 4}"},
    };
    for (Case &c : cases) {
        SCOPED_TRACE(c.what);
        Value v = NewView(10, 20, 100, 50);
        TraceScope trace;
        c.call(v);
        EXPECT_EQ(trace.Lines(), std::vector<std::string>{c.sent});
    }

    // A nil size reads as zeros, which leave the scale as it was.
    {
        Value v = NewView(10, 20, 100, 50);
        TraceScope trace;
        EXPECT_NO_THROW(host_.Call(v, "scaleUnitSquareToSize", {Value()}));
        EXPECT_EQ(trace.Lines().front(), "-[NSView scaleUnitSquareToSize:] {0, 0}");
        NSRect bounds = Msg<NSRect>(HandleOf(v), "bounds");
        EXPECT_EQ(bounds.size.width, 100);
        EXPECT_EQ(bounds.size.height, 50);
    }

    Value v = NewView(10, 20, 100, 50);
    host_.Call(v, "setBoundsOrigin", {Value::Double(-5), Value::Double(6)});
    host_.Call(v, "setBoundsSize", {Value::Double(60), Value::Double(80)});
    EXPECT_EQ(RectFields(host_.Get(v, "bounds")), (std::array<float, 4>{-5, 6, 60, 80}));
    EXPECT_EQ(RectFields(host_.Get(v, "frame")), (std::array<float, 4>{10, 20, 100, 50}));
    EXPECT_EQ(RectFields(host_.Get(v, "visibleRect")), Fields(Msg<NSRect>(HandleOf(v), "visibleRect")));
}

// Each state row reads and writes its own toolkit property, with the toolkit's type.
TEST_F(ViewTest, StateRowsReadAndWriteTheirToolkitProperty) {
    auto boolean = [](const char *getter) {
        return [getter](id view) { return static_cast<double>(Msg<BOOL>(view, getter)); };
    };
    auto integer = [](const char *getter) {
        return [getter](id view) { return static_cast<double>(Msg<NSUInteger>(view, getter)); };
    };
    auto float32 = [](const char *getter) {
        return [getter](id view) { return static_cast<double>(Msg<float>(view, getter)); };
    };
    struct Case {
        const char *property;
        Value value;
        std::function<double(id)> toolkit;
        double expected;
    } cases[] = {
        {"wantsRestingTouches", Value::Boolean(true), boolean("wantsRestingTouches"), 1},
        {"acceptsTouchEvents", Value::Boolean(true), boolean("acceptsTouchEvents"), 1},
        {"canDrawConcurrently", Value::Boolean(true), boolean("canDrawConcurrently"), 1},
        {"autoresizesSubviews", Value::Boolean(false), boolean("autoresizesSubviews"), 0},
        {"wantsLayer", Value::Boolean(true), boolean("wantsLayer"), 1},
        {"isHidden", Value::Boolean(true), boolean("isHidden"), 1},
        {"needsDisplay", Value::Boolean(true), boolean("needsDisplay"), 1},
        {"autoresizingMask", Value::Integer(NSViewWidthSizable | NSViewMaxYMargin), integer("autoresizingMask"), 34},
        {"focusRingType", Value::Integer(2), integer("focusRingType"), 2},
        {"alphaValue", Value::Double(0.3), float32("alphaValue"), static_cast<double>(0.3f)},
        {"frameRotation", Value::Double(12.1), float32("frameRotation"), static_cast<double>(12.1f)},
        {"boundsRotation", Value::Double(90), float32("boundsRotation"), 90},
        {"frameCenterRotation", Value::Double(-45.5), float32("frameCenterRotation"), -45.5},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.property);
        Value v = NewView(0, 0, 100, 50);
        host_.Set(v, c.property, c.value);
        EXPECT_EQ(c.toolkit(HandleOf(v)), c.expected);
        Value read = host_.Get(v, c.property);
        EXPECT_EQ(read.kind() == host::Kind::Boolean ? read.AsBoolean() : read.NumberAsDouble(), c.expected);
    }
}

TEST_F(ViewTest, ReadOnlyStateRowsAnswerWhatTheToolkitAnswers) {
    struct Case {
        const char *property;
        std::function<void(id view, id superview)> setup;
        bool expected;
    } cases[] = {
        {"isHiddenOrHasHiddenAncestor", [](id, id superview) { Msg(superview, "setHidden:", YES); }, true},
        {"isHiddenOrHasHiddenAncestor", [](id, id) {}, false},
        {"isRotatedFromBase", [](id, id superview) { Msg(superview, "setFrameRotation:", 30.0f); }, true},
        {"isRotatedOrScaledFromBase", [](id view, id) { Msg(view, "setBoundsSize:", NSMakeSize(10, 10)); }, true},
        {"isRotatedOrScaledFromBase", [](id, id) {}, false},
        {"wantsDefaultClipping", [](id, id) {}, true},
        {"isOpaque", [](id, id) {}, false},
        {"isFlipped", [](id, id) {}, false},
        {"canDraw", [](id, id) {}, false},  // in no window
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.property);
        Value superview = NewView(0, 0, 200, 200);
        Value v = NewView(10, 10, 50, 50);
        host_.Call(superview, "addSubview", {v});
        c.setup(HandleOf(v), HandleOf(superview));
        EXPECT_EQ(host_.Get(v, c.property).AsBoolean(), c.expected);
        EXPECT_EQ(Msg<BOOL>(HandleOf(v), c.property) != NO, c.expected);
    }
}

TEST_F(ViewTest, ToolTipPassesTextAndNilBothWays) {
    Value v = host_.New("NSViewTKV");
    EXPECT_TRUE(host_.Get(v, "toolTip").IsNil());
    host_.Set(v, "toolTip", host_.String("Größe"));
    EXPECT_EQ(host::Text(host_.Get(v, "toolTip").AsString()), "Größe");
    {
        TraceScope trace;
        host_.Set(v, "toolTip", Value());
        EXPECT_EQ(trace.Lines(), std::vector<std::string>{"-[NSView setToolTip:] nil"});
    }
    EXPECT_TRUE(host_.Get(v, "toolTip").IsNil());
    host_.Set(v, "toolTip", host_.String("again"));
    host_.Call(v, "removeAllToolTips");
    EXPECT_TRUE(host_.Get(v, "toolTip").IsNil());
}

// ---------- Coordinate conversion ----------

// Each conversion passes its value and the other view's Handle (nil for nil) and returns what the
// toolkit answers; a nil value converts zeros.
TEST_F(ViewTest, ConversionsSendTheValueAndTheOtherViewsHandle) {
    Value outer = NewView(100, 200, 400, 400);
    Value inner = NewView(10, 20, 50, 50);
    host_.Call(outer, "addSubview", {inner});
    host_.Call(inner, "setBoundsSize", {Value::Double(100), Value::Double(25)});
    id innerView = HandleOf(inner), outerView = HandleOf(outer);

    EXPECT_EQ(PairFields(host_.Call(inner, "convertPointToView", {NewPointObject(1, 2), outer})),
              (std::array<float, 2>{10.5f, 24}));
    EXPECT_EQ(PairFields(host_.Call(inner, "convertPointToView", {NewPointObject(1, 2), Value()})),
              (std::array<float, 2>{110.5f, 224}));

    for (bool toNil : {false, true}) {
        const Value other = toNil ? Value() : outer;
        id otherView = toNil ? nil : outerView;
        std::string otherText = toNil ? "nil" : "<NSView>";
        SCOPED_TRACE(otherText);
        struct Case {
            const char *method;
            Value argument;
            std::string sent;
            std::vector<float> expected;
        } cases[] = {
            {"convertRectFromView", NewRectObject(1, 2, 3, 4), "-[NSView convertRect:fromView:] {{1, 2}, {3, 4}} ",
             ToolkitAnswer(innerView, "convertRect:fromView:", NSMakeRect(1, 2, 3, 4), otherView)},
            {"convertRectToView", NewRectObject(1, 2, 3, 4), "-[NSView convertRect:toView:] {{1, 2}, {3, 4}} ",
             ToolkitAnswer(innerView, "convertRect:toView:", NSMakeRect(1, 2, 3, 4), otherView)},
            {"convertPointFromView", NewPointObject(1, 2), "-[NSView convertPoint:fromView:] {1, 2} ",
             ToolkitAnswer(innerView, "convertPoint:fromView:", NSMakePoint(1, 2), otherView)},
            {"convertPointToView", NewPointObject(1, 2), "-[NSView convertPoint:toView:] {1, 2} ",
             ToolkitAnswer(innerView, "convertPoint:toView:", NSMakePoint(1, 2), otherView)},
            {"convertSizeFromView", NewSizeObject(3, 4), "-[NSView convertSize:fromView:] {3, 4} ",
             ToolkitAnswer(innerView, "convertSize:fromView:", NSMakeSize(3, 4), otherView)},
            {"convertSizeToView", NewSizeObject(3, 4), "-[NSView convertSize:toView:] {3, 4} ",
             ToolkitAnswer(innerView, "convertSize:toView:", NSMakeSize(3, 4), otherView)},
        };
        for (const Case &c : cases) {
            SCOPED_TRACE(c.method);
            TraceScope trace;
            Value answer = host_.Call(inner, c.method, {c.argument, other});
            EXPECT_EQ(trace.Lines(), std::vector<std::string>{c.sent + otherText});
            EXPECT_EQ(AnswerFields(answer, c.expected.size()), c.expected);
        }
    }

    // A nil value converts the zero value.
    TraceScope trace;
    EXPECT_EQ(PairFields(host_.Call(inner, "convertPointToView", {Value(), Value()})),
              Fields(Msg<NSPoint>(innerView, "convertPoint:toView:", NSMakePoint(0, 0), static_cast<id>(nil))));
    EXPECT_EQ(trace.Lines().front(), "-[NSView convertPoint:toView:] {0, 0} nil");
}

// ---------- The hierarchy ----------

TEST_F(ViewTest, HierarchyRowsChangeAndWalkTheToolkitsViews) {
    Value root = NewView(0, 0, 300, 300);
    Value left = NewView(0, 0, 100, 100);
    Value right = NewView(150, 0, 100, 100);
    Value leaf = NewView(5, 5, 10, 10);
    host_.Call(root, "addSubview", {left});
    host_.Call(root, "addSubview", {right});
    host_.Call(left, "addSubview", {leaf});

    EXPECT_TRUE(host_.Get(root, "superview").IsNil());
    Value up = host_.Get(leaf, "superview"), again = host_.Get(leaf, "superview");
    EXPECT_EQ(HandleOf(up), HandleOf(left));
    EXPECT_NE(up.AsObject(), again.AsObject()) << "a new wrapper on every read";
    EXPECT_NE(up.AsObject(), left.AsObject());
    EXPECT_EQ(MappedWrapper(HandleOf(left)), left.AsObject()) << "the constructor's wrapper stays the mapped one";

    EXPECT_TRUE(host_.Call(leaf, "isDescendantOf", {root}).AsBoolean());
    EXPECT_FALSE(host_.Call(leaf, "isDescendantOf", {right}).AsBoolean());
    EXPECT_FALSE(host_.Call(leaf, "isDescendantOf", {Value()}).AsBoolean());
    EXPECT_EQ(HandleOf(host_.Call(leaf, "ancestorSharedWithView", {right})), HandleOf(root));
    EXPECT_TRUE(host_.Call(leaf, "ancestorSharedWithView", {Value()}).IsNil());
    EXPECT_EQ(HandleOf(host_.Get(leaf, "opaqueAncestor")), Msg<id>(HandleOf(leaf), "opaqueAncestor"));
    EXPECT_EQ(HandleOf(host_.Get(leaf, "animator")), Msg<id>(HandleOf(leaf), "animator"));

    host_.Call(left, "removeFromSuperview");
    EXPECT_TRUE(host_.Get(left, "superview").IsNil());
    EXPECT_FALSE(host_.Call(leaf, "isDescendantOf", {root}).AsBoolean());
    EXPECT_EQ(Msg<NSUInteger>(Msg<id>(HandleOf(root), "subviews"), "count"), 1u);
}

// The animator is the view's proxy, wrapped as a view: what is set through it moves the view at
// once, and the wrapper keeps the view for as long as the script keeps the animator.
TEST_F(ViewTest, TheAnimatorWrapsAProxyThatMovesTheViewAndKeepsIt) {
    const long views = TKVLiveObjectCount("NSView");
    Value v = NewView(0, 0, 10, 10);
    Value a = host_.Get(v, "animator");
    ASSERT_FALSE(a.IsNil());
    EXPECT_NE(HandleOf(a), HandleOf(v)) << "a proxy, not the view itself";
    EXPECT_TRUE(Msg<BOOL>(HandleOf(a), "isProxy"));
    host_.Call(a, "setFrameOrigin", {Value::Double(5), Value::Double(6)});
    host_.Call(a, "setFrameSize", {Value::Double(70), Value::Double(80)});
    NSRect frame = Msg<NSRect>(HandleOf(v), "frame");
    EXPECT_EQ(frame.origin.x, 5);
    EXPECT_EQ(frame.origin.y, 6);
    EXPECT_EQ(frame.size.width, 70);
    EXPECT_EQ(frame.size.height, 80);
    EXPECT_EQ(HandleOf(host_.Get(v, "animator")), HandleOf(a)) << "one proxy per view";

    v = Value();
    EXPECT_EQ(TKVLiveObjectCount("NSView"), views + 1) << "the animator's wrapper keeps the view";
    EXPECT_EQ(host_.Get(a, "frameWidth").AsDouble(), 70);
    a = Value();
    EXPECT_EQ(TKVLiveObjectCount("NSView"), views);
    EXPECT_EQ(TKVLiveObjectCount("NSAnimatorProxy"), 0);
}

// Whether the toolkit accepts nil is its own decision: the message goes to it with nil, and
// Cocoa adds nothing.
TEST_F(ViewTest, AddingNilIsTheToolkitsToDecide) {
    Value v = host_.New("NSViewTKV");
    TraceScope trace;
    EXPECT_NO_THROW(host_.Call(v, "addSubview", {Value()}));
    std::vector<std::string> sent;
    for (const std::string &line : trace.Lines())
        if (line.find("addSubview:") != std::string::npos) sent.push_back(line);
    EXPECT_EQ(sent, std::vector<std::string>{"-[NSView addSubview:] nil"});
    EXPECT_EQ(Msg<NSUInteger>(Msg<id>(HandleOf(v), "subviews"), "count"), 0u);
}

TEST_F(ViewTest, SubviewsAreNewWrappersInTheToolkitsOrder) {
    Value parent = host_.New("NSViewTKV");
    Value none = host_.Get(parent, "subviews");
    ASSERT_EQ(none.kind(), host::Kind::Array);
    EXPECT_EQ(host_.ArrayUBound(none.AsArray()), -1);

    id children[] = {NewToolkitView(NSMakeRect(0, 0, 1, 1)), NewToolkitView(NSMakeRect(1, 0, 1, 1), CustomViewClass()),
                     NewToolkitView(NSMakeRect(2, 0, 1, 1))};
    for (id child : children) Msg(HandleOf(parent), "addSubview:", child);
    Msg<id>(HandleOf(parent), "subviews");  // the toolkit keeps the array it answers
    std::vector<unsigned long> retains;
    for (id child : children) retains.push_back(TKVRetainCount(child));
    Value first = host_.Get(parent, "subviews"), second = host_.Get(parent, "subviews");
    ASSERT_EQ(host_.ArrayUBound(first.AsArray()), 2);
    for (int32_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        Value a = host_.ArrayElement(first.AsArray(), i), b = host_.ArrayElement(second.AsArray(), i);
        EXPECT_EQ(HandleOf(a), children[i]);
        EXPECT_EQ(HandleOf(b), children[i]);
        EXPECT_NE(a.AsObject(), b.AsObject());
        EXPECT_EQ(host_.ClassOf(a.AsObject())->name, "NSViewTKV");
        EXPECT_EQ(MappedWrapper(children[i]), nullptr);
    }
    first = second = Value();
    for (size_t i = 0; i < std::size(children); ++i) {
        EXPECT_EQ(TKVRetainCount(children[i]), retains[i]) << "every wrapper gave its retain back";
        Msg(children[i], "release");
    }
}

TEST_F(ViewTest, SubviewThatCannotBeWrappedLeavesNilAtItsIndex) {
    Value parent = host_.New("NSViewTKV");
    id children[] = {NewToolkitView(NSMakeRect(0, 0, 1, 1)), NewToolkitView(NSMakeRect(0, 0, 1, 1), UnwrappableViewClass()),
                     NewToolkitView(NSMakeRect(0, 0, 1, 1))};
    for (id child : children) Msg(HandleOf(parent), "addSubview:", child);
    {
        Value subviews = host_.Get(parent, "subviews");
        ASSERT_EQ(host_.ArrayUBound(subviews.AsArray()), 2);
        EXPECT_EQ(HandleOf(host_.ArrayElement(subviews.AsArray(), 0)), children[0]);
        EXPECT_TRUE(host_.ArrayElement(subviews.AsArray(), 1).IsNil());
        EXPECT_EQ(HandleOf(host_.ArrayElement(subviews.AsArray(), 2)), children[2]);
    }
    for (id child : children) Msg(child, "release");
}

// The array is made before anything can fail and comes back holding what was inserted before
// the exception; the script is told of the exception. The enumeration left unfinished is the
// pool's to give back, as at the end of the host's event.
TEST_F(ViewTest, SubviewsInterruptedPartWayKeepWhatWasInserted) {
    id pool = NewToolkitObject("NSAutoreleasePool");
    Value parent = host_.New("NSViewTKV");
    id children[] = {NewToolkitView(NSMakeRect(0, 0, 1, 1)), NewToolkitView(NSMakeRect(0, 0, 1, 1), RaisingKindViewClass()),
                     NewToolkitView(NSMakeRect(0, 0, 1, 1))};
    for (id child : children) Msg(HandleOf(parent), "addSubview:", child);

    try {
        host_.Get(parent, "subviews");
        ADD_FAILURE() << "no exception";
    } catch (const host::ScriptException &e) {
        EXPECT_EQ(e.ClassName(), "NSExceptionTKV");
        EXPECT_NE(e.Message().find("no kind today"), std::string::npos) << e.Message();
    }

    // The function itself, called outside the engine: its raise stays pending until the next call.
    int32_t arraysBefore = host_.LiveArrays();
    {
        Value partial = Value::AdoptArray(tkv::view::Subviews(parent.AsObject()));
        ASSERT_FALSE(partial.IsNil());
        ASSERT_EQ(host_.ArrayUBound(partial.AsArray()), 0);
        EXPECT_EQ(HandleOf(host_.ArrayElement(partial.AsArray(), 0)), children[0]);
    }
    EXPECT_EQ(host_.LiveArrays(), arraysBefore);
    EXPECT_THROW(host_.Get(parent, "frameTop"), host::ScriptException);

    for (id child : children) Msg(child, "release");
    parent = Value();
    Msg(pool, "release");
}

TEST_F(ViewTest, WindowIsTheSameWrapperWhileItLives) {
    Value window = NewWindow(NSMakeRect(0, 0, 300, 200));
    Value v = NewView(10, 10, 50, 50);
    EXPECT_TRUE(host_.Get(v, "window").IsNil());
    Msg(Msg<id>(HandleOf(window), "contentView"), "addSubview:", HandleOf(v));
    Value first = host_.Get(v, "window"), second = host_.Get(v, "window");
    EXPECT_EQ(first.AsObject(), window.AsObject());
    EXPECT_EQ(second.AsObject(), window.AsObject());

    // A window without a wrapper gets one, kept while the script holds it.
    id bare = Msg<id>(Msg<id>(objc_getClass("NSWindow"), "alloc"), "initWithContentRect:styleMask:backing:defer:",
                      NSMakeRect(0, 0, 10, 10), NSUInteger(0), NSBackingStoreType(NSBackingStoreBuffered), NO);
    Value other = NewView(0, 0, 5, 5);
    Msg(Msg<id>(bare, "contentView"), "addSubview:", HandleOf(other));
    Value made = host_.Get(other, "window");
    ASSERT_FALSE(made.IsNil());
    EXPECT_EQ(host_.ClassOf(made.AsObject())->name, "NSWindowTKV");
    EXPECT_EQ(host_.Get(other, "window").AsObject(), made.AsObject());
    made = Value();
    EXPECT_EQ(MappedWrapper(bare), nullptr);
    Msg(HandleOf(other), "removeFromSuperview");
    Msg(bare, "release");
}

// ---------- Class names ----------

TEST_F(ViewTest, ClassPathNamesTheChainFromTheViewsOwnClassToTheRoot) {
    id custom = NewToolkitView(NSMakeRect(0, 0, 1, 1), CustomViewClass());
    Value plain = host_.New("NSViewTKV");
    Value adopted = Adopt(custom);
    Value empty = host_.New("NSViewTKV", {Value::Integer(0)});
    EXPECT_EQ(host::Text(host_.Get(plain, "classPath").AsString()), "NSView:NSResponder:NSObject");
    EXPECT_EQ(host::Text(host_.Get(adopted, "classPath").AsString()),
              "ViewTestCustomView:NSView:NSResponder:NSObject");
    EXPECT_EQ(host::Text(host_.Get(plain, "className").AsString()), "NSView");
    EXPECT_EQ(host::Text(host_.Get(adopted, "className").AsString()), "ViewTestCustomView");
    EXPECT_TRUE(host_.Get(empty, "classPath").IsNil());
    EXPECT_TRUE(host_.Get(empty, "className").IsNil());

    TraceScope trace;
    host_.Get(plain, "classPath");
    EXPECT_EQ(trace.Lines(), (std::vector<std::string>{
                                 "+[NSMutableArray arrayWithCapacity:] 100",
                                 "-[NSView class]",
                                 "+[NSString stringWithCString:encoding:] \"NSView\" 1",
                                 "-[NSMutableArray addObject:] @\"NSView\"",
                                 "+[NSString stringWithCString:encoding:] \"NSResponder\" 1",
                                 "-[NSMutableArray addObject:] @\"NSResponder\"",
                                 "+[NSString stringWithCString:encoding:] \"NSObject\" 1",
                                 "-[NSMutableArray addObject:] @\"NSObject\"",
                                 "-[NSMutableArray componentsJoinedByString:] @\":\"",
                             }));
    Msg(custom, "release");
}

// A view of a class no part registers a wrapper class for is wrapped as NSViewTKV.
TEST_F(ViewTest, CustomViewSubclassIsWrappedAsNSViewTKV) {
    id custom = NewToolkitView(NSMakeRect(0, 0, 50, 50), CustomViewClass());
    Value child = NewView(1, 1, 2, 2);
    Msg(custom, "addSubview:", HandleOf(child));
    Value superview = host_.Get(child, "superview");
    ASSERT_FALSE(superview.IsNil());
    EXPECT_EQ(host_.ClassOf(superview.AsObject())->name, "NSViewTKV");
    EXPECT_EQ(HandleOf(superview), custom);
    EXPECT_EQ(RectFields(host_.Get(superview, "frame")), (std::array<float, 4>{0, 0, 50, 50}));
    superview = Value();
    Msg(HandleOf(child), "removeFromSuperview");
    Msg(custom, "release");
}

// ---------- Notification names ----------

// Run twice: against the full platform and (as legacy.*) against the one that lacks the optional
// tracking-areas name, where that shared method answers nil.
class ViewNotificationNameTest : public ClassesTest {};

TEST_F(ViewNotificationNameTest, SharedMethodsAnswerTheToolkitsNamesAndNilForAMissingOne) {
    const bool legacy = std::getenv("TKV_EXPECT_LEGACY_PLATFORM") != nullptr;
    ASSERT_EQ(&NSViewDidUpdateTrackingAreasNotification == nullptr, legacy) << "the platform variant is not the one "
                                                                                "this run expects";
    for (const char *name : {"NSViewFrameDidChangeNotification", "NSViewFocusDidChangeNotification",
                             "NSViewBoundsDidChangeNotification", "NSViewGlobalFrameDidChangeNotification"}) {
        Value text = host_.CallShared("NSViewTKV", name);
        ASSERT_EQ(text.kind(), host::Kind::String) << name;
        EXPECT_EQ(host::Text(text.AsString()), name);
    }
    Value optional = host_.CallShared("NSViewTKV", "NSViewDidUpdateTrackingAreasNotification");
    if (legacy)
        EXPECT_TRUE(optional.IsNil());
    else
        EXPECT_EQ(host::Text(optional.AsString()), "NSViewDidUpdateTrackingAreasNotification");
}

}  // namespace
}  // namespace classes_test
