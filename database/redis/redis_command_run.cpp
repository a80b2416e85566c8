// Sending a command's words and keeping the last error text.
#include "database/redis/redis_command_run.h"

#include <cstring>

#include "database/redis/hiredis_library.h"
#include "database/redis/redis_connect.h"
#include "database/redis/redis_reply.h"
#include "database/redis_words.h"
#include "engine/api.h"

namespace zolk {

// Sends Redis commands and turns their replies into script values. Each path goes through
// redis_exec_format, which empties this buffer, sends the words and copies in the text of an ERROR
// reply. The road functions hold the reply in a guard while they convert or test it.
char redis_last_error[redis_last_error_size];

namespace {

value_handle send_words(Connection* c, redis_words& words) {
  reply_guard reply(redis_exec_format(c, words, redis_echo::words));
  return redis_reply_to_value(reply.get());
}

void send_batch(Connection* c, redis_words& words) {
  reply_guard reply(redis_exec_format(c, words, redis_echo::words));
  // The message is still the one redis_exec_format just stored for this reply.
  if (hiredis_reply_read(reply.get(), hiredis.layout).type == redis_type_error)
    raise_eval_error(6205, "redis関数のcommand replyエラー(%s)", redis_last_error);
}

// Error, bool, bignum and verb replies fall to redis_read_other.
uint8_t read_kind(int type) {
  switch (type) {
    case redis_type_string: case redis_type_array: case redis_type_integer: case redis_type_nil:
    case redis_type_status: case redis_type_double: case redis_type_map:
      return static_cast<uint8_t>(type);
    default: return redis_read_other;
  }
}

value_handle read_words(Connection* c, redis_words& words, uint8_t* kind) {
  reply_guard reply(redis_exec_format(c, words, redis_echo::words));
  *kind = read_kind(hiredis_reply_read(reply.get(), hiredis.layout).type);
  // The caller learns of these replies from *kind alone; they are not converted.
  if (*kind == redis_read_other || *kind == redis_read_status) return h_undefined;
  return redis_reply_to_value(reply.get());
}

}  // namespace

const redis_road_operations redis_driver_road = {send_words, send_batch, read_words};

// An ERROR reply is returned like any other, so callers must test its type; only a missing reply
// raises after the send.
void* redis_exec_format(Connection* c, redis_words& words, redis_echo echo) {
  redis_last_error[0] = '\0';
  if (words.count() == 0) raise_eval_error(6050, "redis command 不正");
  if (words.quoted_arguments() > redis_quoted_send_limit)
    raise_eval_error(6060, "redis関数のcommandエラー(コマンド中のスペースを含む文字列が32を超えています)");
  void* reply = hiredis.redisCommandArgv(redis_context_of(c), words.count(), words.pointers(), words.lengths());
  if (reply == nullptr)
    raise_eval_error(6065, "redis関数のcommandエラー(%s)", redis_words_echo(words, echo == redis_echo::first_word));
  redis_reply_fields r = hiredis_reply_read(reply, hiredis.layout);
  if (r.type == redis_type_error) {
    // Leaves room for the NUL: a 3000-byte error text is cut to 2047 bytes.
    size_t n = r.len < redis_last_error_size - 1 ? r.len : redis_last_error_size - 1;
    std::memcpy(redis_last_error, r.str, n);
    redis_last_error[n] = '\0';
  }
  return reply;
}

void* redis_command_run(Connection* c, const char* text, uint32_t length, redis_echo echo) {
  // The words are shared, so each call replaces those of the previous command.
  redis_prepare_format(text, length, &redis_command_words);
  return redis_exec_format(c, redis_command_words, echo);
}

}  // namespace zolk
