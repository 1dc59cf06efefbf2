// A host that lacks an entry point the plug-in relies on for ownership or for reporting a
// failure. The entry named by TKV_WITHHOLD is withheld before either bundle loads and for the
// whole process, so that no call has resolved it; CTest runs this program once per entry, and
// each suite runs only in the process that withholds its entry.
#include "HostClasses.h"
#include "PluginCoreTest.h"

#include <cstdlib>

namespace plugin_core_test {
namespace {

const char *WithheldEntry() {
    static const char *entry = [] {
        const char *named = std::getenv("TKV_WITHHOLD");
        if (named && *named) host::Host::Instance().Withhold(named);
        return named ? named : "";
    }();
    return entry;
}

void LoadBundlesOnce() {
    static bool loaded = [] {
        WithheldEntry();
        host::Host &h = host::Host::Instance();
        tkvscript::RegisterHostClasses(h);
        LoadBundle(TKV_SIBLINGS_BUNDLE);
        LoadBundle(TKV_PLUGIN_BUNDLE);
        h.New("NSViewTKV", {});  // the toolkit's start-up lives for the whole process
        RaisingObjectClass();
        ExceptionName(NextRaise().name);
        SendToClass("NSScreen", "mainScreen");
        return true;
    }();
    (void)loaded;
}

class LackingEntry : public ::testing::Test {
  protected:
    explicit LackingEntry(const char *entry) : entry_(entry) {}
    void SetUp() override {
        if (std::string(WithheldEntry()) != entry_)
            GTEST_SKIP() << "runs where the host withholds " << entry_ << " (TKV_WITHHOLD=" << entry_ << ")";
        LoadBundlesOnce();
        before_ = LiveCounts::Now();
        pool_ = NewObject("NSAutoreleasePool");
    }
    void TearDown() override {
        if (!pool_) return;
        Send<void>(pool_, "drain");
        EXPECT_EQ(LiveCounts::Now(), before_) << "every wrapper, string and toolkit object made here is gone";
    }
    host::Value NewWindow() {
        using V = host::Value;
        return h.New("NSWindowTKV", {V::Double(0), V::Double(0), V::Double(120), V::Double(80),
                                     V::Integer(NSTitledWindowMask), V::Integer(NSBackingStoreBuffered),
                                     V::Boolean(false)});
    }

    host::Host &h = host::Host::Instance();

