// libcrypto's digest functions, bound once through the dynamic library layer.
#include "host/crypto_library.h"

#include <cstdio>
#include <cstring>

#include "platform/dynamic_library.h"

namespace zolk {

// Computes SHA-256 and HMAC-SHA256 by calling libcrypto through function pointers looked up at run
// time. Both public functions first ask crypto() for the pointers; the first such call opens the
// library and looks up the functions, and later calls reuse that outcome, success or failure. When
// binding fails they return false, and the reason stays in bind_error for crypto_library_error.
const char crypto_library_name[] = "libcrypto.so.3";

namespace {

using md_function = const void* (*)();
using hmac_function = unsigned char* (*)(const void* digest, const void* key, int key_length,
                                         const unsigned char* data, size_t data_length,
                                         unsigned char* out, unsigned int* out_length);
using digest_function = int (*)(const void* data, size_t count, unsigned char* out, unsigned int* out_length,
                                const void* digest, void* engine);
struct crypto_functions {
  md_function sha256;
  hmac_function hmac;
  digest_function digest;
};

char bind_error[512];

// Null when the library or a function is missing; tried once.
const crypto_functions* crypto() {
  static crypto_functions functions = {nullptr, nullptr, nullptr};
  static bool tried = false;
  if (!tried) {
    // Set before the attempt, so a failed one is not repeated.
    tried = true;
    dynamic_library library;
    if (dynamic_library_open(&library, crypto_library_name)) {
      functions.sha256 = reinterpret_cast<md_function>(dynamic_library_symbol(library, "EVP_sha256"));
      functions.hmac = reinterpret_cast<hmac_function>(dynamic_library_symbol(library, "HMAC"));
      functions.digest = reinterpret_cast<digest_function>(dynamic_library_symbol(library, "EVP_Digest"));
    }
    if (functions.sha256 == nullptr || functions.hmac == nullptr || functions.digest == nullptr) {
      // Clearing all three when one is missing lets the return below test sha256 alone, and no
      // caller gets a partly filled table.
      functions = {nullptr, nullptr, nullptr};
      std::snprintf(bind_error, sizeof bind_error, "%s", dynamic_library_error());
    }
  }
  return functions.sha256 != nullptr ? &functions : nullptr;
}

}  // namespace

bool sha256(const void* data, size_t length, unsigned char* out) {
  const crypto_functions* f = crypto();
  if (f == nullptr) return false;
  unsigned char md[64];  // room for libcrypto's largest digest
  unsigned int md_length = 0;
  // EVP_Digest returns 1 on success; out is written only after the length is confirmed as 32, so a
  // failure leaves it untouched.
  if (f->digest(data, length, md, &md_length, f->sha256(), nullptr) != 1 || md_length != 32) return false;
  std::memcpy(out, md, 32);
  return true;
}

bool hmac_sha256(const char* key, const unsigned char* data, size_t length, unsigned char* out) {
  const crypto_functions* f = crypto();
  if (f == nullptr) return false;
  unsigned char mac[64];
  unsigned int mac_length = 0;
  // The key ends at its first NUL, because its length comes from strlen.
  if (f->hmac(f->sha256(), key, static_cast<int>(std::strlen(key)), data, length, mac, &mac_length) == nullptr ||
      mac_length != 32)
    return false;
  std::memcpy(out, mac, 32);
  return true;
}

const char* crypto_library_error() { return bind_error; }

}  // namespace zolk
