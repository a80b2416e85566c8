// Reading connect texts of key=value parts.
#include "database/db_params.h"

#include <cstring>

#include "engine/errors.h"

namespace zolk {

namespace {

// Splits a connect text at each ';' and files the values of known keys into the caller's buffers.
// db_param_list copies one part at a time and hands it to db_param_pair, which lowers the key,
// finds its column and stores the trimmed value there. Columns whose key does not appear keep
// whatever the caller put in them.
constexpr uint32_t part_size = 4096;

// The text between from and to without leading and trailing blanks.
void trim(const char** from, const char** to) {
  while (*from < *to && **from == ' ') ++*from;
  while (*to > *from && (*to)[-1] == ' ') --*to;
}

// The column of a key in the key columns, or -1.
int32_t key_column(const char* key, uint32_t length, const char* keys, uint32_t width) {
  // Only the first hit is examined, so a key must not also occur inside an earlier column.
  const char* hit = std::strstr(keys, key);
  if (hit == nullptr) return -1;
  auto offset = static_cast<uint32_t>(hit - keys);
  // With width 12, a hit at offset 24 is column 2, while one at 26 lies inside a key and is
  // refused.
  if (offset % width != 0 || length >= width || hit[length] != ' ') return -1;
  return static_cast<int32_t>(offset / width);
}

}  // namespace

void db_param_pair(const char* part, uint32_t length, const char* keys, uint32_t width,
                   char* const* values, uint32_t buffer_size, int32_t* lengths) {
  const char* end = part + length;
  // The first '=' splits the part, so a value may itself contain '='.
  const char* equals = static_cast<const char*>(std::memchr(part, '=', length));
  if (equals == nullptr) return;
  const char* key_start = part;
  const char* key_end = equals;
  trim(&key_start, &key_end);
  auto key_length = static_cast<uint32_t>(key_end - key_start);
  if (key_length == 0) return;
  char key[part_size];
  for (uint32_t i = 0; i < key_length; i++) {
    char c = key_start[i];
    key[i] = c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c;
  }
  key[key_length] = '\0';
  int32_t column = key_column(key, key_length, keys, width);
  if (column < 0) return;
  const char* value = equals + 1;
  trim(&value, &end);
  auto value_length = static_cast<uint32_t>(end - value);
  // With a buffer of 64 bytes, 61 is the longest value accepted and 62 raises.
  if (value_length + 2 >= buffer_size)
    raise_eval_error(1600, "DBパラメータの長さ不正");
  std::memcpy(values[column], value, value_length);
  values[column][value_length] = '\0';
  lengths[column] = static_cast<int32_t>(value_length);
}

void db_param_list(const char* text, const char* keys, uint32_t width, char* const* values,
                   uint32_t buffer_size, int32_t* lengths) {
  const char* p = text;
  for (;;) {
    const char* semicolon = std::strchr(p, ';');
    size_t n = semicolon != nullptr ? static_cast<size_t>(semicolon - p) : std::strlen(p);
    char part[part_size];
    // Characters of a part past 4095 are dropped; reading resumes after its semicolon.
    if (n > part_size - 1) n = part_size - 1;
    std::memcpy(part, p, n);
    part[n] = '\0';
    db_param_pair(part, static_cast<uint32_t>(n), keys, width, values, buffer_size, lengths);
    if (semicolon == nullptr) return;
    p = semicolon + 1;
  }
}

}  // namespace zolk
