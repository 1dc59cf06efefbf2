// The arithmetic of the host language's numbers, shared by its operators and its For loop.
#pragma once

#include <cstdint>

#include "tkvhost/Host.h"

namespace tkvscript {

// Exact for every 32- and 64-bit integer and every double: long double has a 64-bit mantissa here.
long double Exact(const host::Value &v);
// The kind integer arithmetic on a and b yields: 32-bit Integer unless a wider or unsigned
// operand asks for more.
host::Kind IntegerResultKind(host::Kind a, host::Kind b);
// A value of an integer result kind from its two's-complement bits.
host::Value FromBits(host::Kind kind, uint64_t bits);
// A 64-bit result of \ or Mod on doubles: Integer when it fits.
host::Value FittingInteger(int64_t v);

}  // namespace tkvscript
