// Libraries opened at run time: a present library and its functions are
// found, a missing library or function is refused with the system's reason.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "platform/dynamic_library.h"

using namespace zolk;

namespace {

TEST(DynamicLibrary, FindsAFunctionOfAnOpenedLibrary) {
  dynamic_library library;
  ASSERT_TRUE(dynamic_library_open(&library, "libc.so.6")) << dynamic_library_error();
  auto length = reinterpret_cast<size_t (*)(const char*)>(dynamic_library_symbol(library, "strlen"));
  ASSERT_NE(length, nullptr);
  EXPECT_EQ(length("seven c"), 7u);
}

TEST(DynamicLibrary, MissingLibraryIsRefusedWithItsName) {
  dynamic_library library;
  EXPECT_FALSE(dynamic_library_open(&library, "libzolk_no_such_library.so.9"));
  EXPECT_EQ(library.handle, nullptr);
  EXPECT_NE(std::string(dynamic_library_error()).find("libzolk_no_such_library.so.9"), std::string::npos);
  EXPECT_EQ(dynamic_library_symbol(library, "strlen"), nullptr);
}

TEST(DynamicLibrary, MissingFunctionIsRefusedWithItsName) {
  dynamic_library library;
  ASSERT_TRUE(dynamic_library_open(&library, "libc.so.6"));
  EXPECT_EQ(dynamic_library_symbol(library, "zolk_no_such_function"), nullptr);
  EXPECT_NE(std::string(dynamic_library_error()).find("zolk_no_such_function"), std::string::npos);
}

}  // namespace
