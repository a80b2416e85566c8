// The journal file (LOGFILE) and the fatal exit of start-up failures.
#pragma once

#include <cstdint>

namespace zolk {

constexpr uint32_t logfile_path_limit = 255;
constexpr uint32_t journal_open_tries = 50;
constexpr uint32_t journal_open_pause_ms = 100;

struct journal_file_state {
  char path[logfile_path_limit + 1];  // LOGFILE as configured; empty = none
  char start_time[32];                // CGI mode only; empty otherwise
};
extern journal_file_state g_journal_file;

// "%d/%02d/%02d %02d:%02d:%02d" of the local time now.
void local_time_text(char* out, uint32_t capacity);

// Appends the journal between its start and end lines to LOGFILE, then
// empties it. When the file cannot be opened and locked within the tries,
// prints the 9999 record and keeps the journal. Callers test that LOGFILE is
// set. The try count is a parameter so that tests need not wait.
void journal_write(uint32_t tries = journal_open_tries);

// The error_record of a start-up failure, its message written raw: "S14" +
// code + chr('0' + d) + the d digits of the message's length + the message.
void print_raw_error_record(const char* code, const char* message);

// Prints the 8555 record, writes the journal when LOGFILE is set, closes
// standard output and ends the process with status 0.
[[noreturn]] void fatal_exit(const char* message);

// An 'l' record: a plain file name replaces the file-name part of LOGFILE;
// nothing changes when LOGFILE has no directory part. False when the name is
// refused: names holding '\', '/', ':' or a NUL, empty names, "." and "..",
// and, unless module_dir is null, a name whose file would lie inside
// MODULE_DIR (module_dir; empty is the working directory), where journal
// lines would be appended to a module.
bool journal_set_name(const char* name, uint32_t length, const char* module_dir);

}  // namespace zolk
