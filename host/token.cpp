// The request token: seeds from the kernel's generator, checks keyed with
// HMAC-SHA256, the 'X' record and the token test.
#include "host/token.h"

#include <cstddef>
#include <cstdio>
#include <cstring>

#include "engine/errors.h"
#include "engine/text.h"
#include "host/crypto_library.h"
#include "host/reply_encoding.h"
#include "platform/random.h"
#include "wire/counted_fields.h"
#include "wire/reply_stream.h"

namespace zolk {

// Ties a reply to the client's next request: token_emit sends a fresh seed with its check,
// token_store keeps the pair the client brings back, and token_test recomputes the check from the
// stored seed. Both directions use token_make_check, so a change to its layout reaches both at
// once. The pair lives in g_token, so token_store has to run before token_test. Failures in
// storing or testing leave through token_refuse, which does not return.
token_state g_token = {};

void token_reset() { g_token = {}; }

namespace {

constexpr char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
constexpr uint32_t alphabet_size = sizeof alphabet - 1;
constexpr uint32_t time_digits_limit = 16;

bool is_alnum(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
}

// A lower-case hexadecimal digit's value, -1 for anything else.
int hex_value(char c) { return c >= 'A' && c <= 'F' ? -1 : hex_digit_value(c); }

// The time a seed carries: 8 letters and digits, then 1-16 lower-case
// hexadecimal digits. False for any other text.
bool seed_time(const char* seed, uint32_t length, uint64_t* time) {
  // At least one time digit must follow the random part, so lengths 9 to 24 pass. Sixteen digits
  // fill 64 bits exactly; more would shift high bits out of t.
  if (length <= token_random_length || length > token_random_length + time_digits_limit)
    return false;
  for (uint32_t i = 0; i < token_random_length; i++)
    if (!is_alnum(seed[i])) return false;
  uint64_t t = 0;
  for (uint32_t i = token_random_length; i < length; i++) {
    int v = hex_value(seed[i]);
    if (v < 0) return false;
    t = t << 4 | static_cast<uint64_t>(v);
  }
  *time = t;
  return true;
}

// 8 letters and digits drawn without bias (bytes above the last whole
// multiple of the alphabet are drawn again).
bool random_text(char* out) {
  // 256 / 62 is 4, so the limit is 248 and bytes 248 to 255 are dropped. Kept, they would give the
  // first 8 letters 5 chances in 256 against 4 for the others.
  constexpr uint32_t limit = 256 / alphabet_size * alphabet_size;
  uint32_t n = 0;
  while (n < token_random_length) {
    unsigned char bytes[16];
    if (!random_bytes(bytes, sizeof bytes)) return false;
    for (unsigned char b : bytes)
      if (b < limit && n < token_random_length) out[n++] = alphabet[b % alphabet_size];
  }
  return true;
}

// HMAC-SHA256 of data under key; a libcrypto that cannot be used is told
// once on standard error (the token then fails).
bool token_mac(const char* key, const unsigned char* data, size_t length, unsigned char* out) {
  if (hmac_sha256(key, data, length, out)) return true;
  static bool told = false;
  if (!told && crypto_library_error()[0] != '\0') {
    told = true;
    std::fprintf(stderr, "zolkcgi: request token: cannot use %s: %s\n", crypto_library_name,
                 crypto_library_error());
  }
  return false;
}

// Equal texts, compared in a time that does not tell where they differ.
bool same_in_constant_time(const char* a, const char* b, uint32_t length) {
  volatile unsigned char difference = 0;
  for (uint32_t i = 0; i < length; i++) difference = difference | (a[i] ^ b[i]);
  return difference == 0;
}

[[noreturn]] void token_fail(const char* text) { token_refuse(1775, text); }

void print_failure_form() {
  reply_record(record_letter::token, "12NG12NG");
}

}  // namespace

bool token_configured(const token_settings& settings) {
  return (settings.key != nullptr && settings.key[0] != '\0') || settings.time_interval >= 1;
}

void token_store(const token_settings& settings, const char* seed, uint32_t seed_length,
                 const char* check, uint32_t check_length) {
  // Guarded because a seed of 1018 to 1023 bytes would wrap the subtraction; it leaves room for an
  // empty check only. A 100-byte seed leaves 917.
  uint32_t room = seed_length > token_pair_limit ? 0 : token_pair_limit - seed_length;
  if (seed_length > token_seed_limit || check_length > room) {
    if (token_configured(settings)) token_fail("認証エラー");
    return;
  }
  std::memcpy(g_token.seed, seed, seed_length);
  g_token.seed[seed_length] = '\0';
  g_token.seed_length = seed_length;
  std::memcpy(g_token.check, check, check_length);
  g_token.check[check_length] = '\0';
  g_token.check_length = check_length;
}

uint32_t token_make_check(const token_settings& settings, const char* seed, uint32_t seed_length,
                          char* out) {
  uint64_t time;
  // This also bounds the seed to 24 bytes, so that it fits in message with the NUL and the four
  // octets (29 bytes).
  if (!seed_time(seed, seed_length, &time)) return 0;
  unsigned char message[token_random_length + time_digits_limit + 5];
  std::memcpy(message, seed, seed_length);
  message[seed_length] = 0;
  // The highest octet goes first: 0xC0A80102 gives 192, 168, 1, 2.
  for (int i = 0; i < 4; i++)
    message[seed_length + 1 + i] = static_cast<unsigned char>(settings.client_address >> (24 - 8 * i));
  const char* key = settings.key != nullptr ? settings.key : "";
  unsigned char mac[32];
  if (!token_mac(key, message, seed_length + 5, mac)) return 0;
  static const char hex[] = "0123456789abcdef";
  for (unsigned int i = 0; i < sizeof mac; i++) {
    out[2 * i] = hex[mac[i] >> 4];
    out[2 * i + 1] = hex[mac[i] & 15];
  }
  // The mask keeps the number at 65535 or below, so it takes exactly five digits: time 0x12345
  // leaves 0x2345, written as 09029.
  std::snprintf(out + 64, 6, "%05u", static_cast<unsigned>(time & 0xFFFF));
  return token_check_length;
}

void token_refuse(uint32_t code, const char* message) {
  // Set before the raise, since control does not come back here.
  g_token.failed = 1;
  raise_eval_error(code, "%s", message);
}

void token_emit(uint8_t failed, const token_settings& settings, int64_t now) {
  if (!token_configured(settings)) return;
  char seed[token_random_length + time_digits_limit + 1];
  char check[token_check_length + 1];
  uint32_t check_length = 0;
  if (!failed && random_text(seed)) {
    // random_text leaves its characters without a NUL; this print adds the time digits and ends
    // the seed.
    int n = std::snprintf(seed + token_random_length, time_digits_limit + 1, "%llx",
                          static_cast<unsigned long long>(now));
    check_length = token_make_check(settings, seed, token_random_length + static_cast<uint32_t>(n), check);
  }
  // The length is 0 for a failed request, for missing random bytes and for an HMAC that could not
  // be computed; the client gets the same form for each.
  if (check_length == 0) {
    print_failure_form();
    return;
  }
  char seed_field[sizeof seed + 12];
  char check_field[sizeof check + 12];
  counted_field_raw(seed, static_cast<uint32_t>(std::strlen(seed)), seed_field);
  counted_field_raw(check, check_length, check_field);
  reply_record(record_letter::token, "%s%s", seed_field, check_field);
}

void token_test(const token_settings& settings, int64_t now) {
  if (!token_configured(settings)) return;
  uint64_t time;
  // After token_reset the seed length is 0, so a request that stored no pair fails here.
  if (!seed_time(g_token.seed, g_token.seed_length, &time)) token_fail("認証エラー");
  if (settings.key != nullptr && settings.key[0] != '\0') {
    char expected[token_check_length + 1];
    uint32_t length = token_make_check(settings, g_token.seed, g_token.seed_length, expected);
    if (length == 0 || g_token.check_length != length ||
        !same_in_constant_time(expected, g_token.check, length))
      token_fail("認証エラー");
  }
  if (settings.time_interval >= 1) {
    auto current = static_cast<uint64_t>(now < 0 ? 0 : now);
    // The first comparison keeps the unsigned subtraction from wrapping when the seed's time lies
    // ahead. With an interval of 600, a seed of time 1000 passes at 1600 and fails at 1601 or 999.
    if (time > current || current - time > static_cast<uint64_t>(settings.time_interval))
      token_fail("タイムアウト");
  }
}

}  // namespace zolk
