// Start-up settings: the client address and the configuration file with its
// keys.
#include "host/startup_config.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include <sys/stat.h>

#include "engine/errors.h"
#include "engine/names.h"
#include "engine/value_store.h"
#include "host/journal_file.h"
#include "host/module_digest.h"
#include "host/module_list.h"

namespace zolk {

host_settings g_settings = {};

namespace {

char var_storage[config_line_size];
char message_buffer[2 * config_path_limit + 128];

bool is_blank(char c) { return c == ' ' || c == '\t'; }

char* trim(char* text) {
  while (is_blank(*text)) text++;
  size_t n = std::strlen(text);
  while (n > 0 && is_blank(text[n - 1])) text[--n] = '\0';
  return text;
}

const char* too_long(const char* key) {
  std::snprintf(message_buffer, sizeof message_buffer, "ZOLK.configファイルの%sが長すぎます。", key);
  return message_buffer;
}

// Copies a value into a fixed setting; false when it does not fit.
bool store_text(char* out, uint32_t limit, const char* value) {
  size_t n = std::strlen(value);
  if (n > limit) return false;
  std::memcpy(out, value, n + 1);
  return true;
}

// A quote preceded by an odd number of backslashes is escaped.
bool quote_escaped(const char* start, const char* quote) {
  uint32_t backslashes = 0;
  for (const char* p = quote; p > start && p[-1] == '\\'; p--) backslashes++;
  return backslashes % 2 == 1;
}

// Cut at the earlier of the last '#' and the last ';', up to 100 times.
void cut_comment(char* value) {
  for (int i = 0; i < 100; i++) {
    char* hash = std::strrchr(value, '#');
    char* semicolon = std::strrchr(value, ';');
    char* cut = hash == nullptr ? semicolon : semicolon == nullptr ? hash : hash < semicolon ? hash : semicolon;
    if (cut == nullptr) return;
    *cut = '\0';
  }
}

const char* apply_client(const char* value) {
#if ZOLK_DEBUGGER
  g_settings.client_flag = 1;
  const char* cursor = value;
  while (*cursor) {
    uint32_t address = 0;
    if (parse_ipv4(&cursor, &address) != 0) return "ClientのIPアドレス定義　不正";
    if (address == 0) break;
    if (g_settings.client_count == g_settings.client_capacity) {
      int32_t heap = 1;
      g_settings.client_list = static_cast<uint32_t*>(table_grow(
          g_settings.client_list, &g_settings.client_capacity, client_list_step, sizeof(uint32_t), &heap));
    }
    g_settings.client_list[g_settings.client_count++] = address;
  }
#endif
  return nullptr;
}

const char* apply_time_interval(const char* value) {
  const char* message = "configファイルのTIME_INTERVALは整数を設定してください。";
  if (*value == '\0') {
    g_settings.time_interval = 0;
    return nullptr;
  }
  char* end = nullptr;
  errno = 0;
  long n = std::strtol(value, &end, 10);
  if (end == value || *end != '\0' || errno == ERANGE || n < INT32_MIN || n > INT32_MAX) return message;
  g_settings.time_interval = static_cast<int32_t>(n);
  return nullptr;
}

// The text from ">>>" on is the directory's expected digest, not part of
// the path: the directory as written must still match it.
const char* apply_module_dir(char* value) {
  char* digest = std::strstr(value, ">>>");
  if (digest != nullptr) {
    *digest = '\0';
    if (!module_dir_matches(value, digest + 3)) return module_dir_changed_message;
  }
  if (!store_text(g_settings.module_dir, module_dir_limit, value)) return too_long("MODULE_DIR");
  for (char* p = g_settings.module_dir; *p; p++)
    if (*p == '/') *p = '\\';
  return nullptr;
}

// NAME=VALUE as given; NAME+=VALUE appends VALUE to NAME's old value,
// joined by the system's path-list separator.
const char* apply_env(char* value) {
  char* equals = std::strchr(value, '=');
  if (equals == nullptr || equals == value) return nullptr;
  bool append = equals[-1] == '+';
  equals[append ? -1 : 0] = '\0';
  char* name = append ? trim(value) : value;
  char* added = append ? trim(equals + 1) : equals + 1;
  if (*name == '\0') return nullptr;
  static char composed[env_text_limit];
  const char* old = append ? std::getenv(name) : nullptr;
  int n;
  if (old != nullptr && old[0] != '\0') {
    size_t start = std::strspn(old, " \t");
    size_t length = std::strlen(old + start);
    while (length > 0 && is_blank(old[start + length - 1])) length--;
    n = std::snprintf(composed, sizeof composed, "%s=%.*s:%s", name, static_cast<int>(length), old + start,
                      added);
  } else {
    n = std::snprintf(composed, sizeof composed, "%s=%s", name, added);
  }
  if (n < 0 || static_cast<uint32_t>(n) >= env_text_limit) return too_long("ENV");
  setenv(name, composed + std::strlen(name) + 1, 1);
  return nullptr;
}

const char* apply_command(const char* value) {
  if (g_settings.command_count == command_limit) return "ZOLK.configファイルのCOMMANDが32以上。";
  uint32_t n = static_cast<uint32_t>(std::strlen(value));
  if (n == 0) return nullptr;
  char* copy = static_cast<char*>(heap_alloc(n + 1));
  std::memcpy(copy, value, n + 1);
  g_settings.commands[g_settings.command_count] = copy;
  g_settings.command_lengths[g_settings.command_count++] = n;
  return nullptr;
}

const char* apply_key(const char* key, char* raw) {
  if (std::strcmp(key, "VAR") == 0) {
    uint32_t room = var_item_limit - (g_settings.client_address != 0 ? 1 : 0);
    if (g_settings.var_count >= room) return "ZOLK.configファイルのVARが多すぎます。";
    var_item_append(raw, static_cast<uint32_t>(std::strlen(raw)));
    return nullptr;
  }
  if (std::strcmp(key, "INCLUDE") == 0) {
    if (!module_list_add(raw, static_cast<uint32_t>(std::strlen(raw)), module_type_unset))
      return module_list_full_message;
    return nullptr;
  }
  if (std::strcmp(key, "CLIENT") == 0) return apply_client(raw);
  char* value = config_value(raw);
  if (std::strcmp(key, "TOKEN_KEY") == 0)
    return store_text(g_settings.token_key, token_key_limit, value) ? nullptr : too_long(key);
  if (std::strcmp(key, "TIME_INTERVAL") == 0) return apply_time_interval(value);
  if (std::strcmp(key, "LOGFILE") == 0)
    return store_text(g_journal_file.path, logfile_path_limit, value) ? nullptr : too_long(key);
  if (std::strcmp(key, "MODULE_DIR") == 0) return apply_module_dir(value);
  if (std::strcmp(key, "DEBUG_PORT") == 0)
    return store_text(g_settings.debug_port, debug_port_limit, value) ? nullptr : too_long(key);
  if (std::strcmp(key, "ENV") == 0) return apply_env(value);
  if (std::strcmp(key, "COMMAND") == 0) return apply_command(value);
  return nullptr;
}

bool file_exists(const char* path) {
  struct stat st;
  return ::stat(path, &st) == 0;
}

// A configuration file opened for reading, or nullptr when there is none
// (as a status call would find: a refusal for another reason is told apart
// by one) or, with *failed set, when it is there but cannot be opened.
std::FILE* open_if_present(const char* path, bool* failed) {
  std::FILE* file = std::fopen(path, "r");
  if (file == nullptr) *failed = errno != ENOENT && errno != ENOTDIR && file_exists(path);
  return file;
}

// The configuration file's buffer, of the size the C library would take,
// so that it does not ask the system for the file's block size.
char config_buffer[4096];

}  // namespace

// The settings of a fresh process are zero already (the variable area not
// even set up): clearing them again would only touch their pages.
void settings_reset() {
  if (g_settings.var_area.data != nullptr) {
    for (uint32_t i = 0; i < g_settings.command_count; i++) heap_free(g_settings.commands[i]);
    text_buffer_free(&g_settings.var_area);
    heap_free(g_settings.client_list);
    g_settings = {};
  }
  text_buffer_init(&g_settings.var_area, var_storage, sizeof var_storage);
  std::strcpy(g_settings.debug_port, "8777");
}

int parse_ipv4(const char** cursor, uint32_t* value) {
  const char* p = *cursor;
  while (*p && !(*p >= '0' && *p <= '9')) p++;
  *value = 0;
  if (*p == '\0') {
    *cursor = p;
    return 0;
  }
  uint32_t address = 0;
  for (int part = 0; part < 4; part++) {
    if (!(*p >= '0' && *p <= '9')) return -1;
    uint32_t n = 0;
    while (*p >= '0' && *p <= '9') {
      n = n * 10 + static_cast<uint32_t>(*p++ - '0');
      if (n > 255) return -1;
    }
    if (part < 3 && *p++ != '.') return -1;
    address = address << 8 | n;
  }
  if (*p) p++;
  *value = address;
  *cursor = p;
  return 0;
}

namespace {

constexpr uint32_t address_text_limit = 79;

// The IPv4 address an address text holds ("::1" counts as 127.0.0.1); 0
// when it holds none (an IPv6 address, say).
uint32_t address_of_text(const char* text) {
  if (std::strcmp(text, "::1") == 0) text = "127.0.0.1";
  const char* cursor = text;
  uint32_t address = 0;
  return parse_ipv4(&cursor, &address) == 0 ? address : 0;
}

// HTTP_X_FORWARDED_FOR's first entry, blanks trimmed when there is a comma.
void first_forwarded_entry(const char* forwarded_for, char* text) {
  const char* comma = std::strchr(forwarded_for, ',');
  size_t n = comma ? static_cast<size_t>(comma - forwarded_for) : std::strlen(forwarded_for);
  if (n > address_text_limit) n = address_text_limit;
  std::memcpy(text, forwarded_for, n);
  text[n] = '\0';
  if (!comma) return;
  char* t = text;
  while (*t == ' ') t++;
  std::memmove(text, t, std::strlen(t) + 1);
  size_t m = std::strlen(text);
  while (m > 0 && text[m - 1] == ' ') text[--m] = '\0';
}

}  // namespace

uint32_t client_address_of(const char* forwarded_for, const char* remote_addr) {
  char text[address_text_limit + 1];
  bool has_peer = remote_addr != nullptr && *remote_addr;
  uint32_t peer = 0;
  if (has_peer) {
    std::snprintf(text, sizeof text, "%s", remote_addr);
    peer = address_of_text(text);
  }
  // A client reaching the web server directly could name any address here:
  // only a reverse proxy on this host (a loopback peer), or no peer at all
  // (test mode), is believed.
  bool forwarding_believed = !has_peer || peer >> 24 == 127;
  if (!forwarding_believed || forwarded_for == nullptr || !*forwarded_for) return peer;
  first_forwarded_entry(forwarded_for, text);
  return address_of_text(text);
}

void set_client_address(uint32_t address) {
  g_settings.client_address = address;
  for (int i = 0; i < 4; i++) g_settings.client_octets[i] = static_cast<uint8_t>(address >> (24 - 8 * i));
}

bool var_item_append(const char* text, uint32_t length) {
  if (g_settings.var_count == var_item_limit) return false;
  g_settings.var_offsets[g_settings.var_count++] = static_cast<uint32_t>(g_settings.var_area.length);
  text_buffer_append(&g_settings.var_area, text, length);
  text_buffer_append(&g_settings.var_area, "", 1);
  return true;
}

char* var_item(uint32_t i) { return g_settings.var_area.data + g_settings.var_offsets[i]; }

char* config_value(char* value) {
  while (is_blank(*value)) value++;
  if (*value == '"' || *value == '\'') {
    char* start = value + 1;
    char* q = start;
    while ((q = std::strchr(q, *value)) != nullptr && quote_escaped(start, q)) q++;
    if (q == nullptr) raise_eval_error(1590, "Configのフォーマット不正");
    *q = '\0';
    return start;
  }
  cut_comment(value);
  size_t n = std::strlen(value);
  while (n > 0 && is_blank(value[n - 1])) value[--n] = '\0';
  return value;
}

const char* config_apply_line(char* line) {
  line[std::strcspn(line, "\r\n")] = '\0';
  line = trim(line);
  if (*line == ';' || *line == '#') return nullptr;
  char* equals = std::strchr(line, '=');
  if (equals == nullptr) return nullptr;
  *equals = '\0';
  char* key = trim(line);
  for (char* p = key; *p; p++)
    if (*p >= 'a' && *p <= 'z') *p = static_cast<char>(*p - 'a' + 'A');
  return apply_key(key, equals + 1);
}

std::FILE* config_open() {
  char multi[config_path_limit + 1];
  char plain[config_path_limit + 1];
  bool multi_fits = std::snprintf(multi, sizeof multi, "%smultiZOLK.config", g_settings.program_dir) <
                    static_cast<int>(sizeof multi);
  bool plain_fits = std::snprintf(plain, sizeof plain, "%sZOLK.config", g_settings.program_dir) <
                    static_cast<int>(sizeof plain);
  // The first of the two that is there; opening it must then succeed.
  bool failed = false;
  const char* chosen = multi;
  std::FILE* file = multi_fits ? open_if_present(multi, &failed) : nullptr;
  if (file == nullptr && !failed) {
    chosen = plain;
    file = plain_fits ? open_if_present(plain, &failed) : nullptr;
  }
  if (file == nullptr && !failed) {
    std::snprintf(message_buffer, sizeof message_buffer, "zolk設定ファイル(%s, %s)が開けません", multi, plain);
    fatal_exit(message_buffer);
  }
  if (file == nullptr) {
    std::snprintf(message_buffer, sizeof message_buffer, "zolk設定ファイル(%s)が開けません", chosen);
    fatal_exit(message_buffer);
  }
  std::setvbuf(file, config_buffer, _IOFBF, sizeof config_buffer);
  return file;
}

void config_read(std::FILE* file) {
  char line[config_line_size];
  while (std::fgets(line, sizeof line, file) != nullptr) {
    const char* failure = config_apply_line(line);
    if (failure != nullptr) {
      std::fclose(file);
      fatal_exit(failure);
    }
  }
  std::fclose(file);
}

}  // namespace zolk
