// Sending a command's words and keeping the last error text.
#include "database/redis/redis_command_run.h"

#include <cstring>

#include "database/connections.h"
#include "database/redis/hiredis_library.h"
#include "database/redis/redis_connect.h"
#include "database/redis/redis_words.h"
#include "engine/errors.h"
#include "engine/text.h"

namespace zolk {

char redis_last_error[redis_last_error_size];

namespace {

constexpr uint32_t echo_size = 1024;
constexpr int32_t echo_chars = 256;

bool is_word(const char* text, size_t length, const char* upper) {
  if (length != std::strlen(upper)) return false;
  for (size_t i = 0; i < length; i++)
    if ((text[i] & ~0x20) != upper[i]) return false;
  return true;
}

// The command as a message shows it: its words joined by blanks, up to the
// first line end and 256 characters.
const char* echo_words(redis_words& words, char* buffer) {
  const char** p = words.pointers();
  const size_t* n = words.lengths();
  uint32_t used = 0;
  for (int i = 0; i < words.count() && used < echo_size - 1; i++) {
    if (i > 0) buffer[used++] = ' ';
    size_t take = n[i] < echo_size - 1 - used ? n[i] : echo_size - 1 - used;
    std::memcpy(buffer + used, p[i], take);
    used += static_cast<uint32_t>(take);
  }
  buffer[used] = '\0';
  return text_snippet(buffer, echo_chars);
}

}  // namespace

const char* redis_first_word(redis_words& words, char* buffer, uint32_t size) {
  size_t n = words.count() == 0 ? 0 : words.lengths()[0];
  if (n > size - 1) n = size - 1;
  if (n > 0) std::memcpy(buffer, words.pointers()[0], n);
  buffer[n] = '\0';
  return buffer;
}

void* redis_exec_format(Connection* c, redis_words& words, redis_echo echo) {
  redis_last_error[0] = '\0';
  if (words.count() == 0) raise_eval_error(6050, "redis command 不正");
  if (words.quoted_arguments() > redis_quoted_send_limit)
    raise_eval_error(6060, "redis関数のcommandエラー(コマンド中のスペースを含む文字列が32を超えています)");
  const char** pointers = words.pointers();
  void* reply = hiredis.redisCommandArgv(redis_context_of(c), words.count(), pointers, words.lengths());
  if (reply == nullptr) {
    char echo_text[echo_size];
    const size_t first = words.lengths()[0];
    if (echo == redis_echo::first_word || is_word(pointers[0], first, "AUTH") || is_word(pointers[0], first, "HELLO"))
      raise_eval_error(6065, "redis関数のcommandエラー(%s)", redis_first_word(words, echo_text, echo_chars));
    raise_eval_error(6065, "redis関数のcommandエラー(%s)", echo_words(words, echo_text));
  }
  redis_reply_fields r = hiredis_reply_read(reply, hiredis.layout);
  if (r.type == redis_type_error) {
    size_t n = r.len < redis_last_error_size - 1 ? r.len : redis_last_error_size - 1;
    std::memcpy(redis_last_error, r.str, n);
    redis_last_error[n] = '\0';
  }
  return reply;
}

void* redis_command_run(Connection* c, const char* text, uint32_t length, redis_echo echo) {
  redis_prepare_format(text, length, &redis_command_words);
  return redis_exec_format(c, redis_command_words, echo);
}

}  // namespace zolk
