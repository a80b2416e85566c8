// CP932 through iconv, the converter opened once per process.
#include "platform/code_page.h"

#include <iconv.h>

#include <cerrno>
#include <cstring>

namespace zolk {

namespace {

iconv_t cp932_converter() {
  static iconv_t converter = iconv_open("UTF-16LE", "CP932");
  return converter;
}

}  // namespace

int32_t ansi_to_wide(const char* bytes, int32_t count, char16_t* out, int32_t capacity) {
  if (capacity <= 0) return 0;
  iconv_t converter = cp932_converter();
  char* in = const_cast<char*>(bytes);
  size_t in_left = count > 0 ? static_cast<size_t>(count) : 0;
  char* to = reinterpret_cast<char*>(out);
  size_t to_left = static_cast<size_t>(capacity - 1) * 2;
  if (converter == reinterpret_cast<iconv_t>(-1)) in_left = 0;
  iconv(converter, nullptr, nullptr, nullptr, nullptr);
  while (in_left > 0 && to_left >= 2) {
    if (iconv(converter, &in, &in_left, &to, &to_left) != static_cast<size_t>(-1)) break;
    if (errno == E2BIG) break;
    // A byte without a mapping, or a lead byte at the end: U+FFFD for it.
    const char16_t replacement = 0xFFFD;
    std::memcpy(to, &replacement, 2);
    to += 2;
    to_left -= 2;
    ++in;
    --in_left;
  }
  int32_t units = static_cast<int32_t>((to - reinterpret_cast<char*>(out)) / 2);
  out[units] = 0;
  return units;
}

}  // namespace zolk
