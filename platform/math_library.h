// The C library's math functions that the engine needs, without linking the
// math library into every start: pow is bound at its first use, round and the
// exact powers of ten need no library at all.
#pragma once

namespace zolk {

// The C library's pow, from libm loaded when first called. Without libm it
// returns NaN (told once on standard error).
double math_power(double x, double y);

// x rounded to the nearest integer, halves away from zero, keeping the sign
// of zero (the C library's round).
double round_half_away(double x);

// 10 to the power n: for n in 0-22, the powers that a double holds exactly,
// from a table (the value pow(10, n) gives); math_power for any other n.
double exact_power_of_ten(int n);

}  // namespace zolk
