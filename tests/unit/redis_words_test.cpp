// The quoting language of Redis commands and the insertion of bound
// values: the words each text and value make, checked against hiredis's own
// formatting of the equivalent format where that format is harmless.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "database/connections.h"
#include "database/redis_binds.h"
#include "database/redis/redis_command_run.h"
#include "database/redis_words.h"
#include "engine/errors.h"
#include "engine/scalars.h"
#include "platform/dynamic_library.h"
#include "script_harness.h"

namespace zolk {
namespace {

using testing_harness::run_value;
using testing_harness::text_or_error;

// The words as [word][word]..., a NUL byte written \0; or "ERROR <code>".
std::string words_text(redis_words& words) {
  std::string out;
  const char** p = words.pointers();
  for (int i = 0; i < words.count(); i++) {
    out += '[';
    // Words are read by their length and not up to a NUL, so a NUL inside a word shows up instead
    // of cutting it short.
    for (size_t j = 0; j < words.lengths()[i]; j++) out += p[i][j] == '\0' ? std::string("\\0") : std::string(1, p[i][j]);
    out += ']';
  }
  return out;
}


std::string split(const std::string& text) {
  return text_or_error([&] {
    redis_words words;
    // The explicit size lets the text be split without relying on a closing NUL.
    redis_prepare_format(text.data(), static_cast<uint32_t>(text.size()), &words);
    return words_text(words);
  });
}

class RedisWordsTest : public ::testing::Test {
 protected:
  void SetUp() override { testing_harness::engine_reset(); }
};

struct split_case {
  const char* text;
  const char* words;
};

// Only blanks separate words; a tab stays inside one. Quotes group without ending a word, so x"a
// b"y becomes "xa by", and an empty pair still makes an empty word. A backslash keeps the next
// quote from closing but remains in the word. That is why 'a\' counts as unclosed and raises 6050,
// while two backslashes before a quote let it close.
TEST_F(RedisWordsTest, TheScriptsTextSplitsIntoWords) {
  const split_case cases[] = {
      {"SET k \"a b\"", "[SET][k][a b]"},
      {"SET k \"ab\"", "[SET][k][ab]"},
      {"SET k 'a b'", "[SET][k][a b]"},
      {"SET k \"a\\\"b\"", "[SET][k][a\\\"b]"},
      {"SET k \"a\\\\\" x", "[SET][k][a\\\\][x]"},
      {"SET k 'say \"hi\"'", "[SET][k][say \"hi\"]"},
      {"SET k 50%", "[SET][k][50%]"},
      {"SET k \"50%\"", "[SET][k][50%]"},
      {"SET k %s%d", "[SET][k][%s%d]"},
      {"SET x\"a b\"y", "[SET][xa by]"},
      {"SET k a\"\"b", "[SET][k][ab]"},
      {"SET k \"\"", "[SET][k][]"},
      {"SET k ''", "[SET][k][]"},
      {"SET\tk v", "[SET\tk][v]"},
      {"  SET   k  v  ", "[SET][k][v]"},
      {"SET k a\\b", "[SET][k][a\\b]"},
      {"   ", ""},
      {"SET k \"ab", "ERROR 6050"},
      {"SET k 'a\\'", "ERROR 6050"},
  };
  for (const auto& c : cases) EXPECT_EQ(split(c.text), c.words) << c.text;
}

// Each argument holds a blank, which is what makes it count as a quoted argument; the numbers only
// keep them distinct.
std::string quoted_blanks(int n) {
  std::string text = "DEL";
  for (int i = 0; i < n; i++) text += " \"k " + std::to_string(i) + "\"";
  return text;
}

// Quotes alone don't count: "plain" has no blank, percent sign or backslash, so the total stays at
// 250. The word count is 252, from DEL, the 250 arguments and "plain". In the last check 'x%' is
// the 251st to count, because of its percent sign, and raises 6055.
TEST_F(RedisWordsTest, QuotedArgumentsAreCounted) {
  std::string text = quoted_blanks(250) + " \"plain\"";
  redis_words words;
  // Where a test fills the words itself, clear() comes before add_text; split goes through
  // redis_prepare_format and makes no such call.
  words.clear();
  words.add_text(text.data(), static_cast<uint32_t>(text.size()));
  EXPECT_EQ(words.quoted_arguments(), 250u);
  EXPECT_EQ(words.count(), 252);
  EXPECT_EQ(split(quoted_blanks(250) + " 'x%'"), "ERROR 6055");
}

// Sending refuses a command without words and one of more than 32 quoted
// arguments before hiredis is reached.
TEST_F(RedisWordsTest, SendingRefusesEmptyAndOverlongCommands) {
  // A zeroed Connection with only its kind set is enough, because the commands below are refused
  // before a live server is needed.
  Connection c{};
  c.kind = db_redis;
  auto send = [&](const std::string& text) {
    return text_or_error([&] {
      redis_command_run(&c, text.data(), static_cast<uint32_t>(text.size()), redis_echo::words);
      return std::string("sent");
    });
  };
  EXPECT_EQ(send("  "), "ERROR 6050");
  // One more than the 32 quoted arguments that sending permits.
  EXPECT_EQ(send(quoted_blanks(33)), "ERROR 6060");
  // This count breaks both limits, and 6055 shows that the one of 250, met while splitting, is
  // reported ahead of the one of 32.
  EXPECT_EQ(send(quoted_blanks(251)), "ERROR 6055");
  // A single word without quotes, so only its length can be the reason for the refusal.
  EXPECT_EQ(send(std::string(64513, 'x')), "ERROR 6070");
}

struct bind_case {
  const char* command;
  const char* value;  // a script expression
  const char* words;
};

std::string bind(const char* command, const char* value) {
  return text_or_error([&] {
    redis_scanned_command scanned;
    // The command is scanned for markers first; the value is evaluated and inserted afterwards, so
    // nothing inside the value is read as a marker or as quoting.
    redis_scan_binds(string_create(command, static_cast<uint32_t>(std::strlen(command))), &scanned);
    redis_words words;
    words.clear();
    redis_bind_command(scanned, nullptr, run_value(value), &words);
    return words_text(words);
  });
}

// A value never splits or closes a word: 'a b' stays whole even in the middle of k:%1:x, and its
// quotes and percent signs remain as they are. A marker inside quotes is plain text, which leaves
// the bare % to take the value in the "k %1" case. An Array becomes one word with its items joined
// by ", ". The code tells a refused value, 6165, from a refused Array item, 6160.
TEST_F(RedisWordsTest, ABoundValueGoesIntoItsMarkersWord) {
  const bind_case cases[] = {
      {"SET k %1", "'a b'", "[SET][k][a b]"},
      {"SET k %1", "'a\"b'", "[SET][k][a\"b]"},
      {"SET k %1", "'50%'", "[SET][k][50%]"},
      {"SET k %1", "'x\\\\y'", "[SET][k][x\\y]"},
      {"SET k %1", "''", "[SET][k][]"},
      {"SET k %1", "'a' + String.fromCharCode(0) + 'b'", "[SET][k][a\\0b]"},
      {"SET k %1", "[1, 'x', 2.5]", "[SET][k][1, \"x\", 2.5]"},
      {"SET k %1", "[]", "[SET][k][]"},
      {"SET k %1", "2.50", "[SET][k][2.5]"},
      {"SET k %1", "3.0", "[SET][k][3.0]"},
      {"SET k %1", "-0.125", "[SET][k][-0.125]"},
      {"SET k %1", "7", "[SET][k][7]"},
      {"SET k:%1:x %1", "'a b'", "[SET][k:a b:x][a b]"},
      {"SET \"k %1\" %", "'v'", "[SET][k %1][v]"},
      {"SET k %1", "null", "ERROR 6165"},
      {"SET k %1", "true", "ERROR 6165"},
      {"SET k %1", "[1, [2]]", "ERROR 6160"},
      {"SET k %1", "[null]", "ERROR 6160"},
      {"SET \"k %1", "'v'", "ERROR 6040"},
  };
  for (const auto& c : cases) EXPECT_EQ(bind(c.command, c.value), c.words) << c.command << " " << c.value;
}

TEST_F(RedisWordsTest, MarkersAreScanned) {
  redis_scanned_command scanned;
  // The six pieces alternate between text and marker: "HSET h ", %2, a blank, %10, " x" and %. The
  // bare % at the end is why the markers don't count as numbered.
  redis_scan_binds(string_create("HSET h %2 %10 x%", 16), &scanned);
  EXPECT_EQ(scanned.count, 6u);
  EXPECT_EQ(scanned.highest, 10u);
  EXPECT_FALSE(redis_markers_numbered(scanned));
  redis_scanned_command plain;
  // The only marker stands in quotes, and a command without markers has no pieces at all, not one
  // piece of text.
  redis_scan_binds(string_create("GET '%1'", 8), &plain);
  EXPECT_EQ(plain.count, 0u);
  std::string many;
  // Each round adds a text and a marker, so 256 rounds make 512 pieces. The letter also ends the
  // number of the marker before it.
  for (int i = 0; i < 256; i++) many += "a%1";
  redis_scanned_command full;
  redis_scan_binds(string_create(many.data(), static_cast<uint32_t>(many.size())), &full);
  EXPECT_EQ(full.count, 512u);
  // One more text makes piece 513, which is refused with the same code as an empty command.
  many += "a";
  EXPECT_EQ(text_or_error([&] {
              redis_scanned_command over;
              redis_scan_binds(string_create(many.data(), static_cast<uint32_t>(many.size())), &over);
              return std::string("scanned");
            }),
            "ERROR 6225");
  EXPECT_EQ(text_or_error([&] {
              redis_scanned_command empty;
              redis_scan_binds(string_create("", 0), &empty);
              return std::string("scanned");
            }),
            "ERROR 6225");
}

// hiredis's formatting of the format the text makes in the quoting language
// as first designed (a quoted text holding a blank, '%' or backslash passed
// as a separate argument, '%' outside quotes doubled) equals that of the
// words, wherever that format is harmless.
struct hiredis_formatter {
  // Calls hiredis through pointers looked up at run time, so the test program needs no link to it.
  // The pointers are null until open() succeeds.
  dynamic_library library{};
  int (*format)(char**, const char*, ...) = nullptr;
  int (*format_argv)(char**, int, const char**, const size_t*) = nullptr;
  void (*free_command)(char*) = nullptr;

