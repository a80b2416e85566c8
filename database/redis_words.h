// The quoting language of Redis commands, and the argument vector a
// command goes out as.
//
// The script's own text (a COMMAND line, a command String, a bound
// command's fixed runs and prefix) is split into words: a blank (' ', not a
// tab) outside quotes ends a word; a text in double or single quotes runs to
// the next quote of its kind not preceded by an odd number of backslashes
// and joins its word without its quotes, backslashes kept; '%' is a plain
// byte. An empty quoted text still makes its word. A bound value's bytes go
// into the current word as they are: they never end it or open quotes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace zolk {

// The longest command text, as built with its bound values (EVAL 6070).
constexpr uint32_t redis_command_text_limit = 64512;
// Quoted texts holding a blank, '%' or a backslash: at most 250 in a
// command (EVAL 6055), of which 32 can be sent (EVAL 6060).
constexpr uint32_t redis_quoted_argument_limit = 250;
constexpr uint32_t redis_quoted_send_limit = 32;

// The closing quote of a quoted text whose inside starts at `inside`, or
// nullptr when the text ends first.
const char* redis_closing_quote(const char* inside, const char* end, char quote);

// 1 when the quoted text holds a blank, '%' or backslash, else 0; *after is
// set past the closing quote. EVAL 6050 when the quote is not closed.
int redis_quoted_needs_arg(const char* inside, const char* end, char quote, const char** after);

class redis_words {
 public:
  // Starts a new command.
  void clear();
  // Appends script text split by the quoting language. EVAL 6050, 6055.
  void add_text(const char* text, uint32_t length);
  // Appends a bound value's bytes to the current word.
  void add_value(const char* bytes, uint32_t length);

  // The words so far, as hiredis takes them (valid until the next add).
  int count() const { return static_cast<int>(starts_.size()); }
  const char** pointers();
  const size_t* lengths() const { return lengths_.data(); }
  uint32_t quoted_arguments() const { return quoted_arguments_; }
  // Bytes of text and values appended since clear().
  uint32_t built_length() const { return built_length_; }

 private:
  void grow_built(uint32_t length);
  void open_word();
  void end_word() { open_ = false; }
  void append(const char* bytes, size_t length);

  std::vector<char> bytes_;
  std::vector<size_t> starts_;
  std::vector<size_t> lengths_;
  std::vector<const char*> pointers_;
  bool open_ = false;
  uint32_t quoted_arguments_ = 0;
  uint32_t built_length_ = 0;
};

// The words of the command being prepared, shared by every Redis statement
// (one command is built and sent at a time).
extern redis_words redis_command_words;

// Starts the words of a command from its text; returns their count.
int redis_prepare_format(const char* text, uint32_t length, redis_words* words);

// The first word as text, "" when there is none (cut to size - 1 bytes,
// NUL-terminated in the caller's buffer).
const char* redis_first_word(redis_words& words, char* buffer, uint32_t size);

// The command as a message names it: its words joined by blanks, up to the
// first line end and 256 characters; its first word alone when asked, and
// when that word is AUTH or HELLO (any case), whose other words may hold a
// password.
const char* redis_words_echo(redis_words& words, bool first_word_only);

}  // namespace zolk
