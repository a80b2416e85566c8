// Connecting a Redis Connection and sending the COMMAND lines.
#include "database/redis/redis_connect.h"

#include <cstdint>
#include <cstring>

#include "database/connections.h"
#include "database/db_settings.h"
#include "database/redis/hiredis_library.h"
#include "database/redis/redis_command_run.h"
#include "database/redis/redis_reply.h"
#include "database/redis_record_statements.h"
#include "database/redis_words.h"
#include "engine/api.h"

namespace zolk {

namespace {

constexpr uint32_t host_limit = 127;
constexpr uint32_t port_limit = 65535;
constexpr uint32_t first_word_size = 256;
constexpr uint8_t key_separator = ':';
constexpr uint8_t reference_marker = '$';

struct redis_address {
  char host[host_limit + 1];
  int port;
};

[[noreturn]] void raise_connect_text(uint32_t code) { raise_eval_error(code, "接続文字列 不正"); }

// scheme://host/port; the scheme is not examined.
redis_address parse_connect_text(const char* text) {
  const char* scheme_end = std::strstr(text, "://");
  if (scheme_end == nullptr) raise_connect_text(6010);
  const char* host = scheme_end + 3;
  const char* slash = std::strchr(host, '/');
  if (slash == nullptr || slash - host > static_cast<ptrdiff_t>(host_limit)) raise_connect_text(6015);
  redis_address a{};
  std::memcpy(a.host, host, static_cast<size_t>(slash - host));
  uint32_t port = 0;
  for (const char* p = slash + 1; *p != '\0'; p++) {
    if (*p < '0' || *p > '9') raise_connect_text(6020);
    port = port * 10 + static_cast<uint32_t>(*p - '0');
    if (port > port_limit) raise_connect_text(6020);
  }
  a.port = static_cast<int>(port);
  return a;
}

// A context freed when the guard ends unless released.
class context_guard {
 public:
  explicit context_guard(redis_context* context) : context_(context) {}
  ~context_guard() {
    if (context_ != nullptr) hiredis.redisFree(context_);
  }
  context_guard(const context_guard&) = delete;
  context_guard& operator=(const context_guard&) = delete;

  redis_context* release() {
    redis_context* context = context_;
    context_ = nullptr;
    return context;
  }

 private:
  redis_context* context_;
};

// Sends every COMMAND line; a line the server refuses fails the connect.
void send_command_lines(Connection* c) {
  for (uint32_t i = 0; i < g_db_settings.command_count; i++) {
    reply_guard reply(redis_command_run(c, g_db_settings.commands[i], g_db_settings.command_lengths[i],
                                        redis_echo::first_word));
    if (hiredis_reply_read(reply.get(), hiredis.layout).type == redis_type_error) {
      char first[first_word_size];
      raise_eval_error(6025, "サーバーへの接続エラー(%s: %s)",
                       redis_first_word(redis_command_words, first, sizeof first), redis_last_error);
    }
  }
}

}  // namespace

redis_context* redis_context_of(const Connection* c) { return static_cast<redis_context*>(c->handles[0]); }

void redis_connect(Connection* c, const char* library, const char* connect_text) {
  redis_address address = parse_connect_text(connect_text);
  hiredis_bind_library(library);
  redis_context* context = hiredis.redisConnect(address.host, address.port);
  if (context == nullptr) raise_eval_error(6030, "サーバーへの接続エラー");
  context_guard guard(context);
  if (hiredis_context_err(context, hiredis.layout) != 0) {
    char message[hiredis_errstr_size];
    std::memcpy(message, hiredis_context_errstr(context, hiredis.layout), sizeof message);
    message[sizeof message - 1] = '\0';
    raise_eval_error(6025, "サーバーへの接続エラー(%s)", message);
  }
  // A Connection whose connect fails is never registered, so never reached
  // again: its handle may stay.
  c->handles[0] = context;
  // The key-pattern language reads both.
  c->handles[1] = reinterpret_cast<void*>(static_cast<uintptr_t>(key_separator | reference_marker << 8));
  send_command_lines(c);
  guard.release();
}

void redis_close(Connection* c) {
  hiredis.redisFree(redis_context_of(c));
  c->handles[0] = nullptr;
}

const db_driver redis_driver = {
    redis_connect,
    [](Connection* c, uint32_t) { redis_close(c); },  // the mode plays no part
    redis_close,
    nullptr,  // the relational statements refuse a Redis Connection
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    nullptr,  // nothing to end at the run's end
    redis_record_hash,
    redis_record_map,
};

}  // namespace zolk
