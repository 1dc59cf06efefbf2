// Call sites: a member resolved once per receiver class and kept, without regard to the case of
// its name; a site met by objects of several classes answers each by its own class, its errors
// are those of the same use by name, and one that failed to resolve finds the member once a
// registration makes it exist.
#include <vector>

#include "HostTestSupport.h"

namespace {

using host::CallError;
using host::CallSite;
using host::Value;

int32_t BaseTag(REALobject) { return 1; }
int32_t DerivedTag(REALobject) { return 2; }
int32_t ParentTag(REALobject) { return 3; }
int32_t AddToTag(REALobject, int32_t n) { return 10 + n; }

void RegisterBaseAndDerived() {
    static REALmethodDefinition base[] = {
        {Fn(&BaseTag), nullptr, "Tag as integer", kMethodFlags},
        {Fn(&AddToTag), nullptr, "Plus(n as integer) as integer", kMethodFlags},
    };
    static REALmethodDefinition derived[] = {{Fn(&DerivedTag), nullptr, "Tag as integer", kMethodFlags}};
    static REALclassDefinition baseRecord = hosttest::ClassRecord("CallSiteBase", nullptr, base, 2);
    static REALclassDefinition derivedRecord = hosttest::ClassRecord("CallSiteDerived", "CallSiteBase", derived, 1);
    hosttest::HostClassOnce(&baseRecord);
    hosttest::HostClassOnce(&derivedRecord);
}

class CallSiteTest : public hosttest::HostTest {};

TEST_F(CallSiteTest, OneSiteAnswersEachReceiverByItsOwnClassWhateverTheCaseOfTheName) {
    RegisterBaseAndDerived();
    Value base = host.New("CallSiteBase");
    Value derived = host.New("CallSiteDerived");
    CallSite tag("tAG");
    CallSite plus("PLUS");
    for (int round = 0; round < 3; ++round) {
        EXPECT_EQ(host.Get(base, tag).AsInteger(), 1) << "round " << round;
        EXPECT_EQ(host.Get(derived, tag).AsInteger(), 2) << "round " << round;
        const Value five[] = {Value::Integer(5)};
        EXPECT_EQ(host.Call(derived, plus, five).AsInteger(), 15) << "inherited, round " << round;
        EXPECT_EQ(host.Call(base, tag, {}).AsInteger(), 1) << "a getter called bare, round " << round;
    }
}

template <int N> int32_t NumberedTag(REALobject) { return 100 + N; }

// More classes in turn than a site keeps members for: each use answers by the receiver's own
// class, whichever classes the site met before and in whatever order.
TEST_F(CallSiteTest, ASiteMetByManyClassesInTurnAnswersEachByItsOwnClass) {
    static REALmethodDefinition tags[] = {
        {Fn(&NumberedTag<0>), nullptr, "Tag as integer", kMethodFlags},
        {Fn(&NumberedTag<1>), nullptr, "Tag as integer", kMethodFlags},
        {Fn(&NumberedTag<2>), nullptr, "Tag as integer", kMethodFlags},
        {Fn(&NumberedTag<3>), nullptr, "Tag as integer", kMethodFlags},
        {Fn(&NumberedTag<4>), nullptr, "Tag as integer", kMethodFlags},
        {Fn(&NumberedTag<5>), nullptr, "Tag as integer", kMethodFlags},
    };
    static const char *names[] = {"CallSiteMany0", "CallSiteMany1", "CallSiteMany2",
                                  "CallSiteMany3", "CallSiteMany4", "CallSiteMany5"};
    static REALclassDefinition records[6] = {
        hosttest::ClassRecord(names[0], nullptr, &tags[0], 1), hosttest::ClassRecord(names[1], nullptr, &tags[1], 1),
        hosttest::ClassRecord(names[2], nullptr, &tags[2], 1), hosttest::ClassRecord(names[3], nullptr, &tags[3], 1),
        hosttest::ClassRecord(names[4], nullptr, &tags[4], 1), hosttest::ClassRecord(names[5], nullptr, &tags[5], 1),
    };
    std::vector<Value> objects;
    for (REALclassDefinition &record : records) {
        hosttest::HostClassOnce(&record);
        objects.push_back(host.New(record.name));
    }
    CallSite tag("Tag");
    // Round robin, then back and forth, then one class again and again between the others.
    const int orders[][8] = {{0, 1, 2, 3, 4, 5, 0, 1}, {5, 4, 3, 2, 1, 0, 1, 2}, {3, 0, 3, 1, 3, 2, 3, 5}};
    for (const auto &order : orders) {
        for (int k : order) EXPECT_EQ(host.Get(objects[k], tag).AsInteger(), 100 + k) << names[k];
    }
}

REALobject gSelfSeen = nullptr;
int32_t SelfTag(REALobject self) {
    gSelfSeen = self;
    return 7;
}

// A member used through a declared class, as the host's compiler binds it: the declared class's
// function runs with the object itself, whatever class the object is of.
TEST_F(CallSiteTest, AMemberUsedThroughADeclaredClassRunsThatClasssFunctionOnTheObject) {
    RegisterBaseAndDerived();
    static REALmethodDefinition declared[] = {{Fn(&SelfTag), nullptr, "Seen as integer", kMethodFlags}};
    static REALclassDefinition declaredRecord = hosttest::ClassRecord("CallSiteDeclared", nullptr, declared, 1);
    hosttest::HostClassOnce(&declaredRecord);
    const host::ClassInfo *as = host.FindClass("CallSiteDeclared");
    ASSERT_NE(as, nullptr);
    Value other = host.New("CallSiteBase");  // not a CallSiteDeclared, nor of a subclass
    CallSite seen("seen"), tag("Tag");
    gSelfSeen = nullptr;
    EXPECT_EQ(host.Get(other, *as, seen).AsInteger(), 7);
    EXPECT_EQ(gSelfSeen, other.AsObject()) << "the function gets the object itself";
    EXPECT_EQ(host.Call(other, *as, seen, {}).AsInteger(), 7) << "a getter called bare";
    EXPECT_THROW(host.Get(other, seen), CallError) << "by its own class the object has no such member";
    EXPECT_EQ(host.Get(other, *host.FindClass("CallSiteBase"), tag).AsInteger(), 1);
    EXPECT_EQ(host.Get(other, tag).AsInteger(), 1) << "the site answers by the class it is used through";
    EXPECT_THROW(host.Get(Value(), *as, seen), host::ScriptException) << "Nil raises NilObjectException";
}

TEST_F(CallSiteTest, SiteUsesAnswerAsTheSameUsesByName) {
    RegisterBaseAndDerived();
    Value base = host.New("CallSiteBase");
    auto errorOf = [](auto &&use) -> std::string {
        try {
            use();
        } catch (const CallError &e) {
            return e.what();
        }
        return "(no error)";
    };
    CallSite missing("Missing"), plus("Plus"), tag("Tag");
    const Value text[] = {host.String("five")};
    EXPECT_EQ(errorOf([&] { host.Get(base, missing); }), errorOf([&] { host.Get(base, "Missing"); }));
    EXPECT_EQ(errorOf([&] { host.Get(base, plus); }), errorOf([&] { host.Get(base, "Plus"); }));
    EXPECT_EQ(errorOf([&] { host.Call(base, plus, text); }),
              errorOf([&] { host.Call(base, "Plus", {host.String("five")}); }));
    EXPECT_EQ(errorOf([&] { host.Set(base, tag, Value::Integer(1)); }),
              errorOf([&] { host.Set(base, "Tag", Value::Integer(1)); }));
    EXPECT_NE(errorOf([&] { host.Set(base, tag, Value::Integer(1)); }), "(no error)") << "Tag has no setter";
}

TEST_F(CallSiteTest, SiteThatFoundNothingFindsTheMemberOnceAnExtensionAddsIt) {
    static REALmethodDefinition late[] = {{Fn(&ParentTag), nullptr, "Late as integer", kMethodFlags}};
    static REALclassDefinition classRecord = hosttest::ClassRecord("CallSiteExtended", nullptr, nullptr, 0);
    static REALclassDefinition extensionRecord = hosttest::ClassRecord("CallSiteExtended", nullptr, late, 1);
    const host::ClassInfo &cls = hosttest::HostClassOnce(&classRecord);
    if (!cls.extensions.empty()) GTEST_SKIP() << "extended for good by an earlier run in this process";
    Value object = host.New("CallSiteExtended");
    CallSite site("late");
    EXPECT_THROW(host.Get(object, site), CallError);
    hosttest::Entry<void (*)(REALclassDefinition *)>("PluginRegisterClassExtension")(&extensionRecord);
    EXPECT_EQ(host.Get(object, site).AsInteger(), 3);
}

}  // namespace
