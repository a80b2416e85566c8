// The journal file: locked appends, the retry limit, the raw error records
// and the journal file name record.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <fstream>
#include <sstream>
#include <string>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/file.h>
#include <unistd.h>

#include "engine/journal.h"
#include "engine/value_store.h"
#include "host/journal_file.h"
#include "platform/file_lock.h"

using namespace zolk;

namespace {

// Binary mode keeps each byte as written. A file that cannot be opened gives an empty string, not
// a failure.
std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// The journal, the value store and g_journal_file are global, so each test starts from a reset
// state with a path in its own temporary directory. The start time is a fixed text, which lets the
// start line be compared literally.
class JournalFile : public ::testing::Test {
 protected:
  void SetUp() override {
    store_reset();
    journal_reset();
    char pattern[] = "/tmp/zolk_journal_XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir = pattern;
    path = dir + "/j.log";
    std::snprintf(g_journal_file.path, sizeof g_journal_file.path, "%s", path.c_str());
    std::snprintf(g_journal_file.start_time, sizeof g_journal_file.start_time, "2024/01/02 03:04:05");
  }
  void TearDown() override {
    // The file goes first because rmdir removes only an empty directory. In a test that wrote no
    // file the remove simply fails, and its result is not looked at.
    std::remove(path.c_str());
    rmdir(dir.c_str());
    g_journal_file = {};
    journal_reset();
  }
  std::string dir, path;
};

// The body between the start line and the end line of the only block.
std::string body_of(const std::string& file) {
  // The start line ends at the first newline and the end line is searched from the back. The
  // newline in front of the end marker counts as part of the marker, so "second" followed by the
  // end line comes back without a newline.
  size_t start = file.find('\n');
  size_t end = file.rfind("\n=====  end : ");
  if (start == std::string::npos || end == std::string::npos || end < start) return "<malformed>";
  return file.substr(start + 1, end - start - 1);
}

TEST_F(JournalFile, WritesStartLineBodyAndEndLineThenEmptiesJournal) {
  journal_append("first\n", 6);
  // This text has no newline of its own, so the one that body_of needs before the end marker has
  // to come from journal_write.
  journal_append("second", 6);
  journal_write();
  std::string file = read_file(path);
  EXPECT_EQ(file.rfind("-----  start : 2024/01/02 03:04:05  -----\n", 0), 0u);
  EXPECT_EQ(body_of(file), "first\nsecond");
  EXPECT_EQ(file.back(), '\n');
  EXPECT_NE(file.find("  ===== \n"), std::string::npos);
  EXPECT_EQ(journal_text(), "");
}

TEST_F(JournalFile, OverflowChunksAreWrittenOldestFirst) {
  std::string expected;
  // The 5000 lines add up to 123890 bytes, meant to fill more than one chunk. The chunk count is
  // asserted before the write, since with a single chunk the order would prove nothing.
  for (int i = 0; i < 5000; i++) {
    std::string line = "line " + std::to_string(i) + " of the journal\n";
    journal_append(line.c_str(), static_cast<int32_t>(line.size()));
    expected += line;
  }
  ASSERT_GT(journal_chunk_count(), 1u);
  journal_write();
  EXPECT_EQ(body_of(read_file(path)), expected);
  EXPECT_EQ(journal_chunk_count(), 0u);
}

TEST_F(JournalFile, AppendsOneBlockPerWrite) {
  journal_append("a", 1);
  journal_write();
  journal_append("b", 1);
  journal_write();
  std::string file = read_file(path);
  // Searching from 1 skips the first block's start line at position 0. The file is then split
  // there, because body_of can handle just one block at a time.
  size_t second = file.find("-----  start", 1);
  ASSERT_NE(second, std::string::npos);
  EXPECT_EQ(body_of(file.substr(0, second)), "a");
  EXPECT_EQ(body_of(file.substr(second)), "b");
}

TEST_F(JournalFile, LockedFileGivesThe9999RecordAndKeepsTheJournal) {
  // A flock lock belongs to the open file, not to the process, so this second descriptor keeps
  // journal_write out even though both run in the same process.
  int holder = ::open(path.c_str(), O_WRONLY | O_CREAT, 0644);
  ASSERT_GE(holder, 0);
  ASSERT_EQ(::flock(holder, LOCK_EX), 0);
  journal_append("kept", 4);
  testing::internal::CaptureStdout();
  // The lock is held throughout, so the call has to give up at its limit and print a record
  // instead of waiting.
  journal_write(2);
  std::string out = testing::internal::GetCapturedStdout();
  std::string message = "open&lock of jounal file(" + path + ")";
  // After the code come the number of digits of the length, the length and the message. The path
  // has 30 characters here and the message 56, so the record begins "S149999" "2" "56".
  EXPECT_EQ(out, "S149999" + std::string(1, static_cast<char>('0' + std::to_string(message.size()).size())) +
                     std::to_string(message.size()) + message);
  // A failed write loses nothing: the text stays in memory and the file stays empty.
  EXPECT_EQ(journal_text(), "kept");
  EXPECT_EQ(read_file(path), "");
  ::close(holder);
}

TEST_F(JournalFile, LockIsFreeAgainAfterWrite) {
  journal_write();
  int fd = file_open_locked(path.c_str(), 1, 0);
  EXPECT_GE(fd, 0);
  if (fd >= 0) file_close_locked(fd);
}

TEST(RawErrorRecord, LengthDigitsAndMessageUnchanged) {
  // For 31 characters the head is "S14", the code "8555", then "2" for two digits and "31". An
  // empty message still has a one-digit length, giving "1" and "0". The case with a percent sign
  // shows that the message is not taken as a format string.
  struct Case {
    std::string message;
    std::string head;
  } cases[] = {
      {std::string(31, 'x'), "S148555231"},
      {std::string(120, 'y'), "S1485553120"},
      {"", "S14855510"},
      {"a b%", "S1485551" "4"},
  };
  for (const Case& c : cases) {
    testing::internal::CaptureStdout();
    print_raw_error_record("8555", c.message.c_str());
    EXPECT_EQ(testing::internal::GetCapturedStdout(), c.head + c.message);
  }
}

TEST(JournalSetName, PlainNamesReplaceTheFileNamePart) {
  // Whatever follows the last slash or backslash of the path is replaced by the name. The path
  // stays unchanged if it has no separator, or if the name is empty, is "." or "..", or holds a
  // separator or a colon.
  struct Case {
    const char* logfile;
    const char* name;
    const char* expected;
  } cases[] = {
      {"C:\\logs\\a.log", "b.log", "C:\\logs\\b.log"},
      {"/var/log/zolk/a.log", "b.log", "/var/log/zolk/b.log"},
      {"a.log", "b.log", "a.log"},
      {"C:\\logs\\a.log", "..\\x.log", "C:\\logs\\a.log"},
      {"/logs/a.log", "../x.log", "/logs/a.log"},
      {"/logs/a.log", "..", "/logs/a.log"},
      {"/logs/a.log", ".", "/logs/a.log"},
      {"/logs/a.log", "c:x", "/logs/a.log"},
      {"/logs/a.log", "", "/logs/a.log"},
      {"", "b.log", ""},
  };
  for (const Case& c : cases) {
    std::snprintf(g_journal_file.path, sizeof g_journal_file.path, "%s", c.logfile);
    journal_set_name(c.name, static_cast<uint32_t>(std::strlen(c.name)), nullptr);
    EXPECT_STREQ(g_journal_file.path, c.expected) << c.logfile << " + " << c.name;
  }
  g_journal_file = {};
}

TEST(JournalSetName, LongNameIsCutToThePathLimit) {
  // The directory part has 202 characters and the name 100. The result is cut at
  // logfile_path_limit, which leaves room for logfile_path_limit - 202 of the name's characters;
  // the directory part stays whole.
  std::string dir = "/" + std::string(200, 'd') + "/";
  std::snprintf(g_journal_file.path, sizeof g_journal_file.path, "%sa.log", dir.c_str());
  std::string name(100, 'n');
  journal_set_name(name.c_str(), static_cast<uint32_t>(name.size()), nullptr);
  EXPECT_EQ(std::strlen(g_journal_file.path), logfile_path_limit);
  EXPECT_EQ(std::string(g_journal_file.path), dir + std::string(logfile_path_limit - dir.size(), 'n'));
  g_journal_file = {};
}

// A journal file inside MODULE_DIR would append to a module: refused, also
// when a link leads there; beside MODULE_DIR it is taken.
TEST(JournalSetName, NoJournalFileInsideTheModuleDirectory) {
  char pattern[] = "/tmp/zolk_logname_XXXXXX";
  ASSERT_NE(mkdtemp(pattern), nullptr);
  std::string root = pattern;
  std::string modules = root + "/modules", logs = root + "/logs", inner = modules + "/logs";
  for (const std::string& d : {modules, logs, inner}) ASSERT_EQ(mkdir(d.c_str(), 0700), 0);
  std::ofstream(modules + "/app.js") << "var a;\n";
  ASSERT_EQ(symlink((modules + "/app.js").c_str(), (logs + "/linked.log").c_str()), 0);
  // The target does not exist yet, but opening the link for writing could create it inside the
  // module directory. The check therefore has to follow a link even when nothing is at its end.
  ASSERT_EQ(symlink("../modules/new.js", (logs + "/dangling.log").c_str()), 0);
  // A path through this link never mentions the module directory in its text, so comparing strings
  // would not be enough to refuse it.
  ASSERT_EQ(symlink(inner.c_str(), (root + "/via").c_str()), 0);
  struct Case {
    std::string logfile;
    const char* name;
    bool taken;
    std::string expected;
  } cases[] = {
      {logs + "/a.log", "b.log", true, logs + "/b.log"},
      {logs + "/a.log", "linked.log", false, logs + "/a.log"},
      {logs + "/a.log", "dangling.log", false, logs + "/a.log"},
      {modules + "/a.log", "b.log", false, modules + "/a.log"},
      {inner + "/a.log", "b.log", false, inner + "/a.log"},
      {root + "/via/a.log", "b.log", false, root + "/via/a.log"},
      {root + "\\logs\\a.log", "b.log", true, root + "\\logs\\b.log"},
  };
  for (const Case& c : cases) {
    std::snprintf(g_journal_file.path, sizeof g_journal_file.path, "%s", c.logfile.c_str());
    // The return value and the stored path have to agree: on a refusal the old path is still in
    // place. The last case shows that a path written with backslashes is checked and changed in
    // the same way.
    EXPECT_EQ(journal_set_name(c.name, static_cast<uint32_t>(std::strlen(c.name)), modules.c_str()), c.taken)
        << c.logfile << " + " << c.name;
    EXPECT_EQ(std::string(g_journal_file.path), c.expected);
  }
  g_journal_file = {};
  // Links and files are removed before the directories, and those from the innermost outwards,
  // since rmdir refuses a directory that still has entries.
  for (const std::string& f : {logs + "/linked.log", logs + "/dangling.log", root + "/via", modules + "/app.js"})
    unlink(f.c_str());
  for (const std::string& d : {inner, modules, logs, root}) rmdir(d.c_str());
}

TEST(JournalSetName, NameWithNulIsRefused) {
  std::snprintf(g_journal_file.path, sizeof g_journal_file.path, "/logs/a.log");
  // The explicit length of 3 carries the NUL into the call. Read as a C string the name would be
  // just "b" and would look acceptable.
  EXPECT_FALSE(journal_set_name("b\0c", 3, nullptr));
  EXPECT_STREQ(g_journal_file.path, "/logs/a.log");
  g_journal_file = {};
}

}  // namespace
