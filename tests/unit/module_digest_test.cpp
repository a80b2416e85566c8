// The module-directory listing and its digest over a real directory.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "engine/text.h"
#include "host/module_digest.h"

using namespace zolk;

namespace {

// 2024-01-05 20:30:15 UTC.
constexpr time_t fixed_time = 1704486615;

// The assertions leave only this helper, not the test that called it, so a failure is recorded but
// the test runs on. A size of 0 creates an empty file.
void write_file(const std::string& path, size_t size) {
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  ASSERT_GE(fd, 0) << path;
  std::string bytes(size, 'x');
  ASSERT_EQ(::write(fd, bytes.data(), size), static_cast<ssize_t>(size));
  ::close(fd);
}

// Sets access and modification time, so the listed time does not depend on when the test runs. For
// a link the time of the link itself would be set.
void set_time(const std::string& path) {
  struct timespec times[2] = {{fixed_time, 0}, {fixed_time, 0}};
  ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW), 0) << path;
}

std::string listing_of(const std::string& directory) {
  text_buffer out;
  text_buffer_init(&out, nullptr, 0);
  module_dir_listing_text(directory.c_str(), &out);
  // The data pointer may still be null if nothing was written, and a std::string must not be built
  // from null. The text is copied before the buffer is freed.
  std::string text(out.data != nullptr ? out.data : "", static_cast<size_t>(out.length));
  text_buffer_free(&out);
  return text;
}

class ModuleDigest : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/zolkdigest.XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    dir = pattern;
    ASSERT_EQ(::mkdir((dir + "/sub").c_str(), 0755), 0);
    write_file(dir + "/a.js", 1234);
    // Of these, b.JO and sub/e.js belong in the listing; c.json and d.j are there to be left out,
    // since their endings only resemble those of modules.
    for (const char* name : {"b.JO", "c.json", "d.j", "sub/e.js"}) write_file(dir + "/" + name, 10);
    for (const char* name : {"a.js", "b.JO", "c.json", "d.j", "sub/e.js"}) set_time(dir + "/" + name);
  }
  void TearDown() override { std::system(("rm -rf '" + dir + "'").c_str()); }
  std::string dir;
};

TEST_F(ModuleDigest, ListsModuleFilesSortedByPathWithShiftedHour) {
  // The fixed time is 20:30:15 UTC, and nine hours are added without carrying into the next day,
  // giving 29:30:15 on the same date. The size follows as high and low half, so 1234 bytes read
  // "0:1234".
  std::string expected = dir + "\\a.js;2024/01/05 29:30:15;0:1234\n" + dir + "\\b.JO;2024/01/05 29:30:15;0:10\n" +
                         dir + "\\sub\\e.js;2024/01/05 29:30:15;0:10\n";
  EXPECT_EQ(listing_of(dir), expected);
  EXPECT_EQ(listing_of(dir + "\\"), expected) << "a trailing backslash is dropped";
}

TEST_F(ModuleDigest, SizeHalvesAreSignedThirtyTwoBitNumbers) {
  std::string big = dir + "/sub/big.js";
  write_file(big, 0);
  // 3 << 30 is 3221225472: the high half is 0 and the low half, read as signed, is -1073741824.
  // Truncating sets the length without writing the data, but it also changes the modification
  // time, so the time is set afterwards.
  ASSERT_EQ(::truncate(big.c_str(), 3LL << 30), 0);
  set_time(big);
  EXPECT_NE(listing_of(dir).find(dir + "\\sub\\big.js;2024/01/05 29:30:15;0:-1073741824\n"), std::string::npos);
}

TEST_F(ModuleDigest, BackslashesOfTheDirectoryReachTheSystemAsSlashes) {
  // The listing repeats the directory as it was written, while the file system needs slashes to
  // find it.
  std::string written = dir + "\\sub";
  EXPECT_EQ(listing_of(written), written + "\\e.js;2024/01/05 29:30:15;0:10\n");
}

TEST_F(ModuleDigest, LinksAreNeverDescendedButLinkedFilesAreListed) {
  // Following this link would descend into the same directory again and again.
  ASSERT_EQ(::symlink(".", (dir + "/sub/loop").c_str()), 0);
  // The link is listed under its own name but with the target's size of 1234 and the target's
  // fixed time.
  ASSERT_EQ(::symlink("../a.js", (dir + "/sub/f.js").c_str()), 0);
  // Although the name ends like a module, the link leads to a directory, so it is neither listed
  // nor entered.
  ASSERT_EQ(::symlink("sub", (dir + "/g.js").c_str()), 0);
  std::string expected = dir + "\\a.js;2024/01/05 29:30:15;0:1234\n" + dir + "\\b.JO;2024/01/05 29:30:15;0:10\n" +
                         dir + "\\sub\\e.js;2024/01/05 29:30:15;0:10\n" + dir + "\\sub\\f.js;2024/01/05 29:30:15;0:1234\n";
  EXPECT_EQ(listing_of(dir), expected);
}

TEST_F(ModuleDigest, MissingOrOverlongDirectoryListsNothing) {
  // A directory that cannot be read raises no error; the text just stays empty.
  EXPECT_EQ(listing_of(dir + "/missing"), "");
  EXPECT_EQ(listing_of(dir + "/" + std::string(510, 'x')), "");
}

TEST(Sha256Hex, StandardDigests) {
  // Room for 64 hex digits and the closing NUL.
  char out[65];
  ASSERT_TRUE(sha256_hex("", 0, out));
  EXPECT_STREQ(out, "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
  ASSERT_TRUE(sha256_hex("abc", 3, out));
  EXPECT_STREQ(out, "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
}

TEST(ModuleDirMatches, WholeLowerCaseTextOnly) {
  // The SHA-256 of empty text. A missing directory lists nothing, so it matches this digest. The
  // same digits in upper case, with one character more, or an empty text are all refused.
  const char* empty = "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855";
  EXPECT_TRUE(module_dir_matches("/nonexistent/zolk", empty));
  EXPECT_FALSE(module_dir_matches("/nonexistent/zolk", "E3B0C44298FC1C149AFBF4C8996FB92427AE41E4649B934CA495991B7852B855"));
  EXPECT_FALSE(module_dir_matches("/nonexistent/zolk", (std::string(empty) + "0").c_str()));
  EXPECT_FALSE(module_dir_matches("/nonexistent/zolk", ""));
}

}  // namespace
