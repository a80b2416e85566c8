// The start-up sequence: the step_table that start-up points the store at
// marks the parser's step points.
#include <gtest/gtest.h>

#include <cstdint>

#include "engine/errors.h"
#include "engine/statement_parser.h"
#include "engine/value_store.h"
#include "host/startup.h"

using namespace zolk;

namespace {

TEST(Startup, StepTableIsTheParsersStepPoints) {
  uint8_t expected[step_table_size];
  step_table_fill(expected);
  startup_finish();
  ASSERT_NE(g_store.step_table, nullptr);
  for (int i = 0; i < step_table_size; i++)
    EXPECT_EQ(g_store.step_table[i] != 0, expected[i] != 0) << "opcode " << (i + 100);
  g_store.step_table = nullptr;
  set_module_name_lookup(nullptr);
}

}  // namespace
