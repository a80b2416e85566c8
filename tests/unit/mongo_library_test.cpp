// The MongoDB driver's use of the loaded libraries: libmongoc's log goes to
// standard error, and failing statements leave no libbson allocation
// behind. Skipped without the libraries (failed under CI).
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "database/mongo/mongo_library.h"
#include "script_harness.h"

namespace zolk {
namespace {

// Library names separated by a semicolon, in the form that both mongo_bind_libraries and the
// second argument of openDb take.
constexpr char library_text[] = "libmongoc-1.0.so.0;libbson-1.0.so.0";
constexpr int log_level_message = 3;

// The handles are left open, so the libraries stay loaded and the later dlopen calls for the same
// names return the same instances. RTLD_NOW makes a library with unresolved symbols count as
// absent here and not fail in the middle of a test.
bool libraries_present() {
  void* mongoc_library = dlopen("libmongoc-1.0.so.0", RTLD_NOW);
  void* bson_library = dlopen("libbson-1.0.so.0", RTLD_NOW);
  return mongoc_library != nullptr && bson_library != nullptr;
}

// A macro because FAIL and GTEST_SKIP return from the function they stand in; inside a helper they
// would end only the helper and the test would go on.
#define REQUIRE_LIBRARIES()                                                  \
  do {                                                                       \
    if (!libraries_present()) {                                              \
      if (std::getenv("CI") != nullptr) FAIL() << "libmongoc or libbson missing"; \
      GTEST_SKIP() << "libmongoc or libbson missing";                        \
    }                                                                        \
  } while (0)

// libbson's allocations counted: the vtable is set before anything of the
// driver allocates.
int64_t live_allocations = 0;
// Only grows, whereas live_allocations falls again with each release.
int64_t allocations_made = 0;

void* counting_malloc(size_t n) {
  ++live_allocations, ++allocations_made;
  return std::malloc(n);
}
void* counting_calloc(size_t n, size_t size) {
  ++live_allocations, ++allocations_made;
  return std::calloc(n, size);
}
// A null pointer makes this an allocation, and size 0 on a block counts as its release. A plain
// resize leaves both counters alone, since one live block stays one live block.
void* counting_realloc(void* p, size_t n) {
  if (p == nullptr) ++live_allocations, ++allocations_made;
  if (n == 0 && p != nullptr) --live_allocations;
  return std::realloc(p, n);
}
void counting_free(void* p) {
  if (p != nullptr) --live_allocations;
  std::free(p);
}

// Memory from aligned_alloc is released with free, so counting_free balances this count too.
void* counting_aligned_alloc(size_t alignment, size_t n) {
  ++live_allocations, ++allocations_made;
  return std::aligned_alloc(alignment, n);
}

class MongoLibraryTest : public testing_harness::ScriptTest {};

TEST_F(MongoLibraryTest, LogGoesToStandardError) {
  REQUIRE_LIBRARIES();
  mongo_bind_libraries(library_text);
  mongo_library_start();
  // The logging function is variadic, so the cast has to keep the ellipsis for the call to pass
  // its arguments correctly.
  auto log = reinterpret_cast<void (*)(int, const char*, const char*, ...)>(
      dlsym(dlopen("libmongoc-1.0.so.0", RTLD_NOW), "mongoc_log"));
  ASSERT_NE(log, nullptr);
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  log(log_level_message, "probe", "%s", "a message line");
  // Text still waiting in the stdio buffer would escape the check that standard output stayed
  // empty.
  std::fflush(stdout);
  std::string out = testing::internal::GetCapturedStdout();
  std::string err = testing::internal::GetCapturedStderr();
  mongo_library_end();
  EXPECT_EQ(out, "");
  EXPECT_EQ(err, "MESSAGE probe: a message line\n");
}

TEST_F(MongoLibraryTest, FailingStatementsFreeTheirDocuments) {
  REQUIRE_LIBRARIES();
  auto set_vtable = reinterpret_cast<void (*)(const bson_mem_vtable_t*)>(
      dlsym(dlopen("libbson-1.0.so.0", RTLD_NOW), "bson_mem_set_vtable"));
  ASSERT_NE(set_vtable, nullptr);
  static const bson_mem_vtable_t counting = {counting_malloc,       counting_calloc, counting_realloc, counting_free,
                                             counting_aligned_alloc, {}};
  set_vtable(&counting);
  // Each of the 20 rounds tries five statements with nested documents, arrays and mixed value
  // types, 100 statements a run. The address is one where no server is expected, and the catch
  // blocks let the loop go on after each failure.
  const std::string statements =
      "var c = openDb('mongo', '" + std::string(library_text) + "', 'mongodb://127.0.0.1:1/sales');"
      "var deep = {a: 1, b: [1.5, 's', {c: 2}]}, i;"
      "for (i = 0; i < 20; i++) {"
      "  try { mongo_find(c, ['items', deep, ['a', 'b'], {limit: 2}]); } catch (e) {}"
      "  try { mongo_find(c, ['items', {a: [1, {b: 2, c: null}]}, ['a']]); } catch (e) {}"
      "  try { mongo_find_hash(c, ['items', deep, 5]); } catch (e) {}"
      "  try { mongo_count(c, 'items', deep); } catch (e) {}"
      "  try { record_map(c, ['items', deep, ['a']], '%1;'); } catch (e) {}"
      "}"
      "closeDb(c);";
  EXPECT_EQ(testing_harness::run(statements), "undefined");
  // The first run may leave blocks that the libraries keep for good, so the balance is taken after
  // it. The second run must then add nothing: one block lost per statement would show as 100 more.
  int64_t after_first = live_allocations;
  EXPECT_EQ(testing_harness::run(statements), "undefined");
  EXPECT_EQ(live_allocations, after_first);
  // Without this, counters that the library never touched would compare equal and the test would
  // pass on nothing.
  EXPECT_GT(allocations_made, 1000);
  mongo_library_end();
}

}  // namespace
}  // namespace zolk
