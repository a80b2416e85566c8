// CP932 to UTF-16 through the C library's iconv.
#include "platform/code_page.h"

#include <errno.h>
#include <iconv.h>

#include <cstddef>

namespace zolk {

namespace {

#if __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
// Converts CP932 text to UTF-16 in the machine's byte order, through one iconv descriptor opened
// on first use and kept for later calls. When it cannot be opened, ansi_to_wide returns 0.
constexpr char wide_form[] = "UTF-16LE";
#else
constexpr char wide_form[] = "UTF-16BE";
#endif

constexpr char16_t replacement = 0xFFFD;

iconv_t converter() {
  static iconv_t cd = iconv_open(wide_form, "CP932");
  return cd;
}

}  // namespace

int32_t ansi_to_wide(const char* bytes, uint32_t length, char16_t* out, uint32_t capacity) {
  iconv_t cd = converter();
  if (cd == reinterpret_cast<iconv_t>(-1)) return 0;
  // Puts the shared descriptor back in its initial state, so nothing carries over from an earlier
  // call.
  iconv(cd, nullptr, nullptr, nullptr, nullptr);
  char* in = const_cast<char*>(bytes);
  size_t in_left = length;
  char* to = reinterpret_cast<char*>(out);
  size_t to_left = static_cast<size_t>(capacity) * sizeof(char16_t);
  while (in_left > 0 && to_left >= sizeof(char16_t)) {
    // On an error iconv has already moved the pointers past what it converted, so the offending
    // byte is at in.
    if (iconv(cd, &in, &in_left, &to, &to_left) != static_cast<size_t>(-1)) break;
    if (errno == E2BIG) break;
    // An invalid or cut sequence: one replacement unit, one byte skipped.
    *reinterpret_cast<char16_t*>(to) = replacement;
    to += sizeof(char16_t);
    to_left -= sizeof(char16_t);
    ++in;
    --in_left;
  }
  return static_cast<int32_t>((to - reinterpret_cast<char*>(out)) / static_cast<ptrdiff_t>(sizeof(char16_t)));
}

}  // namespace zolk
