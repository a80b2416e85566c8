// One road to the server for every Redis command: its words sent with
// redisCommandArgv, and the text of the last ERROR reply.
#pragma once

#include <cstdint>

#include "database/redis_road.h"

namespace zolk {

struct Connection;
class redis_words;

constexpr uint32_t redis_last_error_size = 2048;

// Emptied before every command, then filled with an ERROR reply's text.
extern char redis_last_error[redis_last_error_size];

// How a failed send names its command: by its words, or by its first word
// alone (COMMAND lines; AUTH and HELLO commands always).
enum class redis_echo : uint8_t { words, first_word };

// Sends the words and returns the reply (never null), which the caller
// frees. EVAL 6050 for a command without words, 6060 for more than 32
// quoted arguments, 6065 when no reply comes.
void* redis_exec_format(Connection* c, redis_words& words, redis_echo echo);

// Splits the text into the shared words and sends them.
void* redis_command_run(Connection* c, const char* text, uint32_t length, redis_echo echo);

// The road the statements take (redis_road).
extern const redis_road_operations redis_driver_road;

}  // namespace zolk
