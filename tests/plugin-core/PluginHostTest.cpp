// The plug-in driven the way a script drives it: loaded into the host after the sibling bundle,
// used by declaration, observed through the host's records and counts, the toolkit's live
// objects and retain counts, and the family's wrapper map.
#include "HostClasses.h"
#include "PluginCoreTest.h"

namespace plugin_core_test {
namespace {

// What loading the bundles did, seen before any test runs.
struct LoadObservation {
    host::Bundle *siblings = nullptr;
    host::Bundle *plugin = nullptr;
    std::vector<std::string> toolkitMessagesAtLoad;
    bool mapPublishedAtLoad = false;
};
LoadObservation &Loaded() {
    static LoadObservation observed = [] {
        LoadObservation o;
        host::Host &h = host::Host::Instance();
        tkvscript::RegisterHostClasses(h);  // Window and Control, which the plug-in extends
        o.siblings = LoadBundle(TKV_SIBLINGS_BUNDLE);
        TKVTraceClear();
        TKVTraceSetEnabled(YES);
        o.plugin = LoadBundle(TKV_PLUGIN_BUNDLE);
        TKVTraceSetEnabled(NO);
        o.toolkitMessagesAtLoad = TraceLines();
        o.mapPublishedAtLoad = PublishedWrapperMap() != nullptr;
        return o;
    }();
    return observed;
}

class PluginThroughHost : public ::testing::Test {
  protected:
    static void SetUpTestSuite() { Loaded(); }
    void SetUp() override {
        ASSERT_NE(Loaded().plugin, nullptr);
        // What lives for the whole process (the toolkit's start-up, started by this first view,
        // the default notification center the host's windows are observed through, and the test's
        // own classes and names) is made before anything is counted.
        h.New("NSViewTKV", {});
        objc::Send<id>(reinterpret_cast<id>(objc_getClass("NSNotificationCenter")), sel_registerName("defaultCenter"));
        RaisingObjectClass();
        ThrowingObjectClass();
        ExceptionName(NextRaise().name);
        before_ = LiveCounts::Now();
        pool_ = NewObject("NSAutoreleasePool");
    }
    void TearDown() override {
        Send<void>(pool_, "drain");
        EXPECT_EQ(LiveCounts::Now(), before_) << "every wrapper, string and toolkit object made here is gone";
    }

    host::Value NewViewWithFrame() {
        return h.New("NSViewTKV",
                     {host::Value::Double(10), host::Value::Double(20), host::Value::Double(30), host::Value::Double(40)});
    }
    host::Value NewViewWithHandle(id object) { return h.New("NSViewTKV", {host::Value::Integer(AddressOf(object))}); }

    host::Host &h = host::Host::Instance();

