// The declaration syntax: what is accepted, how it is read, and where malformed text is reported.
#include <gtest/gtest.h>

#include "HostTestSupport.h"

namespace {

using host::CallError;
using host::Kind;

struct ParamShape {
    const char *name;
    Kind kind;
    const char *className;
    bool byRef;
    bool hasDefault;
};

struct GoodCase {
    const char *text;
    const char *name;
    bool parentheses;
    std::vector<ParamShape> params;
    Kind result;
    const char *resultClass;
    Kind resultElement;
};

void PrintTo(const GoodCase &c, std::ostream *os) { *os << c.text; }

class GoodDeclaration : public ::testing::TestWithParam<GoodCase> {};

TEST_P(GoodDeclaration, IsReadAsWritten) {
    const GoodCase &c = GetParam();
    host::Declaration d = host::ParseDeclaration(c.text);
    EXPECT_EQ(d.text, c.text);
    EXPECT_EQ(d.name, c.name);
    EXPECT_EQ(d.hasParentheses, c.parentheses);
    ASSERT_EQ(d.params.size(), c.params.size());
    for (size_t i = 0; i < c.params.size(); ++i) {
        SCOPED_TRACE(c.params[i].name);
        EXPECT_EQ(d.params[i].name, c.params[i].name);
        EXPECT_EQ(d.params[i].type.kind, c.params[i].kind);
        EXPECT_EQ(d.params[i].type.className, c.params[i].className);
        EXPECT_EQ(d.params[i].byRef, c.params[i].byRef);
        EXPECT_EQ(d.params[i].hasDefault, c.params[i].hasDefault);
    }
    EXPECT_EQ(d.result.kind, c.result);
    EXPECT_EQ(d.result.className, c.resultClass);
    EXPECT_EQ(d.result.element, c.resultElement);
}

INSTANTIATE_TEST_SUITE_P(
    Syntax, GoodDeclaration,
    ::testing::Values(
        GoodCase{"canUndo as boolean", "canUndo", false, {}, Kind::Boolean, "", Kind::Nil},
        GoodCase{"display", "display", false, {}, Kind::Nil, "", Kind::Nil},
        GoodCase{"FailTwice()", "FailTwice", true, {}, Kind::Nil, "", Kind::Nil},
        GoodCase{"setActionName(actionName as string)", "setActionName", true,
                 {{"actionName", Kind::String, "", false, false}}, Kind::Nil, "", Kind::Nil},
        GoodCase{"subviews as NSViewTKV()", "subviews", false, {}, Kind::Array, "NSViewTKV", Kind::Object},
        GoodCase{"RenderImage(subviews as boolean=false) as variant", "RenderImage", true,
                 {{"subviews", Kind::Boolean, "", false, true}}, Kind::Object, "", Kind::Nil},
        GoodCase{"GetFrame(byref left as double, ByRef top as Double)", "GetFrame", true,
                 {{"left", Kind::Double, "", true, false}, {"top", Kind::Double, "", true, false}}, Kind::Nil, "",
                 Kind::Nil},
        GoodCase{"convertPointFromView(point as NSPointTKV, View as NSViewTKV) as NSPointTKV", "convertPointFromView",
                 true,
                 {{"point", Kind::Object, "NSPointTKV", false, false}, {"View", Kind::Object, "NSViewTKV", false, false}},
                 Kind::Object, "NSPointTKV", Kind::Nil},
        GoodCase{"  Mix ( a as INTEGER , b as uint32, c as Int64, d as UInt64, e as single, f as ptr, g as color ) AS "
                 "int64 ",
                 "Mix", true,
                 {{"a", Kind::Integer, "", false, false},
                  {"b", Kind::UInt32, "", false, false},
                  {"c", Kind::Int64, "", false, false},
                  {"d", Kind::UInt64, "", false, false},
                  {"e", Kind::Single, "", false, false},
                  {"f", Kind::Ptr, "", false, false},
                  {"g", Kind::Color, "", false, false}},
                 Kind::Int64, "", Kind::Nil},
        GoodCase{"Constructor(w as window)", "Constructor", true, {{"w", Kind::Object, "window", false, false}},
                 Kind::Nil, "", Kind::Nil},
        GoodCase{"Scaled(x as double, f as double = -2.5, s as string = \"a, b)\", o as FixtureBase = nil)", "Scaled",
                 true,
                 {{"x", Kind::Double, "", false, false},
                  {"f", Kind::Double, "", false, true},
                  {"s", Kind::String, "", false, true},
                  {"o", Kind::Object, "FixtureBase", false, true}},
                 Kind::Nil, "", Kind::Nil}));

TEST(Declaration, DefaultsAreConvertedToTheParameterType) {
    host::Declaration d =
        host::ParseDeclaration("f(a as integer = &hFF, b as double = 3, c as single = 0.5, d as boolean = TRUE)");
    EXPECT_EQ(d.RequiredCount(), 0u);
    EXPECT_EQ(d.params[0].defaultValue.AsInteger(), 255);
    EXPECT_EQ(d.params[1].defaultValue.AsDouble(), 3.0);
    EXPECT_EQ(d.params[2].defaultValue.AsSingle(), 0.5f);
    EXPECT_TRUE(d.params[3].defaultValue.AsBoolean());
    EXPECT_EQ(host::ParseDeclaration("g(a as integer, b as integer = 1)").RequiredCount(), 1u);
}

struct BadCase {
    const char *text;
    int column;
    const char *why;
};

void PrintTo(const BadCase &c, std::ostream *os) { *os << c.text; }

class MalformedDeclaration : public ::testing::TestWithParam<BadCase> {};

TEST_P(MalformedDeclaration, IsReportedWithTextAndColumn) {
    const BadCase &c = GetParam();
    try {
        host::ParseDeclaration(c.text);
        FAIL() << "accepted: " << c.text;
    } catch (const CallError &e) {
        std::string expected = "malformed declaration \"" + std::string(c.text) + "\" at column " +
                               std::to_string(c.column) + ": ";
        EXPECT_EQ(std::string(e.what()).substr(0, expected.size()), expected) << e.what();
        EXPECT_NE(std::string(e.what()).find(c.why), std::string::npos) << e.what();
    }
}

INSTANTIATE_TEST_SUITE_P(
    Syntax, MalformedDeclaration,
    ::testing::Values(BadCase{"", 1, "expected a name"},
                      BadCase{"Broken(a as integer, b as integer", 34, "expected ','"},
                      BadCase{"f(a integer)", 5, "expected 'as'"},
                      BadCase{"f(a as)", 7, "expected a type name"},
                      BadCase{"f(a as integer,)", 16, "expected a parameter name"},
                      BadCase{"f() as", 7, "expected a type name"},
                      BadCase{"f() as integer junk", 16, "unexpected text"},
                      BadCase{"f(assigns v as integer)", 11, "expected 'as'"},
                      BadCase{"f(a as boolean = 1)", 18, "True or False"},
                      BadCase{"f(a as integer = 1.5)", 18, "bad decimal digit"},
                      BadCase{"f(a as integer = &hFFFFFFFFF)", 18, "wider than 32 bits"},
                      BadCase{"f(byref a as integer = 1)", 24, "byref parameter takes no default"},
                      BadCase{"f(a as integer = 1, b as integer)", 33, "without default follows"},
                      BadCase{"f(a as integer, A as double)", 28, "named twice"},
                      BadCase{"f(a as integer()", 17, "expected ','"},
                      BadCase{"1f()", 1, "expected a name"}));

struct ConstantCase {
    const char *text;
    const char *name;
    int32_t value;
};

TEST(Constant, ValuesAreDecimalOrHexWrappingTo32Bits) {
    const ConstantCase cases[] = {
        {"NSTitledWindowMask=1", "NSTitledWindowMask", 1},
        {"NSFocusRingTypeDefault = 0", "NSFocusRingTypeDefault", 0},
        {"NSUpArrowFunctionKey = &hF700", "NSUpArrowFunctionKey", 0xF700},
        {"Lower = &hf70a", "Lower", 0xF70A},
        {"Top = &h80000000", "Top", INT32_MIN},
        {"All = &hFFFFFFFF", "All", -1},
        {"Negative = -5", "Negative", -5},
        {"Smallest = -2147483648", "Smallest", INT32_MIN},
        {"Padded = &h00000000000F", "Padded", 15},
    };
    for (const ConstantCase &c : cases) {
        SCOPED_TRACE(c.text);
        host::ConstantInfo info = host::ParseConstant(c.text);
        EXPECT_EQ(info.declaration, c.text);
        EXPECT_EQ(info.name, c.name);
        EXPECT_EQ(info.value.AsInteger(), c.value);
    }
}

TEST(Constant, MalformedValuesAreRejected) {
    for (const char *text : {"X = &hZZ", "X = ", "X 5", "X = 2147483648", "X = &h100000000", "X = 1 2", "= 1"}) {
        SCOPED_TRACE(text);
        EXPECT_THROW(host::ParseConstant(text), CallError);
    }
}

TEST(TypeName, ScalarsAreCaseInsensitiveAndOthersAreClasses) {
    EXPECT_EQ(host::ParseType("BOOLEAN").kind, Kind::Boolean);
    EXPECT_EQ(host::ParseType("Int32").kind, Kind::Integer);
    EXPECT_EQ(host::ParseType("folderitem").kind, Kind::Object);
    EXPECT_EQ(host::ParseType("folderitem").className, "folderitem");
    EXPECT_EQ(host::ParseType("Variant").className, "");
    host::TypeRef strings = host::ParseType("string()");
    EXPECT_EQ(strings.kind, Kind::Array);
    EXPECT_EQ(strings.element, Kind::String);
    EXPECT_THROW(host::ParseType("a-b"), CallError);
    EXPECT_THROW(host::ParseType(""), CallError);
}

}  // namespace
