// SHA-256 and HMAC-SHA256 from libcrypto, opened at run time on first use:
// a request that needs neither does not pay for loading it.
#pragma once

#include <cstddef>

namespace zolk {

// SHA-256 of the bytes into out (32 bytes); false when libcrypto cannot be
// used (crypto_library_error tells why).
bool sha256(const void* data, size_t length, unsigned char* out);

// HMAC-SHA256 of data under the NUL-terminated key into out (32 bytes);
// false when it fails.
bool hmac_sha256(const char* key, const unsigned char* data, size_t length, unsigned char* out);

// Why libcrypto or one of its functions could not be bound ("" when it could).
const char* crypto_library_error();

// The library's file name, for messages.
extern const char crypto_library_name[];

}  // namespace zolk
