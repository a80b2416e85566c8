// The texts of the opcodes, from the opcode list.
#include "engine/opcodes.h"

namespace zolk {

const char* opcode_text(uint8_t op) {
  switch (op) {
#define ZOLK_OPCODE_TEXT(id, number, text, step, debugger) \
  case number:                                             \
    return text;
    ZOLK_OPCODES(ZOLK_OPCODE_TEXT)
#undef ZOLK_OPCODE_TEXT
    default:
      return "?";
  }
}

}  // namespace zolk
