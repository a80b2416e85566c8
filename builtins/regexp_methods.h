// RegExp values as scripts see them: exec, test and toString, the
// properties, the match_result of a match, and the renderer that writes a
// compiled pattern back as pattern text.
#pragma once

#include <cstdint>

#include "engine/regexp_layout.h"
#include "engine/value_cells.h"

namespace zolk {

value_handle regexp_exec(regexp_block* re, const value_handle* args, int32_t count);
value_handle regexp_test(regexp_block* re, const value_handle* args, int32_t count);
value_handle regexp_toString(regexp_block* re, const value_handle* args, int32_t count);

value_handle regexp_get_flags(regexp_block* re);
value_handle regexp_get_dotAll(regexp_block* re);
value_handle regexp_get_global(regexp_block* re);
value_handle regexp_get_ignoreCase(regexp_block* re);
value_handle regexp_get_multiline(regexp_block* re);
value_handle regexp_get_source(regexp_block* re);
value_handle regexp_get_sticky(regexp_block* re);
value_handle regexp_get_unicode(regexp_block* re);
// Also leaves value_ptr on the RegExp's lastIndex (type 5).
value_handle regexp_get_lastIndex(regexp_block* re);

// The match_result of a match [start, end) of the unfolded subject units;
// groups: the regexp_block whose group nodes hold the captures. input is
// retained.
value_handle regexp_exec_result(int32_t end, int32_t start, const char16_t* subject,
                                int32_t subject_length, const regexp_block* groups,
                                value_handle input);
value_handle regexp_make_span(int32_t start, int32_t end);

// The renderer's growable output: *buffer of *capacity bytes, heap-owned
// when *owned is set.
char* render_buffer_grow(char* buffer, int32_t used, int32_t need, int32_t* capacity,
                         int32_t* owned);
// Appends the pattern text at position; returns the new position. The text
// stays NUL-terminated.
int32_t regexp_render(char** buffer, int32_t position, int32_t* capacity, int32_t* owned,
                      const regexp_block* pattern);

// "/" pattern "/" flags (or the pattern alone), as toString and value
// texts write it.
class regexp_text_form {
 public:
  regexp_text_form(const regexp_block* re, bool with_flags);
  ~regexp_text_form();
  regexp_text_form(const regexp_text_form&) = delete;
  regexp_text_form& operator=(const regexp_text_form&) = delete;
  const char* data() const { return data_; }
  uint32_t length() const { return static_cast<uint32_t>(length_); }

 private:
  char inline_[512];
  char* data_;
  int32_t length_;
  int32_t capacity_;
  int32_t owned_;
};

// The flag letters in the order i, m, g, y, s; returns their count.
int32_t regexp_flag_letters(uint8_t flags, char* out /* 6 bytes */);

// The number of capturing groups (opcode 60) of a block's own node array.
int32_t regexp_group_count(const regexp_block* re);

}  // namespace zolk
