// Loading bundles, the resolver and withholding, record layout checks, and the JSON dump.
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "HostTestSupport.h"
#include "tkvhost/ClassDump.h"

namespace {

using hosttest::FixtureBundle;
using hosttest::HostTest;

const char *const kAllEntryNames =
    "RegisterPluginVersion PluginRegisterClass PluginRegisterClassExtension PluginNewInstance REALLockObject "
    "REALUnlockObject REALBuildString REALSetStringEncoding REALConvertString REALLockString REALUnlockString "
    "FolderItemFromFSSpec REALFSSpecFromFolderItem REALFSRefFromFolderItem REALFolderItemFromParentFSRef "
    "REALGetPropValueInt REALSetPropValueString RuntimeRaiseException RuntimeArrayCreateSingleDimBoundedArray "
    "RuntimeArrayDirectGetInsertProc RuntimeMsgBox ";

// Loads a private copy of the probe bundle, so that it runs afresh; the copy is removed once
// loaded (a loaded file is never overwritten: its pages are mapped).
host::Bundle *LoadProbeCopy(const std::string &tag) {
    static int serial = 0;
    std::string path = testing::TempDir() + "/probe-" + tag + "-" + std::to_string(getpid()) + "-" +
                       std::to_string(++serial) + ".so";
    std::filesystem::copy_file(TKV_PROBE_BUNDLE, path, std::filesystem::copy_options::overwrite_existing);
    host::Bundle *bundle = host::Host::Instance().LoadBundle(path);
    std::filesystem::remove(path);
    return bundle;
}

std::string ResolvedNames(host::Bundle *bundle) {
    using Proc = const char *(*)();
    auto names = reinterpret_cast<Proc>(dlsym(bundle->handle, "ProbeResolvedNames"));
    return names ? names() : "(missing)";
}

TEST_F(HostTest, ResolverAnswersEveryEntryPointByNameAndNothingElse) {
    host::Bundle *probe = LoadProbeCopy("all");
    ASSERT_NE(probe, nullptr);
    EXPECT_EQ(ResolvedNames(probe), kAllEntryNames);
    EXPECT_EQ(host.PluginVersion(probe), 9);
    EXPECT_TRUE(host.ClassesOf(probe).empty());
    EXPECT_EQ(host::ClassesJson(*probe), "{\"pluginVersion\": 9, \"records\": []}\n");
}

TEST_F(HostTest, WithheldNamesResolveToNil) {
    host.Withhold("RegisterPluginVersion");
    host.Withhold("RuntimeMsgBox");
    host::Bundle *probe = LoadProbeCopy("withheld");
    ASSERT_NE(probe, nullptr);
    std::string names = ResolvedNames(probe);
    EXPECT_EQ(names.find("RuntimeMsgBox"), std::string::npos);
    EXPECT_EQ(names.find("RegisterPluginVersion"), std::string::npos);
    EXPECT_NE(names.find("REALBuildString"), std::string::npos);
    EXPECT_EQ(host.PluginVersion(probe), -1) << "the version entry was withheld";
    EXPECT_EQ(host::ClassesJson(*probe), "{\"pluginVersion\": null, \"records\": []}\n");
    host.Unwithhold("RuntimeMsgBox");
    EXPECT_NE(host.Resolve("RuntimeMsgBox"), nullptr);
    EXPECT_EQ(host.Resolve("RegisterPluginVersion"), nullptr);
}

TEST_F(HostTest, LoadingReportsMissingFilesAndMissingEntryAndReusesLoadedBundles) {
    std::string error;
    EXPECT_EQ(host.LoadBundle("/nonexistent/libNothing.so", &error), nullptr);
    EXPECT_NE(error.find("/nonexistent/libNothing.so"), std::string::npos) << error;
    error.clear();
    EXPECT_EQ(host.LoadBundle("libm.so.6", &error), nullptr);
    EXPECT_NE(error.find("REALPluginMain"), std::string::npos) << error;
    EXPECT_EQ(host.LoadBundle(TKV_FIXTURE_BUNDLE), FixtureBundle());
}

TEST_F(HostTest, FixtureRecordsAreKeptInRegistrationOrder) {
    host::Bundle *bundle = FixtureBundle();
    EXPECT_EQ(host.PluginVersion(bundle), 9);
    std::vector<std::string> names;
    for (const host::ClassInfo *c : host.ClassesOf(bundle)) names.push_back((c->isExtension ? "+" : "") + c->name);
    EXPECT_EQ(names, (std::vector<std::string>{"FixtureBase", "FixtureMiddle", "FixtureLeaf", "FixtureRaising",
                                               "+RuntimeException"}));
    const host::ClassInfo *leaf = host.FindClass("fixtureleaf");
    ASSERT_NE(leaf, nullptr);
    ASSERT_NE(leaf->superclass, nullptr);
    EXPECT_EQ(leaf->superclass->name, "FixtureMiddle");
    EXPECT_EQ(leaf->superclass->superclass, host.FindClass("FixtureBase"));
    EXPECT_EQ(host.FindClass("FixtureBrokenLayout"), nullptr) << "a record with a broken layout is refused";
}

TEST_F(HostTest, BundleProblemsNameTheRecordTheWordAndTheMalformedText) {
    const std::vector<std::string> &problems = FixtureBundle()->problems;
    auto has = [&](const std::string &text) {
        for (const std::string &p : problems)
            if (p.find(text) != std::string::npos) return true;
        return false;
    };
    EXPECT_TRUE(has("class record \"FixtureBrokenLayout\": word 11 must be 0, is 7"));
    EXPECT_TRUE(has("malformed declaration \"Broken(a as integer, b as integer\" at column 34"));
    EXPECT_TRUE(has("malformed constant \"FixtureBad = &hZZ\" at column 14"));
    EXPECT_EQ(problems.size(), 3u);
}

// Layout checks, one broken word at a time, on an otherwise good record.
struct LayoutCase {
    const char *what;
    void (*breakIt)(REALclassDefinition &);
    const char *expected;
};

void NoOp() {}
REALproperty gGoodProperty = {0, "Value", "Integer", kPropertyFlags, kDirectFieldAccessor, kDirectFieldAccessor, 0, 0, 0, 0};
REALproperty gProperty;
REALmethodDefinition gMethod;
REALconstant gConstant;

REALclassDefinition GoodRecord(const char *name) {
    REALclassDefinition r{};
    r.version = kRecordVersion;
    r.name = name;
    r.dataSize = 16;
    gProperty = gGoodProperty;
    r.properties = &gProperty;
    r.propertyCount = 1;
    gMethod = {Fn(&NoOp), nullptr, "Run()", kMethodFlags};
    r.methods = &gMethod;
    r.methodCount = 1;
    gConstant = {"Answer = 42", 0, kConstantFlags};
    r.constants = &gConstant;
    r.constantCount = 1;
    r.flags = kClassFlags;
    return r;
}

void PrintTo(const LayoutCase &c, std::ostream *os) { *os << c.what; }

class RecordLayout : public HostTest, public ::testing::WithParamInterface<LayoutCase> {};

TEST_P(RecordLayout, BrokenWordIsRefusedByName) {
    static int serial = 0;
    std::string name = "LayoutProbe" + std::to_string(++serial);
    REALclassDefinition record = GoodRecord(name.c_str());
    GetParam().breakIt(record);
    try {
        host.RegisterHostClass(&record);
        FAIL() << "accepted a record with " << GetParam().what;
    } catch (const host::CallError &e) {
        EXPECT_NE(std::string(e.what()).find(GetParam().expected), std::string::npos) << e.what();
    }
    EXPECT_EQ(host.FindClass(name), nullptr);
}

INSTANTIATE_TEST_SUITE_P(
    Words, RecordLayout,
    ::testing::Values(
        LayoutCase{"version 8", [](REALclassDefinition &r) { r.version = 8; }, "word 0 (record version) is 8, expected 9"},
        LayoutCase{"no name", [](REALclassDefinition &r) { r.name = nullptr; }, "word 1 (name)"},
        LayoutCase{"word 4", [](REALclassDefinition &r) { r.reserved4 = 1; }, "word 4 must be 0"},
        LayoutCase{"word 17", [](REALclassDefinition &r) { r.reserved11_17[6] = 3; }, "word 17 must be 0, is 3"},
        LayoutCase{"count without table", [](REALclassDefinition &r) { r.methods = nullptr; },
                   "word 9 (table) is 0 but word 10 counts 1"},
        LayoutCase{"shared properties", [](REALclassDefinition &r) { r.sharedPropertyCount = 1; }, "words 21, 22"},
        LayoutCase{"mixed accessors",
                   [](REALclassDefinition &r) { r.properties[0].setter = Fn(&NoOp); },
                   "words 4 and 5 must both be 0xFFFFFFFF"},
        LayoutCase{"field outside the data", [](REALclassDefinition &r) { r.properties[0].param = 16; },
                   "outside the 16 bytes of instance data"},
        LayoutCase{"property word 8", [](REALclassDefinition &r) { r.properties[0].reserved8 = 1; },
                   "words 7 to 9 must be 0"},
        LayoutCase{"bad property type", [](REALclassDefinition &r) { r.properties[0].type = "no type"; },
                   "malformed type name"},
        LayoutCase{"method without function", [](REALclassDefinition &r) { r.methods[0].function = nullptr; },
                   "word 0 (function) is 0"},
        LayoutCase{"constant word 1", [](REALclassDefinition &r) { r.constants[0].reserved = 5; }, "word 1 must be 0"},
        LayoutCase{"malformed declaration", [](REALclassDefinition &r) { r.methods[0].declaration = "Run("; },
                   "malformed declaration \"Run(\" at column 5"},
        LayoutCase{"setter on a method with parameters",
                   [](REALclassDefinition &r) {
                       r.methods[0].declaration = "Run(x as integer) as integer";
                       r.methods[0].setterFunction = Fn(&NoOp);
                   },
                   "has a setter but is no property"},
        LayoutCase{"duplicate class name", [](REALclassDefinition &r) { r.name = "FixtureBase"; }, "already registered"},
        LayoutCase{"field overlapping an inherited one",
                   [](REALclassDefinition &r) {
                       r.superName = "RuntimeException";
                       r.properties[0].name = "Name";
                   },
                   "overlaps the inherited field \"Message\" of RuntimeException at offset 0"}));

TEST_F(HostTest, ValidHostClassIsServedWithItsSuperclassFields) {
    // Registered records live as long as the host.
    static REALproperty property = {0, "Value", "Integer", kPropertyFlags, kDirectFieldAccessor, kDirectFieldAccessor,
                                    4, 0, 0, 0};  // after the inherited Message
    static REALconstant constant = {"Answer = 42", 0, kConstantFlags};
    static REALclassDefinition record = MakeClassRecord({
        .name = "LayoutProbeGood",
        .superName = "RuntimeException",
        .dataSize = 16,
        .properties = {&property, 1},
        .constants = {&constant, 1},
    });
    const host::ClassInfo &cls = hosttest::HostClassOnce(&record);
    EXPECT_EQ(cls.superclass, host.FindClass("RuntimeException"));
    host::Value o = host.New("LayoutProbeGood");
    host.Set(o, "Message", host.String("inherited"));
    host.Set(o, "Value", host::Value::Integer(5));
    EXPECT_EQ(InstanceData<int32_t>(o.AsObject())[1], 5);
    EXPECT_EQ(host.Text(host.Get(o, "Message").AsString()), "inherited");
    EXPECT_EQ(host.Constant("LayoutProbeGood", "answer").AsInteger(), 42);
    EXPECT_TRUE(host.IsA(o, "runtimeexception"));
}

TEST(ClassDump, FixtureJsonHasEveryRecordInOrderWithItsWords) {
    ASSERT_NE(FixtureBundle(), nullptr);
    std::string json = host::ClassesJson(*FixtureBundle());
    const char *expectedPieces[] = {
        "{\"pluginVersion\": 9, \"records\": [\n  {\"kind\": \"class\", \"name\": \"FixtureBase\", \"superclass\": null, "
        "\"dataSize\": 24, \"flags\": 4, \"hasConstructor\": true, \"hasDestructor\": true,\n    \"properties\": [\n"
        "        {\"name\": \"Handle\", \"type\": \"Integer\", \"flags\": 6, \"field\": true, \"param\": 0},\n"
        "        {\"name\": \"Label\", \"type\": \"String\", \"flags\": 6, \"field\": true, \"param\": 4},\n"
        "        {\"name\": \"Scale\", \"type\": \"double\", \"flags\": 6, \"field\": false, \"param\": 8}\n      ],\n"
        "    \"methods\": [\n        {\"declaration\": \"Constructor()\", \"flags\": 4, \"hasSetter\": false},",
        "{\"declaration\": \"Scaled(x as double, factor as double = 2, label as string = \\\"x\\\", flag as "
        "boolean=false) as string\", \"flags\": 4, \"hasSetter\": false}",
        "{\"declaration\": \"Level as integer\", \"flags\": 4, \"hasSetter\": true}",
        "{\"declaration\": \"Broken(a as integer, b as integer\", \"flags\": 4, \"hasSetter\": false}\n      ],\n"
        "    \"constants\": [\n        {\"declaration\": \"FixtureOne = 1\", \"flags\": 0},",
        "{\"declaration\": \"FixtureBad = &hZZ\", \"flags\": 0}\n      ],\n    \"sharedMethods\": [\n"
        "        {\"declaration\": \"Make(handle as integer) as FixtureBase\", \"flags\": 4, \"hasSetter\": false},\n"
        "        {\"declaration\": \"Counter as integer\", \"flags\": 4, \"hasSetter\": true},",
        "  {\"kind\": \"class\", \"name\": \"FixtureMiddle\", \"superclass\": \"FixtureBase\", \"dataSize\": 32, "
        "\"flags\": 4, \"hasConstructor\": false, \"hasDestructor\": false,\n    \"properties\": [\n"
        "        {\"name\": \"Extra\", \"type\": \"Integer\", \"flags\": 6, \"field\": true, \"param\": 24}\n      ],\n"
        "    \"methods\": [],\n    \"constants\": [],\n    \"sharedMethods\": []},\n",
        "  {\"kind\": \"extension\", \"name\": \"RuntimeException\", \"superclass\": null, \"dataSize\": 0, \"flags\": "
        "1048576, \"hasConstructor\": false, \"hasDestructor\": false,\n    \"properties\": [],\n    \"methods\": [\n"
        "        {\"declaration\": \"Shout as string\", \"flags\": 1048576, \"hasSetter\": false}\n      ],\n"
        "    \"constants\": [],\n    \"sharedMethods\": []}\n]}\n",
    };
    size_t from = 0;
    for (const char *piece : expectedPieces) {
        size_t at = json.find(piece, from);
        EXPECT_NE(at, std::string::npos) << "missing or out of order:\n" << piece << "\n--- in ---\n" << json;
        if (at != std::string::npos) from = at;
    }
    EXPECT_EQ(json.find("FixtureBrokenLayout"), std::string::npos);
}

}  // namespace

