// The module-directory digest: MODULE_DIR may carry ">>>" and the SHA-256 of
// a listing of every .js and .jo file below the directory (path, last-write
// time and size of each, not the contents); start-up refuses to serve when
// the directory no longer matches.
#pragma once

#include <cstdint>

#include "engine/text.h"

namespace zolk {

constexpr char module_dir_changed_message[] = "JSモジュールのディレクトリの内容が変わっています。";
constexpr uint32_t module_dir_pattern_limit = 511;
constexpr uint32_t module_dir_base_limit = 2047;
constexpr uint32_t module_listing_entries_step = 128;

// Working storage of the listing: the three NUL-terminated fields of every
// file in texts, and per file the offsets of its path, time and size.
struct module_listing_entry {
  uint32_t path;
  uint32_t time;
  uint32_t size;
};
struct module_listing {
  text_buffer texts;
  module_listing_entry* entries;
  uint32_t count;
  uint32_t capacity;
  int32_t entries_on_heap;
};
void module_listing_init(module_listing* listing);
void module_listing_free(module_listing* listing);

// Appends every listed file below the directory (as written in the
// configuration, '\' or '/' separated), recursing into subdirectories.
void module_dir_list(module_listing* listing, const char* directory);

// The order of two entries of a listing's texts: their paths compared as
// unsigned bytes.
int module_entry_compare(const char* texts, const module_listing_entry& a, const module_listing_entry& b);

// The listing text of a directory: sorted "path;time;size\n" lines.
void module_dir_listing_text(const char* directory, text_buffer* out);

// The 64 lower-case hexadecimal digits of the text's SHA-256 and a NUL;
// false when libcrypto cannot be used.
bool sha256_hex(const char* text, uint32_t length, char* out);

// True when the directory's digest is exactly the expected text. A libcrypto
// that cannot be loaded fails the check, the cause on standard error.
bool module_dir_matches(const char* directory, const char* expected);

}  // namespace zolk