  private:
    LiveCounts before_{};
    id pool_ = nil;
};

struct RecordRow {
    const char *name;
    bool extension;
    const char *superName;
    uint32_t dataSize;
    uint32_t flags;
};

TEST_F(PluginThroughHost, RegistersFiveClassesThenTwoExtensionsWithRoundedSizes) {
    const RecordRow rows[] = {
        {"NSUndoManagerTKV", false, "", 16, 4}, {"NSResponderTKV", false, "", 32, 4},
        {"NSViewTKV", false, "NSResponderTKV", 32, 4}, {"NSEventTKV", false, "", 16, 4},
        {"NSWindowTKV", false, "", 48, 4},       {"Control", true, "", 0, 0x100000},
        {"Window", true, "", 0, 0x100000},
    };
    const host::Bundle *bundle = Loaded().plugin;
    EXPECT_EQ(h.PluginVersion(bundle), 9);
    EXPECT_EQ(bundle->problems, std::vector<std::string>{}) << "the host found every record well formed";
    std::vector<const host::ClassInfo *> classes = h.ClassesOf(bundle);
    ASSERT_EQ(classes.size(), std::size(rows));
    for (size_t i = 0; i < classes.size(); ++i) {
        const RecordRow &row = rows[i];
        const host::ClassInfo &c = *classes[i];
        SCOPED_TRACE(row.name);
        EXPECT_EQ(c.name, row.name);
        EXPECT_EQ(c.isExtension, row.extension);
        EXPECT_EQ(c.superName, row.superName);
        EXPECT_EQ(c.dataSize, row.dataSize);
        EXPECT_EQ(c.record->dataSize, row.dataSize) << "rounded in the record itself";
        EXPECT_EQ(c.record->version, 9u);
        EXPECT_EQ(c.flags, row.flags);
        if (row.extension) {
            EXPECT_EQ(c.methods.size(), 1u);
            for (const host::MethodInfo &m : c.methods) EXPECT_EQ(m.flags, 0x100000u) << m.declarationText;
            continue;
        }
        if (c.name == "NSViewTKV") {
            EXPECT_EQ(c.constructor, nullptr) << "the responder's constructor and destructor serve views";
            EXPECT_EQ(c.destructor, nullptr);
            continue;
        }
        EXPECT_NE(c.constructor, nullptr);
        EXPECT_NE(c.destructor, nullptr);
        ASSERT_FALSE(c.properties.empty());
        const host::PropertyInfo &handle = c.properties.front();
        EXPECT_EQ(handle.name, "Handle");
        EXPECT_TRUE(handle.directField);
        EXPECT_EQ(handle.param, 0u) << "Handle is the first instance-data word";
        EXPECT_EQ(handle.type.kind, host::Kind::Integer);
        EXPECT_EQ(handle.flags, 6u);
    }
}

TEST_F(PluginThroughHost, LoadingSendsNoToolkitMessageAndPublishesNoMap) {
    EXPECT_EQ(Loaded().toolkitMessagesAtLoad, std::vector<std::string>{}) << "the toolkit starts on first use";
    EXPECT_FALSE(Loaded().mapPublishedAtLoad);
}

TEST_F(PluginThroughHost, ViewConstructorsEnterTheirObjectAndTheDestructorGivesItBack) {
    const long viewsBefore = TKVLiveObjectCount("NSView");
    id adopted = NewObject("NSView");
    id view = nil;
    {
        host::Value made = NewViewWithFrame();
        host::Value adopting = NewViewWithHandle(adopted);
        view = HandleOf(made);
        ASSERT_NE(view, nil);
        EXPECT_EQ(TKVRetainCount(view), 1u) << "the created view's own reference, no more";
        EXPECT_EQ(MappedWrapper(view), made.AsObject());
        EXPECT_EQ(HandleOf(adopting), adopted);
        EXPECT_EQ(TKVRetainCount(adopted), 2u) << "one retain taken for the wrapper";
        EXPECT_EQ(MappedWrapper(adopted), adopting.AsObject());
        EXPECT_EQ(h.Get(adopting, "Handle").AsInteger(), AddressOf(adopted)) << "the script sees the address";
    }
    EXPECT_EQ(MappedWrapper(view), nullptr);
    EXPECT_EQ(MappedWrapper(adopted), nullptr);
    EXPECT_EQ(TKVRetainCount(adopted), 1u);
    EXPECT_EQ(TKVLiveObjectCount("NSView"), viewsBefore + 1) << "the created view died with its wrapper";
    Send<void>(adopted, "release");
}

TEST_F(PluginThroughHost, ConstructorWithHandleZeroHoldsNothingAndItsDestructorReleasesNothing) {
    const CFIndex entriesBefore = MapCount();
    host::Value empty = h.New("NSViewTKV", {host::Value::Integer(0)});
    EXPECT_EQ(HandleOf(empty), nil);
    EXPECT_EQ(MapCount(), entriesBefore) << "nil is never entered";
    const long liveBefore = TKVLiveObjectTotal();
    TKVTraceClear();
    TKVTraceSetEnabled(YES);
    empty = host::Value();
    TKVTraceSetEnabled(NO);
    EXPECT_EQ(CountLinesContaining(TraceLines(), "release]"), 0u) << "nothing to release";
    EXPECT_EQ(TKVLiveObjectTotal(), liveBefore);
}

// A second wrapper for a mapped object leaves the map naming the first; the entry goes with the
// wrapper it names, never with the other; each gives back its own retain.
TEST_F(PluginThroughHost, SecondWrapperForAMappedViewLeavesTheFirstItsEntry) {
    for (bool firstDiesFirst : {true, false}) {
        SCOPED_TRACE(firstDiesFirst ? "first wrapper destroyed first" : "second wrapper destroyed first");
        const long viewsBefore = TKVLiveObjectCount("NSView");
        host::Value first = NewViewWithFrame();
        id view = HandleOf(first);
        REALobject firstWrapper = first.AsObject();
        host::Value second = NewViewWithHandle(view);
        EXPECT_EQ(HandleOf(second), view);
        EXPECT_EQ(TKVRetainCount(view), 2u);
        EXPECT_EQ(MappedWrapper(view), firstWrapper) << "the first wrapper entered stays";

        host::Value &dyingFirst = firstDiesFirst ? first : second;
        host::Value &survivor = firstDiesFirst ? second : first;
        dyingFirst = host::Value();
        EXPECT_EQ(MappedWrapper(view), firstDiesFirst ? nullptr : firstWrapper)
            << "only the wrapper the entry names removes it";
        EXPECT_EQ(TKVRetainCount(view), 1u);
        EXPECT_EQ(HandleOf(survivor), view);
        survivor = host::Value();
        EXPECT_EQ(MappedWrapper(view), nullptr);
        EXPECT_EQ(TKVLiveObjectCount("NSView"), viewsBefore);
    }
}

// Getters that wrap anew ("superview", "firstResponder") hand out short-lived wrappers of objects
// the script already holds a mapped wrapper for. Their death must leave the script's wrapper its
// identity: the next look-up finds that same wrapper.
TEST_F(PluginThroughHost, ShortLivedWrappersLeaveTheScriptsWrapperItsEntry) {
    host::Value parent = NewViewWithFrame();
    host::Value child = NewViewWithFrame();
    h.Call(parent, "addSubview", {child});
    host::Value window = h.New("NSWindowTKV", {host::Value::Double(0), host::Value::Double(0), host::Value::Double(200),
                                              host::Value::Double(100), host::Value::Integer(NSTitledWindowMask),
                                              host::Value::Integer(NSBackingStoreBuffered), host::Value::Boolean(false)});
    struct {
        const char *what;
        const host::Value &holder;
        const char *getter;
        const host::Value &expected;
    } cases[] = {
        {"a view's superview", child, "superview", parent},
        {"a window that is its own first responder", window, "firstResponder", window},
    };
    for (auto &c : cases) {
        SCOPED_TRACE(c.what);
        id object = HandleOf(c.expected);
        ASSERT_EQ(MappedWrapper(object), c.expected.AsObject());
        {
            host::Value shortLived = h.Get(c.holder, c.getter);
            ASSERT_FALSE(shortLived.IsNil());
            EXPECT_EQ(HandleOf(shortLived), object);
            EXPECT_NE(shortLived.AsObject(), c.expected.AsObject()) << "a new wrapper, outside the map";
        }
        EXPECT_EQ(MappedWrapper(object), c.expected.AsObject()) << "the script's wrapper keeps its entry";
    }
    // The same wrapper comes back by way of the map.
    host::Value content = h.Get(window, "contentView");
    host::Value again = h.Get(content, "window");
    EXPECT_EQ(again.AsObject(), window.AsObject());
    h.Call(child, "removeFromSuperview");
}

// A constructor called again on a live wrapper gives up what the wrapper held (its map entry and
// its retain) before it holds the new object, for every constructor of every class.
TEST_F(PluginThroughHost, ConstructorCalledAgainGivesUpWhatTheWrapperHeld) {
    using V = host::Value;
    const std::vector<V> frame = {V::Double(1), V::Double(2), V::Double(3), V::Double(4)};
    const std::vector<V> content = {V::Double(0),  V::Double(0),
                                    V::Double(50), V::Double(40),
                                    V::Integer(NSTitledWindowMask), V::Integer(NSBackingStoreBuffered),
                                    V::Boolean(false)};
    id adopted = NewObject("NSView");
    struct Case {
        const char *what;
        const char *className;
        const char *toolkitClass;
        std::vector<V> first, again;
        bool sameObject;  // the second call hands the wrapper the object it already holds
    } cases[] = {
        {"view made again from a frame", "NSViewTKV", "NSView", frame, frame, false},
        {"view made from a frame, then adopting", "NSViewTKV", "NSView", frame, {V::Integer(AddressOf(adopted))}, false},
        {"view adopting, then made from a frame", "NSViewTKV", "NSView", {V::Integer(AddressOf(adopted))}, frame, false},
        {"view adopting the same object twice", "NSViewTKV", "NSView", {V::Integer(AddressOf(adopted))},
         {V::Integer(AddressOf(adopted))}, true},
        {"view adopting, then adopting nothing", "NSViewTKV", "NSView", {V::Integer(AddressOf(adopted))},
         {V::Integer(0)}, false},
        {"window made again from a content rectangle", "NSWindowTKV", "NSWindow", content, content, false},
    };
    for (Case &c : cases) {
        SCOPED_TRACE(c.what);
        const long before = TKVLiveObjectCount(c.toolkitClass);
        const unsigned long adoptedRetains = TKVRetainCount(adopted);
        {
            host::Value wrapper = h.New(c.className, c.first);
            id held = HandleOf(wrapper);
            ASSERT_NE(held, nil);
            ASSERT_EQ(MappedWrapper(held), wrapper.AsObject());
            const unsigned long heldRetains = TKVRetainCount(held);
            h.Call(wrapper, "Constructor", c.again);
            id now = HandleOf(wrapper);
            if (now) {
                EXPECT_EQ(MappedWrapper(now), wrapper.AsObject()) << "the new object is entered";
            }
            if (c.sameObject) {
                EXPECT_EQ(now, held);
                EXPECT_EQ(TKVRetainCount(held), heldRetains) << "one retain, the wrapper's";
            } else {
                EXPECT_NE(now, held);
                EXPECT_EQ(MappedWrapper(held), nullptr) << "no entry names a wrapper that no longer holds it";
                if (held == adopted) {
                    EXPECT_EQ(TKVRetainCount(adopted), adoptedRetains) << "its retain given back";
                }
            }
        }
        EXPECT_EQ(TKVLiveObjectCount(c.toolkitClass), before) << "the object made first died too";
        EXPECT_EQ(TKVRetainCount(adopted), adoptedRetains);
        EXPECT_EQ(MappedWrapper(adopted), nullptr);
    }
    Send<void>(adopted, "release");
}

// The script may write Handle directly; the host stores the number and takes no retain. The
// destructor must still give back exactly the retain the wrapper owns, release nothing it never
// retained, and leave no entry naming the dead wrapper.
TEST_F(PluginThroughHost, HandleWrittenByTheScriptNeitherLeaksNorOverReleases) {
    enum class Made { WithFrame, WithHandle, WithHandleZero };
    enum class Written { Zero, UnmappedObject, ObjectOfAnotherWrapper };
    const Made made[] = {Made::WithFrame, Made::WithHandle, Made::WithHandleZero};
    const Written written[] = {Written::Zero, Written::UnmappedObject, Written::ObjectOfAnotherWrapper};
    for (Made how : made) {
        for (Written what : written) {
            const char *madeNames[] = {"made with a frame", "made with a Handle", "made with Handle 0"};
            const char *writtenNames[] = {"Handle written 0", "Handle written an unmapped view",
                                          "Handle written another wrapper's view"};
            SCOPED_TRACE(testing::Message() << madeNames[static_cast<int>(how)] << ", "
                                            << writtenNames[static_cast<int>(what)]);
            const long viewsBefore = TKVLiveObjectCount("NSView");
            id adopted = NewObject("NSView");
            id unmapped = NewObject("NSView");
            host::Value other = NewViewWithFrame();
            id otherView = HandleOf(other);

            host::Value wrapper = how == Made::WithFrame    ? NewViewWithFrame()
                                  : how == Made::WithHandle ? NewViewWithHandle(adopted)
                                                            : h.New("NSViewTKV", {host::Value::Integer(0)});
            id owned = HandleOf(wrapper);
            const unsigned long ownedRetains = owned ? TKVRetainCount(owned) : 0;
            id target = what == Written::Zero ? nil : what == Written::UnmappedObject ? unmapped : otherView;

            h.Set(wrapper, "Handle", host::Value::Integer(AddressOf(target)));
            EXPECT_EQ(HandleOf(wrapper), target) << "stored unchanged";
            EXPECT_EQ(TKVRetainCount(unmapped), 1u) << "a direct write takes no retain";
            REALobject dead = wrapper.AsObject();
            wrapper = host::Value();

            EXPECT_EQ(TKVRetainCount(unmapped), 1u) << "never retained, so never released";
            EXPECT_EQ(TKVRetainCount(otherView), 1u) << "the other wrapper's view keeps its retain";
            EXPECT_EQ(MappedWrapper(otherView), other.AsObject()) << "the other wrapper's entry stays";
            if (owned) {
                EXPECT_NE(MappedWrapper(owned), dead) << "no entry names the dead wrapper";
                if (ownedRetains > 1) {
                    EXPECT_EQ(TKVRetainCount(owned), ownedRetains - 1) << "the owned retain given back";
                }
            }
            EXPECT_EQ(TKVRetainCount(adopted), 1u);
            other = host::Value();
            Send<void>(adopted, "release");
            Send<void>(unmapped, "release");
            EXPECT_EQ(TKVLiveObjectCount("NSView"), viewsBefore) << "every view died: none leaked";
        }
    }
}

// Wrappers the host made without a constructor of the plug-in's: Handle nil, nothing owned.
TEST_F(PluginThroughHost, EmptyWrapperOfEveryClassReleasesNothingWhateverItsHandleHolds) {
    for (const char *className :
         {"NSUndoManagerTKV", "NSResponderTKV", "NSViewTKV", "NSEventTKV", "NSWindowTKV"}) {
        SCOPED_TRACE(className);
        for (bool writeHandle : {false, true}) {
            id object = NewObject("NSView");
            const CFIndex entriesBefore = MapCount();
            host::Value wrapper = host::Value::AdoptObject(h.NewInstance(className));
            ASSERT_FALSE(wrapper.IsNil());
            EXPECT_EQ(HandleOf(wrapper), nil);
            if (writeHandle) h.Set(wrapper, "Handle", host::Value::Integer(AddressOf(object)));
            wrapper = host::Value();
            EXPECT_EQ(TKVRetainCount(object), 1u) << (writeHandle ? "a written Handle is not released" : "");
            EXPECT_EQ(MapCount(), entriesBefore);
            Send<void>(object, "release");
        }
    }
}

TEST_F(PluginThroughHost, MapDescribesEveryEntryAsObject) {
    host::Value made = NewViewWithFrame();
    CFMutableDictionaryRef map = PublishedWrapperMap();
    ASSERT_NE(map, nullptr);
    CFStringRef description = CFCopyDescription(map);
    const std::string text = TextOf(description);
    CFRelease(description);
    EXPECT_NE(text.find("object = object"), std::string::npos) << text;
    EXPECT_EQ(text.find("NSView"), std::string::npos) << "keys are not described as themselves: " << text;
}

// The tag for bytes without an encoding is the host's own value (0xFFFF): text so tagged is read
// as Mac Roman, and data comes back so tagged.
TEST_F(PluginThroughHost, TheRawBytesTagIsTheHostsOwn) {
    host::Value view = NewViewWithFrame();
    h.Set(view, "toolTip", h.BuildString("\xA5 caf\x8E", host::kEncodingRaw));
    host::Value tip = h.Get(view, "toolTip");
    EXPECT_EQ(h.Text(tip.AsString()), "\u2022 caf\u00e9") << "Mac Roman";
    host::Value pdf = h.Call(view, "dataWithPDFInsideRect",
                             {host::Value::Double(0), host::Value::Double(0), host::Value::Double(5), host::Value::Double(5)});
    ASSERT_FALSE(pdf.IsNil());
    EXPECT_EQ(reinterpret_cast<const REALstringRecord *>(pdf.AsString())->encoding, host::kEncodingRaw);
}

struct RaiseCase {
    const char *what;
    std::string name, reason;
};

TEST_F(PluginThroughHost, ToolkitExceptionInAConstructorReachesTheScriptAsNSExceptionTKV) {
    const RaiseCase cases[] = {
        {"ordinary", "NSInternalInconsistencyException", "retain refused"},
        {"empty reason", "NSInternalInconsistencyException", ""},
        {"non-ASCII reason", "NSInternalInconsistencyException", "Gr\u00f6\u00dfe \u2260 1"},
    };
    for (const RaiseCase &c : cases) {
        SCOPED_TRACE(c.what);
        NextRaise() = {c.name, c.reason};
        id raising = NewRaisingObject();
        const CFIndex entriesBefore = MapCount();
        try {
            NewViewWithHandle(raising);
            ADD_FAILURE() << "the script receives an exception";
        } catch (const host::ScriptException &e) {
            const host::Value &raised = e.Exception();
            EXPECT_EQ(e.ClassName(), "NSExceptionTKV");
            EXPECT_EQ(e.Message(), "A Cocoa " + c.name + " was not handled: " + c.reason);
            EXPECT_EQ(h.Text(h.Get(raised, "Name").AsString()), c.name);
            if (c.reason.empty())
                EXPECT_EQ(h.Get(raised, "Reason").AsString(), nullptr) << "an empty reason is left unset";
            else
                EXPECT_EQ(h.Text(h.Get(raised, "Reason").AsString()), c.reason);
        }
        EXPECT_EQ(MapCount(), entriesBefore) << "nothing entered for the object that raised";
        EXPECT_EQ(TKVRetainCount(raising), 1u);
        Send<void>(raising, "release");
    }
}

TEST_F(PluginThroughHost, ThrownObjectThatIsNotAnNSExceptionPassesThroughTheOperation) {
    id throwing = NewThrowingObject();
    try {
        NewViewWithHandle(throwing);
        ADD_FAILURE() << "the thrown object leaves the operation";
    } catch (id thrown) {
        EXPECT_EQ(thrown, LastThrownObject()) << "the very object thrown";
        Send<void>(thrown, "release");
    } catch (const host::ScriptException &e) {
        ADD_FAILURE() << "became a host exception: " << e.what();
    }
    EXPECT_EQ(h.LiveObjects("NSExceptionTKV"), 0);
    Send<void>(throwing, "release");
}

TEST_F(PluginThroughHost, ControlAccessorAnswersNilAndSendsNoToolkitMessage) {
    host::Value control = h.New("Control");
    TKVTraceClear();
    TKVTraceSetEnabled(YES);
    host::Value view = h.Call(control, "NSViewTKV");
    TKVTraceSetEnabled(NO);
    EXPECT_TRUE(view.IsNil());
    EXPECT_EQ(TraceLines(), std::vector<std::string>{});
}

TEST_F(PluginThroughHost, WindowAccessorWithoutAWindowReferenceAnswersNilAndRaisesNothing) {
    host::Value window = h.New("Window");
    h.Call(window, "Close");  // a closed host window has no window reference
    TKVTraceClear();
    TKVTraceSetEnabled(YES);
    host::Value wrapper = h.Call(window, "NSWindowTKV");
    TKVTraceSetEnabled(NO);
    EXPECT_TRUE(wrapper.IsNil());
    EXPECT_EQ(TraceLines(), std::vector<std::string>{});
}

TEST_F(PluginThroughHost, WindowAccessorWrapsTheToolkitWindowOfTheReferenceOncePerLiveWrapper) {
    const long referencesAlive = TKVLiveObjectCount("WindowRef");
    host::Value window = h.New("Window");
    auto reference = reinterpret_cast<WindowRef>(static_cast<uintptr_t>(h.Get(window, "Handle").AsInteger()));
    ASSERT_NE(reference, nullptr) << "the host window makes its reference on the first read of Handle";
    const UInt32 retainsBefore = GetWindowRetainCount(reference);
    id toolkitWindow = nil;
    {
        host::Value first = h.Call(window, "NSWindowTKV");
        ASSERT_FALSE(first.IsNil());
        EXPECT_TRUE(h.IsA(first, "NSWindowTKV"));
        toolkitWindow = HandleOf(first);
        ASSERT_NE(toolkitWindow, nil);
        EXPECT_EQ(Send<void *>(toolkitWindow, "windowRef"), static_cast<void *>(reference));
        EXPECT_EQ(MappedWrapper(toolkitWindow), first.AsObject());
        EXPECT_EQ(GetWindowRetainCount(reference), retainsBefore)
            << "the host window's toolkit window has the reference's retain; the toolkit gives back the one "
               "the accessor took for a new one";

        host::Value second = h.Call(window, "NSWindowTKV");
        EXPECT_EQ(second.AsObject(), first.AsObject()) << "the live wrapper of that toolkit window";
        EXPECT_EQ(h.RefCount(first.AsObject()), 2);
    }
    EXPECT_EQ(MappedWrapper(toolkitWindow), nullptr);
    // By design each call keeps the reference its toolkit window came with; the wrapper gave
    // back only its own retain. The test gives the kept references back so that the counts
    // balance; the host window gives back its toolkit window and the reference's creation count.
    ASSERT_EQ(TKVRetainCount(toolkitWindow), 3u) << "one kept reference per call and the host window's";
    Send<void>(toolkitWindow, "release");
    Send<void>(toolkitWindow, "release");
    window = host::Value();
    while (TKVLiveObjectCount("WindowRef") > referencesAlive) ReleaseWindow(reference);
}

// A script may close the window it got from its host window as often as it likes: closing does
// not release a window whose wrapper holds it, and the reference the accessor keeps stays.
TEST_F(PluginThroughHost, WindowFromTheAccessorSurvivesBeingClosedTwice) {
    const long referencesAlive = TKVLiveObjectCount("WindowRef");
    host::Value window = h.New("Window");
    auto reference = reinterpret_cast<WindowRef>(static_cast<uintptr_t>(h.Get(window, "Handle").AsInteger()));
    ASSERT_NE(reference, nullptr);
    id toolkitWindow = nil;
    {
        host::Value wrapper = h.Call(window, "NSWindowTKV");
        toolkitWindow = HandleOf(wrapper);
        ASSERT_NE(toolkitWindow, nil);
        EXPECT_FALSE(Send<BOOL>(toolkitWindow, "isReleasedWhenClosed"));
        ASSERT_EQ(TKVRetainCount(toolkitWindow), 3u) << "the kept reference, the wrapper's and the host window's";
        h.Call(wrapper, "Close");
        ASSERT_EQ(TKVRetainCount(toolkitWindow), 3u) << "closing released nothing";
        h.Call(wrapper, "Close");
        ASSERT_EQ(TKVRetainCount(toolkitWindow), 3u);
    }
    ASSERT_EQ(TKVRetainCount(toolkitWindow), 2u) << "the reference the accessor keeps and the host window's";
    Send<void>(toolkitWindow, "release");
    window = host::Value();
    while (TKVLiveObjectCount("WindowRef") > referencesAlive) ReleaseWindow(reference);
}

}  // namespace
}  // namespace plugin_core_test
