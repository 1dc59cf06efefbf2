// The host language's operators: unary minus and Not, arithmetic, integer division, bitwise and
// Boolean operators, identity and comparison, each choosing its rule by its operands' kinds.
#include "Operators.h"

#include <cmath>

#include "Builtins.h"
#include "Interpreter.h"
#include "tkvhost/Conversions.h"
#include "tkvhost/Lookup.h"

namespace tkvscript {


long double Exact(const Value &v) {
    switch (v.kind()) {
    case Kind::Integer: return v.AsInteger();
    case Kind::UInt32: return v.AsUInt32();
    case Kind::Int64: return static_cast<long double>(v.AsInt64());
    case Kind::UInt64: return static_cast<long double>(v.AsUInt64());
    case Kind::Color: return v.AsColor();
    case Kind::Double: return v.AsDouble();
    case Kind::Single: return v.AsSingle();
    default: return 0;
    }
}

Kind IntegerResultKind(Kind a, Kind b) {
    auto narrow = [](Kind k) { return k == Kind::Color ? Kind::Integer : k; };
    a = narrow(a);
    b = narrow(b);
    if (a == Kind::UInt64 || b == Kind::UInt64) return Kind::UInt64;
    if (a == Kind::Int64 || b == Kind::Int64) return Kind::Int64;
    if (a == Kind::UInt32 && b == Kind::UInt32) return Kind::UInt32;
    if (a == Kind::UInt32 || b == Kind::UInt32) return Kind::Int64;
    return Kind::Integer;
}

Value FromBits(Kind kind, uint64_t bits) {
    switch (kind) {
    case Kind::Integer: return Value::Integer(static_cast<int32_t>(static_cast<uint32_t>(bits)));
    case Kind::UInt32: return Value::UInt32(static_cast<uint32_t>(bits));
    case Kind::Int64: return Value::Int64(static_cast<int64_t>(bits));
    default: return Value::UInt64(bits);
    }
}

Value FittingInteger(int64_t v) {
    if (v >= INT32_MIN && v <= INT32_MAX) return Value::Integer(static_cast<int32_t>(v));
    return Value::Int64(v);
}

Value Interpreter::EvalUnary(const Expr &e) { return Unary(e, Eval(*e.args[0])); }

Value Interpreter::Unary(const Expr &e, const Value &v) {
    if (e.unaryOp == UnaryOp::Not) {
        if (v.kind() == Kind::Boolean) return Value::Boolean(!v.AsBoolean());
        if (IsIntegral(v.kind())) return FromBits(IntegerResultKind(v.kind(), v.kind()), ~IntegralBits(v));
        throw ScriptError(e.where, "Not needs a Boolean or an integer, found " + v.Describe());
    }
    switch (v.kind()) {
    case Kind::Double: return Value::Double(-v.AsDouble());
    case Kind::Single: return Value::Single(-v.AsSingle());
    default:
        if (IsIntegral(v.kind())) return FromBits(IntegerResultKind(v.kind(), v.kind()), 0 - IntegralBits(v));
        throw ScriptError(e.where, "\"-\" needs a number, found " + v.Describe());
    }
}

namespace {

// The operands' kinds: the binary operators choose their rule by them.
bool IsTextOrNil(Kind k) { return k == Kind::String || k == Kind::Nil; }
bool IsObjectOrNil(Kind k) { return k == Kind::Object || k == Kind::Nil; }

ScriptError OperandMismatch(const Expr &e, const Value &a, const Value &b) {
    return ScriptError(e.where, std::string("\"") + OperatorText(e.binaryOp) + "\" cannot combine " + a.Describe() +
                                    " and " + b.Describe());
}

// + (on numbers), - and *: Double when either side is floating, else integer arithmetic that
// wraps in the result kind.
Value Arithmetic(const Expr &e, const Value &a, const Value &b) {
    BinaryOp op = e.binaryOp;
    if (!IsNumber(a.kind()) || !IsNumber(b.kind())) throw OperandMismatch(e, a, b);
    if (IsReal(a.kind()) || IsReal(b.kind())) {
        double x = static_cast<double>(Exact(a)), y = static_cast<double>(Exact(b));
        return Value::Double(op == BinaryOp::Add ? x + y : op == BinaryOp::Subtract ? x - y : x * y);
    }
    uint64_t x = IntegralBits(a), y = IntegralBits(b);
    return FromBits(IntegerResultKind(a.kind(), b.kind()),
                    op == BinaryOp::Add ? x + y : op == BinaryOp::Subtract ? x - y : x * y);
}

// / and ^ always yield a Double.
Value RealArithmetic(const Expr &e, const Value &a, const Value &b) {
    if (!IsNumber(a.kind()) || !IsNumber(b.kind())) throw OperandMismatch(e, a, b);
    double x = static_cast<double>(Exact(a)), y = static_cast<double>(Exact(b));
    return Value::Double(e.binaryOp == BinaryOp::Divide ? x / y : std::pow(x, y));
}

// \ and Mod. Dividing by -1 is written out: the smallest integer divided by -1 does not fit.
Value IntegerDivision(const Expr &e, const Value &a, const Value &b) {
    Kind ka = a.kind(), kb = b.kind();
    if (!IsNumber(ka) || !IsNumber(kb)) throw OperandMismatch(e, a, b);
    bool divide = e.binaryOp == BinaryOp::IntegerDivide;
    if (IsReal(ka) || IsReal(kb)) {
        // Both sides are taken as integers, toward zero.
        long double x = std::trunc(Exact(a)), y = std::trunc(Exact(b));
        if (y == 0) throw ScriptError(e.where, "division by zero");
        int64_t xi = static_cast<int64_t>(x), yi = static_cast<int64_t>(y);
        if (yi == -1) return FittingInteger(divide ? -xi : 0);
        return FittingInteger(divide ? xi / yi : xi % yi);
    }
    Kind kind = IntegerResultKind(ka, kb);
    if (IntegralBits(b) == 0) throw ScriptError(e.where, "division by zero");
    if (kind == Kind::UInt64 || kind == Kind::UInt32) {
        uint64_t x = IntegralBits(a), y = IntegralBits(b);
        if (kind == Kind::UInt32) x &= 0xFFFFFFFFu, y &= 0xFFFFFFFFu;
        return FromBits(kind, divide ? x / y : x % y);
    }
    int64_t x = static_cast<int64_t>(IntegralBits(a)), y = static_cast<int64_t>(IntegralBits(b));
    if (y == -1) return FromBits(kind, divide ? 0 - static_cast<uint64_t>(x) : 0);
    return FromBits(kind, static_cast<uint64_t>(divide ? x / y : x % y));
}

// And, Or and Xor bit by bit on integers; Xor also on booleans (And and Or on a boolean left
// side are short-circuited before the right side is evaluated).
Value Bitwise(const Expr &e, const Value &a, const Value &b) {
    BinaryOp op = e.binaryOp;
    if (a.kind() == Kind::Boolean && b.kind() == Kind::Boolean) return Value::Boolean(a.AsBoolean() != b.AsBoolean());
    if (!IsIntegral(a.kind()) || !IsIntegral(b.kind())) throw OperandMismatch(e, a, b);
    uint64_t x = IntegralBits(a), y = IntegralBits(b);
    return FromBits(IntegerResultKind(a.kind(), b.kind()),
                    op == BinaryOp::And ? (x & y) : op == BinaryOp::Or ? (x | y) : (x ^ y));
}

Value Identity(const Expr &e, const Value &a, const Value &b) {
    if (!IsObjectOrNil(a.kind()) || !IsObjectOrNil(b.kind()))
        throw ScriptError(e.where, "\"Is\" compares objects, found " + a.Describe() + " and " + b.Describe());
    return Value::Boolean(a.AsObject() == b.AsObject());
}

// =, <> and the orderings from the sign of a three-way comparison; booleans and objects have
// only equality.
Value ComparisonResult(const Expr &e, const Value &a, const Value &b, int order, bool ordered) {
    switch (e.binaryOp) {
    case BinaryOp::Equal: return Value::Boolean(order == 0);
    case BinaryOp::NotEqual: return Value::Boolean(order != 0);
    default: break;
    }
    if (!ordered) throw OperandMismatch(e, a, b);
    switch (e.binaryOp) {
    case BinaryOp::Less: return Value::Boolean(order < 0);
    case BinaryOp::Greater: return Value::Boolean(order > 0);
    case BinaryOp::LessOrEqual: return Value::Boolean(order <= 0);
    case BinaryOp::GreaterOrEqual: return Value::Boolean(order >= 0);
    default: throw OperandMismatch(e, a, b);
    }
}

}  // namespace

Value Interpreter::EvalBinary(const Expr &e) {
    BinaryOp op = e.binaryOp;
    Value a = Eval(*e.args[0]);
    if ((op == BinaryOp::And || op == BinaryOp::Or) && a.kind() == Kind::Boolean) return EvalShortCircuit(e, a);
    Value b = Eval(*e.args[1]);
    return Combine(e, a, b);
}

Value Interpreter::Combine(const Expr &e, const Value &a, const Value &b) {
    BinaryOp op = e.binaryOp;
    if (a.kind() == Kind::Integer && b.kind() == Kind::Integer) {
        // Two Integers: arithmetic wraps in 32 bits, comparisons by value.
        uint32_t x = static_cast<uint32_t>(a.AsInteger()), y = static_cast<uint32_t>(b.AsInteger());
        int32_t sx = a.AsInteger(), sy = b.AsInteger();
        switch (op) {
        case BinaryOp::Add: return Value::Integer(static_cast<int32_t>(x + y));
        case BinaryOp::Subtract: return Value::Integer(static_cast<int32_t>(x - y));
        case BinaryOp::Multiply: return Value::Integer(static_cast<int32_t>(x * y));
        case BinaryOp::Equal: return Value::Boolean(sx == sy);
        case BinaryOp::NotEqual: return Value::Boolean(sx != sy);
        case BinaryOp::Less: return Value::Boolean(sx < sy);
        case BinaryOp::Greater: return Value::Boolean(sx > sy);
        case BinaryOp::LessOrEqual: return Value::Boolean(sx <= sy);
        case BinaryOp::GreaterOrEqual: return Value::Boolean(sx >= sy);
        default: break;
        }
    }
    if (a.kind() == Kind::Double && b.kind() == Kind::Double) {
        // Two Doubles: the arithmetic of Arithmetic and RealArithmetic, without their widening.
        double x = a.DoublePayload(), y = b.DoublePayload();
        switch (op) {
        case BinaryOp::Add: return Value::Double(x + y);
        case BinaryOp::Subtract: return Value::Double(x - y);
        case BinaryOp::Multiply: return Value::Double(x * y);
        case BinaryOp::Divide: return Value::Double(x / y);
        default: break;
        }
    }
    switch (op) {
    case BinaryOp::Concatenate: return host_.String(ToText(a, e.args[0]->where) + ToText(b, e.args[1]->where));
    case BinaryOp::Add:
        if (IsTextOrNil(a.kind()) && IsTextOrNil(b.kind()) && (a.kind() == Kind::String || b.kind() == Kind::String))
            return host_.String(ToText(a, e.where) + ToText(b, e.where));
        return Arithmetic(e, a, b);
    case BinaryOp::Subtract:
    case BinaryOp::Multiply: return Arithmetic(e, a, b);
    case BinaryOp::Divide:
    case BinaryOp::Power: return RealArithmetic(e, a, b);
    case BinaryOp::IntegerDivide:
    case BinaryOp::Modulo: return IntegerDivision(e, a, b);
    case BinaryOp::And:
    case BinaryOp::Or:
    case BinaryOp::Xor: return Bitwise(e, a, b);
    case BinaryOp::Is: return Identity(e, a, b);
    default: return EvalComparison(e, a, b);
    }
}

// And / Or on booleans skip the right side once the left decides, as the host language does.
Value Interpreter::EvalShortCircuit(const Expr &e, const Value &left) {
    BinaryOp op = e.binaryOp;
    if (op == BinaryOp::And && !left.AsBoolean()) return Value::Boolean(false);
    if (op == BinaryOp::Or && left.AsBoolean()) return Value::Boolean(true);
    Value right = Eval(*e.args[1]);
    if (right.kind() != Kind::Boolean)
        throw ScriptError(e.where, std::string(OperatorText(op)) + " cannot combine " + left.Describe() + " and " +
                                       right.Describe());
    return right;
}

// Numbers compare by value, text (nil as empty) without regard to case, booleans and objects
// only for equality.
Value Interpreter::EvalComparison(const Expr &e, const Value &a, const Value &b) {
    Kind ka = a.kind(), kb = b.kind();
    if (IsNumber(ka) && IsNumber(kb)) {
        long double x = Exact(a), y = Exact(b);
        return ComparisonResult(e, a, b, x < y ? -1 : x > y ? 1 : 0, true);
    }
    if (IsTextOrNil(ka) && IsTextOrNil(kb) && (ka == Kind::String || kb == Kind::String))
        return ComparisonResult(e, a, b, host::CompareFolded(ToText(a, e.where), ToText(b, e.where)), true);
    if (ka == Kind::Boolean && kb == Kind::Boolean)
        return ComparisonResult(e, a, b, a.AsBoolean() == b.AsBoolean() ? 0 : 1, false);
    if (IsObjectOrNil(ka) && IsObjectOrNil(kb))
        return ComparisonResult(e, a, b, a.AsObject() == b.AsObject() ? 0 : 1, false);
    throw OperandMismatch(e, a, b);
}

}  // namespace tkvscript