  bool open() {
    // The name carries the library version, so another installed version is not picked up
    // unnoticed.
    if (!dynamic_library_open(&library, "libhiredis.so.0.14")) return false;
    format = reinterpret_cast<decltype(format)>(dynamic_library_symbol(library, "redisFormatCommand"));
    format_argv = reinterpret_cast<decltype(format_argv)>(dynamic_library_symbol(library, "redisFormatCommandArgv"));
    free_command = reinterpret_cast<decltype(free_command)>(dynamic_library_symbol(library, "redisFreeCommand"));
    // All three functions are needed, the last to release what the other two allocate.
    return format != nullptr && format_argv != nullptr && free_command != nullptr;
  }
};

// Builds the printf-like format and its arguments. SET x"a b"y gives the format "SET x%sy" with
// the argument "a b": a blank written into the format itself would split the word. A % outside
// quotes is doubled so that hiredis prints it and doesn't look for an argument.
std::string first_design_format(const std::string& text, std::vector<std::string>* args) {
  std::string format;
  // The loop has no step of its own, as i moves by one character or past a whole quoted text.
  for (size_t i = 0; i < text.size();) {
    char ch = text[i];
    if (ch != '"' && ch != '\'') {
      format += ch == '%' ? "%%" : std::string(1, ch);
      ++i;
      continue;
    }
    const char* inside = text.data() + i + 1;
    const char* close = redis_closing_quote(inside, text.data() + text.size(), ch);
    std::string quoted(inside, close);
    if (quoted.find_first_of(" %\\") != std::string::npos) {
      format += "%s";
      args->push_back(quoted);
    } else {
      format += quoted;
    }
    // Continues after the closing quote, which close points at. The texts passed in must therefore
    // have their quotes closed.
    i = static_cast<size_t>(close + 1 - text.data());
  }
  return format;
}

TEST_F(RedisWordsTest, WordsEqualHiredisFormattingWhereTheFormatIsHarmless) {
  hiredis_formatter hiredis_format;
  // Without the library the pointers would be null, so the test stops here.
  ASSERT_TRUE(hiredis_format.open()) << dynamic_library_error();
  const char* texts[] = {
      "SET k \"a b\"",      "SET k \"ab\"",       "SET k \"a\\\"b\"", "SET k 50%",  "SET k \"50%\"",
      "SET x\"a b\"y",      "  SET   k  v  ",     "SET\tk v",         "SET k a\\b", "SET k 'say \"hi\"'",
      "MSET a 'x y' b \"%\"",
  };
  for (const char* text : texts) {
    std::vector<std::string> args;
    std::string format = first_design_format(text, &args);
    char* expected = nullptr;
    int expected_length;
    // The number of arguments of a variadic call is fixed when it is compiled, hence one call per
    // count. No text above makes more than two; MSET, with 'x y' and "%", makes exactly two. A
    // text with three would need another case.
    switch (args.size()) {
      case 0: expected_length = hiredis_format.format(&expected, format.c_str()); break;
      case 1: expected_length = hiredis_format.format(&expected, format.c_str(), args[0].c_str()); break;
      default:
        expected_length = hiredis_format.format(&expected, format.c_str(), args[0].c_str(), args[1].c_str());
        break;
    }
    redis_words words;
    words.clear();
    words.add_text(text, static_cast<uint32_t>(std::strlen(text)));
    char* actual = nullptr;
    int actual_length = hiredis_format.format_argv(&actual, words.count(), words.pointers(), words.lengths());
    // The commands are compared by length and content, so a NUL in either would not hide a
    // difference. EXPECT rather than ASSERT lets a mismatch run on to the release of both buffers.
    EXPECT_EQ(std::string(actual, static_cast<size_t>(actual_length)),
              std::string(expected, static_cast<size_t>(expected_length)))
        << text;
    // hiredis allocated both buffers, so its own function frees them.
    hiredis_format.free_command(expected);
    hiredis_format.free_command(actual);
  }
}

}  // namespace
}  // namespace zolk
