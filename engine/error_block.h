// Byte layout of an error value (kind 6, a block):
//
//   0  u8  header (reference_count << 4 | 6)
//   1  u8  code form: 0 number, 1 text, 9 none
//   2  u16 message length
//   4  u16 code length
//   6  code text, NUL, one spare byte
//   8 + code length: message, NUL
#pragma once

#include <cstddef>
#include <cstdint>
#include <type_traits>

namespace zolk {

struct error_block {
  uint8_t header;
  uint8_t code_form;
  uint16_t message_length;
  uint16_t code_length;
  char code[2];  // the code text runs on; see error_message()

  char* message() { return code + code_length + 2; }
  const char* message() const { return code + code_length + 2; }
  static constexpr uint32_t size_for(uint32_t code_length, uint32_t message_length) {
    return 6 + code_length + 2 + message_length + 1;
  }
};

static_assert(offsetof(error_block, code_form) == 1 && offsetof(error_block, message_length) == 2 &&
              offsetof(error_block, code_length) == 4 && offsetof(error_block, code) == 6);
static_assert(std::is_trivially_copyable_v<error_block>);

}  // namespace zolk
