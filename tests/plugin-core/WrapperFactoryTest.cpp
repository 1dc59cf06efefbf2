// Wrappers of fixed class through the family's shared map, with the sibling bundle's classes.
#include "BridgeFixture.h"

#include "bridge/WrapperFactory.h"
#include "core/ExceptionBridge.h"

#include <memory>
#include <vector>

extern "C" void REALPluginMain(REALResolver resolver);

namespace plugin_core_test {
namespace {

// The plug-in's own classes, registered by its entry function as a loaded bundle's are (this
// process's one copy of the plug-in serves both the host and the test), and a class another
// part might register for a custom view class: named after it, a subclass of NSViewTKV with no
// destructor of its own.
void RegisterViewClasses() {
    static bool registered = [] {
        host::Host &h = host::Host::Instance();
        std::string error;
        EXPECT_NE(h.LoadLinkedBundle("TKVCocoa (linked)", &REALPluginMain, &error), nullptr) << error;
        static REALclassDefinition custom = [] {
            REALclassDefinition r{};
            r.version = kRecordVersion;
            r.name = "TKVTestRegisteredViewTKV";
            r.superName = "NSViewTKV";
            r.dataSize = 32;
            r.flags = kClassFlags;
            return r;
        }();
        h.RegisterHostClass(&custom);
        return true;
    }();
    (void)registered;
}

// A run-time subclass of NSView, with or without a script class named after it.
Class ViewSubclass(const char *name) {
    Class existing = objc_getClass(name);
    if (existing) return existing;
    Class made = objc_allocateClassPair(objc_getClass("NSView"), name, 0);
    objc_registerClassPair(made);
    return made;
}
id NewView(Class cls) {
    return Send<id, NSRect>(Send(reinterpret_cast<id>(cls), "alloc"), "initWithFrame:", NSMakeRect(0, 0, 10, 10));
}

class WrapperFactory : public BridgeTest {
  protected:
    static void SetUpTestSuite() {
        PrepareUnitProcess(TKV_SIBLINGS_BUNDLE);
        RegisterViewClasses();
        ViewSubclass("TKVTestUnregisteredView");
        ViewSubclass("TKVTestRegisteredView");
    }
};

TEST_F(WrapperFactory, OneWrapperPerObjectWhileItLives) {
    id object = NewObject("NSObject");
    {
        host::Value first = host::Value::AdoptObject(tkv::WrapKnown(object, "NSColorTKV"));
        ASSERT_FALSE(first.IsNil());
        EXPECT_EQ(host_.ClassOf(first.AsObject())->name, "NSColorTKV");
        EXPECT_EQ(HandleOf(first), object);
        EXPECT_EQ(TKVRetainCount(object), 2u) << "the wrapper owns one retain";
        EXPECT_EQ(MappedWrapper(object), first.AsObject());

        host::Value again = host::Value::AdoptObject(tkv::WrapKnown(object, "NSColorTKV"));
        EXPECT_EQ(again.AsObject(), first.AsObject());
        EXPECT_EQ(host_.RefCount(first.AsObject()), 2) << "handed out again with one more reference";
        EXPECT_EQ(TKVRetainCount(object), 2u) << "no second retain";
    }
    EXPECT_EQ(MappedWrapper(object), nullptr) << "the dead wrapper's entry is gone";
    EXPECT_EQ(TKVRetainCount(object), 1u) << "the wrapper's retain was given back";
    {
        host::Value next = host::Value::AdoptObject(tkv::WrapKnown(object, "NSColorTKV"));
        ASSERT_FALSE(next.IsNil());
        EXPECT_EQ(host_.RefCount(next.AsObject()), 1) << "a new wrapper once the old one died";
        EXPECT_EQ(MappedWrapper(object), next.AsObject());
    }
    Send<void>(object, "release");
}

TEST_F(WrapperFactory, WrappersEnteredByTheSiblingPartAreHandedOutUnchanged) {
    id screen = SendToClass("NSScreen", "mainScreen");
    host::Value siblingMade = host_.CallShared("NSScreenTKV", "mainScreen");
    ASSERT_FALSE(siblingMade.IsNil());
    ASSERT_EQ(MappedWrapper(screen), siblingMade.AsObject()) << "the sibling part enters its wrapper";

    // The plug-in's look-up finds it, even when asked for another wrapper class.
    host::Value found = host::Value::AdoptObject(tkv::WrapKnown(screen, "NSColorTKV"));
    EXPECT_EQ(found.AsObject(), siblingMade.AsObject());
    EXPECT_EQ(host_.RefCount(siblingMade.AsObject()), 2);
}

TEST_F(WrapperFactory, WrappersEnteredByThePlugInAreFoundByTheSiblingPart) {
    id screen = SendToClass("NSScreen", "mainScreen");
    ASSERT_EQ(MappedWrapper(screen), nullptr);
    host::Value pluginMade = host::Value::AdoptObject(tkv::WrapKnown(screen, "NSScreenTKV"));
    ASSERT_FALSE(pluginMade.IsNil());
    host::Value siblingFound = host_.CallShared("NSScreenTKV", "mainScreen");
    EXPECT_EQ(siblingFound.AsObject(), pluginMade.AsObject());
}

TEST_F(WrapperFactory, NoWrapperForNilOrAnUnknownClassAndNothingRetained) {
    id object = NewObject("NSObject");
    CFIndex entriesBefore = MapCount();
    EXPECT_EQ(tkv::WrapKnown(object, "NoSuchClassTKV"), nullptr);
    EXPECT_EQ(TKVRetainCount(object), 1u);
    EXPECT_EQ(MapCount(), entriesBefore);
    EXPECT_EQ(tkv::WrapKnown(nil, "NSColorTKV"), nullptr);
    Send<void>(object, "release");
}

struct MostDerivedCase {
    const char *what;
    std::function<id()> make;  // +1
    bool asView;               // WrapAsView, else WrapAsResponder
    const char *wrapperClass;  // nullptr: no wrapper
};

TEST_F(WrapperFactory, MostDerivedWrapperIsANewUnmappedWrapperOfTheNearestRegisteredClass) {
    const MostDerivedCase cases[] = {
        {"view", [] { return NewView(objc_getClass("NSView")); }, true, "NSViewTKV"},
        {"view of an unregistered subclass", [] { return NewView(ViewSubclass("TKVTestUnregisteredView")); }, true,
         "NSViewTKV"},
        {"view of a registered subclass", [] { return NewView(ViewSubclass("TKVTestRegisteredView")); }, true,
         "TKVTestRegisteredViewTKV"},
        {"view as responder", [] { return NewView(objc_getClass("NSView")); }, false, "NSViewTKV"},
        {"responder", [] { return NewObject("NSResponder"); }, false, "NSResponderTKV"},
        {"responder as view", [] { return NewObject("NSResponder"); }, true, nullptr},
        {"not a responder", [] { return NewObject("NSObject"); }, false, nullptr},
    };
    for (const MostDerivedCase &c : cases) {
        SCOPED_TRACE(c.what);
        id object = c.make();
        const CFIndex entriesBefore = MapCount();
        {
            auto wrap = [&] { return host::Value::AdoptObject(c.asView ? tkv::WrapAsView(object) : tkv::WrapAsResponder(object)); };
            host::Value first = wrap();
            host::Value second = wrap();
            if (!c.wrapperClass) {
                EXPECT_TRUE(first.IsNil());
                EXPECT_EQ(TKVRetainCount(object), 1u) << "nothing retained for no wrapper";
            } else {
                ASSERT_FALSE(first.IsNil());
                EXPECT_EQ(host_.ClassOf(first.AsObject())->name, c.wrapperClass);
                EXPECT_NE(first.AsObject(), second.AsObject()) << "a new wrapper each time";
                EXPECT_EQ(HandleOf(first), object);
                EXPECT_EQ(HandleOf(second), object);
                EXPECT_EQ(TKVRetainCount(object), 3u) << "each wrapper owns one retain";
                EXPECT_EQ(host_.RefCount(first.AsObject()), 1);
            }
            EXPECT_EQ(MapCount(), entriesBefore) << "never entered in the map";
        }
        EXPECT_EQ(TKVRetainCount(object), 1u) << "each wrapper's destructor gave its retain back";
        Send<void>(object, "release");
    }
    EXPECT_EQ(tkv::WrapAsView(nil), nullptr);
}

// A script class the host registers for a toolkit class after views of it were wrapped: named
// after it, a subclass of NSViewTKV, as the class another part might load later.
void RegisterLateViewClass(const char *name) {
    static std::vector<std::unique_ptr<REALclassDefinition>> records;  // the host keeps the address
    auto record = std::make_unique<REALclassDefinition>();
    record->version = kRecordVersion;
    record->name = name;
    record->superName = "NSViewTKV";
    record->dataSize = 32;
    record->flags = kClassFlags;
    host::Host::Instance().RegisterHostClass(record.get());
    records.push_back(std::move(record));
}

// What a wrap learns about a class chain is kept per class, but whether the host has a class
// for a level is not: a class registered after the first wrap, at any level, is the one picked
// from the next wrap on, for objects of the class itself and of its subclasses alike.
TEST_F(WrapperFactory, MostDerivedWrapperUsesAClassTheHostRegistersAfterTheFirstWrap) {
    Class base = ViewSubclass("TKVTestLateBaseView");
    Class leaf = objc_allocateClassPair(base, "TKVTestLateLeafView", 0);
    objc_registerClassPair(leaf);
    id leafView = NewView(leaf);
    id baseView = NewView(base);
    struct Stage {
        const char *registers;  // nullptr: nothing new
        const char *leafWrapper;
        const char *baseWrapper;
    } stages[] = {
        {nullptr, "NSViewTKV", "NSViewTKV"},
        {"TKVTestLateBaseViewTKV", "TKVTestLateBaseViewTKV", "TKVTestLateBaseViewTKV"},
        {"TKVTestLateLeafViewTKV", "TKVTestLateLeafViewTKV", "TKVTestLateBaseViewTKV"},
    };
    for (const Stage &stage : stages) {
        SCOPED_TRACE(stage.registers ? stage.registers : "before any late class");
        if (stage.registers) RegisterLateViewClass(stage.registers);
        for (int round = 0; round < 2; ++round) {
            host::Value leafWrapper = host::Value::AdoptObject(tkv::WrapAsView(leafView));
            host::Value baseWrapper = host::Value::AdoptObject(tkv::WrapAsResponder(baseView));
            ASSERT_FALSE(leafWrapper.IsNil());
            ASSERT_FALSE(baseWrapper.IsNil());
            EXPECT_EQ(host_.ClassOf(leafWrapper.AsObject())->name, stage.leafWrapper) << "round " << round;
            EXPECT_EQ(host_.ClassOf(baseWrapper.AsObject())->name, stage.baseWrapper) << "round " << round;
            EXPECT_EQ(HandleOf(leafWrapper), leafView);
        }
        EXPECT_EQ(TKVRetainCount(leafView), 1u) << "every wrapper gave its retain back";
        EXPECT_EQ(TKVRetainCount(baseView), 1u);
    }
    Send<void>(leafView, "release");
    Send<void>(baseView, "release");
}

// A view whose "retain" raises.
id NewRaisingView() {
    static Class cls = [] {
        Class made = objc_allocateClassPair(objc_getClass("NSView"), "TKVTestRaisingView", 0);
        objc::AddMethod(made, "retain", +[](objc_object *, SEL) -> id {
            TKVRaiseException(ExceptionName("NSInternalInconsistencyException"), "retain refused");
        });
        objc_registerClassPair(made);
        return made;
    }();
    return NewView(cls);
}

// The toolkit exception reaches the operation's guard; the wrapper made for the object that
// could not be retained is given back, not left alive with a nil Handle.
TEST_F(WrapperFactory, WrapperMadeForAnObjectThatCannotBeRetainedIsGivenBack) {
    struct {
        const char *what;
        std::function<id()> make;  // +1
        std::function<REALobject(id)> wrap;
    } cases[] = {
        {"fixed class", [] { return NewRaisingObject(); },
         [](id object) { return tkv::WrapKnown(object, "NSColorTKV"); }},
        {"most derived class", [] { return NewRaisingView(); }, [](id object) { return tkv::WrapAsView(object); }},
    };
    NextRaise() = {"NSInternalInconsistencyException", "retain refused"};
    for (auto &c : cases) {
        SCOPED_TRACE(c.what);
        id object = c.make();
        const CFIndex entriesBefore = MapCount();
        const int32_t objectsBefore = host_.LiveObjects();
        REALobject wrapper = nullptr;
        host::Value raised = RunAsOperation([&] { tkv::ToolkitGuard([&] { wrapper = c.wrap(object); }); });
        EXPECT_EQ(wrapper, nullptr);
        ASSERT_FALSE(raised.IsNil()) << "the exception reached the guard";
        EXPECT_EQ(host_.Text(host_.Get(raised, "Reason").AsString()), "retain refused");
        raised = host::Value();
        EXPECT_EQ(host_.LiveObjects(), objectsBefore) << "no wrapper is left behind";
        EXPECT_EQ(MapCount(), entriesBefore);
        Send<void>(object, "release");
    }
}

// Many wrappers alive at once and given back in any order: each gives back exactly the retain
// it owns, and those still alive keep theirs.
TEST_F(WrapperFactory, ManyWrappersGiveBackExactlyTheirOwnRetainsInAnyOrder) {
    std::vector<id> objects;
    std::vector<host::Value> wrappers;
    for (int i = 0; i < 300; ++i) {
        objects.push_back(NewView(objc_getClass("NSView")));
        wrappers.push_back(host::Value::AdoptObject(tkv::WrapAsView(objects.back())));
        ASSERT_FALSE(wrappers.back().IsNil());
    }
    auto check = [&](const char *phase) {
        for (size_t i = 0; i < objects.size(); ++i)
            EXPECT_EQ(TKVRetainCount(objects[i]), wrappers[i].IsNil() ? 1u : 2u) << phase << ", object " << i;
    };
    for (size_t i = 0; i < wrappers.size(); i += 3) wrappers[i] = host::Value();
    check("every third wrapper gone");
    for (size_t i = wrappers.size(); i-- > 0;)
        if (i % 2) wrappers[i] = host::Value();
    check("the odd ones gone too, last first");
    wrappers.assign(wrappers.size(), host::Value());
    check("all gone");
    for (id object : objects) Send<void>(object, "release");
}

TEST_F(WrapperFactory, ViewArrayGetsOneElementPerToolkitElementInOrder) {
    struct {
        const char *what;
        std::vector<bool> elementIsView;  // an element that is no view cannot be wrapped
    } cases[] = {
        {"no subviews", {}},
        {"three subviews", {true, true, true}},
        {"an element that cannot be wrapped keeps its index", {true, false, true}},
    };
    for (auto &c : cases) {
        SCOPED_TRACE(c.what);
        id views = Send<id, NSUInteger>(SendToClass("NSMutableArray", "alloc"), "initWithCapacity:", 4);
        std::vector<id> elements;
        for (bool isView : c.elementIsView) {
            elements.push_back(isView ? NewView(objc_getClass("NSView")) : NewObject("NSObject"));
            Send<void, id>(views, "addObject:", elements.back());
        }
        {
            host::Value array = host_.NewArray(host::Kind::Object, "NSViewTKV");
            tkv::FillViewArray(array.AsArray(), views);
            ASSERT_EQ(host_.ArrayUBound(array.AsArray()), static_cast<int32_t>(elements.size()) - 1);
            for (size_t i = 0; i < elements.size(); ++i) {
                host::Value element = host_.ArrayElement(array.AsArray(), static_cast<int32_t>(i));
                if (!c.elementIsView[i]) {
                    EXPECT_TRUE(element.IsNil()) << "element " << i;
                    continue;
                }
                ASSERT_FALSE(element.IsNil()) << "element " << i;
                EXPECT_EQ(HandleOf(element), elements[i]) << "element " << i;
                EXPECT_EQ(MappedWrapper(elements[i]), nullptr) << "view wrappers are not mapped";
                EXPECT_EQ(host_.RefCount(element.AsObject()), 2) << "the array's reference and this Value's";
            }
        }
        for (id element : elements) {
            EXPECT_EQ(TKVRetainCount(element), 2u) << "the toolkit array's retain and ours, no wrapper's";
            Send<void>(element, "release");
        }
        Send<void>(views, "release");
    }
    host::Value untouched = host_.NewArray(host::Kind::Object, "NSViewTKV");
    tkv::FillViewArray(untouched.AsArray(), nil);
    EXPECT_EQ(host_.ArrayCount(untouched.AsArray()), 0);
}

}  // namespace
}  // namespace plugin_core_test
