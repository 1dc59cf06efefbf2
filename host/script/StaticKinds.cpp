// The rules as a table: one row per group of operators and pair of operand kinds, each with the
// kind the operators' rule (Operators.cpp) always gives for it; a pair no row names gives Dynamic.
#include "StaticKinds.h"

#include <initializer_list>

namespace tkvscript {

namespace {

using K = StaticKind;

constexpr uint32_t Ops(std::initializer_list<BinaryOp> ops) {
    uint32_t set = 0;
    for (BinaryOp op : ops) set |= 1u << static_cast<unsigned>(op);
    return set;
}

constexpr uint32_t kRing = Ops({BinaryOp::Add, BinaryOp::Subtract, BinaryOp::Multiply});
constexpr uint32_t kReal = Ops({BinaryOp::Divide, BinaryOp::Power});
constexpr uint32_t kWhole = Ops({BinaryOp::IntegerDivide, BinaryOp::Modulo});
constexpr uint32_t kLogic = Ops({BinaryOp::And, BinaryOp::Or, BinaryOp::Xor});
// A comparison gives a Boolean or fails, whatever its operands.
constexpr uint32_t kCompare = Ops({BinaryOp::Equal, BinaryOp::NotEqual, BinaryOp::Less, BinaryOp::Greater,
                                   BinaryOp::LessOrEqual, BinaryOp::GreaterOrEqual, BinaryOp::Is});

struct Row {
    uint32_t ops;
    K left, right;  // Dynamic: any kind
    K result;
};

// Integer arithmetic wraps in 32 bits and stays Integer; a Double on either side makes a Double;
// \ and Mod on Doubles may give an Int64, so only Integers are listed for them.
constexpr Row kRows[] = {
    {kRing, K::Integer, K::Integer, K::Integer},
    {kRing, K::Double, K::Double, K::Double},
    {kRing, K::Double, K::Integer, K::Double},
    {kRing, K::Integer, K::Double, K::Double},
    {kReal, K::Integer, K::Integer, K::Double},
    {kReal, K::Double, K::Double, K::Double},
    {kReal, K::Double, K::Integer, K::Double},
    {kReal, K::Integer, K::Double, K::Double},
    {kWhole, K::Integer, K::Integer, K::Integer},
    {kLogic, K::Boolean, K::Boolean, K::Boolean},
    {kLogic, K::Integer, K::Integer, K::Integer},
    {Ops({BinaryOp::Add}), K::String, K::String, K::String},
    {Ops({BinaryOp::Concatenate}), K::Dynamic, K::Dynamic, K::String},
    {kCompare, K::Dynamic, K::Dynamic, K::Boolean},
};

}  // namespace

StaticKind StaticKindOf(host::Kind declared) {
    switch (declared) {
    case host::Kind::Integer: return K::Integer;
    case host::Kind::Double: return K::Double;
    case host::Kind::Boolean: return K::Boolean;
    case host::Kind::String: return K::String;
    default: return K::Dynamic;
    }
}

StaticKind BinaryResultKind(BinaryOp op, StaticKind left, StaticKind right) {
    for (const Row &row : kRows) {
        if (!(row.ops & (1u << static_cast<unsigned>(op)))) continue;
        if ((row.left == K::Dynamic || row.left == left) && (row.right == K::Dynamic || row.right == right))
            return row.result;
    }
    return K::Dynamic;
}

StaticKind UnaryResultKind(UnaryOp op, StaticKind operand) {
    if (operand == K::Integer) return K::Integer;  // - and Not on an Integer: 32 bits, wrapping
    if (op == UnaryOp::Negate && operand == K::Double) return K::Double;
    if (op == UnaryOp::Not && operand == K::Boolean) return K::Boolean;
    return K::Dynamic;
}

const char *StaticKindName(StaticKind kind) {
    switch (kind) {
    case K::Integer: return "Integer";
    case K::Double: return "Double";
    case K::Boolean: return "Boolean";
    case K::String: return "String";
    case K::Dynamic: break;
    }
    return "Dynamic";
}

}  // namespace tkvscript
