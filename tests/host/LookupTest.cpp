// How the host finds names: folded in ASCII only, and along a class's levels with the extensions
// of each level right after it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "HostTestSupport.h"
#include "tkvhost/Lookup.h"

namespace {

class LookupTest : public hosttest::HostTest {};

std::vector<std::string> LevelNames(const host::ClassInfo &cls) {
    std::vector<std::string> names;
    for (const host::ClassInfo *level : host::Levels(cls))
        names.push_back(level->isExtension ? "extension of " + level->name : level->name);
    return names;
}

TEST_F(LookupTest, LevelsRunFromTheClassToTheRootEachFollowedByItsExtensions) {
    EXPECT_EQ(LevelNames(*host.FindClass("FixtureLeaf")),
              (std::vector<std::string>{"FixtureLeaf", "FixtureMiddle", "FixtureBase"}));
    // The fixture bundle extends the host's RuntimeException, the superclass of NilObjectException.
    EXPECT_EQ(LevelNames(*host.FindClass("NilObjectException")),
              (std::vector<std::string>{"NilObjectException", "RuntimeException", "extension of RuntimeException"}));
}

TEST_F(LookupTest, AVisitThatAnswersTrueEndsTheWalkThere) {
    std::vector<std::string> seen;
    bool found = host::ForEachLevel(*host.FindClass("FixtureLeaf"), [&](const host::ClassInfo &level) {
        seen.push_back(level.name);
        return host::SameName(level.name, "fixturemiddle");
    });
    EXPECT_TRUE(found);
    EXPECT_EQ(seen, (std::vector<std::string>{"FixtureLeaf", "FixtureMiddle"}));
    EXPECT_FALSE(host::ForEachLevel(*host.FindClass("FixtureBase"), [](const host::ClassInfo &) { return false; }));
}

TEST_F(LookupTest, NamesFoldInAsciiOnly) {
    struct Case {
        const char *a, *b;
        int order;  // the sign of CompareFolded(a, b)
    };
    const Case cases[] = {
        {"Width", "wIDTH", 0}, {"a", "B", -1},    {"Z", "a", 1},         {"ab", "AB_", -1},
        {"", "", 0},           {"_", "a", -1},   {"\xC3\x89", "\xC3\xA9", -1},  // É and é stay apart
        {"[", "a", -1},  // '[' follows 'Z' but precedes 'a': letters fold before comparing
    };
    for (const Case &c : cases) {
        int order = host::CompareFolded(c.a, c.b);
        EXPECT_EQ((order > 0) - (order < 0), c.order) << c.a << " vs " << c.b;
        EXPECT_EQ(host::SameName(c.a, c.b), c.order == 0) << c.a << " vs " << c.b;
        EXPECT_EQ(host::CaseLess{}(c.a, c.b), c.order < 0) << c.a << " vs " << c.b;
        if (c.order == 0) {
            EXPECT_EQ(host::FoldedHash{}(c.a), host::FoldedHash{}(c.b)) << c.a;
        }
    }
    EXPECT_EQ(host::FoldCase("NSViewTKV_2"), "nsviewtkv_2");
}

}  // namespace
