// The journal file: the locked append of the request's journal, the fatal
// exit and the journal file name record.
#include "host/journal_file.h"

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "engine/journal.h"
#include "host/debugger_link.h"
#include "platform/file_lock.h"
#include "platform/os_path.h"
#include "platform/path_inside.h"
#include "platform/standard_output.h"
#include "wire/reply_stream.h"

namespace zolk {

// Appends the gathered journal to the configured file, changes that file's name on request, and
// ends the process on fatal errors. g_journal_file holds the path they share: journal_set_name may
// replace its last part and journal_write opens whatever it then holds, so a new name counts only
// for later writes. Failures to open the file and fatal errors go out as raw error records.
journal_file_state g_journal_file = {};

// strftime returns 0 when the text does not fit and leaves the bytes undefined, so out then
// becomes an empty string.
void local_time_text(char* out, uint32_t capacity) {
  std::time_t now = std::time(nullptr);
  std::tm t{};
  localtime_r(&now, &t);
  // year/month/day hour:minute:second, two digits each but the year.
  if (std::strftime(out, capacity, "%Y/%m/%d %H:%M:%S", &t) == 0 && capacity > 0) out[0] = '\0';
}

namespace {

void write_piece(const char* text, uint32_t length, void* context) {
  file_write_all(*static_cast<int*>(context), text, length);
}

void write_text(int fd, const char* text) { file_write_all(fd, text, std::strlen(text)); }

// A journal file at path would append to the modules' files (MODULE_DIR
// empty meaning the working directory).
bool journal_inside_modules(const char* path, const char* module_dir) {
  char system_path[logfile_path_limit + 1];
  os_path(path, system_path, sizeof system_path);
  char system_dir[PATH_MAX];
  os_path(module_dir[0] ? module_dir : ".", system_dir, sizeof system_dir);
  return file_inside_directory(system_path, system_dir);
}

}  // namespace

void print_raw_error_record(const char* code, const char* message) {
  char digits[16];
  int d = std::snprintf(digits, sizeof digits, "%zu", std::strlen(message));
  // d is the number of digits in the byte count: a 25-byte message gives '2', then 25, then the
  // message.
  reply_record(record_letter::error, "14%s%c%s%s", code, '0' + d, digits, message);
}

void journal_write(uint32_t tries) {
  char path[logfile_path_limit + 1];
  os_path(g_journal_file.path, path, sizeof path);
  int fd = file_open_locked(path, tries, journal_open_pause_ms);
  if (fd < 0) {
    char message[logfile_path_limit + 64];
    std::snprintf(message, sizeof message, "open&lock of jounal file(%s)", g_journal_file.path);
    print_raw_error_record("9999", message);
    // Returning before journal_drain is what keeps the journal.
    return;
  }
  char line[96];
  std::snprintf(line, sizeof line, "-----  start : %s  -----\n", g_journal_file.start_time);
  write_text(fd, line);
  // The lock is held from the start line to the end line, so blocks of processes taking the same
  // lock do not mix.
  journal_drain(write_piece, &fd);
  char end_time[32];
  local_time_text(end_time, sizeof end_time);
  std::snprintf(line, sizeof line, "\n=====  end : %s  ===== \n", end_time);
  write_text(fd, line);
  file_close_locked(fd);
}

void fatal_exit(const char* message) {
  print_raw_error_record("8555", message);
  if (g_journal_file.path[0]) journal_write();
  // journal_write may still print a 9999 record, so standard output is closed after it.
  standard_output_close();
#if ZOLK_DEBUGGER
  if (g_debugger_link.close != nullptr) g_debugger_link.close();
#endif
  std::exit(0);
}

bool journal_set_name(const char* name, uint32_t length, const char* module_dir) {
  char path[logfile_path_limit + 1];
  // Works on a copy so that a refused name leaves g_journal_file.path unchanged.
  std::memcpy(path, g_journal_file.path, sizeof path);
  char* base = nullptr;
  for (char* p = path; *p; p++)
    if (*p == '\\' || *p == '/') base = p + 1;
  if (base == nullptr) return true;
  // With logs/app.log, base is at 5 and room is 250. A longer name is cut before the tests, so
  // they see the bytes that would be stored.
  uint32_t room = logfile_path_limit - static_cast<uint32_t>(base - path);
  if (length > room) length = room;
  if (length == 0 || (length == 1 && name[0] == '.') || (length == 2 && name[0] == '.' && name[1] == '.'))
    return false;
  for (uint32_t i = 0; i < length; i++)
    if (name[i] == '\\' || name[i] == '/' || name[i] == ':' || name[i] == '\0') return false;
  std::memcpy(base, name, length);
  base[length] = '\0';
  if (module_dir != nullptr && journal_inside_modules(path, module_dir)) return false;
  std::memcpy(g_journal_file.path, path, sizeof path);
  return true;
}

}  // namespace zolk
