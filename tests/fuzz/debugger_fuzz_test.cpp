// Bounded mutation run of the debugger's receive side: module fetch
// exchanges mutated with a fixed seed arrive over a socketpair (images then
// go to the image loader), and client texts go through the record parsers
// and the Base64 decoder. Each must be
// taken or refused (a dropped connection, a script error), never crash (run
// under ASan).
#include <gtest/gtest.h>

#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <string>

#include "debugger/base64.h"
#include "debugger/breakpoints.h"
#include "debugger/connection.h"
#include "debugger/module_fetch.h"
#include "engine/errors.h"
#include "engine/parser.h"
#include "engine/text.h"
#include "engine/value_store.h"
#include "host/module_image.h"
#include "tests/unit/script_harness.h"

using namespace zolk;

namespace {

constexpr int fuzz_rounds = 1500;

std::string framed(const std::string& payload) {
  std::string digits = std::to_string(payload.size());
  return std::string(1, static_cast<char>('A' + digits.size())) + digits + payload;
}

// Client answers to "M" + "a.js" (the ack B5 first), as streams.
const std::string seed_streams[] = {
    "B5" + framed("&&&&"),
    "B5" + framed("sfunction f(a) { return a + 1; }\n") + framed("x1:f;\n###x1:2:$$$x1:a > 0;"),
    "B5" + framed("o" + std::string("AAECAwQFBgc=")) + framed(""),
    // an image header: 16 bytes of sections, stored as they are
    "B5" + framed("o" + std::string("EAAAABAAAAD/////AAAAAAAAAAAAAAAA")) + framed("###"),
    "B5" + framed("s") + framed("&&&&"),
    "B5" + framed("s// c\nvar v = [1, 'x'];") + framed("###$$$"),
};

const char* const fragments[] = {"&&&&", "###", "$$$", ":", ";", "\n", "=", "B", "J", "K", "A", "0",
                                 "9", "99999", "o", "s", "(", "'", "/*", "AAAA"};

struct lcg {
  uint32_t state;
  uint32_t next(uint32_t bound) {
    state = state * 1664525u + 1013904223u;
    return (state >> 8) % bound;
  }
};

std::string mutate(std::string s, lcg& r) {
  uint32_t edits = 1 + r.next(4);
  for (uint32_t e = 0; e < edits; e++) {
    uint32_t at = s.empty() ? 0 : r.next(static_cast<uint32_t>(s.size()));
    switch (r.next(4)) {
      case 0:
        if (!s.empty()) s[at] = static_cast<char>(r.next(256));
        break;
      case 1:
        s.insert(at, fragments[r.next(sizeof fragments / sizeof fragments[0])]);
        break;
      case 2:
        if (!s.empty()) s.erase(at, 1 + r.next(4));
        break;
      default:
        s.resize(at);
    }
  }
  return s;
}

// One fetch over a socketpair whose client side has written the stream and
// closed: every read ends at once. Returns what the client supplied.
dbg_module_kind fetch_from(const std::string& stream) {
  dbg_module_kind kind = dbg_module_kind::none;
  int fds[2];
  EXPECT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, fds), 0);
  EXPECT_EQ(::write(fds[1], stream.data(), stream.size()), static_cast<ssize_t>(stream.size()));
  ::shutdown(fds[1], SHUT_WR);
  char port[20] = "8777";
  dbg_attach(fds[0], port);
  try {
    dbg_module_payload got = dbg_request_module("a.js", 1, 1 << 16);
    kind = got.kind;
    if (got.kind == dbg_module_kind::source) {
      uint32_t items[16];
      statement_list list;
      statement_list_init(&list, items, 16);
      strip_comments(got.bytes);
      parse_statement_list(got.bytes, &list, 1, 0);
      statement_list_release(&list);
    } else if (got.kind == dbg_module_kind::image) {
      uint32_t items[16];
      statement_list list;
      statement_list_init(&list, items, 16);
      store_start_fresh_area_and_page();
      jo_load(reinterpret_cast<const uint8_t*>(got.bytes), got.length, &list);
      statement_list_free(&list);
    }
  } catch (const script_jump&) {
  }
  dbg_close();
  ::close(fds[1]);
  return kind;
}

void parse_texts(const std::string& text) {
  auto n = static_cast<uint32_t>(text.size());
  try {
    dbg_apply_breakpoint_text(3, text.data(), n);
  } catch (const script_jump&) {
  }
  dbg_trace_points traces{0, nullptr, nullptr, nullptr};
  dbg_parse_trace_points(text.data(), n, &traces);
  dbg_records[4].trace_points = traces;
  std::string out(base64_decoded_room(n), '\0');
  try {
    base64_decode(text.data(), n, &out[0]);
  } catch (const script_jump&) {
  }
}

TEST(DebuggerFuzz, MutatedExchangesAndTextsAreTakenOrRefused) {
  testing_harness::engine_reset();
  dbg_records_reset();
  lcg r{20261219};
  int taken[3] = {0, 0, 0};
  for (int round = 0; round < fuzz_rounds; round++) {
    const std::string& seed = seed_streams[r.next(sizeof seed_streams / sizeof seed_streams[0])];
    std::string stream = mutate(seed, r);
    taken[static_cast<int>(fetch_from(stream))]++;
    parse_texts(stream.size() > 2 ? stream.substr(2) : stream);
    if (round % 100 == 99) {
      dbg_records_reset();
      testing_harness::engine_reset();
    }
  }
  dbg_records_reset();
  set_debugger_text_sink(nullptr);
  // The run reached every outcome.
  EXPECT_GT(taken[0], 0);
  EXPECT_GT(taken[1], 0);
  EXPECT_GT(taken[2], 0);
}

}  // namespace
