// Small helpers shared by the platform tests.
#pragma once

#include <Foundation/Foundation.h>
#include <TKVPlatform/Testing.h>
#include <gtest/gtest.h>
#include <objc/message.h>

#include <string>

inline SEL Sel(const char *name) { return sel_registerName(name); }
inline Class Cls(const char *name) { return objc_getClass(name); }

// The UTF-8 text of a string object.
inline std::string Text(id string) {
    if (!string) return "(nil)";
    const char *utf8 = objc::Send<const char *>(string, Sel("UTF8String"));
    return utf8 ? utf8 : "(null UTF8String)";
}
inline std::string Text(CFStringRef string) { return Text(reinterpret_cast<id>(const_cast<__CFString *>(string))); }

inline id AsId(CFTypeRef cf) { return reinterpret_cast<id>(const_cast<void *>(cf)); }

inline id New(const char *className) {
    return objc::Send<id>(objc::Send<id>(Cls(className), Sel("alloc")), Sel("init"));
}

// Every test runs inside an autorelease pool and must leave no object behind: after the pool is
// drained the live-object total is what it was before the test.
class PlatformTest : public ::testing::Test {
protected:
    void SetUp() override {
        liveBefore_ = TKVLiveObjectTotal();
        pool_ = New("NSAutoreleasePool");
    }
    void TearDown() override {
        objc::Send<void>(pool_, Sel("drain"));
        EXPECT_EQ(TKVLiveObjectTotal(), liveBefore_) << "objects leaked by the test";
    }
    id pool_ = nil;
    long liveBefore_ = 0;
};
