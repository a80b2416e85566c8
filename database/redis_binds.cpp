// Scanning bind markers and writing bound values.
#include "database/redis_binds.h"

#include <cstdio>

#include "database/redis_words.h"
#include "engine/errors.h"
#include "engine/scalars.h"
#include "engine/value_store.h"

namespace zolk {

namespace {

// Splits a command text at its bind markers and later writes it out with values in their place.
// redis_scan_binds records fixed runs and markers as entries over its own copy of the text;
// redis_bind_command replays them in order into a redis_words, formatting each marker's value
// through redis_format_bind_value. The replay does not check marker numbers, so a caller passing a
// row must first compare highest with the row's count and make sure redis_markers_numbered holds.
constexpr uint32_t number_text_size = 400;  // "%.10f" of the largest double

[[noreturn]] void raise_scan_error() { raise_eval_error(6225, "redis関数のkey/command文字列不正"); }

void add_entry(redis_scanned_command* out, uint32_t marker, uint32_t number, uint32_t length) {
  // Tested before the write: entry 512 still fits and the next one raises.
  if (out->count == redis_scan_entry_limit) raise_scan_error();
  out->entries[out->count++] = {marker, number, length};
}

// A marker's N after its '%', saturating; *p is left after the digits.
uint32_t marker_number(const char** p, const char* end) {
  // With n capped at UINT32_MAX after each digit, the next n * 10 + 9 still fits in 64 bits. A
  // marker number of 4294967296 therefore reads as 4294967295.
  uint64_t n = 0;
  for (; *p < end && **p >= '0' && **p <= '9'; ++*p) {
    n = n * 10 + static_cast<uint64_t>(**p - '0');
    if (n > UINT32_MAX) n = UINT32_MAX;
  }
  return static_cast<uint32_t>(n);
}

void add_integer(int32_t n, redis_words* words) {
  char text[number_text_size];
  int length = std::snprintf(text, sizeof text, "%d", n);
  words->add_value(text, static_cast<uint32_t>(length));
}

// "%.10f", then trailing zeros dropped while the one before the last is
// not the point: 2.50 is written 2.5, 3.0 stays 3.0.
void add_float(double d, redis_words* words) {
  char text[number_text_size];
  int length = std::snprintf(text, sizeof text, "%.10f", d);
  // A failed or cut-off format writes an empty value, so length never reaches beyond the buffer.
  if (length < 0 || length >= static_cast<int>(sizeof text)) length = 0;
  while (length > 1 && text[length - 1] == '0' && text[length - 2] != '.') --length;
  words->add_value(text, static_cast<uint32_t>(length));
}

void add_string(value_handle s, redis_words* words) {
  uint32_t length;
  const char* text = string_text(s, &length);
  words->add_value(text, length);
}

// An Array's elements joined by ", ", Strings in double quotes.
void add_array(value_handle v, redis_words* words) {
  const auto* a = cell_as<array_cell>(v);
  const uint32_t* elements = array_elements(a);
  words->add_value("", 0);
  // An Array of 1, 2.5 and "a" is written as 1, 2.5, "a". An empty Array skips the loop, leaving
  // the zero-length value above as all it writes.
  for (uint32_t i = 0; i < a->count; i++) {
    if (i > 0) words->add_value(", ", 2);
    value_handle e = elements[i];
    switch (kind_of(e)) {
      case value_kind::integer: add_integer(integer_value(e), words); break;
      case value_kind::float_: add_float(float_value(e), words); break;
      case value_kind::string:
        words->add_value("\"", 1);
        add_string(e, words);
        words->add_value("\"", 1);
        break;
      default: raise_eval_error(6160, "データの型不正");
    }
  }
}

}  // namespace

void redis_scan_binds(value_handle command, redis_scanned_command* out) {
  out->count = 0;
  out->highest = 0;
  if (kind_of(command) != value_kind::string) raise_scan_error();
  uint32_t length;
  const char* source = string_text(command, &length);
  if (length < 1 || length > redis_command_length_limit) raise_scan_error();
  text_buffer_append(&out->copy, source, length);
  out->text = out->copy.data;
  out->length = length;
  const char* text = out->text;
  const char* end = text + out->length;
  const char* run = text;
  for (const char* p = text; p < end;) {
    if (*p == '"' || *p == '\'') {
      // Quoted text is skipped whole and stays part of the current run, so a '%' inside it never
      // becomes a marker.
      const char* close = redis_closing_quote(p + 1, end, *p);
      if (close == nullptr) raise_eval_error(6040, "redis関数のcommand文字列不正");
      p = close + 1;
      continue;
    }
    if (*p != '%') {
      ++p;
      continue;
    }
    // "SET %1 %2" gives the run at 0 of length 4, marker 1, the run at 6 of length 1, then marker
    // 2. The test avoids empty runs when a marker opens the text or directly follows another.
    if (p > run) add_entry(out, 0, static_cast<uint32_t>(run - text), static_cast<uint32_t>(p - run));
    ++p;
    uint32_t n = marker_number(&p, end);
    add_entry(out, 1, n, 0);
    if (n > out->highest) out->highest = n;
    run = p;
  }
  // A text without markers keeps count 0 and gets no run entry, so replaying its entries would
  // write nothing; such a caller has to use the text itself.
  if (out->count > 0 && run < end)
    add_entry(out, 0, static_cast<uint32_t>(run - text), static_cast<uint32_t>(end - run));
}

bool redis_markers_numbered(const redis_scanned_command& command) {
  for (uint32_t i = 0; i < command.count; i++)
    if (command.entries[i].marker && command.entries[i].number == 0) return false;
  return true;
}

void redis_bind_command(const redis_scanned_command& command, const array_cell* row, value_handle value,
                        redis_words* words) {
  // With a null row the marker's number is ignored and every marker takes the same value;
  // otherwise number 1 selects element 0, so a number of 0 must not reach this loop.
  for (uint32_t i = 0; i < command.count; i++) {
    const redis_scan_entry& e = command.entries[i];
    if (!e.marker)
      words->add_text(command.text + e.number, e.length);
    else
      redis_format_bind_value(row == nullptr ? value : array_elements(row)[e.number - 1], words);
  }
}

void redis_format_bind_value(value_handle value, redis_words* words) {
  switch (kind_of(value)) {
    case value_kind::integer: add_integer(integer_value(value), words); break;
    case value_kind::float_: add_float(float_value(value), words); break;
    case value_kind::string: add_string(value, words); break;
    case value_kind::array: add_array(value, words); break;
    default: raise_eval_error(6165, "データの型不正");
  }
}

}  // namespace zolk
