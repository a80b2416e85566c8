// Splitting command text into words.
#include "database/redis_words.h"

#include <cstring>

#include "engine/errors.h"
#include "engine/text.h"

namespace zolk {

// Shared by the Redis statements, so a command must be built and sent before another one is
// started; evaluating script code in between could overwrite it.
redis_words redis_command_words;

namespace {

constexpr size_t initial_bytes = 256;
constexpr uint32_t echo_size = 1024;
constexpr int32_t echo_chars = 256;

// Compares without regard to case by clearing bit 0x20, so "auth" matches "AUTH". The argument
// upper must hold capital letters only.
bool is_word(const char* text, size_t length, const char* upper) {
  if (length != std::strlen(upper)) return false;
  for (size_t i = 0; i < length; i++)
    if ((text[i] & ~0x20) != upper[i]) return false;
  return true;
}

}  // namespace

// A quote closes only after an even run of backslashes. In a\"b" the first quote follows one
// backslash and is skipped; in a\\" the quote follows two and closes. Returns null if none closes.
const char* redis_closing_quote(const char* inside, const char* end, char quote) {
  uint32_t backslashes = 0;
  for (const char* p = inside; p < end; p++) {
    if (*p == quote && backslashes % 2 == 0) return p;
    backslashes = *p == '\\' ? backslashes + 1 : 0;
  }
  return nullptr;
}

// Sets after to just past the closing quote and returns 1 if the quoted text holds a space, a
// percent sign or a backslash. An unclosed quote raises 6050.
int redis_quoted_needs_arg(const char* inside, const char* end, char quote, const char** after) {
  const char* close = redis_closing_quote(inside, end, quote);
  if (close == nullptr) raise_eval_error(6050, "redis command 不正");
  *after = close + 1;
  for (const char* p = inside; p < close; p++)
    if (*p == ' ' || *p == '%' || *p == '\\') return 1;
  return 0;
}

void redis_words::clear() {
  bytes_.clear();
  bytes_.reserve(initial_bytes);  // an empty word still has an address
  starts_.clear();
  lengths_.clear();
  open_ = false;
  quoted_arguments_ = 0;
  built_length_ = 0;
}

// Called before bytes are added. Subtracting from the limit, which built_length_ never exceeds,
// avoids the overflow that adding the two lengths could cause.
void redis_words::grow_built(uint32_t length) {
  if (length > redis_command_text_limit - built_length_)
    raise_eval_error(6070, "redisのcommand文字列が長すぎます");
  built_length_ += length;
}

// Stores an offset rather than an address, because bytes_ may move as it grows.
void redis_words::open_word() {
  if (open_) return;
  starts_.push_back(bytes_.size());
  lengths_.push_back(0);
  open_ = true;
}

// Opens a word even for length 0, which is how a quoted "" becomes an empty argument.
void redis_words::append(const char* bytes, size_t length) {
  open_word();
  bytes_.insert(bytes_.end(), bytes, bytes + length);
  lengths_.back() += length;
}

// Spaces split words and quotes do not: a"b c"d gives the one word ab cd. Backslashes inside
// quotes are kept as they are. The last word stays open at the end, so the next add continues it.
void redis_words::add_text(const char* text, uint32_t length) {
  grow_built(length);
  const char* end = text + length;
  const char* p = text;
  while (p < end) {
    if (*p == '"' || *p == '\'') {
      const char* after;
      // The count runs over the whole command until clear, and takes in only quoted parts that
      // need an argument.
      if (redis_quoted_needs_arg(p + 1, end, *p, &after) &&
          ++quoted_arguments_ > redis_quoted_argument_limit)
        raise_eval_error(6055, "redis command 文字列不正");
      append(p + 1, static_cast<size_t>(after - 1 - (p + 1)));
      p = after;
      continue;
    }
    const char* run = p;
    while (p < end && *p != ' ' && *p != '"' && *p != '\'') ++p;
    // The run is empty when p stands on a space, and skipping it keeps repeated spaces from
    // opening empty words.
    if (p > run) append(run, static_cast<size_t>(p - run));
    if (p < end && *p == ' ') {
      end_word();
      ++p;
    }
  }
}

// Takes the bytes as they are, so quotes and spaces in a value cannot split it: after the text
// key: the value a b gives the word key:a b.
void redis_words::add_value(const char* bytes, uint32_t length) {
  grow_built(length);
  append(bytes, length);
}

// Built anew on each call from the offsets; the addresses hold only until words are added or
// cleared.
const char** redis_words::pointers() {
  pointers_.resize(starts_.size());
  for (size_t i = 0; i < starts_.size(); i++) pointers_[i] = bytes_.data() + starts_[i];
  return pointers_.data();
}

int redis_prepare_format(const char* text, uint32_t length, redis_words* words) {
  words->clear();
  words->add_text(text, length);
  return words->count();
}

// Cuts the word to size - 1 bytes to leave room for the terminator, so size must be at least 1.
// With no words the result is an empty string.
const char* redis_first_word(redis_words& words, char* buffer, uint32_t size) {
  size_t n = words.count() == 0 ? 0 : words.lengths()[0];
  if (n > size - 1) n = size - 1;
  if (n > 0) std::memcpy(buffer, words.pointers()[0], n);
  buffer[n] = '\0';
  return buffer;
}

const char* redis_words_echo(redis_words& words, bool first_word_only) {
  char buffer[echo_size];
  const char** p = words.pointers();
  const size_t* n = words.lengths();
  // AUTH and HELLO can carry a password, so only their first word is shown.
  if (words.count() > 0 &&
      (first_word_only || is_word(p[0], n[0], "AUTH") || is_word(p[0], n[0], "HELLO")))
    return text_snippet(redis_first_word(words, buffer, echo_chars), echo_chars);
  uint32_t used = 0;
  for (int i = 0; i < words.count() && used < echo_size - 1; i++) {
    if (i > 0) buffer[used++] = ' ';
    // The last byte is kept for the terminator. If the separating space has used up the room, take
    // is 0 and the loop ends.
    size_t take = n[i] < echo_size - 1 - used ? n[i] : echo_size - 1 - used;
    std::memcpy(buffer + used, p[i], take);
    used += static_cast<uint32_t>(take);
  }
  buffer[used] = '\0';
  return text_snippet(buffer, echo_chars);
}

}  // namespace zolk
