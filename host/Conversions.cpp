// The conversion rules: fit by kind, by class and by value, and the converted values.
#include "tkvhost/Conversions.h"

#include <cmath>
#include <limits>

#include "tkvhost/Lookup.h"

namespace host {

namespace {

// Floating point to integer: the fraction is dropped (toward zero) and out-of-range values
// saturate, as the host language coerces.
template <class I> I TruncateSaturating(double d) {
    if (std::isnan(d)) return 0;
    constexpr double lo = static_cast<double>(std::numeric_limits<I>::min());
    constexpr double hi = static_cast<double>(std::numeric_limits<I>::max());
    if (d <= lo) return std::numeric_limits<I>::min();
    if (d >= hi) return std::numeric_limits<I>::max();
    return static_cast<I>(d);
}

// An integral target from any number: by the bits, or by truncation from floating point.
template <class I> I ToIntegral(const Value &v) {
    return IsReal(v.kind()) ? TruncateSaturating<I>(v.NumberAsDouble()) : static_cast<I>(IntegralBits(v));
}

}  // namespace

FitRank KindFit(Kind from, Kind to) {
    switch (to) {
    case Kind::Color:
        if (from == Kind::Color) return kExact;
        return from == Kind::Integer || from == Kind::UInt32 ? kWidening : kNoMatch;
    case Kind::Boolean: return from == Kind::Boolean ? kExact : kNoMatch;
    case Kind::String:
        if (from == Kind::String) return kExact;
        return from == Kind::Nil ? kWidening : kNoMatch;
    case Kind::Ptr:
        if (from == Kind::Ptr) return kExact;
        if (from == Kind::Nil) return kWidening;
        return from == Kind::Integer || from == Kind::UInt32 ? kNarrowing : kNoMatch;
    default: break;
    }
    if (IsIntegral(to)) {
        if (from == to) return kExact;
        if (IsIntegral(from)) return kWidening;
        return IsReal(from) ? kNarrowing : kNoMatch;
    }
    if (IsReal(to)) {
        if (from == to) return kExact;
        if (IsReal(from)) return kWidening;
        return IsIntegral(from) ? kToReal : kNoMatch;
    }
    return kNoMatch;  // Nil, ByRef; Object and Array by ValueFit
}

FitRank ClassFit(const ClassInfo *have, const ClassInfo *want) {
    if (!want || !have) return kNoMatch;  // the declared class's bundle is not loaded
    if (have == want) return kExact;
    return InheritsFrom(have->superclass, want) ? kWidening : kNoMatch;
}

FitRank ValueFitByRules(const Value &value, const TypeRef &type, const ClassInfo *const *resolved,
                        const ClassInfo *declaredAs) {
    const Value &v = value.kind() == Kind::ByRef ? value.Target() : value;
    Kind from = v.kind();
    switch (type.kind) {
    case Kind::Object: {
        if (from == Kind::Nil) return kWidening;
        if (from != Kind::Object) return kNoMatch;
        if (type.className.empty()) return kWidening;  // variant: any object
        const ClassInfo *want = resolved ? *resolved : Host::Instance().FindClass(type.className);
        if (!want) return kNoMatch;
        const ClassInfo *have = Host::Instance().ClassOf(v.AsObject());
        if (declaredAs && !InheritsFrom(have, declaredAs)) have = declaredAs;
        return ClassFit(have, want);
    }
    case Kind::Array:
        if (from == Kind::Nil) return kWidening;
        if (from != Kind::Array) return kNoMatch;
        return Host::Instance().ArrayElementKind(v.AsArray()) == type.element ? kExact : kNoMatch;
    default: return KindFit(from, type.kind);
    }
}

bool MayFit(const StaticKind &value, const StaticKind &target) {
    // Arrays are not converted: one takes another only with elements of the same kind.
    if (target.isArray || value.isArray) return target.isArray == value.isArray && target.kind == value.kind;
    switch (target.kind) {
    case Kind::Object:
        if (value.kind != Kind::Object) return false;
        return !target.cls || !value.cls || InheritsFrom(value.cls, target.cls);
    case Kind::Nil: case Kind::Array: case Kind::ByRef: return true;  // no declared kind to hold to
    default: return KindFit(value.kind, target.kind) != kNoMatch;
    }
}

bool SameType(const TypeRef &a, const TypeRef &b) {
    if (a.kind != b.kind) return false;
    if (a.kind == Kind::Object || a.kind == Kind::Array) return SameName(a.className, b.className) && a.element == b.element;
    return true;
}

uint64_t IntegralBits(const Value &v) {
    switch (v.kind()) {
    case Kind::Integer: return static_cast<uint64_t>(static_cast<int64_t>(v.AsInteger()));
    case Kind::UInt32: return v.AsUInt32();
    case Kind::Int64: return static_cast<uint64_t>(v.AsInt64());
    case Kind::UInt64: return v.AsUInt64();
    case Kind::Color: return v.AsColor();
    default: return 0;
    }
}

Value ConvertTo(const Value &in, const TypeRef &type, const ClassInfo *const *resolved, const ClassInfo *declaredAs) {
    const Value &v = in.kind() == Kind::ByRef ? in.Target() : in;
    if (ValueFit(v, type, resolved, declaredAs) == kNoMatch)
        throw CallError("cannot convert " + v.Describe() + " to " + (type.text.empty() ? KindName(type.kind) : type.text));
    switch (type.kind) {
    case Kind::Integer: return Value::Integer(ToIntegral<int32_t>(v));
    case Kind::UInt32: return Value::UInt32(ToIntegral<uint32_t>(v));
    case Kind::Int64: return Value::Int64(ToIntegral<int64_t>(v));
    case Kind::UInt64: return Value::UInt64(ToIntegral<uint64_t>(v));
    case Kind::Color: return Value::Color(static_cast<uint32_t>(IntegralBits(v)));
    case Kind::Double: return Value::Double(v.NumberAsDouble());
    case Kind::Single: return Value::Single(static_cast<float>(v.NumberAsDouble()));
    case Kind::Ptr:
        if (v.kind() == Kind::Nil) return Value::Ptr(nullptr);
        if (v.kind() == Kind::Ptr) return v;
        return Value::Ptr(reinterpret_cast<void *>(static_cast<uintptr_t>(IntegralBits(v))));
    default: return v;  // Boolean, String, Object, Array: the value itself (or Nil)
    }
}

Value ConvertForStore(const Value &value, const TypeRef &type, bool isArray) {
    if (!isArray && StoresAsIs(value.kind(), type.kind)) return value;
    if (isArray || type.kind == Kind::Array) {
        if (value.kind() == Kind::Nil) return value;
        if (value.kind() != Kind::Array) throw CallError("cannot store " + value.Describe() + " in an array variable");
        // What an array variable's elements hold is fixed by its declaration: an array of other
        // elements is refused rather than converted.
        Kind element = Host::Instance().ArrayElementKind(value.AsArray());
        if (isArray && element != type.kind)
            throw CallError(std::string("type mismatch: an array of ") + KindName(element) +
                            " cannot be stored in an array of " + KindName(type.kind));
        return value;
    }
    if (type.kind == Kind::String && value.kind() == Kind::Nil) return Value::AdoptString(nullptr);  // the nil string
    return ConvertTo(value, type);
}

}  // namespace host
