// The request token: a token made by token_emit passes the test within the
// time window; tampering, another client or key, and timeouts are refused.
#include <gtest/gtest.h>

#include <string>

#include "engine/errors.h"
#include "engine/journal.h"
#include "engine/names.h"
#include "engine/value_store.h"
#include "host/token.h"
#include "tests/unit/script_harness.h"

using namespace zolk;

namespace {

// In hex this is 0x6553F100. The low 16 bits, 0xF100, are 61696 in decimal; both forms turn up in
// the expected token fields.
constexpr int64_t reply_time = 1700000000;

class Token : public ::testing::Test {
 protected:
  // The store, names, frames, journal and g_token are globals that outlive a test, so each test
  // starts by clearing them. The try frame is pushed after frames_reset, which would otherwise
  // drop it.
  void SetUp() override {
    store_reset();
    names_reset();
    frames_reset();
    journal_reset();
    token_reset();
    frame_push(frame_type::try_);
  }

  static std::string emit(uint8_t failed, const token_settings& settings, int64_t now) {
    testing::internal::CaptureStdout();
    token_emit(failed, settings, now);
    return testing::internal::GetCapturedStdout();
  }

  // Splits "X" + two raw counted fields into g_token, as a 'Q' record would.
  static bool take_reply(const std::string& reply) {
    if (reply.empty() || reply[0] != 'X') return false;
    size_t at = 1;
    std::string fields[2];
    for (std::string& field : fields) {
      if (at >= reply.size()) return false;
      // Each field is one digit giving how many digits the length has, then the length, then the
      // raw bytes. In "X12NG12NG" the first field reads '1', then "2", then "NG", and at moves
      // from 1 to 5.
      size_t digits = static_cast<size_t>(reply[at] - '0');
      size_t length = std::stoul(reply.substr(at + 1, digits));
      field = reply.substr(at + 1 + digits, length);
      at += 1 + digits + length;
    }
    // Bytes left after the second field make the reply malformed, so stray output next to the
    // token fails the test.
    if (at != reply.size()) return false;
    bring_back(fields[0], fields[1]);
    return true;
  }
  static void bring_back(const std::string& seed, const std::string& check) {
    token_store({"x", 0, 0}, seed.data(), static_cast<uint32_t>(seed.size()), check.data(),
                static_cast<uint32_t>(check.size()));
  }

