// Start-up settings: IPv4 addresses, the client address and the lines of the
// configuration file.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "engine/errors.h"
#include "engine/names.h"
#include "engine/value_store.h"
#include "host/journal_file.h"
#include "host/module_list.h"
#include "host/startup_config.h"
#include "tests/unit/script_harness.h"

using namespace zolk;

namespace {

constexpr uint32_t ip(uint32_t a, uint32_t b, uint32_t c, uint32_t d) { return a << 24 | b << 16 | c << 8 | d; }

// The character that ends an address is consumed too: in the second case 4 characters are skipped,
// 11 read and the comma taken, which makes 16. That lets a caller go on to the next address. A
// text without digits is no failure: it gives 0 and leaves the cursor at its end.
TEST(ParseIpv4, ReadsAddressesAfterAnyNonDigitText) {
  struct Case {
    const char* text;
    int result;
    uint32_t value;
    size_t advanced;
  } cases[] = {
      {"10.0.0.1", 0, ip(10, 0, 0, 1), 8},
      {"  x 192.168.1.1, 10.0.0.2", 0, ip(192, 168, 1, 1), 16},
      {"", 0, 0, 0},
      {"abc", 0, 0, 3},
      {"10.0.0.300", -1, 0, 0},
      {"10.0.0", -1, 0, 0},
      {"10..0.1", -1, 0, 0},
      {"255.255.255.255", 0, 0xFFFFFFFFu, 15},
  };
  for (const Case& c : cases) {
    const char* cursor = c.text;
    // The starting value differs from every expected one, so the cases that give 0 prove that 0
    // was written.
    uint32_t value = 12345;
    EXPECT_EQ(parse_ipv4(&cursor, &value), c.result) << c.text;
    // After a failure neither the value nor the cursor is defined by this test.
    if (c.result == 0) {
      EXPECT_EQ(value, c.value) << c.text;
      EXPECT_EQ(static_cast<size_t>(cursor - c.text), c.advanced) << c.text;
    }
  }
}

// The forwarded header counts only when the peer is missing, empty or loopback, which covers all
// of 127.x.x.x, ::1 and the IPv4-mapped form. Its first address is then taken. Any other peer is
// used itself, and one that is not IPv4 gives 0, as does an unreadable header from a loopback
// peer.
TEST(ClientAddress, ForwardedForOnlyFromALoopbackPeerOrNone) {
  struct Case {
    const char* forwarded;
    const char* remote;
    uint32_t address;
  } cases[] = {
      {nullptr, "::1", ip(127, 0, 0, 1)},
      {" 10.0.0.5 , 192.168.1.1", "127.0.0.1", ip(10, 0, 0, 5)},
      {" 10.0.0.5 , 192.168.1.1", nullptr, ip(10, 0, 0, 5)},
      {"10.0.0.5", "", ip(10, 0, 0, 5)},
      {"10.0.0.5", "::1", ip(10, 0, 0, 5)},
      {"10.0.0.5", "127.8.9.10", ip(10, 0, 0, 5)},
      {"10.0.0.5", "::ffff:127.0.0.1", ip(10, 0, 0, 5)},
      // A peer elsewhere is the client, whatever the header claims.
      {" 10.0.0.5 , 192.168.1.1", "1.2.3.4", ip(1, 2, 3, 4)},
      {"10.0.0.5", "128.0.0.1", ip(128, 0, 0, 1)},
      {"10.0.0.5", "fe80::1", 0},
      {"", "192.168.0.9", ip(192, 168, 0, 9)},
      {nullptr, "fe80::1", 0},
      {nullptr, nullptr, 0},
      {"0.0.0.0", nullptr, 0},
      {"garbage", "1.2.3.4", ip(1, 2, 3, 4)},
      {"garbage", "127.0.0.1", 0},
  };
  for (const Case& c : cases)
    EXPECT_EQ(client_address_of(c.forwarded, c.remote), c.address)
        << (c.forwarded ? c.forwarded : "-") << " " << (c.remote ? c.remote : "-");
}

// The settings, the module list and the journal file are globals, so they are cleared before and
// after each test. The store, names and base frame are set up as well, because a bad line can
// raise a script error instead of returning a message.
class Config : public ::testing::Test {
 protected:
  void SetUp() override {
    store_reset();
    names_reset();
    frames_reset();
    frame_push(frame_type::try_);
    settings_reset();
    module_list_reset();
    g_journal_file = {};
  }
  void TearDown() override {
    settings_reset();
    module_list_reset();
    g_journal_file = {};
    frames_reset();
  }
  const char* apply(const std::string& line) {
    text = line;
    // The line is handed over as a writable buffer. Keeping it in a member leaves it alive after
    // the call. The result is null on success, otherwise the failure message.
    return config_apply_line(&text[0]);
  }
  std::string text;
};

TEST_F(Config, ValuesAreCutAtCommentsUnlessQuoted) {
  struct Case {
    const char* line;
    const char* token_key;
  } cases[] = {
      {"TOKEN_KEY=ab#c;x", "ab"},
      {"TOKEN_KEY = \"a#b;c\" trailing", "a#b;c"},
      {"TOKEN_KEY='it\\'s' x", "it\\'s"},
      {"TOKEN_KEY=\"a\\\\\" rest\"", "a\\\\"},
      {"  token_key\t=  plain value  ;comment\r\n", "plain value"},
      {"TOKEN_KEY=a;b#c;d", "a"},
      {"TOKEN_KEY=", ""},
  };
  for (const Case& c : cases) {
    // The preset text shows that an empty value really overwrites the setting.
    std::strcpy(g_settings.token_key, "unset");
    EXPECT_EQ(apply(c.line), nullptr) << c.line;
    EXPECT_STREQ(g_settings.token_key, c.token_key) << c.line;
  }
}

TEST_F(Config, CommentsLinesWithoutEqualsAndUnknownKeysAreIgnored) {
  // A key must match as a whole: LOGFILEX is not LOGFILE, and a blank inside TOKEN KEY makes it
  // unknown. None of these lines counts as a failure.
  for (const char* line : {"; TOKEN_KEY=x", "# TOKEN_KEY=x", "   ;TOKEN_KEY=x", "TOKEN_KEY x", "LOGFILEX=/x",
                           "TOKEN KEY=x", ""}) {
    EXPECT_EQ(apply(line), nullptr) << line;
  }
  EXPECT_STREQ(g_settings.token_key, "");
  EXPECT_STREQ(g_journal_file.path, "");
}

// This format error is raised as a script error, unlike limits and bad numbers, which come back as
// a message.
TEST_F(Config, UnterminatedQuoteRaises1590) {
  testing_harness::raised_jump r = testing_harness::raised_by([&] { apply("TOKEN_KEY='abc"); });
  EXPECT_TRUE(r.raised) << "no error";
  EXPECT_EQ(r.code, "1590");
  EXPECT_NE(r.message.find("Configのフォーマット不正"), std::string::npos);
}

TEST_F(Config, VarIncludeAndClientTakeTheValueUnchanged) {
  EXPECT_EQ(apply("VAR='a':'x;y' # kept"), nullptr);
  EXPECT_EQ(apply("include= lib/a.js"), nullptr);
  ASSERT_EQ(g_settings.var_count, 1u);
  EXPECT_STREQ(var_item(0), "'a':'x;y' # kept");
  // last is the index of the newest entry, not a count, so one included file leaves it at 0.
  ASSERT_EQ(module_list.last, 0);
  EXPECT_STREQ(module_list.names[0], " lib/a.js");
  EXPECT_EQ(module_list.types[0], module_type_unset);
}

TEST_F(Config, TimeInterval) {
  struct Case {
    const char* line;
    bool fails;
    int32_t value;
  } cases[] = {
      {"TIME_INTERVAL=30", false, 30},     {"TIME_INTERVAL=-5 ; minutes", false, -5},
      {"TIME_INTERVAL=", false, 0},        {"TIME_INTERVAL=30s", true, 0},
      {"TIME_INTERVAL=1 2", true, 0},      {"TIME_INTERVAL=99999999999", true, 0},
  };
  for (const Case& c : cases) {
    // The preset 77 makes it visible that an empty value stores 0. Text after the number fails
    // unless it is a comment, and so does a number that does not fit 32 bits.
    g_settings.time_interval = 77;
    const char* failure = apply(c.line);
    if (c.fails) {
      EXPECT_STREQ(failure, "configファイルのTIME_INTERVALは整数を設定してください。") << c.line;
    } else {
      EXPECT_EQ(failure, nullptr) << c.line;
      EXPECT_EQ(g_settings.time_interval, c.value) << c.line;
    }
  }
}

TEST_F(Config, PathsAndTheirLimits) {
  EXPECT_EQ(apply("MODULE_DIR=/srv/app/js"), nullptr);
  // Slashes in the module directory are stored as backslashes, while the log file's path further
  // down keeps its own.
  EXPECT_STREQ(g_settings.module_dir, "\\srv\\app\\js");
  // A directory that does not exist lists nothing: the digest of the empty text.
  EXPECT_EQ(apply("MODULE_DIR=C:\\app>>>e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"), nullptr);
  EXPECT_STREQ(g_settings.module_dir, "C:\\app");
  // What follows ">>>" is compared with a digest of the directory's contents, and a mismatch
  // refuses the line.
  EXPECT_STREQ(apply("MODULE_DIR=C:\\app>>>0123abcd"), "JSモジュールのディレクトリの内容が変わっています。");
  EXPECT_EQ(apply("LOGFILE=/var/log/zolk.log"), nullptr);
  EXPECT_STREQ(g_journal_file.path, "/var/log/zolk.log");
  EXPECT_EQ(apply("DEBUG_PORT=9000"), nullptr);
  EXPECT_STREQ(g_settings.debug_port, "9000");

  // With the slash the path has 256 characters, which is too long. The check after it shows that a
  // refused line leaves the earlier path in place.
  EXPECT_NE(apply("LOGFILE=/" + std::string(255, 'x')), nullptr);
  EXPECT_STREQ(g_journal_file.path, "/var/log/zolk.log");
  EXPECT_NE(apply("MODULE_DIR=" + std::string(512, 'm')), nullptr);
  EXPECT_EQ(apply("MODULE_DIR=" + std::string(511, 'm')), nullptr);
  EXPECT_NE(apply("TOKEN_KEY=" + std::string(65, 'k')), nullptr);
  EXPECT_EQ(apply("TOKEN_KEY=" + std::string(64, 'k')), nullptr);
  EXPECT_NE(apply("DEBUG_PORT=" + std::string(20, '1')), nullptr);
}

TEST_F(Config, DebugPortStartsAs8777) { EXPECT_STREQ(g_settings.debug_port, "8777"); }

// An empty command is skipped without using a place. Once 32 are stored, though, even an empty
// COMMAND line is refused, so the limit is tested before the value.
TEST_F(Config, CommandLines) {
  EXPECT_EQ(apply("COMMAND="), nullptr);
  EXPECT_EQ(g_settings.command_count, 0u);
  for (int i = 0; i < 32; i++) EXPECT_EQ(apply("COMMAND=SELECT " + std::to_string(i)), nullptr);
  EXPECT_EQ(g_settings.command_count, 32u);
  EXPECT_STREQ(g_settings.commands[31], "SELECT 31");
  EXPECT_EQ(g_settings.command_lengths[31], 9u);
  EXPECT_STREQ(apply("COMMAND="), "ZOLK.configファイルのCOMMANDが32以上。");
}

TEST_F(Config, IncludeLimitIs127Files) {
  for (int i = 0; i < 127; i++) ASSERT_EQ(apply("INCLUDE=m" + std::to_string(i) + ".js"), nullptr);
  EXPECT_STREQ(apply("INCLUDE=last.js"), module_list_full_message);
  EXPECT_EQ(module_list.last, 126);
}

TEST_F(Config, VarItemsAreLimited) {
  for (uint32_t i = 0; i < var_item_limit; i++) ASSERT_EQ(apply("VAR='v" + std::to_string(i) + "':1"), nullptr);
  EXPECT_NE(apply("VAR='over':1"), nullptr);
  EXPECT_EQ(g_settings.var_count, var_item_limit);
  EXPECT_STREQ(var_item(49), "'v49':1");
}

// A known client address reserves one item, so the configuration may fill only var_item_limit - 1
// of them. The last place is then still free for the client's own item, whose text is 22
// characters long.
TEST_F(Config, VarItemsLeaveRoomForTheClientItem) {
  set_client_address(ip(10, 0, 0, 1));
  for (uint32_t i = 0; i + 1 < var_item_limit; i++) ASSERT_EQ(apply("VAR='v':1"), nullptr);
  EXPECT_NE(apply("VAR='over':1"), nullptr);
  EXPECT_TRUE(var_item_append("'client_ip':'10.0.0.1'", 22));
}

TEST_F(Config, EnvironmentVariables) {
  unsetenv("ZOLK_TEST_A");
  setenv("ZOLK_TEST_PATH", " /usr/bin ", 1);
  setenv("ZOLK_TEST_EMPTY", "", 1);
  EXPECT_EQ(apply("ENV=ZOLK_TEST_A=x y"), nullptr);
  EXPECT_STREQ(std::getenv("ZOLK_TEST_A"), "x y");
  // "+=" appends to the current value with a colon between, after trimming both sides. If the
  // variable is empty or not set, the new value stands alone with no leading colon.
  EXPECT_EQ(apply("ENV=ZOLK_TEST_PATH+= /opt/oracle/lib "), nullptr);
  EXPECT_STREQ(std::getenv("ZOLK_TEST_PATH"), "/usr/bin:/opt/oracle/lib");
  EXPECT_EQ(apply("ENV=ZOLK_TEST_EMPTY+=v"), nullptr);
  EXPECT_STREQ(std::getenv("ZOLK_TEST_EMPTY"), "v");
  EXPECT_EQ(apply("ENV=ZOLK_TEST_NEW+=w"), nullptr);
  EXPECT_STREQ(std::getenv("ZOLK_TEST_NEW"), "w");
  // Without a second equals sign there is nothing to assign; the line is accepted and sets no
  // variable.
  EXPECT_EQ(apply("ENV=novalue"), nullptr);
  EXPECT_EQ(std::getenv("novalue"), nullptr);
  // The environment belongs to the whole process, so the variables are removed again for the tests
  // that follow.
  for (const char* name : {"ZOLK_TEST_A", "ZOLK_TEST_PATH", "ZOLK_TEST_EMPTY", "ZOLK_TEST_NEW"}) unsetenv(name);
}

TEST_F(Config, EnvironmentTextLimit) {
  setenv("ZOLK_TEST_LONG", std::string(16000, 'a').c_str(), 1);
  // Joined with the colon, the text would have 16000 + 1 + 1000 = 17001 characters. The line is
  // refused and the old value stays whole.
  EXPECT_NE(apply("ENV=ZOLK_TEST_LONG+=" + std::string(1000, 'b')), nullptr);
  EXPECT_EQ(std::strlen(std::getenv("ZOLK_TEST_LONG")), 16000u);
  unsetenv("ZOLK_TEST_LONG");
}

#if ZOLK_DEBUGGER
TEST_F(Config, ClientListInTheDebuggingBuild) {
  // One line may list several addresses, and each is stored as a packed number in the order given.
  EXPECT_EQ(apply("CLIENT=10.0.0.1, 10.0.0.2"), nullptr);
  EXPECT_EQ(g_settings.client_flag, 1);
  ASSERT_EQ(g_settings.client_count, 2u);
  EXPECT_EQ(g_settings.client_list[0], ip(10, 0, 0, 1));
  EXPECT_EQ(g_settings.client_list[1], ip(10, 0, 0, 2));
  EXPECT_STREQ(apply("CLIENT=10.0.0.300"), "ClientのIPアドレス定義　不正");
}

TEST_F(Config, ClientListGrows) {
  // The index is split by 250 so that the last part stays below 256: 299 gives 10.0.1.49.
  // Addresses from separate lines add up in the same list.
  for (int i = 0; i < 300; i++) ASSERT_EQ(apply("CLIENT=10.0." + std::to_string(i / 250) + "." + std::to_string(i % 250)), nullptr);
  EXPECT_EQ(g_settings.client_count, 300u);
  EXPECT_EQ(g_settings.client_list[299], ip(10, 0, 1, 49));
}
#else
// The address is invalid on purpose: without the debugger the value is not even checked, so no
// message comes back and the flag stays 0.
TEST_F(Config, ClientLinesAreIgnoredInTheProductionBuild) {
  EXPECT_EQ(apply("CLIENT=10.0.0.300"), nullptr);
  EXPECT_EQ(g_settings.client_flag, 0);
}
#endif

}  // namespace
