// What the check can prove of a value's kind from the declared types around it: the kinds the
// compact form keeps unboxed (StaticKind), for a declared type and for an operator's result.
#pragma once

#include "Ast.h"
#include "tkvhost/Host.h"

namespace tkvscript {

// The kind a variable of this declared kind always holds (Dynamic for the kinds kept boxed).
StaticKind StaticKindOf(host::Kind declared);
// The kind an operator always gives on operands of these kinds, when its rule gives one kind
// (Dynamic otherwise: a rule whose kind depends on the values, or operands not known).
StaticKind BinaryResultKind(BinaryOp op, StaticKind left, StaticKind right);
StaticKind UnaryResultKind(UnaryOp op, StaticKind operand);
const char *StaticKindName(StaticKind kind);  // "Integer", "Dynamic"...

}  // namespace tkvscript
