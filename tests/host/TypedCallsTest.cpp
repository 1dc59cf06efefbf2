// Reads and assignments of computed properties and property entries of every kind, as a script
// makes them through call sites and by name: the value arrives as the entry's own type, a value
// of another kind is converted by the host's rules or refused before the entry runs, results that
// are references carry exactly one reference, and a raise by the entry surfaces once it returns.
#include <cstring>
#include <iterator>
#include <string>
#include <type_traits>

#include "HostTestSupport.h"

namespace {

using host::CallError;
using host::CallSite;
using host::Kind;
using host::Value;

// One store per kind, shared by the computed property (method entries) and the property entry
// of that kind; the property entry's parameter word is a tag it checks.
struct Store {
    int32_t integer = 0;
    uint32_t uint32 = 0;
    int64_t int64 = 0;
    uint64_t uint64 = 0;
    double real = 0;
    float single = 0;
    RBBoolean boolean = 0;
    void *ptr = nullptr;
    uint32_t color = 0;
    REALobject object = nullptr;  // borrowed: the test keeps the object alive
    REALstring string = nullptr;  // one reference, given back by the next store and the test
    int writes = 0;
    uint32_t lastParam = 0;
} gStore;

constexpr uint32_t kParam = 0x5EED;

template <auto Field> auto Get(REALobject) { return gStore.*Field; }
template <auto Field> void Set(REALobject, std::remove_reference_t<decltype(gStore.*Field)> v) {
    gStore.*Field = v;
    ++gStore.writes;
}
template <auto Field> auto GetParam(REALobject, uint32_t param) {
    gStore.lastParam = param;
    return gStore.*Field;
}
template <auto Field> void SetParam(REALobject, uint32_t param, std::remove_reference_t<decltype(gStore.*Field)> v) {
    gStore.lastParam = param;
    gStore.*Field = v;
    ++gStore.writes;
}

auto Lock = [](REALstring s) { hosttest::Entry<void (*)(REALstring)>("REALLockString")(s); };
auto Unlock = [](REALstring s) { hosttest::Entry<void (*)(REALstring)>("REALUnlockString")(s); };

// The string result carries a reference for the caller; the store keeps its own.
REALstring GetString(REALobject) {
    Lock(gStore.string);
    return gStore.string;
}
void SetString(REALobject, REALstring s) {
    Lock(s);
    Unlock(gStore.string);
    gStore.string = s;
    ++gStore.writes;
}
REALobject GetObject(REALobject) {
    hosttest::Entry<void (*)(REALobject)>("REALLockObject")(gStore.object);
    return gStore.object;
}

double Raising(REALobject) {
    REALobject e = host::Host::Instance().NewInstance("RuntimeException");
    host::Host::Instance().RaiseException(e);
    host::Host::Instance().Unlock(e);
    return 1.5;
}

// Twelve argument words with the receiver, and thirteen: either side of the most a direct call
// takes. Each argument weighted by its place, so that one read from the wrong words shows.
double TwelveWords(REALobject, double a, double b, double c, double d, double e, int32_t f) {
    return a + 2 * b + 3 * c + 4 * d + 5 * e + 6 * f;
}
double ThirteenWords(REALobject, double a, double b, double c, double d, double e, int64_t f) {
    return a + 2 * b + 3 * c + 4 * d + 5 * e + 6 * static_cast<double>(f);
}
// One of each width in an order that puts eight-byte values at odd words.
double Mixed(REALobject, RBBoolean a, double b, float c, int64_t d, int32_t e, uint64_t f) {
    return (a ? 1 : 0) + 2 * b + 3 * c + 4 * static_cast<double>(d) + 5 * e + 6 * static_cast<double>(f);
}

#define FN(f) reinterpret_cast<void (*)(void)>(f)

REALmethodDefinition gMethods[] = {
    {FN(&Get<&Store::integer>), FN(&Set<&Store::integer>), "AnInteger as integer", kMethodFlags},
    {FN(&Get<&Store::uint32>), FN(&Set<&Store::uint32>), "AUInt32 as uint32", kMethodFlags},
    {FN(&Get<&Store::int64>), FN(&Set<&Store::int64>), "AnInt64 as int64", kMethodFlags},
    {FN(&Get<&Store::uint64>), FN(&Set<&Store::uint64>), "AUInt64 as uint64", kMethodFlags},
    {FN(&Get<&Store::real>), FN(&Set<&Store::real>), "ADouble as double", kMethodFlags},
    {FN(&Get<&Store::single>), FN(&Set<&Store::single>), "ASingle as single", kMethodFlags},
    {FN(&Get<&Store::boolean>), FN(&Set<&Store::boolean>), "ABoolean as boolean", kMethodFlags},
    {FN(&Get<&Store::ptr>), FN(&Set<&Store::ptr>), "APtr as ptr", kMethodFlags},
    {FN(&Get<&Store::color>), FN(&Set<&Store::color>), "AColor as color", kMethodFlags},
    {FN(&GetString), FN(&SetString), "AString as string", kMethodFlags},
    {FN(&GetObject), FN(&Set<&Store::object>), "AnObject as TypedCallsThing", kMethodFlags},
    {FN(&Raising), nullptr, "Raises as double", kMethodFlags},
    {FN(&TwelveWords), nullptr, "Twelve(a as double, b as double, c as double, d as double, e as double, f as integer) as double", kMethodFlags},
    {FN(&ThirteenWords), nullptr, "Thirteen(a as double, b as double, c as double, d as double, e as double, f as int64) as double", kMethodFlags},
    {FN(&Mixed), nullptr, "Mixed(a as boolean, b as double, c as single, d as int64, e as integer, f as uint64) as double", kMethodFlags},
};

REALproperty gProperties[] = {
    {0, "PInteger", "integer", kPropertyFlags, FN(&GetParam<&Store::integer>), FN(&SetParam<&Store::integer>), kParam, 0, 0, 0},
    {0, "PInt64", "int64", kPropertyFlags, FN(&GetParam<&Store::int64>), FN(&SetParam<&Store::int64>), kParam, 0, 0, 0},
    {0, "PDouble", "double", kPropertyFlags, FN(&GetParam<&Store::real>), FN(&SetParam<&Store::real>), kParam, 0, 0, 0},
    {0, "PSingle", "single", kPropertyFlags, FN(&GetParam<&Store::single>), FN(&SetParam<&Store::single>), kParam, 0, 0, 0},
    {0, "PBoolean", "boolean", kPropertyFlags, FN(&GetParam<&Store::boolean>), FN(&SetParam<&Store::boolean>), kParam, 0, 0, 0},
};

class TypedCallsTest : public hosttest::HostTest {
protected:
    void SetUp() override {
        HostTest::SetUp();
        static REALclassDefinition thing =
            hosttest::ClassRecord("TypedCallsThing", nullptr, gMethods, std::size(gMethods), gProperties,
                                  std::size(gProperties));
        static REALclassDefinition sub = hosttest::ClassRecord("TypedCallsSub", "TypedCallsThing", nullptr, 0);
        static REALclassDefinition other = hosttest::ClassRecord("TypedCallsOther", nullptr, nullptr, 0);
        hosttest::HostClassOnce(&thing);
        hosttest::HostClassOnce(&sub);
        hosttest::HostClassOnce(&other);
        gStore = Store();
        self = host.New("TypedCallsThing");
    }
    void TearDown() override {
        Unlock(gStore.string);
        gStore = Store();
        self = Value();
        HostTest::TearDown();
    }
    // Assigned and read back through a call site, and then by name.
    Value RoundTrip(const char *member, const Value &value) {
        CallSite site(member);
        host.Set(self, site, value);
        Value back = host.Get(self, site);
        host.Set(self, member, value);
        EXPECT_EQ(host.Get(self, member).Describe(), back.Describe()) << member << ": by name as through a site";
        return back;
    }
    Value self;
};

struct Case {
    const char *member;
    Value value;
    std::string back;  // Describe() of what the read gives back
};
void PrintTo(const Case &c, std::ostream *os) { *os << c.member << " <- " << c.value.Describe(); }

class TypedRoundTrip : public TypedCallsTest, public ::testing::WithParamInterface<Case> {};

TEST_P(TypedRoundTrip, AssignedValueComesBackAsTheDeclaredKind) {
    const Case &c = GetParam();
    EXPECT_EQ(RoundTrip(c.member, c.value).Describe(), c.back);
    EXPECT_EQ(gStore.writes, 2) << "the setter ran once per assignment";
    if (c.member[0] == 'P') {
        EXPECT_EQ(gStore.lastParam, kParam) << "a property entry gets its parameter word";
    }
}

INSTANTIATE_TEST_SUITE_P(
    EveryKind, TypedRoundTrip,
    ::testing::Values(
        // Of the declared kind itself: passed as it is, every bit of it.
        Case{"AnInteger", Value::Integer(INT32_MIN), "Integer -2147483648"},
        Case{"AUInt32", Value::UInt32(0xFFFFFFFEu), "UInt32 4294967294"},
        Case{"AnInt64", Value::Int64(-(int64_t{1} << 40) - 3), "Int64 -1099511627779"},
        Case{"AUInt64", Value::UInt64(~uint64_t{1}), "UInt64 18446744073709551614"},
        Case{"ADouble", Value::Double(-0.1), Value::Double(-0.1).Describe()},
        Case{"ASingle", Value::Single(1.1f), Value::Single(1.1f).Describe()},
        Case{"ABoolean", Value::Boolean(true), Value::Boolean(true).Describe()},
        Case{"ABoolean", Value::Boolean(false), Value::Boolean(false).Describe()},
        Case{"APtr", Value::Ptr(reinterpret_cast<void *>(0x1234560)), Value::Ptr(reinterpret_cast<void *>(0x1234560)).Describe()},
        Case{"AColor", Value::Color(0x00FF8800), Value::Color(0x00FF8800).Describe()},
        Case{"PInteger", Value::Integer(-7), "Integer -7"},
        Case{"PInt64", Value::Int64(int64_t{1} << 62), "Int64 4611686018427387904"},
        Case{"PDouble", Value::Double(1e300), Value::Double(1e300).Describe()},
        Case{"PSingle", Value::Single(-2.5f), Value::Single(-2.5f).Describe()},
        Case{"PBoolean", Value::Boolean(true), Value::Boolean(true).Describe()},
        // Of another kind: converted by the host's rules first.
        Case{"ADouble", Value::Integer(3), Value::Double(3).Describe()},
        Case{"ASingle", Value::Double(0.1), Value::Single(0.1f).Describe()},
        Case{"AnInteger", Value::Double(-2.7), "Integer -2"},
        Case{"AnInt64", Value::Integer(-1), "Int64 -1"},
        Case{"AUInt32", Value::Integer(-1), "UInt32 4294967295"},
        Case{"PDouble", Value::Integer(-4), Value::Double(-4).Describe()},
        Case{"PInteger", Value::Double(1e20), "Integer 2147483647"},
        Case{"APtr", Value(), Value::Ptr(nullptr).Describe()}));

TEST_F(TypedCallsTest, ArgumentsOfEveryWidthArriveInPlaceWhateverTheirNumberOfWords) {
    const Value twelve[] = {Value::Double(1.5), Value::Double(-2), Value::Double(1e10), Value::Double(0.25),
                            Value::Double(-7), Value::Integer(-100)};
    const Value thirteen[] = {Value::Double(1.5), Value::Double(-2), Value::Double(1e10), Value::Double(0.25),
                              Value::Double(-7), Value::Int64(int64_t{1} << 40)};
    const Value mixed[] = {Value::Boolean(true), Value::Double(0.5), Value::Single(0.25f), Value::Int64(-3),
                           Value::Integer(11), Value::UInt64(uint64_t{1} << 50)};
    const double expected12 = 1.5 - 4 + 3e10 + 1 - 35 - 600;
    const double expected13 = 1.5 - 4 + 3e10 + 1 - 35 + 6 * static_cast<double>(int64_t{1} << 40);
    const double expectedMixed = 1 + 1 + 0.75 - 12 + 55 + 6 * static_cast<double>(uint64_t{1} << 50);
    CallSite twelveSite("Twelve"), thirteenSite("Thirteen"), mixedSite("Mixed");
    for (int round = 0; round < 2; ++round) {
        EXPECT_EQ(host.Call(self, twelveSite, twelve).AsDouble(), expected12);
        EXPECT_EQ(host.Call(self, thirteenSite, thirteen).AsDouble(), expected13);
        EXPECT_EQ(host.Call(self, mixedSite, mixed).AsDouble(), expectedMixed);
    }
    // Converted arguments take the general path to the same call.
    EXPECT_EQ(host.Call(self, "Twelve", {Value::Integer(1), Value::Double(-2), Value::Double(1e10), Value::Double(0.25),
                                         Value::Double(-7), Value::Double(-100.9)})
                  .AsDouble(),
              expected12 - 0.5);
}

TEST_F(TypedCallsTest, AValueThatDoesNotFitIsRefusedBeforeTheSetterRuns) {
    for (const char *member : {"ABoolean", "PBoolean"}) {
        CallSite site(member);
        EXPECT_THROW(host.Set(self, site, Value::Integer(1)), CallError) << member;
        EXPECT_THROW(host.Set(self, member, Value::Integer(1)), CallError) << member;
    }
    EXPECT_THROW(host.Set(self, CallSite("ADouble"), host.String("1")), CallError);
    EXPECT_THROW(host.Set(self, CallSite("AString"), Value::Integer(1)), CallError);
    EXPECT_EQ(gStore.writes, 0);
}

TEST_F(TypedCallsTest, StringsAndObjectsKeepExactReferences) {
    Value text = host.String("typed");
    CallSite string("AString");
    host.Set(self, string, text);
    EXPECT_EQ(host.RefCount(text.AsString()), 2) << "ours and the store's";
    {
        Value back = host.Get(self, string);
        EXPECT_EQ(back.AsString(), text.AsString());
        EXPECT_EQ(host.RefCount(text.AsString()), 3) << "the result carries one";
    }
    EXPECT_EQ(host.RefCount(text.AsString()), 2) << "and gave it back";
    host.Set(self, string, Value());
    EXPECT_EQ(gStore.string, nullptr) << "Nil is the nil string";
    EXPECT_EQ(host.RefCount(text.AsString()), 1);

    CallSite object("AnObject");
    Value sub = host.New("TypedCallsSub");
    host.Set(self, object, sub);
    EXPECT_EQ(gStore.object, sub.AsObject()) << "a subclass fits";
    EXPECT_EQ(host.RefCount(sub.AsObject()), 1) << "the setter borrows it";
    {
        Value back = host.Get(self, object);
        EXPECT_EQ(back.AsObject(), sub.AsObject());
        EXPECT_EQ(host.RefCount(sub.AsObject()), 2) << "the result carries one";
    }
    EXPECT_EQ(host.RefCount(sub.AsObject()), 1);
    Value other = host.New("TypedCallsOther");
    EXPECT_THROW(host.Set(self, object, other), CallError) << "an object of an unrelated class is refused";
    EXPECT_EQ(gStore.object, sub.AsObject());
    host.Set(self, object, Value());
    EXPECT_EQ(gStore.object, nullptr) << "Nil fits an object";
    EXPECT_TRUE(host.Get(self, object).IsNil());
}

TEST_F(TypedCallsTest, ARaiseByTheGetterSurfacesOnceItReturnsAndANilReceiverRaises) {
    CallSite raises("Raises");
    try {
        host.Get(self, raises);
        ADD_FAILURE() << "no exception";
    } catch (const host::ScriptException &e) {
        EXPECT_EQ(e.ClassName(), "RuntimeException");
    }
    CallSite integer("AnInteger");
    try {
        host.Get(Value(), integer);
        ADD_FAILURE() << "no exception";
    } catch (const host::ScriptException &e) {
        EXPECT_EQ(e.ClassName(), "NilObjectException");
    }
    EXPECT_THROW(host.Set(Value(), integer, Value::Integer(1)), host::ScriptException);
    EXPECT_EQ(gStore.writes, 0);
}

}  // namespace