  private:
    const char *entry_;
    LiveCounts before_{};
    id pool_ = nil;
};

// Without REALLockObject a mapped wrapper cannot be handed out with the reference its caller is
// owed: the caller gets a wrapper of its own, outside the map, and the mapped one keeps its
// references and its entry.
class WithoutLockObject : public LackingEntry {
  protected:
    WithoutLockObject() : LackingEntry("REALLockObject") {}
};

TEST_F(WithoutLockObject, AMappedObjectIsHandedOutAsAWrapperOfItsOwn) {
    host::Value window = NewWindow();
    id toolkitWindow = HandleOf(window);
    ASSERT_EQ(MappedWrapper(toolkitWindow), window.AsObject());
    const int32_t references = h.RefCount(window.AsObject());
    host::Value content = h.Get(window, "contentView");
    {
        host::Value again = h.Get(content, "window");
        ASSERT_FALSE(again.IsNil());
        EXPECT_NE(again.AsObject(), window.AsObject()) << "the mapped wrapper would lack the caller's reference";
        EXPECT_EQ(HandleOf(again), toolkitWindow);
        EXPECT_EQ(h.RefCount(again.AsObject()), 1);
        EXPECT_EQ(h.RefCount(window.AsObject()), references);
    }
    EXPECT_EQ(h.RefCount(window.AsObject()), references);
    EXPECT_EQ(MappedWrapper(toolkitWindow), window.AsObject()) << "the entry stays with the wrapper it names";
}

// Without REALLockString the fatal path cannot print through a host string (printing takes a
// reference on it for the while): the line is written from the text, and the message box still
// receives the live string.
class WithoutLockString : public LackingEntry {
  protected:
    WithoutLockString() : LackingEntry("REALLockString") {}
};
using WithoutLockStringDeathTest = WithoutLockString;

TEST_F(WithoutLockStringDeathTest, FatalPathGivesUpNoStringItNeverTook) {
    const std::string message = FatalMessage("NSRangeException", "index 3 beyond bounds");
    auto uncaughtException = [] { HandUncaughtRangeException("index 3 beyond bounds"); };
    // Nothing else on standard error: the host reports every misuse of its entry points there.
    EXPECT_EXIT(uncaughtException(), ::testing::ExitedWithCode(0),
                "^" + EscapedForRegex(message + "\n[message box] " + message + "\n[ExitToShell]\n") + "$");
}

// Without RuntimeRaiseException a toolkit failure cannot reach the script as an exception; it
// must not pass for success: its message reaches standard error, and the operation returns its
// default having made nothing that outlives it.
class WithoutRaise : public LackingEntry {
  protected:
    WithoutRaise() : LackingEntry("RuntimeRaiseException") {}
};
using WithoutRaiseDeathTest = WithoutRaise;

TEST_F(WithoutRaise, AFailingOperationReturnsItsDefaultAndKeepsNothing) {
    id raising = NewRaisingObject();
    {
        host::Value view = h.New("NSViewTKV", {host::Value::Integer(AddressOf(raising))});
        EXPECT_EQ(HandleOf(view), nil) << "nothing was adopted";
    }
    EXPECT_EQ(h.LiveObjects("NSExceptionTKV"), 0) << "the exception that could not be raised is given back";
    EXPECT_EQ(TKVRetainCount(raising), 1u);
    Send<void>(raising, "release");
}

TEST_F(WithoutRaiseDeathTest, AFailureThatCannotBeRaisedReachesStandardError) {
    struct {
        const char *what;
        std::function<void()> run;
        std::string line;
    } cases[] = {
        {"a toolkit exception",
         [this] {
             NextRaise() = {"NSInternalInconsistencyException", "retain refused"};
             h.New("NSViewTKV", {host::Value::Integer(AddressOf(NewRaisingObject()))});
         },
         "A Cocoa NSInternalInconsistencyException was not handled: retain refused"},
        {"a named host exception",
         [this] {
             host::Value window = h.New("Window");
             h.Call(window, "Close");  // a closed host window has no window reference
             h.New("NSWindowTKV", {window});
         },
         "NilObjectException: Failed to get WindowRef from window."},
    };
    for (auto &c : cases) {
        SCOPED_TRACE(c.what);
        auto failing = [&] {
            c.run();
            std::fprintf(stderr, "[still running]\n");
            std::_Exit(0);
        };
        EXPECT_EXIT(failing(), ::testing::ExitedWithCode(0), "^" + EscapedForRegex(c.line + "\n[still running]\n") + "$");
    }
}

// A host string that cannot be built is nil: getters give nil, a raised exception goes without
// its texts, and nothing is left behind.
class WithoutBuildString : public LackingEntry {
  protected:
    WithoutBuildString() : LackingEntry("REALBuildString") {}
};

TEST_F(WithoutBuildString, TextResultsAreNilAndNothingLeaks) {
    host::Value view = h.New("NSViewTKV", {host::Value::Double(1), host::Value::Double(2), host::Value::Double(3),
                                           host::Value::Double(4)});
    h.Set(view, "toolTip", h.String("a tip"));
    EXPECT_EQ(TextOf(Send(HandleOf(view), "toolTip")), "a tip") << "the host's own string reaches the toolkit";
    EXPECT_TRUE(h.Get(view, "toolTip").IsNil());
    EXPECT_TRUE(h.Get(view, "className").IsNil());
    EXPECT_TRUE(h.Call(view, "dataWithPDFInsideRect", {host::Value::Double(0), host::Value::Double(0),
                                                       host::Value::Double(5), host::Value::Double(5)})
                    .IsNil());
    id raising = NewRaisingObject();
    try {
        h.New("NSViewTKV", {host::Value::Integer(AddressOf(raising))});
        ADD_FAILURE() << "the exception is raised without its texts";
    } catch (const host::ScriptException &e) {
        EXPECT_EQ(e.ClassName(), "NSExceptionTKV");
        EXPECT_EQ(e.Message(), "");
        EXPECT_TRUE(h.Get(e.Exception(), "Name").IsNil());
    }
    Send<void>(raising, "release");
}

}  // namespace
}  // namespace plugin_core_test
