// The math functions bound without linking libm give the C library's values
// bit for bit: pow through the loaded libm, round and the exact powers of ten.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

#include "platform/math_library.h"

using namespace zolk;

namespace {

// Results are compared by their bits because == treats 0.0 and -0.0 as equal, and the sign of a
// zero is part of what has to match.
uint64_t bits_of(double x) {
  uint64_t b;
  std::memcpy(&b, &x, sizeof b);
  return b;
}

constexpr double inf = std::numeric_limits<double>::infinity();
constexpr double nan = std::numeric_limits<double>::quiet_NaN();

TEST(MathLibrary, PowerIsTheLibraryPow) {
  // Besides ordinary values the pairs cover a NaN from a negative base, 1 and 0 cases with NaN
  // that still give 1, overflow to infinity, and 10 to the -323, which is subnormal.
  const double pairs[][2] = {{2, 10},   {2.5, 3.1}, {3, 0.5},    {10, -5},   {-2, 3},  {-8, 1.0 / 3},
                             {0, -1},   {-0.0, -3}, {1, nan},    {nan, 0},   {inf, -2}, {0.5, inf},
                             {1e300, 2}, {7, 1e-9}, {1.0000001, 1e7}, {10, 308}, {10, -323}};
  for (const auto& p : pairs) {
    double expected = std::pow(p[0], p[1]);
    double got = math_power(p[0], p[1]);
    // A NaN has many bit patterns, so only its being a NaN is checked.
    if (std::isnan(expected))
      EXPECT_TRUE(std::isnan(got)) << p[0] << " ** " << p[1];
    else
      EXPECT_EQ(bits_of(got), bits_of(expected)) << p[0] << " ** " << p[1];
  }
}

TEST(MathLibrary, RoundHalvesAwayFromZeroAsTheLibraryDoes) {
  // Adding 0.5 to 0.49999999999999994 gives 1.0 in double arithmetic, so rounding by floor(x +
  // 0.5) would return 1 instead of 0. Small negative values have to keep their sign as -0.0.
  const double values[] = {0.0,  -0.0, 0.5,  -0.5, 1.5,  -1.5, 2.5, -2.5, 0.49999999999999994, -0.49999999999999994,
                           0.2,  -0.2, 2.6,  -2.6, 1e15 + 0.5, -(1e15 + 0.5), 4503599627370495.5,
                           4503599627370496.0, 9007199254740993.0, 1e300, -1e300, inf, -inf,
                           std::numeric_limits<double>::denorm_min(), -std::numeric_limits<double>::min()};
  for (double x : values) EXPECT_EQ(bits_of(round_half_away(x)), bits_of(std::round(x))) << x;
  EXPECT_TRUE(std::isnan(round_half_away(nan)));
}

TEST(MathLibrary, PowersOfTenAreExactAndMatchPow) {
  // Powers of ten up to 22 are exact in a double; the next line takes exponents outside that
  // range, which have to match pow too.
  for (int n = 0; n <= 22; n++) EXPECT_EQ(bits_of(exact_power_of_ten(n)), bits_of(std::pow(10.0, n))) << n;
  for (int n : {-1, 23, 300}) EXPECT_EQ(bits_of(exact_power_of_ten(n)), bits_of(std::pow(10.0, n))) << n;
}

}  // namespace
