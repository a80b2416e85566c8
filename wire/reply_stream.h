// The reply stream on standard output: the one writer of every record the
// front end reads, and the record letters.
//
// A reply is the header line, then records with no separators between them;
// each begins with its letter:
//   'A' an Array, 'H' a Hash      (also the letter of a "^A" / "^H" reference)
//   's' a variable or an alert    'C' the summary of the counts
//   'S' the error of a failed run 'X' the request token
// Every write is flushed at once, so what was written survives a crash.
#pragma once

namespace zolk {

#define ZOLK_RECORD_LETTERS(X) \
  X(array, 'A')                \
  X(hash, 'H')                 \
  X(variable, 's')             \
  X(summary, 'C')              \
  X(error, 'S')                \
  X(token, 'X')

enum class record_letter : char {
#define ZOLK_RECORD_LETTER_ENUM(id, letter) id = letter,
  ZOLK_RECORD_LETTERS(ZOLK_RECORD_LETTER_ENUM)
#undef ZOLK_RECORD_LETTER_ENUM
};

constexpr char letter_of(record_letter r) { return static_cast<char>(r); }

// The header line of a CGI reply, before every record.
void reply_header();
// A record: its letter, then the printf-style rest.
void reply_record(record_letter letter, const char* format, ...) __attribute__((format(printf, 2, 3)));
// printf-style output of a record, silent in command-line mode (a run with
// -e has no front end).
void front_print(const char* format, ...) __attribute__((format(printf, 1, 2)));

}  // namespace zolk