  // The message text of the failure ("" when the token passes).
  static std::string test(const token_settings& settings, int64_t now) {
    // Every refusal must carry code 1775, so only the text after the last ": " tells a timeout
    // from a failed authentication.
    testing_harness::raised_jump r = testing_harness::raised_by([&] { token_test(settings, now); });
    if (!r.raised) return "";
    EXPECT_EQ(r.code, "1775");
    return r.message.substr(r.message.rfind(": ") + 2);
  }
};

TEST_F(Token, RoundTripWithinTheWindow) {
  token_settings settings = {"secret", 30, 0x0A000005};
  std::string reply = emit(0, settings, reply_time);
  ASSERT_TRUE(take_reply(reply)) << reply;
  EXPECT_EQ(reply.find("secret"), std::string::npos);
  EXPECT_EQ(g_token.check_length, token_check_length);
  EXPECT_EQ(std::string(g_token.check + 64), std::to_string(reply_time & 0xFFFF));
  EXPECT_EQ(std::string(g_token.seed + token_random_length), "6553f100");
  // Both ends of the window count: 0 and 30 seconds pass, 31 does not, and neither does a clock
  // one second behind the token. At +65536 the low 16 bits equal those in the check, so comparing
  // them alone would let the token pass.
  const std::pair<int64_t, const char*> cases[] = {
      {reply_time, ""}, {reply_time + 1, ""}, {reply_time + 30, ""},
      {reply_time + 31, "タイムアウト"}, {reply_time - 1, "タイムアウト"},
      {reply_time + 65536, "タイムアウト"},  // no wrapping of the time
  };
  for (const auto& c : cases) EXPECT_EQ(test(settings, c.first), c.second) << c.first;
  EXPECT_EQ(g_token.failed, 1);
}

TEST_F(Token, TamperingIsRefused) {
  token_settings settings = {"secret", 30, 0x0A000005};
  ASSERT_TRUE(take_reply(emit(0, settings, reply_time)));
  const std::string seed = g_token.seed;
  const std::string check = g_token.check;
  // The result differs from the input at exactly one place: 'a' becomes 'b', anything else becomes
  // 'a'.
  auto flip = [](std::string s, size_t at) {
    s[at] = s[at] == 'a' ? 'b' : 'a';
    return s;
  };
  // Flipping the last seed character turns 6553f100 into 6553f10a, a time ten seconds ahead. The
  // expected message is still the authentication one, so the check is compared before the time
  // window.
  const std::pair<std::string, std::string> forged[] = {
      {flip(seed, 0), check},
      {flip(seed, seed.size() - 1), check},
      {seed, flip(check, 0)},
      {seed, check.substr(0, check.size() - 1)},
      {seed, check + "0"},
      {seed, check.substr(0, 64) + "00000"},
      {seed, ""},
      {"", ""},
      {seed.substr(0, token_random_length), check},
  };
  for (const auto& f : forged) {
    bring_back(f.first, f.second);
    EXPECT_EQ(test(settings, reply_time + 1), "認証エラー") << f.first << " " << f.second;
  }
  // The loop leaves the last forged pair in g_token. With the genuine pair back, the next two
  // refusals can come only from the changed settings, and the final pass confirms it.
  bring_back(seed, check);
  EXPECT_EQ(test({"secret", 30, 0x0A000006}, reply_time + 1), "認証エラー");  // another client
  EXPECT_EQ(test({"secreT", 30, 0x0A000005}, reply_time + 1), "認証エラー");  // another key
  EXPECT_EQ(test(settings, reply_time + 1), "");
}

TEST_F(Token, KeyWithoutTimeWindow) {
  token_settings settings = {"k", 0, 0};
  ASSERT_TRUE(take_reply(emit(0, settings, reply_time)));
  // A window of 0 sets no time limit: a token a million seconds old still passes.
  EXPECT_EQ(test(settings, reply_time + 1000000), "");
  token_reset();  // a request without a 'Q' record
  EXPECT_EQ(test(settings, reply_time), "認証エラー");
}

TEST_F(Token, TimeWindowWithoutKey) {
  token_settings settings = {"", 10, 0};
  ASSERT_TRUE(take_reply(emit(0, settings, reply_time)));
  std::string seed = g_token.seed;
  // With these settings the check field is not compared, and only the time carried in the seed
  // decides.
  bring_back(seed, "anything");
  EXPECT_EQ(test(settings, reply_time + 10), "");
  EXPECT_EQ(test(settings, reply_time + 11), "タイムアウト");
  // A seed whose time part is not hex gives the authentication message, not the timeout one.
  bring_back("nothex!!zz", "");
  EXPECT_EQ(test(settings, reply_time), "認証エラー");
}

TEST_F(Token, NothingWithoutAToken) {
  token_settings settings = {"", 0, 0};
  EXPECT_FALSE(token_configured(settings));
  EXPECT_EQ(emit(0, settings, reply_time), "");
  EXPECT_EQ(emit(1, settings, reply_time), "");
  EXPECT_EQ(test(settings, reply_time), "");
  EXPECT_EQ(g_token.failed, 0);
}

TEST_F(Token, FailureFormAndFreshSeeds) {
  token_settings settings = {"k", 5, 0};
  // The failure form keeps the record layout, with "NG" in place of both fields.
  EXPECT_EQ(emit(1, settings, reply_time), "X12NG12NG");
  std::string first = emit(0, settings, reply_time);
  std::string second = emit(0, settings, reply_time);
  // The terms are the 'X', then for each field three header characters (a '2' and a two-digit
  // length) and its bytes.
  EXPECT_EQ(first.size(), 1 + 3 + 16 + 3 + token_check_length);
  // Settings and time are equal in both calls, so the difference must come from the random part of
  // the seed.
  EXPECT_NE(first, second);
}

}  // namespace
