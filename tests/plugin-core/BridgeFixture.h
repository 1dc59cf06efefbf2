// The unit route: the plug-in's own functions linked in (TKVCocoaCore) and called directly, with
// the plug-in's resolver pointed at the host. Each test runs inside its own autorelease pool and
// must leave as many host objects, host strings and toolkit objects alive as it found.
#pragma once

#include "PluginCoreTest.h"

#include "core/HostEntries.h"
#include "core/Startup.h"
#include "core/Wrapper.h"

#include <functional>

namespace plugin_core_test {

// A host class whose shared method "run" runs a test's body inside an engine call, the way a
// plug-in operation runs: exceptions raised there reach the test as host::ScriptException.
inline std::function<void()> &ProbeBody() {
    static std::function<void()> body;
    return body;
}
inline void RunProbeBody() { ProbeBody()(); }
inline void RegisterProbeClass() {
    static REALmethodDefinition shared[] = {
        {Fn(&RunProbeBody), nullptr, "run", kMethodFlags},
    };
    static REALclassDefinition record = [] {
        REALclassDefinition r{};
        r.version = kRecordVersion;
        r.name = "PluginCoreProbe";
        r.flags = kClassFlags;
        r.sharedMethods = shared;
        r.sharedMethodCount = 1;
        return r;
    }();
    host::Host::Instance().RegisterHostClass(&record);
}
// Runs the body as a plug-in operation would run and returns the host exception it raised (nil
// Value when none).
inline host::Value RunAsOperation(std::function<void()> body) {
    ProbeBody() = std::move(body);
    host::Value raised;
    try {
        host::Host::Instance().CallShared("PluginCoreProbe", "run");
    } catch (const host::ScriptException &e) {
        raised = e.Exception();
    }
    ProbeBody() = nullptr;
    return raised;
}

inline void UsePluginResolver() {
    tkv::entries::SetResolver(+[](const char *name) { return host::Host::Instance().Resolve(name); });
}

// Loads the sibling bundle (when asked), starts the plug-in's toolkit side and makes the objects
// that live for the whole process (interned names, the main screen) before any test counts.
inline void PrepareUnitProcess(const char *siblingsBundle) {
    static bool prepared = [&] {
        UsePluginResolver();
        if (siblingsBundle) LoadBundle(siblingsBundle);
        tkv::EnsureToolkitStarted();
        RegisterProbeClass();
        for (const char *name : {"NSInternalInconsistencyException", "NSGenericException", "TKVTestException"})
            ExceptionName(name);
        SendToClass("NSScreen", "mainScreen");
        RaisingObjectClass();
        ThrowingObjectClass();
        return true;
    }();
    (void)prepared;
}

class BridgeTest : public ::testing::Test {
  protected:
    void SetUp() override {
        before_ = LiveCounts::Now();
        pool_ = NewObject("NSAutoreleasePool");
    }
    void TearDown() override {
        Send<void>(pool_, "drain");
        EXPECT_EQ(LiveCounts::Now(), before_) << "everything made on this path is given back";
    }
    host::Host &host_ = host::Host::Instance();

  private:
    LiveCounts before_{};
    id pool_ = nil;
};

// The bytes and tag of a host string, as the plug-in reads its record.
struct HostStringContents {
    std::string bytes;
    uint32_t encoding;
    bool terminated;  // a zero byte follows the text
};
inline HostStringContents ContentsOf(REALstring s) {
    const auto &record = *reinterpret_cast<const REALstringRecord *>(s);
    const char *text = reinterpret_cast<const char *>(record.storage + 1);
    return {std::string(text, static_cast<size_t>(record.length)), record.encoding, text[record.length] == 0};
}

// The UTF-16 units of a toolkit string.
inline std::u16string UnitsOf(CFStringRef s) {
    std::u16string units(static_cast<size_t>(CFStringGetLength(s)), u'\0');
    CFStringGetCharacters(s, CFRange{0, CFStringGetLength(s)}, reinterpret_cast<UniChar *>(units.data()));
    return units;
}
inline CFStringRef NewCFString(const std::u16string &units) {
    return CFStringCreateWithCharacters(kCFAllocatorDefault, reinterpret_cast<const UniChar *>(units.data()),
                                        static_cast<CFIndex>(units.size()));
}

}  // namespace plugin_core_test
