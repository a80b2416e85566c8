// pow from libm through dlopen, and round and the exact powers of ten.
#include "platform/math_library.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <limits>

#include "platform/dynamic_library.h"

namespace zolk {

namespace {

using pow_function = double (*)(double, double);

double pow_unavailable(double, double) { return std::numeric_limits<double>::quiet_NaN(); }

pow_function bind_pow() {
  dynamic_library library;
  void* address = dynamic_library_open(&library, "libm.so.6") ? dynamic_library_symbol(library, "pow") : nullptr;
  if (address != nullptr) return reinterpret_cast<pow_function>(address);
  std::fprintf(stderr, "zolkcgi: cannot use pow of libm.so.6: %s\n", dynamic_library_error());
  return pow_unavailable;
}

constexpr double powers_of_ten[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                    1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                                    1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};

}  // namespace

double math_power(double x, double y) {
  static pow_function bound = bind_pow();
  return bound(x, y);
}

double round_half_away(double x) {
  double magnitude = std::fabs(x);
  // From 2^52 on every double is a whole number; NaN and infinities stay.
  if (!(magnitude < 4503599627370496.0)) return x;
  double whole = static_cast<double>(static_cast<int64_t>(magnitude));
  if (magnitude - whole >= 0.5) whole += 1.0;  // the difference is exact
  return std::copysign(whole, x);
}

double exact_power_of_ten(int n) {
  if (n < 0 || n > 22) return math_power(10.0, n);
  return powers_of_ten[n];
}

}  // namespace zolk
