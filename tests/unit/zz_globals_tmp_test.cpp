/*
 * Prints what three RegExp scripts evaluate to, resetting the engine before each one, and compares
 * no result.
 */
#include <gtest/gtest.h>
#include "tests/unit/script_harness.h"
#include "engine/errors.h"
using namespace zolk;
TEST(Tmp, A) {
  const char* s[] = {"typeof new RegExp('a+', 'g')", "var r = new RegExp('a+'); r.source", "new RegExp('(')"};
  for (auto t : s) { testing_harness::engine_reset(); g_errors.top_running = 1; printf("%s => %s\n", t, testing_harness::run(t).c_str()); }
}
