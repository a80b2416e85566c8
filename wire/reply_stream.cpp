// The one writer of the reply stream.
#include "wire/reply_stream.h"

#include <cstdarg>
#include <cstdio>

#include "engine/errors.h"

namespace zolk {

void reply_header() {
  // The empty line ends the CGI header block, so this has to precede the first record.
  std::fputs("Content-type: text/plane;charset=UTF-8\n\n", stdout);
  std::fflush(stdout);
}

void reply_record(record_letter letter, const char* format, ...) {
  // Unlike front_print, this does not look at command_line_mode, so the record is written in
  // either mode.
  std::fputc(letter_of(letter), stdout);
  va_list args;
  va_start(args, format);
  std::vprintf(format, args);
  va_end(args);
  std::fflush(stdout);
}

void front_print(const char* format, ...) {
  if (g_errors.command_line_mode) return;
  va_list args;
  va_start(args, format);
  std::vprintf(format, args);
  va_end(args);
  std::fflush(stdout);
}

}  // namespace zolk
