// Shared set-up for the host tests: the one host, with the fixture bundle loaded once.
#pragma once

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <string>

#include "tkvhost/Host.h"

namespace hosttest {

inline host::Bundle *FixtureBundle() {
    static host::Bundle *bundle = [] {
        std::string error;
        host::Bundle *b = host::Host::Instance().LoadBundle(TKV_FIXTURE_BUNDLE, &error);
        if (!b) ADD_FAILURE() << error;
        return b;
    }();
    return bundle;
}

// The fixture's constructor and destructor calls since the last read.
inline std::string TakeLog() {
    using TakeLogProc = const char *(*)();
    auto take = reinterpret_cast<TakeLogProc>(dlsym(FixtureBundle()->handle, "FixtureTakeLog"));
    return take ? take() : "(no log)";
}

class HostTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_NE(FixtureBundle(), nullptr);
        TakeLog();
        host.UnwithholdAll();
        baseObjects = host.LiveObjects();
        baseStrings = host.LiveStrings();
        baseArrays = host.LiveArrays();
    }
    // Every test gives back what it took.
    void TearDown() override {
        host.UnwithholdAll();
        EXPECT_EQ(host.LiveObjects(), baseObjects) << "host objects leaked";
        EXPECT_EQ(host.LiveStrings(), baseStrings) << "host strings leaked";
        EXPECT_EQ(host.LiveArrays(), baseArrays) << "host arrays leaked";
    }
    host::Value NewBase(int32_t handle) { return host.New("FixtureBase", {host::Value::Integer(handle)}); }

    host::Host &host = host::Host::Instance();
    int32_t baseObjects = 0, baseStrings = 0, baseArrays = 0;
};

// Tests register host classes from static records; a repeated run finds them registered.
inline const host::ClassInfo &HostClassOnce(REALclassDefinition *record) {
    if (const host::ClassInfo *known = host::Host::Instance().FindClass(record->name)) return *known;
    return host::Host::Instance().RegisterHostClass(record);
}

// A record of a class with the given methods and properties, for a test to register.
inline REALclassDefinition ClassRecord(const char *name, const char *superName, REALmethodDefinition *methods,
                                       uint32_t methodCount, REALproperty *properties = nullptr,
                                       uint32_t propertyCount = 0) {
    REALclassDefinition r{};
    r.version = kRecordVersion;
    r.name = name;
    r.superName = superName;
    r.methods = methods;
    r.methodCount = methodCount;
    r.properties = properties;
    r.propertyCount = propertyCount;
    r.flags = kClassFlags;
    return r;
}

template <class Proc> Proc Entry(const char *name) {
    return reinterpret_cast<Proc>(host::Host::Instance().Resolve(name));
}

}  // namespace hosttest
