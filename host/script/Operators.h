// The arithmetic of the host language's numbers, shared by its operators and its For loop.
#pragma once

#include <cstdint>

#include "tkvhost/Conversions.h"
#include "tkvhost/Host.h"

namespace tkvscript {

// The host's values and the groups of their kinds, as the front end names them.
using host::IntegralBits;
using host::IsIntegral;
using host::IsNumber;
using host::IsReal;
using host::Kind;
using host::Value;

// Exact for every 32- and 64-bit integer and every double: long double has a 64-bit mantissa here.
long double Exact(const Value &v);
// The kind integer arithmetic on a and b yields: 32-bit Integer unless a wider or unsigned
// operand asks for more.
Kind IntegerResultKind(Kind a, Kind b);
// A value of an integer result kind from its two's-complement bits.
Value FromBits(Kind kind, uint64_t bits);
// A 64-bit result of \ or Mod on doubles: Integer when it fits.
Value FittingInteger(int64_t v);

}  // namespace tkvscript
