// Declaration texts checked against the functions they declare, when the table is compiled. A
// row's text ("name(parameter as type, ...) as type") names the host types the host converts
// script values to before it calls the row's function; a text whose types differ from the
// function's would have the host pass an integer where the function reads a double. So every
// row macro (tkvrows/Rows.h) passes its text through Declared<Text, S>(), which fails to
// compile when the text's types are not the shape's:
//
//   TKV_GETTER_ROW(timestamp, integer, Double)
//     error: static assertion failed: the declaration's types are not its conversions' ...
//
// A shape lists the host type names expected: of a pass-through row, its conversions' Name
// (tkvrows/Conversions.h); of a row with a function of its own, the names of the function's C
// types (HostTypeName below). Names compare without regard to ASCII case, as the host's
// compiler compares them.
#pragma once

#include <tkvrows/Messaging.h>

#include <tkvsdk/PluginInterface.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace tkv::rows {

// Expected in a shape where the function's own type only says "an object": any class name, or
// (with "()") an array of any element type.
inline constexpr const char *kAnyObject = "*";
inline constexpr const char *kAnyArray = "*()";
// Expected in a shape for a parameter the host passes by reference.
inline constexpr const char *kByRefDouble = "byref double";

template <std::size_t N> struct Shape {
    const char *result;  // nullptr: the declaration has no result
    std::array<const char *, N> parameters;
};

// The host type names of a function's C types, for rows whose function is their own.
template <class T> struct HostTypeName;
template <> struct HostTypeName<int32_t> { static constexpr const char *value = "integer"; };
template <> struct HostTypeName<double> { static constexpr const char *value = "double"; };
template <> struct HostTypeName<double *> { static constexpr const char *value = kByRefDouble; };
template <> struct HostTypeName<RBBoolean> { static constexpr const char *value = "boolean"; };
template <> struct HostTypeName<REALstring> { static constexpr const char *value = "string"; };
template <> struct HostTypeName<REALobject> { static constexpr const char *value = kAnyObject; };
template <> struct HostTypeName<REALarray> { static constexpr const char *value = kAnyArray; };
template <> struct HostTypeName<void> { static constexpr const char *value = nullptr; };

// The shape of an instance method's function: its receiver first, then the declared parameters.
template <class F> struct MethodShape;
template <class R, class... P> struct MethodShape<R (*)(REALobject, P...)> {
    static constexpr Shape<sizeof...(P)> value{HostTypeName<R>::value, {HostTypeName<P>::value...}};
};

// The shape of a property entry's getter: the receiver and the entry's parameter word in, the
// property's value out.
template <class F> struct PropertyShape;
template <class R> struct PropertyShape<R (*)(REALobject, uint32_t)> {
    static constexpr Shape<0> value{HostTypeName<R>::value, {}};
};

// ---------- Reading a declaration's types ----------

