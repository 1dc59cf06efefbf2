// The host entry cache and the entry function, driven through a resolver of the test's own that
// records what the plug-in asks for and calls. Each entry slot fills once per process, so the
// tests here run in one process in the order written (registered as one CTest).
#include "BridgeFixture.h"

#include "bridge/Geometry.h"
#include "classes/ClassRecords.h"

#include <map>

extern "C" void REALPluginMain(REALResolver resolver);
namespace tkv {
void RegisterClassDefinition(REALclassDefinition *record);
}

namespace plugin_core_test {
namespace {

struct Registered {
    std::string name;
    uint32_t dataSize;
    bool extension;
    bool operator==(const Registered &) const = default;
};
std::ostream &operator<<(std::ostream &out, const Registered &r) {
    return out << (r.extension ? "extension of " : "") << r.name << " (" << r.dataSize << " bytes)";
}

// What the recording resolver saw.
struct Recorder {
    std::map<std::string, int> lookups;
    std::map<std::string, int> answerAfter;  // name -> lookups answered nil before the real answer
    std::vector<int32_t> versions;
    std::vector<Registered> registered;
};
Recorder &TheRecorder() {
    static Recorder recorder;
    return recorder;
}

void RecordVersion(int32_t version) { TheRecorder().versions.push_back(version); }
void RecordClass(REALclassDefinition *record) {
    TheRecorder().registered.push_back({record->name, record->dataSize, false});
}
void RecordExtension(REALclassDefinition *record) {
    TheRecorder().registered.push_back({record->name, record->dataSize, true});
}

void *RecordingResolver(const char *name) {
    Recorder &r = TheRecorder();
    int asked = ++r.lookups[name];
    if (asked <= r.answerAfter[name]) return nullptr;
    std::string entry = name;
    if (entry == "RegisterPluginVersion") return reinterpret_cast<void *>(&RecordVersion);
    if (entry == "PluginRegisterClass") return reinterpret_cast<void *>(&RecordClass);
    if (entry == "PluginRegisterClassExtension") return reinterpret_cast<void *>(&RecordExtension);
    return nullptr;
}

TEST(EntryCache, EntryFunctionRegistersInOrderAndSkipsUnresolvedEntriesUntilTheHostAnswers) {
    Recorder &r = TheRecorder();
    r = {};
    // The host cannot answer "PluginRegisterClass" for the first three classes.
    r.answerAfter["PluginRegisterClass"] = 3;
    REALPluginMain(&RecordingResolver);

    EXPECT_EQ(r.versions, std::vector<int32_t>{9}) << "interface version 9, declared once";
    EXPECT_EQ(r.lookups["RegisterPluginVersion"], 1) << "resolved straight through, once";
    // Tried again on each call while unresolved, then kept.
    EXPECT_EQ(r.lookups["PluginRegisterClass"], 4);
    EXPECT_EQ(r.lookups["PluginRegisterClassExtension"], 1);
    const std::vector<Registered> expected = {
        {"NSEventTKV", 16, false}, {"NSWindowTKV", 48, false}, {"Control", 0, true}, {"Window", 0, true}};
    EXPECT_EQ(r.registered, expected) << "the skipped classes are simply not registered";

    // Every class record is rounded in place, registered or skipped.
    const std::vector<std::pair<REALclassDefinition *, uint32_t>> records = {
        {&tkv::UndoManagerClassRecord(), 16}, {&tkv::ResponderClassRecord(), 32}, {&tkv::ViewClassRecord(), 32},
        {&tkv::EventClassRecord(), 16},       {&tkv::WindowClassRecord(), 48},    {&tkv::ControlExtensionRecord(), 0},
        {&tkv::WindowExtensionRecord(), 0}};
    for (auto [record, size] : records) EXPECT_EQ(record->dataSize, size) << record->name;
}

TEST(EntryCache, DataSizesAreRoundedUpToSixteen) {
    Recorder &r = TheRecorder();
    r = {};
    tkv::entries::SetResolver(&RecordingResolver);
    const std::pair<uint32_t, uint32_t> sizes[] = {{0, 0},   {1, 16},  {8, 16},  {15, 16}, {16, 16},
                                                   {17, 32}, {24, 32}, {40, 48}, {48, 48}, {100, 112}};
    for (auto [declared, rounded] : sizes) {
        REALclassDefinition record{};
        record.version = kRecordVersion;
        record.name = "Sized";
        record.dataSize = declared;
        tkv::RegisterClassDefinition(&record);
        EXPECT_EQ(record.dataSize, rounded) << declared << " bytes, written back into the record";
        ASSERT_FALSE(r.registered.empty());
        EXPECT_EQ(r.registered.back().dataSize, rounded) << declared << " bytes, as registered";
    }
}

// Counts +[NSApplication sharedApplication] and, on the first, calls the start-up again from
// inside the running start-up.
struct StartupSpy {
    IMP original = nullptr;
    int sharedApplicationCalls = 0;
    bool nestedCallSawNoMap = false;
    int callsAfterNestedCall = 0;
};
StartupSpy &TheSpy() {
    static StartupSpy spy;
    return spy;
}
id SpySharedApplication(objc_class *cls, SEL cmd) {
    StartupSpy &spy = TheSpy();
    if (++spy.sharedApplicationCalls == 1) {
        tkv::EnsureToolkitStarted();
        spy.nestedCallSawNoMap = tkv::SharedWrapperMap() == nullptr;
        spy.callsAfterNestedCall = spy.sharedApplicationCalls;
    }
    return reinterpret_cast<id (*)(objc_class *, SEL)>(spy.original)(cls, cmd);
}

TEST(EntryCache, StartupRunsOnceAndACallMadeWhileItRunsReturnsAtOnce) {
    UsePluginResolver();
    ASSERT_EQ(PublishedWrapperMap(), nullptr) << "nothing in this process may start before this test";
    ASSERT_EQ(tkv::SharedWrapperMap(), nullptr);
    Class metaclass = object_getClass(reinterpret_cast<id>(objc_getClass("NSApplication")));
    SEL sharedApplication = sel_registerName("sharedApplication");
    TheSpy().original = class_replaceMethod(metaclass, sharedApplication,
                                            reinterpret_cast<IMP>(&SpySharedApplication), "@@:");
    ASSERT_NE(TheSpy().original, nullptr);
    const long poolsBefore = TKVLiveObjectCount("NSAutoreleasePool");

    tkv::EnsureToolkitStarted();
    tkv::EnsureToolkitStarted();
    class_replaceMethod(metaclass, sharedApplication, TheSpy().original, "@@:");

    EXPECT_EQ(TheSpy().sharedApplicationCalls, 1);
    EXPECT_EQ(TheSpy().callsAfterNestedCall, 1) << "the nested call started nothing";
    EXPECT_TRUE(TheSpy().nestedCallSawNoMap) << "and returned before the map was made";
    EXPECT_NE(tkv::SharedWrapperMap(), nullptr);
    EXPECT_EQ(reinterpret_cast<CFMutableDictionaryRef>(tkv::SharedWrapperMap()), PublishedWrapperMap());
    EXPECT_EQ(TKVLiveObjectCount("NSAutoreleasePool"), poolsBefore + 1) << "one pool, kept for the process";
}

TEST(EntryCache, EntryWithheldByTheHostIsSkippedAndResolvedOnceItIsThere) {
    PrepareUnitProcess(nullptr);
    host::Host &h = host::Host::Instance();
    LoadBundle(TKV_SIBLINGS_BUNDLE);
    LiveCounts before = LiveCounts::Now();

    h.Withhold("PluginNewInstance");
    EXPECT_EQ(tkv::NewPointObject(1, 2), nullptr) << "skipped: nil result";
    EXPECT_EQ(tkv::NewPointObject(1, 2), nullptr) << "still skipped while withheld";
    h.Unwithhold("PluginNewInstance");
    {
        host::Value point = host::Value::AdoptObject(tkv::NewPointObject(1, 2));
        ASSERT_FALSE(point.IsNil()) << "resolved on the next call";
        EXPECT_EQ(tkv::ReadPointObject(point.AsObject()).y, 2.0f);
    }
    h.Withhold("PluginNewInstance");
    {
        host::Value point = host::Value::AdoptObject(tkv::NewPointObject(3, 4));
        EXPECT_FALSE(point.IsNil()) << "a resolved entry is kept";
    }
    h.UnwithholdAll();
    EXPECT_EQ(LiveCounts::Now(), before);
}

}  // namespace
}  // namespace plugin_core_test
