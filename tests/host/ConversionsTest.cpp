// The host's conversion rules: how well each kind fits each declared type, that the checker's
// rule before the run agrees with the run's, and what values become when stored.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "HostTestSupport.h"
#include "tkvhost/Conversions.h"

namespace {

using host::Kind;
using host::Value;

// One value of each kind a script can hold; Nil stands for the nil literal.
std::vector<Value> SampleValues() {
    host::Host &host = host::Host::Instance();
    return {Value(),          Value::Integer(-3),       Value::UInt32(7),           Value::Int64(1ll << 40),
            Value::UInt64(9), Value::Double(2.5),       Value::Single(1.5f),        Value::Boolean(true),
            host.String("a"), Value::Ptr(nullptr),      Value::Color(0x102030)};
}

// The declared types of those kinds, as declarations write them.
const char *const kDeclaredTypes[] = {"integer", "uint32", "int64",   "uint64", "double",
                                      "single",  "boolean", "string", "ptr",    "color"};

struct FitCase {
    Value value;
    const char *type;
    host::FitRank rank;
};

class ConversionsTest : public hosttest::HostTest {};

TEST_F(ConversionsTest, EachKindFitsADeclaredTypeByTheHostsRanks) {
    const FitCase cases[] = {
        {Value::Integer(1), "integer", host::kExact},      {Value::Integer(1), "int64", host::kWidening},
        {Value::UInt64(1), "integer", host::kWidening},    {Value::Color(1), "uint32", host::kWidening},
        {Value::Double(1), "integer", host::kNarrowing},   {Value::Integer(1), "double", host::kToReal},
        {Value::Single(1), "double", host::kWidening},     {Value::Integer(1), "color", host::kWidening},
        {Value::Int64(1), "color", host::kNoMatch},        {Value::Double(1), "color", host::kNoMatch},
        {Value(), "string", host::kWidening},              {Value::Integer(1), "string", host::kNoMatch},
        {Value::Boolean(true), "integer", host::kNoMatch}, {Value::Integer(1), "boolean", host::kNoMatch},
        {Value::Integer(1), "ptr", host::kNarrowing},      {Value(), "ptr", host::kWidening},
        {Value::Int64(1), "ptr", host::kNoMatch},          {Value(), "integer", host::kNoMatch},
        {Value(), "FixtureBase", host::kWidening},         {Value(), "integer()", host::kWidening},
    };
    for (const FitCase &c : cases)
        EXPECT_EQ(host::ValueFit(c.value, host::ParseType(c.type)), c.rank) << c.value.Describe() << " as " << c.type;
}

TEST_F(ConversionsTest, ObjectsFitTheirClassAndItsAncestorsOnly) {
    Value leaf = host.New("FixtureLeaf");
    EXPECT_EQ(host::ValueFit(leaf, host::ParseType("FixtureLeaf")), host::kExact);
    EXPECT_EQ(host::ValueFit(leaf, host::ParseType("FixtureBase")), host::kWidening);
    EXPECT_EQ(host::ValueFit(leaf, host::ParseType("variant")), host::kWidening);
    Value base = NewBase(1);
    EXPECT_EQ(host::ValueFit(base, host::ParseType("FixtureLeaf")), host::kNoMatch);
    EXPECT_EQ(host::ValueFit(base, host::ParseType("FixtureNotRegistered")), host::kNoMatch);
    EXPECT_EQ(host::ValueFit(Value::Integer(1), host::ParseType("FixtureBase")), host::kNoMatch);
}

// An object the program declared as a class it is not of fits by that class, as the host's
// compiler trusts declared types; one of that class or a subclass fits by its own.
TEST_F(ConversionsTest, AnObjectFitsByTheClassItIsDeclaredAsWhenItIsNotOfIt) {
    const host::ClassInfo *base = host.FindClass("FixtureBase"), *leaf = host.FindClass("FixtureLeaf");
    ASSERT_TRUE(base && leaf);
    Value foreign = host.FolderItem("/");  // not a FixtureBase
    EXPECT_EQ(host::ValueFit(foreign, host::ParseType("FixtureBase")), host::kNoMatch);
    EXPECT_EQ(host::ValueFit(foreign, host::ParseType("FixtureBase"), nullptr, base), host::kExact);
    EXPECT_EQ(host::ValueFit(foreign, host::ParseType("FixtureLeaf"), nullptr, base), host::kNoMatch)
        << "declared as the base, it does not fit where the subclass is declared";
    EXPECT_EQ(host::ConvertTo(foreign, host::ParseType("FixtureBase"), nullptr, base).AsObject(), foreign.AsObject());
    Value ownLeaf = host.New("FixtureLeaf");
    EXPECT_EQ(host::ValueFit(ownLeaf, host::ParseType("FixtureLeaf"), nullptr, base), host::kExact)
        << "of a subclass of the declared class: by its own class";
}

// The checker asks the rule of kinds before the run, the call path of values during it: for
// every kind and declared type they give the same answer.
TEST_F(ConversionsTest, TheCheckBeforeTheRunAgreesWithTheRunForEveryKind) {
    for (const Value &v : SampleValues()) {
        if (v.IsNil()) continue;  // the nil literal's type is not known before the run
        for (const char *text : kDeclaredTypes) {
            host::TypeRef type = host::ParseType(text);
            bool fitsWhenRun = host::ValueFit(v, type) != host::kNoMatch;
            EXPECT_EQ(host::MayFit({v.kind()}, {type.kind}), fitsWhenRun) << v.Describe() << " as " << text;
        }
    }
}

// An object known before the run by its declared class fits where that class or an ancestor is
// declared, as the host's compiler decides; the other way takes a cast. Arrays go only to arrays.
TEST_F(ConversionsTest, TheCheckLetsADeclaredClassFitWhereItOrAnAncestorIsDeclared) {
    const host::ClassInfo *base = host.FindClass("FixtureBase"), *leaf = host.FindClass("FixtureLeaf");
    const host::ClassInfo *other = host.FindClass("FixtureRaising");
    ASSERT_TRUE(base && leaf && other);
    EXPECT_TRUE(host::MayFit({Kind::Object, leaf}, {Kind::Object, base}));
    EXPECT_TRUE(host::MayFit({Kind::Object, leaf}, {Kind::Object, leaf}));
    EXPECT_FALSE(host::MayFit({Kind::Object, base}, {Kind::Object, leaf})) << "a cast, FixtureLeaf(x), is needed";
    EXPECT_FALSE(host::MayFit({Kind::Object, other}, {Kind::Object, base}));
    EXPECT_TRUE(host::MayFit({Kind::Object, nullptr}, {Kind::Object, base}));
    EXPECT_FALSE(host::MayFit({Kind::Integer, nullptr, true}, {Kind::Integer}));
    EXPECT_TRUE(host::MayFit({Kind::Integer, nullptr, true}, {Kind::Integer, nullptr, true}));
    EXPECT_FALSE(host::MayFit({Kind::Double, nullptr, true}, {Kind::Integer, nullptr, true}))
        << "an array's elements are not converted: Double() is no Integer()";
    EXPECT_FALSE(host::MayFit({Kind::String, nullptr, true}, {Kind::Integer, nullptr, true}));
    EXPECT_FALSE(host::MayFit({Kind::String}, {Kind::Object, base}));
    // For an object of the class it is declared as, the check and the run give the same answer.
    const Value objects[] = {NewBase(1), host.New("FixtureLeaf")};
    for (const Value &object : objects)
        for (const char *declared : {"FixtureBase", "FixtureLeaf", "FixtureRaising"}) {
            bool fitsWhenRun = host::ValueFit(object, host::ParseType(declared)) != host::kNoMatch;
            EXPECT_EQ(host::MayFit({Kind::Object, host.ClassOf(object.AsObject())}, {Kind::Object, host.FindClass(declared)}),
                      fitsWhenRun)
                << object.Describe() << " as " << declared;
        }
}

TEST_F(ConversionsTest, StoredValuesTakeTheVariablesType) {
    struct StoreCase {
        Value value;
        const char *type;
        const char *stored;  // as Describe shows it
    };
    const StoreCase cases[] = {
        {Value::Double(2.9), "integer", "Integer 2"},
        {Value::Double(-2.9), "integer", "Integer -2"},
        {Value::Double(1e20), "integer", "Integer 2147483647"},
        {Value::Double(std::nan("")), "integer", "Integer 0"},
        {Value::Integer(-1), "uint32", "UInt32 4294967295"},
        {Value::Int64((1ll << 32) + 5), "integer", "Integer 5"},
        {Value::Integer(3), "double", "Double 3"},
        {Value::Double(0.1), "single", "Single 0.100000001"},
        {Value::UInt32(0x112233), "color", "Color &h112233"},
        {Value(), "string", "String \"\""},
        {Value(), "FixtureBase", "Nil"},
    };
    for (const StoreCase &c : cases)
        EXPECT_EQ(host::ConvertForStore(c.value, host::ParseType(c.type), false).Describe(), c.stored)
            << c.value.Describe() << " as " << c.type;
}

TEST_F(ConversionsTest, WhatCannotBeStoredIsRefused) {
    Value array = host.NewArray(Kind::Integer);
    EXPECT_EQ(host::ConvertForStore(array, host::ParseType("integer"), true).AsArray(), array.AsArray());
    // An array variable holds arrays of its own elements only, whatever the check could see.
    EXPECT_THROW(host::ConvertForStore(array, host::ParseType("double"), true), host::CallError);
    EXPECT_THROW(host::ConvertForStore(host.NewArray(Kind::String), host::ParseType("integer"), true), host::CallError);
    EXPECT_TRUE(host::ConvertForStore(Value(), host::ParseType("integer"), true).IsNil());
    EXPECT_THROW(host::ConvertForStore(Value::Integer(1), host::ParseType("integer"), true), host::CallError);
    EXPECT_THROW(host::ConvertForStore(array, host::ParseType("integer"), false), host::CallError);
    EXPECT_THROW(host::ConvertForStore(host.String("1"), host::ParseType("integer"), false), host::CallError);
    EXPECT_THROW(host::ConvertForStore(Value::Integer(1), host::ParseType("boolean"), false), host::CallError);
    EXPECT_THROW(host::ConvertForStore(NewBase(1), host::ParseType("FixtureLeaf"), false), host::CallError);
}

TEST_F(ConversionsTest, TypesAreTheSameByKindClassNameAndElement) {
    struct SameCase {
        const char *a, *b;
        bool same;
    };
    const SameCase cases[] = {
        {"integer", "int32", true},          {"integer", "Integer", true},     {"integer", "int64", false},
        {"FixtureBase", "fixturebase", true}, {"FixtureBase", "FixtureLeaf", false}, {"FixtureBase", "variant", false},
        {"string()", "String()", true},      {"string()", "string", false},    {"integer()", "double()", false},
        {"FixtureBase()", "FixtureLeaf()", false},
    };
    for (const SameCase &c : cases)
        EXPECT_EQ(host::SameType(host::ParseType(c.a), host::ParseType(c.b)), c.same) << c.a << " and " << c.b;
}

TEST_F(ConversionsTest, IntegralBitsAreTwosComplementWidenedTo64) {
    EXPECT_EQ(host::IntegralBits(Value::Integer(-1)), ~uint64_t{0});
    EXPECT_EQ(host::IntegralBits(Value::UInt32(0xFFFFFFFFu)), 0xFFFFFFFFull);
    EXPECT_EQ(host::IntegralBits(Value::Color(0xABCDEF)), 0xABCDEFull);
    EXPECT_EQ(host::IntegralBits(Value::Int64(-2)), ~uint64_t{1});
    EXPECT_EQ(host::IntegralBits(Value::Double(3)), 0u);
}

}  // namespace