constexpr char Folded(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

constexpr bool SameName(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (Folded(a[i]) != Folded(b[i])) return false;
    return true;
}

constexpr std::string_view Trimmed(std::string_view text) {
    while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
    while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
    return text;
}

// Where " as " stands in `text`, in any case; npos if nowhere.
constexpr std::size_t FindAs(std::string_view text) {
    for (std::size_t i = 0; i + 4 <= text.size(); ++i)
        if (SameName(text.substr(i, 4), " as ")) return i;
    return std::string_view::npos;
}

// The type a parameter or a whole declaration ends with: what follows " as ", up to a default
// value; empty when there is no " as ".
constexpr std::string_view DeclaredType(std::string_view text) {
    std::size_t as = FindAs(text);
    if (as == std::string_view::npos) return {};
    std::string_view type = text.substr(as + 4);
    if (std::size_t equals = type.find('='); equals != std::string_view::npos) type = type.substr(0, equals);
    return Trimmed(type);
}

constexpr bool IsValueTypeName(std::string_view name) {
    for (std::string_view value : {"integer", "double", "single", "boolean", "string", "uint32", "uint64", "int64",
                                   "color", "ptr"})
        if (SameName(name, value)) return true;
    return false;
}

constexpr bool TypeMatches(std::string_view expected, std::string_view declared, bool byRef) {
    bool expectsByRef = expected.starts_with("byref ");
    if (expectsByRef) expected.remove_prefix(6);
    if (expectsByRef != byRef || declared.empty()) return false;
    if (expected == kAnyObject) return !IsValueTypeName(declared) && !declared.ends_with("()");
    if (expected == kAnyArray) return declared.ends_with("()");
    return SameName(expected, declared);
}

// Whether the declaration's parameter types and result type are the shape's, in order.
template <std::size_t N> constexpr bool Matches(std::string_view declaration, const Shape<N> &shape) {
    std::size_t open = declaration.find('(');
    std::size_t firstAs = FindAs(declaration);
    bool hasList = open != std::string_view::npos && (firstAs == std::string_view::npos || open < firstAs);
    std::string_view tail = declaration;  // where the result's " as type" stands
    std::size_t count = 0;
    if (hasList) {
        // The list ends at the parenthesis that closes the one it opens with.
        std::size_t depth = 0, start = open + 1, close = std::string_view::npos;
        for (std::size_t i = open; i < declaration.size() && close == std::string_view::npos; ++i) {
            char c = declaration[i];
            if (c == '(') ++depth;
            if (c == ')' && --depth == 0) close = i;
            if ((c == ',' && depth == 1) || close == i) {
                std::string_view parameter = Trimmed(declaration.substr(start, i - start));
                start = i + 1;
                if (parameter.empty() && close == i && count == 0) break;  // "name()"
                bool byRef = parameter.size() > 6 && SameName(parameter.substr(0, 6), "byref ");
                if (count >= N || !TypeMatches(shape.parameters[count], DeclaredType(parameter), byRef)) return false;
                ++count;
            }
        }
        if (close == std::string_view::npos) return false;
        tail = declaration.substr(close + 1);
    }
    if (count != N) return false;
    if (!shape.result) return FindAs(tail) == std::string_view::npos;
    return TypeMatches(shape.result, DeclaredType(tail), false);
}

// What the check refuses, beside what every table it compiles accepts.
static_assert(!Matches("timestamp as integer", Shape<0>{"double", {}}));
static_assert(!Matches("Title as String", Shape<0>{nullptr, {}}), "a result the function does not give");
static_assert(!Matches("Center", Shape<0>{"boolean", {}}), "a result the declaration does not name");
static_assert(!Matches("setFrameOrigin(point as NSPointTKV)", Shape<1>{nullptr, {"NSSizeTKV"}}));
static_assert(!Matches("setFrameOrigin(point as NSPointTKV)", Shape<2>{nullptr, {"NSPointTKV", "boolean"}}));
static_assert(!Matches("GetFrame(left as double)", Shape<1>{nullptr, {kByRefDouble}}), "byref differs");
static_assert(!Matches("Go(v as integer)", Shape<1>{nullptr, {kAnyObject}}), "an object is not a value type");
static_assert(!Matches("subviews as NSViewTKV", Shape<0>{kAnyArray, {}}));
static_assert(Matches("RenderImage(subviews as Boolean=false) as variant", Shape<1>{kAnyObject, {"boolean"}}));

// The shape of a pass-through row: its result's conversion (void for none), then its
// parameters' conversions.
template <class C> inline constexpr const char *NameOf = C::Name;
template <> inline constexpr const char *NameOf<void> = nullptr;
template <class Result, class... Parameters> struct ConversionShape {
    static constexpr Shape<sizeof...(Parameters)> value{NameOf<Result>, {NameOf<Parameters>...}};
};

// The row's text, once the compiler has checked it against the shape `S::value`.
template <FixedString Text, class S> constexpr const char *Declared() {
    static_assert(Matches(std::string_view(Text.text, sizeof(Text.text) - 1), S::value),
                  "the declaration's types are not its conversions' (or its function's) host types");
    return Text.text;
}

// A property entry's type text, once checked against the shape's result.
template <FixedString Type, class S> constexpr const char *TypeDeclared() {
    static_assert(TypeMatches(S::value.result, std::string_view(Type.text, sizeof(Type.text) - 1), false),
                  "the property's type is not its getter's host type");
    return Type.text;
}

}  // namespace tkv::rows
