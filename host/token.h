// The request token: the 'X' record that ends every reply and its test at the
// start of the client's next request.
//
// token_seed:  8 random letters and digits, then the time of the reply in
//              seconds as lower-case hexadecimal (the full 64-bit time).
// token_check: HMAC-SHA256 under TOKEN_KEY of the seed, a NUL and the four
//              octets of the client address, as 64 lower-case hexadecimal
//              digits, followed by the low 16 bits of the time as "%05d".
// TOKEN_KEY never leaves the server. The check is compared in constant time;
// the token passes while 0 <= now - time <= TIME_INTERVAL.
#pragma once

#include <cstdint>

namespace zolk {

struct token_settings {
  const char* key;        // TOKEN_KEY, "" when not set
  int32_t time_interval;  // TIME_INTERVAL; below 1 = no time rule
  uint32_t client_address;  // first octet high; 0 = none
};

constexpr uint32_t token_seed_limit = 1023;
// The check may take 1017 bytes less the seed's length.
constexpr uint32_t token_pair_limit = 1017;
constexpr uint32_t token_random_length = 8;
constexpr uint32_t token_check_length = 64 + 5;

// The token brought back by the 'Q' record, and the token-failed flag, set
// only by token_refuse: a failed test, and a request the run refuses (no TOP
// statement, no module, the wrong arguments).
struct token_state {
  char seed[token_seed_limit + 1];
  uint32_t seed_length;
  char check[token_pair_limit + 1];
  uint32_t check_length;
  uint8_t failed;
};
extern token_state g_token;
void token_reset();

// TOKEN_KEY set or TIME_INTERVAL at least 1.
bool token_configured(const token_settings& settings);

// Keeps the seed and check of a 'Q' record. A pair longer than the room
// fails the token (1775 "認証エラー") when a token is configured; otherwise
// the record is ignored.
void token_store(const token_settings& settings, const char* seed, uint32_t seed_length,
                 const char* check, uint32_t check_length);

// The check of a seed for a client; out needs token_check_length + 1 bytes.
// Returns the length, 0 when the seed carries no time.
uint32_t token_make_check(const token_settings& settings, const char* seed, uint32_t seed_length,
                          char* out);

// Prints the token_record when a token is configured: the failure form
// X12NG12NG when failed, else 'X' and the counted fields of a fresh seed and
// its check for the time now (seconds since the epoch).
void token_emit(uint8_t failed, const token_settings& settings, int64_t now);

// Fails the token (the reply's token_record becomes the failure form) and
// raises EVAL code with the message.
[[noreturn]] void token_refuse(uint32_t code, const char* message);

// Tests the token in g_token; a failure sets g_token.failed and raises EVAL
// 1775 "認証エラー" or "タイムアウト". Nothing is tested without a token.
void token_test(const token_settings& settings, int64_t now);

}  // namespace zolk
