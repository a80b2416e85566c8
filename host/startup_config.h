// Start-up settings: the program directory, the client address, and the
// configuration file (ZOLK.config) with its keys.
#pragma once

#include <cstdint>
#include <cstdio>

#include "engine/text.h"

namespace zolk {

constexpr uint32_t program_dir_limit = 255;
constexpr uint32_t config_path_limit = 255;
constexpr uint32_t config_line_size = 4096;  // 4095 bytes a line
constexpr uint32_t top_text_limit = 255;
constexpr uint32_t var_item_limit = 50;      // VAR lines and the client item
constexpr uint32_t client_list_step = 128;
constexpr uint32_t token_key_limit = 64;
constexpr uint32_t module_dir_limit = 511;
constexpr uint32_t debug_port_limit = 19;
constexpr uint32_t command_limit = 32;
constexpr uint32_t env_text_limit = 16384;   // NAME=VALUE with its NUL

struct host_settings {
  char program_dir[program_dir_limit + 1];  // ends with a separator
  uint32_t client_address;                   // first octet high; 0 = none
  uint8_t client_octets[4];
  uint8_t command_line_mode;
  char top_text[top_text_limit + 1];
  // Plain arguments of a CGI-mode command line (request text and globals).
  const char* request_args[2];
  uint32_t request_arg_count;
  // VAR items: NUL-terminated texts at their offsets in var_area.
  text_buffer var_area;
  uint32_t var_offsets[var_item_limit];
  uint32_t var_count;
  uint8_t client_flag;  // a CLIENT line was read (debugging build)
  uint32_t* client_list;
  uint32_t client_count;
  uint32_t client_capacity;
  char token_key[token_key_limit + 1];
  int32_t time_interval;
  char module_dir[module_dir_limit + 1];  // every '/' written as '\'
  char debug_port[debug_port_limit + 1];
  char* commands[command_limit];
  uint32_t command_lengths[command_limit];
  uint32_t command_count;
};
extern host_settings g_settings;

// Back to the initial settings (DEBUG_PORT "8777"); start-up and tests.
void settings_reset();

// Reads one dotted IPv4 address after any non-digit text, advancing the
// cursor past it and one following character. 0 (value 0) when the text ends
// first, -1 for a malformed address.
int parse_ipv4(const char** cursor, uint32_t* value);

// The client address from HTTP_X_FORWARDED_FOR and REMOTE_ADDR texts (either
// may be null): the first entry of HTTP_X_FORWARDED_FOR when REMOTE_ADDR is a
// loopback address or not set, else REMOTE_ADDR; 0 when there is none or it
// is no IPv4 address.
uint32_t client_address_of(const char* forwarded_for, const char* remote_addr);
void set_client_address(uint32_t address);

// Appends a VAR item; false when the items are full.
bool var_item_append(const char* text, uint32_t length);
// Item i, writable (the object-literal reader needs that).
char* var_item(uint32_t i);

// Applies one line of the configuration file (the line is changed in place).
// Returns null, or the message with which start-up must end. An unterminated
// quote raises EVAL 1590.
const char* config_apply_line(char* line);

// The processed value of a key other than VAR, INCLUDE and CLIENT (in place).
char* config_value(char* value);

// Finds and opens the configuration file in the program directory; ends the
// process through fatal_exit when it cannot. The caller reads it with
// config_read after the value store has been reset.
std::FILE* config_open();
void config_read(std::FILE* file);

}  // namespace zolk
