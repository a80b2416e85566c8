// The module-directory listing and its SHA-256.
#include "host/module_digest.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include <dirent.h>
#include <sys/stat.h>

#include "engine/names.h"
#include "engine/value_store.h"
#include "host/crypto_library.h"
#include "platform/os_path.h"

namespace zolk {

namespace {

// Bytes reserved for the field texts up front, so a small directory is listed without the buffer
// being grown again and again.
constexpr uint32_t listing_text_initial = 2048;
constexpr uint32_t entry_fields_room = 380;  // time, size and file name past the base
// A base within the pattern limit, '\', a file name of up to 255 bytes.
constexpr uint32_t entry_path_size = module_dir_pattern_limit + 1 + 256 + 1;

// Looks at the last dot only, and the text from there must be three characters long: "a.js" and
// "a.b.JO" pass, "a.json" and "js" do not. The length test also keeps dot[2] from being the NUL,
// which strchr would find in any string.
bool is_module_file_name(const char* name) {
  const char* dot = std::strrchr(name, '.');
  return dot != nullptr && std::strlen(dot) == 3 && (dot[1] == 'j' || dot[1] == 'J') &&
         std::strchr("sSoO", dot[2]) != nullptr;
}

// Stores a text together with its NUL, so the caller can note the buffer length beforehand as the
// field's offset. On an empty buffer "ab" takes bytes 0 to 2, and the next field starts at 3.
void append_field(text_buffer* texts, const char* text) {
  uint32_t n = static_cast<uint32_t>(std::strlen(text));
  text_buffer_append(texts, text, n);
  texts->length++;  // past the NUL; text_buffer_append keeps one spare byte after it
  texts->data[texts->length] = '\0';
}

// The last-write time as the listing writes it: UTC with the hour + 9 and no
// carry into the date. A time the system cannot break down ends the process.
void time_text(const struct stat& st, char* out, size_t capacity) {
  struct tm t;
  if (gmtime_r(&st.st_mtim.tv_sec, &t) == nullptr) {
    std::fputs("FileTimeToSystemTime Error\n", stdout);
    std::fflush(stdout);
    std::exit(2);
  }
  // A file written at 20:04:09 UTC on 5 March 2024 gives "2024/03/05 29:04:09". The text is
  // hashed, so any change of format changes the digest of an unchanged directory.
  std::snprintf(out, capacity, "%d/%02d/%02d %02d:%02d:%02d", t.tm_year + 1900, t.tm_mon + 1, t.tm_mday,
                t.tm_hour + 9, t.tm_min, t.tm_sec);
}

void add_entry(module_listing* listing, const char* path, const struct stat& st) {
  // Holds for a fresh listing too (0 - 0 < 2), so the first file allocates the table. The unsigned
  // subtraction relies on count never exceeding capacity.
  if (listing->capacity - listing->count < 2)
    listing->entries = static_cast<module_listing_entry*>(table_grow(listing->entries, &listing->capacity,
                                                              module_listing_entries_step,
                                                              sizeof listing->entries[0],
                                                              &listing->entries_on_heap));
  char time[64];
  time_text(st, time, sizeof time);
  auto size = static_cast<uint64_t>(st.st_size);
  char size_text[32];
  // The high and low halves are printed as signed 32-bit numbers: 5000000000 bytes gives
  // "1:705032704", and 3000000000 gives "0:-1294967296".
  std::snprintf(size_text, sizeof size_text, "%d:%d", static_cast<int32_t>(size >> 32),
                static_cast<int32_t>(size & 0xFFFFFFFFu));
  module_listing_entry& entry = listing->entries[listing->count++];
  // Offsets are kept instead of pointers because a later append may move the texts.
  entry.path = static_cast<uint32_t>(listing->texts.length);
  append_field(&listing->texts, path);
  entry.time = static_cast<uint32_t>(listing->texts.length);
  append_field(&listing->texts, time);
  entry.size = static_cast<uint32_t>(listing->texts.length);
  append_field(&listing->texts, size_text);
}

// A listed file: a regular file, or a symbolic link to one (never a
// directory reached through a link).
void list_file(module_listing* listing, const char* path, const char* system_path, const struct stat& link) {
  struct stat st = link;
  // For a link, stat replaces the link's own data with its target's, so the listed time and size
  // are those of the target. A link whose target is missing is left out.
  if (S_ISLNK(link.st_mode) && ::stat(system_path, &st) != 0) return;
  if (S_ISREG(st.st_mode)) add_entry(listing, path, st);
}

// The names of the directory's subdirectories, gathered so that the
// directory is closed before they are read.
void list_entries(module_listing* listing, DIR* dir, const char* base, text_buffer* subdirectories) {
  char path[entry_path_size];
  char system_path[entry_path_size];
  while (struct dirent* e = ::readdir(dir)) {
    const char* name = e->d_name;
    if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0) continue;
    int n = std::snprintf(path, sizeof path, "%s\\%s", base, name);
    // snprintf returns the length the whole path needs, so a path that would be cut off is skipped
    // instead of being listed under a wrong name.
    if (n < 0 || static_cast<uint32_t>(n) >= sizeof path) continue;
    os_path(path, system_path, sizeof system_path);
    struct stat st;
    // lstat does not follow links, so a link to a directory is not taken for a subdirectory and
    // the recursion cannot run in a circle through one.
    if (::lstat(system_path, &st) != 0) continue;
    if (S_ISDIR(st.st_mode)) {
      // The extra byte copies the NUL, which separates the names when module_dir_list walks them.
      text_buffer_append(subdirectories, name, static_cast<uint32_t>(std::strlen(name)) + 1);
    } else if (is_module_file_name(name)) {
      list_file(listing, path, system_path, st);
    }
  }
}

}  // namespace

