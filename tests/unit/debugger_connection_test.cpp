// The debugger's framing, acks and deadlines over a socketpair, with short
// waits; and the Base64 decoder of module images.
#include <gtest/gtest.h>

#include <sys/socket.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <thread>

#include "debugger/base64.h"
#include "debugger/connection.h"
#include "engine/errors.h"
#include "tests/unit/script_harness.h"

using namespace zolk;

namespace {

// One end of a socketpair is attached as the debugger's connection and the test plays the client
// on the other. Bytes wait in the socket buffer, so most tests can write an ack before the send
// that expects it and need no second thread.
class DebuggerConnection : public ::testing::Test {
 protected:
  void SetUp() override {
    testing_harness::engine_reset();
    // The waits are global, so they are saved here and put back in TearDown. The short payload
    // wait keeps tests with a missing ack quick.
    saved_ = dbg_waits;
    dbg_waits.payload = 300;
    int fds[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, fds), 0);
    peer_ = fds[1];
    // The connection is handed port_ as well, and empties that text when it drops; drops() checks
    // for this.
    dbg_attach(fds[0], port_);
  }
  void TearDown() override {
    dbg_close();
    ::close(peer_);
    dbg_waits = saved_;
    set_debugger_text_sink(nullptr);
  }

  void peer_write(const std::string& bytes) {
    ASSERT_EQ(::write(peer_, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  }
  std::string peer_read(size_t n) {
    std::string out(n, '\0');
    size_t got = 0;
    // A stream may deliver fewer bytes than asked for, so reading goes on until n have come. An
    // end or error returns what arrived, and the caller's comparison then fails.
    while (got < n) {
      ssize_t r = ::read(peer_, &out[got], n - got);
      if (r <= 0) break;
      got += static_cast<size_t>(r);
    }
    out.resize(got);
    return out;
  }

  // Whether fn dropped the connection (and emptied DEBUG_PORT).
  template <typename F>
  bool drops(F fn) {
    // A return without the exception counts as no drop; so does an exception that leaves the
    // connection or the port text in place.
    try {
      fn();
    } catch (const dbg_socket_failure&) {
      return !dbg_connected() && port_[0] == '\0';
    }
    return false;
  }

  int peer_ = -1;
  char port_[20] = "8777";
  dbg_wait_settings saved_{};
};

TEST_F(DebuggerConnection, TwelveBytePayloadIsFramedC12AndAckedC12) {
  // The payload is placed after dbg_header_room bytes so that dbg_frame can write the header
  // directly in front of it and return the new start without moving the payload.
  char buffer[dbg_header_room + 12];
  std::memcpy(buffer + dbg_header_room, "L\"123456789\"", 12);
  uint32_t length = 0;
  char* message = dbg_frame(buffer + dbg_header_room, 12, &length);
  // The header letter tells the number of digits, B for one and C for two, so 12 is sent as "C12".
  // The ack repeats that header.
  EXPECT_EQ(std::string(message, length), "C12L\"123456789\"");
  peer_write("C12");
  dbg_send(message, length, 12);
  EXPECT_EQ(peer_read(length), "C12L\"123456789\"");
  EXPECT_TRUE(dbg_connected());
}

TEST_F(DebuggerConnection, DebugTextsGoAsDMessagesCutTo12268Bytes) {
  g_errors.command_line_mode = 0;
  std::string text(13000, 'x');
  // The payload is the letter D and 12268 characters, 12269 bytes in all. Five digits make the
  // letter F, so six header bytes come before the payload.
  peer_write("F12269");
  debug_print_text(text.c_str());
  EXPECT_EQ(peer_read(6 + 12269), "F12269D" + std::string(12268, 'x'));
  EXPECT_TRUE(dbg_connected());
}

TEST_F(DebuggerConnection, AckOtherThanTheLengthSentDrops) {
  // The ack is well formed but names 2 bytes where 1 was sent; the length has to agree.
  peer_write("B2");
  EXPECT_TRUE(drops([] { dbg_send("B1X", 3, 1); }));
}

TEST_F(DebuggerConnection, PeerThatNeverAcksDropsAfterTheWait) {
  EXPECT_TRUE(drops([] { dbg_send("B1X", 3, 1); }));
  // The message did go out before the wait ran out, and stays readable after the other end has
  // closed.
  EXPECT_EQ(peer_read(3), "B1X");
}

TEST_F(DebuggerConnection, PostLosesTheMessageAndGoesOn) {
  char buffer[dbg_header_room + 1];
  buffer[dbg_header_room] = 'X';
  // Unlike dbg_send, dbg_post lets no exception out: the missing ack closes the connection, and
  // the second call returns without effect.
  dbg_post(buffer + dbg_header_room, 1);  // no ack comes
  EXPECT_FALSE(dbg_connected());
  dbg_post(buffer + dbg_header_room, 1);  // nothing connected: nothing sent
}

TEST_F(DebuggerConnection, PartialReadsGoOnWithinTheDeadline) {
  // A long deadline keeps a slow machine from failing the test; the pause in the writer makes the
  // four bytes arrive in two pieces.
  dbg_waits.payload = 5000;
  std::thread writer([this] {
    peer_write("ab");
    usleep(20000);
    peer_write("cd");
  });
  char buffer[8];
  EXPECT_EQ(dbg_recv(buffer, 4, dbg_waits.payload, 4), 4);
  writer.join();
  // The receiver ends the bytes with a terminator, so a buffer needs one byte more than the count.
  EXPECT_STREQ(buffer, "abcd");
  // The ack for the 4 bytes is sent as "B4", the last argument of dbg_recv being the length to
  // acknowledge.
  EXPECT_EQ(peer_read(2), "B4");
}

TEST_F(DebuggerConnection, TooFewBytesBeforeTheDeadlineDrop) {
  peer_write("ab");
  char buffer[8];
  EXPECT_TRUE(drops([&] { dbg_recv(buffer, 4, 100, 4); }));
}

TEST_F(DebuggerConnection, ClosedPeerDrops) {
  ::close(peer_);
  // Marks the descriptor as gone, so that TearDown does not close a number that may since have
  // been reused.
  peer_ = -1;
  char buffer[8];
  EXPECT_TRUE(drops([&] { dbg_recv(buffer, 1, 1000, 0); }));
}

TEST_F(DebuggerConnection, HeadersReadTheirLetterAndDigits) {
  // Three headers in one stream: C takes 2 digits, J takes 9 and B takes 1. Each call must stop
  // after its own digits or the next would start in the wrong place.
  peer_write("C12J999999999B0");
  EXPECT_EQ(dbg_recv_number(100), 12);
  EXPECT_EQ(dbg_recv_number(100), 999999999);
  EXPECT_EQ(dbg_recv_number(100), 0);
}

TEST_F(DebuggerConnection, HeaderLettersOutsideBToJDrop) {
  // K would mean ten digits and A none; a lower-case letter is no header either.
  for (const char* header : {"K1234567890", "A", "a1"}) {
    // A drop ends the connection, so each header gets a new socketpair.
    TearDown();
    SetUp();
    peer_write(header);
    EXPECT_TRUE(drops([] { dbg_recv_number(100); })) << header;
  }
}

TEST_F(DebuggerConnection, NonDigitInAHeaderDrops) {
  peer_write("C1x");
  EXPECT_TRUE(drops([] { dbg_recv_number(100); }));
}

TEST_F(DebuggerConnection, ShortHeaderDropsAtItsDeadline) {
  // D promises three digits and only two come, so the read waits out its limit.
  peer_write("D12");
  EXPECT_TRUE(drops([] { dbg_recv_number(100); }));
}

std::string decoded(const std::string& text) {
  char out[64];
  uint32_t n = base64_decode(text.data(), static_cast<uint32_t>(text.size()), out);
  // The decoder writes a terminator after the n bytes, which n does not count.
  EXPECT_EQ(out[n], '\0');
  return std::string(out, n);
}

TEST(Base64, DecodesWithAndWithoutPadding) {
  const struct {
    const char* text;
    std::string bytes;
  } cases[] = {
      {"TWFu", "Man"}, {"TWE=", "Ma"}, {"TWE", "Ma"}, {"TQ==", "M"}, {"", ""},
      {"AP8=", std::string("\0\xff", 2)},
      {"TQ==garbage!", "M"},  // decoding stops at the first '='
  };
  for (const auto& c : cases) EXPECT_EQ(decoded(c.text), c.bytes) << c.text;
  // The room asked for is an upper bound: four characters decode to at most three bytes, plus the
  // terminator.
  EXPECT_EQ(base64_decoded_room(4), 7u);
}

TEST(Base64, ByteOutsideTheAlphabetRaises1425) {
  // The error is raised as a script value, so the engine is reset before the decoder is called.
  testing_harness::engine_reset();
  try {
    decoded("TW!u");
    FAIL() << "no error";
  } catch (const script_jump& j) {
    EXPECT_STREQ(error_code_of(j.value, nullptr), "1425");
    EXPECT_NE(std::string(error_message_of(j.value, nullptr)).find("Bad module image(base64)"), std::string::npos);
  }
}

}  // namespace
