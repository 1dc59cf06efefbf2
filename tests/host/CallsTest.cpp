// Calls by declaration through libffi: every argument and result type, byref, defaults, overload
// choice and its errors, arrays, computed properties, shared members, constants, extensions,
// exceptions raised after the plug-in function returns, and message boxes.
#include <cmath>
#include <limits>

#include "HostTestSupport.h"

namespace {

using hosttest::HostTest;
using hosttest::TakeLog;
using host::CallError;
using host::Kind;
using host::Value;

class CallTest : public HostTest {
public:
    Value NewBaseFor() { return NewBase(1); }

protected:
    void SetUp() override {
        HostTest::SetUp();
        self = NewBase(7);
    }
    void TearDown() override {
        self = Value();
        TakeLog();
        HostTest::TearDown();
    }
    std::string CallText(const char *name, std::vector<Value> args) {
        return host.Text(host.Call(self, name, std::move(args)).AsString());
    }
    std::string ErrorOf(const std::function<void()> &f) {
        try {
            f();
        } catch (const CallError &e) {
            return e.what();
        }
        return "(no error)";
    }
    Value self;
};

struct EchoCase {
    const char *method;
    Value value;
};

void PrintTo(const EchoCase &c, std::ostream *os) { *os << c.method; }

class Echo : public CallTest, public ::testing::WithParamInterface<EchoCase> {};

TEST_P(Echo, ValueGoesOutAndComesBackThroughItsDeclaredType) {
    const EchoCase &c = GetParam();
    Value back = host.Call(self, c.method, {c.value});
    ASSERT_EQ(back.kind(), c.value.kind()) << back.Describe();
    EXPECT_EQ(back.Describe(), c.value.Describe());
}

INSTANTIATE_TEST_SUITE_P(
    Types, Echo,
    ::testing::Values(EchoCase{"EchoInteger", Value::Integer(INT32_MIN)},
                      EchoCase{"EchoUInt32", Value::UInt32(0xFFFFFFFEu)},
                      EchoCase{"EchoInt64", Value::Int64(-(int64_t{1} << 40) - 3)},
                      EchoCase{"EchoUInt64", Value::UInt64(std::numeric_limits<uint64_t>::max() - 1)},
                      EchoCase{"EchoDouble", Value::Double(0.1)},
                      EchoCase{"EchoDouble", Value::Double(-1e300)},
                      EchoCase{"EchoSingle", Value::Single(1.1f)},
                      EchoCase{"EchoBoolean", Value::Boolean(true)},
                      EchoCase{"EchoBoolean", Value::Boolean(false)},
                      EchoCase{"EchoColor", Value::Color(0x00FF8800)},
                      EchoCase{"EchoPtr", Value::Ptr(reinterpret_cast<void *>(0x1234560))}));

TEST_F(CallTest, EveryArgumentSlotArrivesInPlace) {
    EXPECT_EQ(CallText("Describe", {Value::Boolean(true), Value::Double(2.25), Value::Single(-0.5f),
                                    Value::Int64(int64_t{1} << 33), Value::Integer(-9),
                                    Value::UInt64(uint64_t{1} << 63), host.String("tail")}),
              "true 2.250 -0.500 8589934592 -9 9223372036854775808 tail");
}

TEST_F(CallTest, BooleanResultIsOneByte) {
    EXPECT_FALSE(host.Get(self, "LowByteFalse").AsBoolean()) << "bits above the low byte are not the result";
    EXPECT_TRUE(host.Get(self, "LowByteTrue").AsBoolean());
}

TEST_F(CallTest, ArgumentsAreConvertedByTheDeclaredTypes) {
    EXPECT_EQ(host.Call(self, "EchoDouble", {Value::Integer(3)}).AsDouble(), 3.0);
    EXPECT_EQ(host.Call(self, "EchoSingle", {Value::Double(0.1)}).AsSingle(), 0.1f) << "rounded to nearest float";
    EXPECT_EQ(host.Call(self, "EchoInteger", {Value::Double(2.7)}).AsInteger(), 2);
    EXPECT_EQ(host.Call(self, "EchoInteger", {Value::Double(-2.7)}).AsInteger(), -2);
    EXPECT_EQ(host.Call(self, "EchoInteger", {Value::Double(1e20)}).AsInteger(), INT32_MAX);
    EXPECT_EQ(host.Call(self, "EchoInteger", {Value::Double(NAN)}).AsInteger(), 0);
    EXPECT_EQ(host.Call(self, "EchoInt64", {Value::Integer(-1)}).AsInt64(), -1);
    EXPECT_EQ(host.Call(self, "EchoUInt32", {Value::Integer(-1)}).AsUInt32(), 0xFFFFFFFFu);
    EXPECT_EQ(host.Call(self, "EchoColor", {Value::Integer(0xABCDEF)}).AsColor(), 0xABCDEFu);
    EXPECT_TRUE(host.Call(self, "EchoString", {Value()}).IsNil()) << "Nil passes as the empty string";
    std::string error = ErrorOf([&] { host.Call(self, "EchoBoolean", {Value::Integer(1)}); });
    EXPECT_NE(error.find("no declaration of FixtureBase.EchoBoolean matches the arguments (Integer 1)"), std::string::npos)
        << error;
    EXPECT_NE(error.find("EchoBoolean(x as boolean) as boolean"), std::string::npos) << error;
}

TEST_F(CallTest, StringArgumentIsBorrowedAndStringResultCarriesOneReference) {
    Value s = host.String("echo");
    Value back = host.Call(self, "EchoString", {s});
    EXPECT_EQ(back.AsString(), s.AsString());
    EXPECT_EQ(host.RefCount(s.AsString()), 2) << "ours and the result's";
}

TEST_F(CallTest, ByRefParametersWriteBackIntoTheCallersValues) {
    Value a = Value::Double(1.0), b = Value::Integer(4);
    host.Call(self, "GetPair", {Value::ByRef(a), Value::ByRef(b)});
    EXPECT_EQ(a.AsDouble(), 2.5);
    EXPECT_EQ(b.AsInteger(), 47);
    Value i = Value::Integer(1);
    host.Call(self, "GetPair", {Value::ByRef(i), Value::ByRef(b)});
    EXPECT_EQ(i.kind(), Kind::Double) << "the variable now holds the parameter's type";
    EXPECT_EQ(i.AsDouble(), 2.5);
    std::string error = ErrorOf([&] { host.Call(self, "GetPair", {Value::Double(1), Value::ByRef(b)}); });
    EXPECT_NE(error.find("no declaration"), std::string::npos) << "a byref parameter needs a variable: " << error;
}

TEST_F(CallTest, ByRefStringReplacedByTheCalleeIsOwnedOnce) {
    Value s = host.String("inner");
    host.Call(self, "Decorate", {Value::ByRef(s)});
    EXPECT_EQ(host.Text(s.AsString()), "[inner]");
    EXPECT_EQ(host.RefCount(s.AsString()), 1);
    EXPECT_EQ(host.LiveStrings(), baseStrings + 1) << "the old string was ours alone and went with the assignment";
}

TEST_F(CallTest, DefaultsFillMissingTrailingArguments) {
    EXPECT_EQ(CallText("Scaled", {Value::Double(1.5)}), "x=3");
    EXPECT_EQ(CallText("Scaled", {Value::Double(1.5), Value::Integer(4)}), "x=6");
    EXPECT_EQ(CallText("Scaled", {Value::Double(1), Value::Double(1), host.String("y")}), "y=1");
    EXPECT_EQ(CallText("Scaled", {Value::Double(1), Value::Double(1), host.String("y"), Value::Boolean(true)}), "y=1!");
    std::string error = ErrorOf([&] { host.Call(self, "Scaled", {}); });
    EXPECT_NE(error.find("Scaled(x as double, factor as double = 2"), std::string::npos) << error;
}

struct OverloadCase {
    const char *what;
    std::function<std::vector<Value>(CallTest &)> args;
    const char *chosen;
};

void PrintTo(const OverloadCase &c, std::ostream *os) { *os << c.what; }

class Overload : public CallTest, public ::testing::WithParamInterface<OverloadCase> {};

TEST_P(Overload, ExactTypesBeatConversions) {
    EXPECT_EQ(CallText("Pick", GetParam().args(*this)), GetParam().chosen);
}

INSTANTIATE_TEST_SUITE_P(
    Choice, Overload,
    ::testing::Values(
        OverloadCase{"integer", [](CallTest &) { return std::vector<Value>{Value::Integer(1)}; }, "integer"},
        OverloadCase{"double", [](CallTest &) { return std::vector<Value>{Value::Double(1)}; }, "double"},
        OverloadCase{"single widens to double", [](CallTest &) { return std::vector<Value>{Value::Single(1)}; }, "double"},
        OverloadCase{"int64 stays in the integer family",
                     [](CallTest &) { return std::vector<Value>{Value::Int64(1)}; }, "integer"},
        OverloadCase{"string", [](CallTest &) { return std::vector<Value>{host::String("s")}; }, "string"},
        OverloadCase{"exact class", [](CallTest &t) { return std::vector<Value>{t.NewBaseFor()}; }, "FixtureBase"},
        OverloadCase{"subclass picks its own overload",
                     [](CallTest &) { return std::vector<Value>{Value::AdoptObject(host::Host::Instance().NewInstance("FixtureLeaf"))}; },
                     "FixtureLeaf"},
        OverloadCase{"middle class converts to its superclass",
                     [](CallTest &) { return std::vector<Value>{Value::AdoptObject(host::Host::Instance().NewInstance("FixtureMiddle"))}; },
                     "FixtureBase"},
        OverloadCase{"two arguments", [](CallTest &) { return std::vector<Value>{Value::Integer(1), Value::Integer(2)}; }, "two"}),
    [](const ::testing::TestParamInfo<OverloadCase> &info) {
        std::string name = info.param.what;
        for (char &ch : name)
            if (!isalnum(static_cast<unsigned char>(ch))) ch = '_';
        return name;
    });

TEST_F(CallTest, AmbiguousMissingAndMalformedCallsNameTheDeclarations) {
    std::string ambiguous = ErrorOf([&] { host.Call(self, "Amb", {Value::Integer(1), Value::Integer(1)}); });
    EXPECT_NE(ambiguous.find("is ambiguous between:"), std::string::npos) << ambiguous;
    EXPECT_NE(ambiguous.find("Amb(a as integer, b as double)"), std::string::npos) << ambiguous;
    EXPECT_NE(ambiguous.find("Amb(a as double, b as integer)"), std::string::npos) << ambiguous;
    EXPECT_EQ(ErrorOf([&] { host.Call(self, "Amb", {Value::Integer(1), Value::Double(1)}); }), "(no error)");

    std::string nil = ErrorOf([&] { host.Call(self, "Pick", {Value()}); });
    EXPECT_NE(nil.find("ambiguous"), std::string::npos) << "Nil fits string and both classes: " << nil;

    std::string none = ErrorOf([&] { host.Call(self, "Pick", {Value::Boolean(true)}); });
    EXPECT_NE(none.find("no declaration of FixtureBase.Pick matches the arguments (Boolean True); candidates:"),
              std::string::npos) << none;
    EXPECT_NE(none.find("Pick(a as integer, b as integer) as string"), std::string::npos) << none;

    EXPECT_EQ(ErrorOf([&] { host.Call(self, "NoSuchMethod"); }), "class FixtureBase has no method NoSuchMethod");
    std::string unknown = ErrorOf([&] { host.Call(self, "Adopt", {self}); });
    EXPECT_NE(unknown.find("Adopt(x as NotLoadedTKV) as ptr  [class NotLoadedTKV is not registered]"), std::string::npos)
        << unknown;
    EXPECT_EQ(host.Call(self, "Adopt", {Value()}).AsPtr(), nullptr) << "Nil fits a class whose bundle is not loaded";
    std::string broken = ErrorOf([&] { host.Call(self, "Broken", {Value::Integer(1), Value::Integer(2)}); });
    EXPECT_NE(broken.find("malformed declaration \"Broken(a as integer, b as integer\" at column 34"), std::string::npos)
        << broken;
}

TEST_F(CallTest, ArrayResultHoldsTheInsertedObjectsInOrderWithHolesAsNil) {
    {
        Value array = host.Call(self, "Children", {Value::Integer(4), Value::Integer(2)});
        ASSERT_EQ(array.kind(), Kind::Array);
        REALarray raw = array.AsArray();
        ASSERT_EQ(host.ArrayCount(raw), 4);
        EXPECT_EQ(host.ArrayUBound(raw), 3);
        for (int32_t i : {0, 1, 3}) {
            Value leaf = host.ArrayElement(raw, i);
            EXPECT_TRUE(host.IsA(leaf, "FixtureLeaf"));
            EXPECT_EQ(host.Get(leaf, "Handle").AsInteger(), 100 + i);
            EXPECT_EQ(host.RefCount(leaf.AsObject()), 2) << "the array's and ours; the bundle gave its own back";
        }
        EXPECT_TRUE(host.ArrayElement(raw, 2).IsNil());
        EXPECT_THROW(host.ArrayElement(raw, 4), CallError);
        EXPECT_EQ(host.LiveObjects("FixtureLeaf"), 3);
    }
    EXPECT_EQ(host.LiveObjects("FixtureLeaf"), 0) << "the array gave its elements back";
    Value empty = host.Call(self, "Children", {Value::Integer(0)});
    EXPECT_EQ(host.ArrayUBound(empty.AsArray()), -1);
}

TEST_F(CallTest, ComputedPropertyReadsThroughItsGetterAndAssignsThroughItsSetter) {
    host.Set(self, "Level", Value::Integer(5));
    EXPECT_EQ(host.Get(self, "level").AsInteger(), 10) << "the setter doubles, so it ran";
    EXPECT_EQ(host.Call(self, "Level").AsInteger(), 10);
    std::string error = ErrorOf([&] { host.Set(self, "Twice", Value::Integer(1)); });
    EXPECT_NE(error.find("read-only"), std::string::npos) << error;
    EXPECT_EQ(host.Text(host.Get(self, "Greeting").AsString()), "hello world") << "defaults allow a call without arguments";
    EXPECT_THROW(host.Set(self, "Greeting", host.String("x")), CallError);
    error = ErrorOf([&] { host.Get(self, "Sum"); });
    EXPECT_NE(error.find("needs a call"), std::string::npos) << error;
    error = ErrorOf([&] { host.Get(self, "Nothing"); });
    EXPECT_EQ(error, "class FixtureBase has no property Nothing");
}

TEST_F(CallTest, SharedMembersAndConstantsAreReachedThroughTheClassName) {
    Value made = host.CallShared("FixtureBase", "Make", {Value::Integer(12)});
    EXPECT_EQ(host.Get(made, "Handle").AsInteger(), 12);
    EXPECT_EQ(host.RefCount(made.AsObject()), 1);
    EXPECT_EQ(host.CallShared("FixtureBase", "Half", {Value::Integer(3)}).AsDouble(), 1.5);
    host.SetShared("FixtureBase", "Counter", Value::Integer(9));
    EXPECT_EQ(host.GetShared("fixturebase", "counter").AsInteger(), 9);
    EXPECT_EQ(host.Constant("FixtureBase", "FixtureHex").AsInteger(), 255);
    EXPECT_EQ(host.Constant("FixtureLeaf", "FixtureAll").AsInteger(), -1) << "constants are inherited";
    EXPECT_EQ(host.GetShared("FixtureBase", "FixtureNegative").AsInteger(), -5);
    EXPECT_THROW(host.Constant("FixtureBase", "FixtureBad"), CallError) << "a malformed constant is not served";
    EXPECT_THROW(host.CallShared("FixtureBase", "Sum", {Value::Integer(1), Value::Integer(2)}), CallError);
    EXPECT_THROW(host.CallShared("NoSuchClass", "Make"), CallError);
}

TEST_F(CallTest, NewChoosesTheConstructorByItsArguments) {
    EXPECT_EQ(host.Get(host.New("FixtureBase"), "Handle").AsInteger(), -1);
    EXPECT_EQ(host.Get(host.New("FixtureBase", {Value::Integer(3)}), "Handle").AsInteger(), 3);
    EXPECT_EQ(host.Get(host.New("FixtureLeaf", {Value::Double(4.2)}), "Handle").AsInteger(), 4)
        << "a subclass uses its superclass's constructors";
    std::string error = ErrorOf([&] { host.New("FixtureBase", {host::String("x")}); });
    EXPECT_NE(error.find("FixtureBase.Constructor"), std::string::npos) << error;
    EXPECT_NE(error.find("Constructor(handle as integer)"), std::string::npos) << error;
    error = ErrorOf([&] { host.New("RuntimeException", {Value::Integer(1)}); });
    EXPECT_NE(error.find("declares no Constructor"), std::string::npos) << error;
    EXPECT_EQ(ErrorOf([&] { host.New("Nope"); }), "unknown class Nope");
    EXPECT_EQ(host.LiveObjects("FixtureBase"), 1) << "only the fixture's own object is left";
}

TEST_F(CallTest, RaisedExceptionIsThrownOnceTheFunctionReturns) {
    try {
        host.Call(self, "Fail", {host.String("boom")});
        FAIL() << "nothing thrown";
    } catch (const host::ScriptException &e) {
        EXPECT_EQ(e.ClassName(), "RuntimeException");
        EXPECT_EQ(e.Message(), "boom");
        EXPECT_STREQ(e.what(), "RuntimeException: boom");
        EXPECT_EQ(host.RefCount(e.Exception().AsObject()), 1) << "the exception holds the one reference";
    }
    EXPECT_EQ(host.LiveObjects("RuntimeException"), 0);
    EXPECT_NO_THROW(host.Call(self, "Sum", {Value::Integer(1), Value::Integer(2)})) << "nothing stays pending";
}

TEST_F(CallTest, TheLastRaiseWinsAndEverythingElseIsGivenBack) {
    try {
        host.Call(self, "FailTwice");
        FAIL() << "nothing thrown";
    } catch (const host::ScriptException &e) {
        EXPECT_EQ(e.ClassName(), "NilObjectException");
        EXPECT_EQ(e.Message(), "second");
        EXPECT_TRUE(host.IsA(e.Exception(), "RuntimeException"));
        EXPECT_EQ(host.LiveObjects("RuntimeException"), 0) << "the first raise was released";
    }
    EXPECT_THROW(host.Get(self, "FailWithResult"), host::ScriptException);
    EXPECT_EQ(host.LiveObjects("FixtureBase"), 1) << "the result returned with the raise was released";
}

TEST_F(CallTest, RaiseInAClassConstructorEndsNewAndTheInstanceDies) {
    try {
        host.New("FixtureRaising");
        FAIL() << "nothing thrown";
    } catch (const host::ScriptException &e) {
        EXPECT_EQ(e.Message(), "from the class constructor");
    }
    EXPECT_EQ(host.LiveObjects("FixtureRaising"), 0);
}

TEST_F(CallTest, RaisingAnObjectThatIsNoExceptionIsRefused) {
    size_t errors = host.EntryErrorCount();
    EXPECT_NO_THROW(host.Call(self, "RaiseSelf"));
    ASSERT_EQ(host.EntryErrorCount(), errors + 1);
    EXPECT_NE(host.EntryErrors().back().find("FixtureBase is no RuntimeException"), std::string::npos);
    EXPECT_EQ(host.RefCount(self.AsObject()), 1);
}

TEST_F(CallTest, NilReceiverRaisesNilObjectException) {
    try {
        host.Call(Value(), "Sum");
        FAIL() << "nothing thrown";
    } catch (const host::ScriptException &e) {
        EXPECT_EQ(e.ClassName(), "NilObjectException");
        EXPECT_NE(e.Message().find("Sum"), std::string::npos);
    }
}

TEST_F(CallTest, ExtensionMethodIsCalledWithTheHostClassInstance) {
    Value e = host.New("NilObjectException");
    host.Set(e, "Message", host.String("quiet"));
    EXPECT_EQ(host.Text(host.Get(e, "Shout").AsString()), "QUIET!") << "inherited from the extended RuntimeException";
}

TEST_F(CallTest, MessageBoxesAreRecordedUnlessWithheld) {
    host.ClearMessageBoxes();
    std::vector<std::string> seen;
    host.SetMessageBoxCallback([&](const std::string &text) { seen.push_back(text); });
    EXPECT_TRUE(host.Call(self, "Show", {host.BuildString("caf\x8E", host::kEncodingMacRoman)}).AsBoolean());
    host.Withhold("RuntimeMsgBox");
    EXPECT_FALSE(host.Call(self, "Show", {host.String("hidden")}).AsBoolean());
    host.SetMessageBoxCallback(nullptr);
    EXPECT_EQ(host.MessageBoxes(), std::vector<std::string>{"caf\xC3\xA9"});
    EXPECT_EQ(seen, host.MessageBoxes());
}

// Host classes are written in C++: an error thrown by their function reaches the engine's caller
// through the libffi frame, and the call's temporaries are given back.
REALstring ExplodingMethod(REALobject, REALstring) { throw CallError("the host function refused"); }

TEST_F(HostTest, ErrorThrownByAHostClassFunctionReachesTheCaller) {
    static REALmethodDefinition methods[] = {
        {Fn(&ExplodingMethod), nullptr, "Explode(s as string) as string", kMethodFlags},
    };
    static REALclassDefinition record = MakeClassRecord({.name = "ExplodingHostClass", .methods = methods});
    hosttest::HostClassOnce(&record);
    Value o = host.New("ExplodingHostClass");
    try {
        host.Call(o, "Explode", {host.String("argument")});
        FAIL() << "nothing thrown";
    } catch (const CallError &e) {
        EXPECT_STREQ(e.what(), "the host function refused");
    }
    EXPECT_EQ(host.Call(NewBase(1), "Sum", {Value::Integer(2), Value::Integer(3)}).AsInteger(), 5)
        << "the engine is usable afterwards";
}

}  // namespace