void module_listing_init(module_listing* listing) {
  *listing = {};
  text_buffer_init(&listing->texts, nullptr, 0);
  text_buffer_reserve(&listing->texts, listing_text_initial);
}

void module_listing_free(module_listing* listing) {
  text_buffer_free(&listing->texts);
  if (listing->entries_on_heap) heap_free(listing->entries);
  *listing = {};
}

// Lists the files of this directory first, then calls itself for each gathered subdirectory. A
// directory that is too long or cannot be opened adds nothing and raises no error, so a missing
// one yields an empty listing.
void module_dir_list(module_listing* listing, const char* directory) {
  size_t length = std::strlen(directory);
  bool trailing = length > 0 && directory[length - 1] == '\\';
  // One trailing backslash is dropped because the paths are joined with their own: "mods\" and
  // "mods" both give "mods\a.js".
  size_t base_length = trailing ? length - 1 : length;
  // The pattern the directory is searched with: directory + "\*" (or + "*").
  if (base_length + 2 > module_dir_pattern_limit || base_length > module_dir_base_limit) return;
  char base[module_dir_pattern_limit + 1];
  std::memcpy(base, directory, base_length);
  base[base_length] = '\0';
  char system_path[module_dir_pattern_limit + 1];
  os_path(directory, system_path, sizeof system_path);
  DIR* dir = ::opendir(system_path);
  if (dir == nullptr) return;
  text_buffer_reserve(&listing->texts, static_cast<uint32_t>(length) + entry_fields_room);
  text_buffer subdirectories;
  text_buffer_init(&subdirectories, nullptr, 0);
  try {
    list_entries(listing, dir, base, &subdirectories);
  } catch (...) {
    ::closedir(dir);
    text_buffer_free(&subdirectories);
    throw;
  }
  ::closedir(dir);
  try {
    char path[entry_path_size];
    for (int32_t at = 0; at < subdirectories.length;) {
      const char* name = subdirectories.data + at;
      at += static_cast<int32_t>(std::strlen(name)) + 1;
      // Cannot be cut off: list_entries built the same path in a buffer of the same size before it
      // kept the name.
      std::snprintf(path, sizeof path, "%s\\%s", base, name);
      module_dir_list(listing, path);
    }
  } catch (...) {
    text_buffer_free(&subdirectories);
    throw;
  }
  text_buffer_free(&subdirectories);
}

int module_entry_compare(const char* texts, const module_listing_entry& a, const module_listing_entry& b) {
  return std::strcmp(texts + a.path, texts + b.path);
}

void module_dir_listing_text(const char* directory, text_buffer* out) {
  module_listing listing;
  module_listing_init(&listing);
  try {
    module_dir_list(&listing, directory);
    // Taken only after the listing is complete, since appending may move the buffer.
    const char* texts = listing.texts.data;
    // readdir gives no fixed order; sorting by path makes the digest independent of it.
    std::sort(listing.entries, listing.entries + listing.count, [texts](const module_listing_entry& a, const module_listing_entry& b) {
      return module_entry_compare(texts, a, b) < 0;
    });
    for (uint32_t i = 0; i < listing.count; i++) {
      const module_listing_entry& e = listing.entries[i];
      const uint32_t fields[3] = {e.path, e.time, e.size};
      for (int field = 0; field < 3; field++) {
        const char* text = texts + fields[field];
        text_buffer_append(out, text, static_cast<uint32_t>(std::strlen(text)));
        text_buffer_append(out, field < 2 ? ";" : "\n", 1);
      }
    }
  } catch (...) {
    module_listing_free(&listing);
    throw;
  }
  module_listing_free(&listing);
}

// out needs 65 bytes. The digest is written as eight big-endian words, so bytes 0a 00 00 01 become
// "0a000001". Each snprintf ends with a NUL that the next word overwrites, the last one staying at
// out[64].
bool sha256_hex(const char* text, uint32_t length, char* out) {
  unsigned char digest[32];
  if (!sha256(text, length, digest)) return false;
  for (int word = 0; word < 8; word++) {
    unsigned long w = static_cast<unsigned long>(digest[4 * word]) << 24 | digest[4 * word + 1] << 16 |
                      digest[4 * word + 2] << 8 | digest[4 * word + 3];
    std::snprintf(out + 8 * word, 9, "%08lx", w);
  }
  return true;
}

bool module_dir_matches(const char* directory, const char* expected) {
  text_buffer listing;
  text_buffer_init(&listing, nullptr, 0);
  text_buffer_reserve(&listing, 0);
  char digest[65];
  bool hashed;
  try {
    module_dir_listing_text(directory, &listing);
    hashed = sha256_hex(listing.data, static_cast<uint32_t>(listing.length), digest);
  } catch (...) {
    text_buffer_free(&listing);
    throw;
  }
  text_buffer_free(&listing);
  // Tested before the comparison because digest is left unset when hashing fails.
  if (!hashed) {
    std::fprintf(stderr, "zolkcgi: module directory digest: cannot use %s: %s\n", crypto_library_name,
                 crypto_library_error());
    return false;
  }
  // The comparison is case-sensitive and the computed digits are lower case, so an expected digest
  // in capitals does not match.
  return std::strcmp(digest, expected) == 0;
}

}  // namespace zolk