namespace {

REALstring LateGreeting(REALobject self) {
    std::string text = "late " + std::to_string(*InstanceData<int32_t>(self));
    return hosttest::Entry<REALBuildStringProc>("REALBuildString")(text.data(), static_cast<int32_t>(text.size()));
}

// An extension may arrive before the host class it extends (the plug-in extends Window before a
// script front end registers it).
TEST_F(HostTest, ExtensionRegisteredBeforeItsHostClassServesItOnceItExists) {
    static REALmethodDefinition extensionMethods[] = {
        {Fn(&LateGreeting), nullptr, "Greeting as string", kHostClassFlags},
    };
    static REALclassDefinition extension =
        MakeClassRecord({.name = "LateHostClass", .methods = extensionMethods, .flags = kHostClassFlags});
    static REALproperty property = {0, "Handle", "Integer", kPropertyFlags, kDirectFieldAccessor, kDirectFieldAccessor,
                                    0, 0, 0, 0};
    static REALclassDefinition hostClass =
        MakeClassRecord({.name = "LateHostClass", .dataSize = 4, .properties = {&property, 1}});
    if (!host.FindClass("LateHostClass")) {
        hosttest::Entry<PluginRegisterClassExtensionProc>("PluginRegisterClassExtension")(&extension);
        EXPECT_EQ(host.FindClass("LateHostClass"), nullptr) << "an extension is no class";
    }
    const host::ClassInfo &cls = hosttest::HostClassOnce(&hostClass);
    ASSERT_EQ(cls.extensions.size(), 1u);
    host::Value o = host.New("LateHostClass");
    host.Set(o, "Handle", host::Value::Integer(3));
    EXPECT_EQ(host.Text(host.Get(o, "greeting").AsString()), "late 3");
}

}  // namespace
