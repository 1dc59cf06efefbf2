// The host's conversion rules, the one place that says which value may go where a type is
// declared, how well it fits there and what it becomes. The checker asks them of the types it
// knows before the run, the call path of the values it passes, and the interpreter of the values
// it stores in variables.
//
// Numbers convert among themselves: integers by their bits, wrapping to the target's width;
// floating point to integer toward zero, saturating out of range, NaN giving 0; double to single
// to nearest. Color takes Color, Integer and UInt32; Ptr takes Ptr, Integer, UInt32 and Nil;
// Boolean only Boolean; String only String and Nil; an object its class or a subclass, or Nil
// (a variant object any object); an array an array of its element kind, or Nil. Nothing converts
// to or from text or Boolean.
#pragma once

#include <cstdint>

#include "tkvhost/Host.h"

namespace host {

// How well a value fits a declared type, best first: the overload choice adds these up and
// takes the lowest sum.
enum FitRank : int {
    kNoMatch = -1,
    kExact = 0,      // of the type's own kind (or class)
    kWidening = 1,   // within the integer or the floating-point family, a subclass, Nil
    kToReal = 2,     // integer to floating point
    kNarrowing = 3,  // floating point to integer (the fraction is lost), integer to Ptr
};

// The rule between kinds, for every declared kind but Object and Array (whose fit depends on the
// class or the element kind as well).
FitRank KindFit(Kind from, Kind to);
// A value of class `have` where `want` is declared.
FitRank ClassFit(const ClassInfo *have, const ClassInfo *want);
// A value (a byref one by its target) where `type` is declared. For an object type, `resolved`
// (when given) is the class the type names as resolved before, nullptr when that class is not
// registered; without it the class is looked up by name. `declaredAs`: the class the program
// declared an object value as, which it fits by when it is not of that class or a subclass (as
// the host's compiler trusts declared types); nullptr: by its own class.
FitRank ValueFitByRules(const Value &value, const TypeRef &type, const ClassInfo *const *resolved,
                        const ClassInfo *declaredAs = nullptr);
inline FitRank ValueFit(const Value &value, const TypeRef &type, const ClassInfo *const *resolved = nullptr,
                        const ClassInfo *declaredAs = nullptr) {
    // A number, Boolean, Ptr or Color of the declared kind itself, the commonest argument.
    if (value.kind() == type.kind && !IsReference(type.kind) && type.kind != Kind::Nil) return kExact;
    return ValueFitByRules(value, type, resolved, declaredAs);
}

// A type as known before the run: a kind (the element kind of an array), the class an object
// type names (nullptr: any, or not known) and whether it is an array.
struct StaticKind {
    Kind kind = Kind::Nil;
    const ClassInfo *cls = nullptr;
    bool isArray = false;
};
// Whether a value of `value`'s type may be stored where `target` is declared, as the host's
// compiler decides it from declared types: an object declared as a class fits where that class
// or one of its ancestors is declared (the other way needs a cast, ClassName(value)); a type not
// known (nullptr: any object) may fit; arrays go only to arrays.
bool MayFit(const StaticKind &value, const StaticKind &target);

// The value converted to `type` (`resolved` and `declaredAs` as for ValueFit); CallError when it
// does not fit.
Value ConvertTo(const Value &value, const TypeRef &type, const ClassInfo *const *resolved = nullptr,
                const ClassInfo *declaredAs = nullptr);

// Whether a value of kind `value` is stored as it is where `declared` is declared: a number, a
// Boolean, a Ptr or a Color of the declared kind itself.
constexpr bool StoresAsIs(Kind value, Kind declared) {
    return value == declared && !IsReference(value) && value != Kind::Nil;
}
// The value as a variable of `type` (an array variable when `isArray`) keeps it: as ConvertTo,
// except that Nil stored in a String is the nil string (the empty string) and an array variable
// takes any array.
// CallError when it cannot be stored.
Value ConvertForStore(const Value &value, const TypeRef &type, bool isArray);

// Whether two declared types are the same: the kind, and for objects and arrays the class (by
// name) and the element kind. A byref parameter takes a variable of exactly its type, and a
// derived declaration hides an inherited one whose parameters have the same types.
bool SameType(const TypeRef &a, const TypeRef &b);

// The two's-complement bits of an integral value, widened to 64 (0 for any other kind).
uint64_t IntegralBits(const Value &value);

}  // namespace host
