// Request input and record decoding: the body, every record type, globals
// and temporaries, the percent decoders and each decoding error.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "engine/errors.h"
#include "engine/journal.h"
#include "engine/names.h"
#include "engine/scalars.h"
#include "engine/value_store.h"
#include "engine/variables.h"
#include "host/request_decoding.h"
#include "host/token.h"
#include "tests/unit/script_harness.h"

using namespace zolk;

namespace {

// What the decoder gave, as the request run would take it.
std::vector<std::string> modules_added;
// Filled by the journal hook alone, so a name that the decoder refuses by itself does not show up
// here.
std::vector<std::string> log_names;
// The items in order: "M name" and "G" with the last global slot bound when
// the global_record item came (the loading pass runs at the first one).
std::vector<std::string> items_taken;

void add_module(char* name, uint32_t length) {
  modules_added.emplace_back(name, length);
  items_taken.push_back("M " + modules_added.back());
}
void global_record() { items_taken.push_back("G" + std::to_string(variable_table.last)); }
bool set_log_name(const char* name, uint32_t length, const char*) {
  log_names.emplace_back(name, length);
  return true;
}

// chr('0' + d) and the d digits.
std::string counted(uint64_t n) {
  // The first character tells how many digits follow and runs past '9' for long numbers: 0 gives
  // "10", 12 gives "212", and 4294967297 gives ":4294967297", since ':' is '0' + 10.
  std::string digits = std::to_string(n);
  return std::string(1, static_cast<char>('0' + digits.size())) + digits;
}
// The length counts bytes, so "a.js" becomes "14a.js" and an empty text is just "10".
std::string raw(const std::string& text) { return counted(text.size()) + text; }
// N, the section length and the items of a sectioned record.
std::string section(uint64_t count, const std::string& items) { return counted(count) + counted(items.size()) + items; }

// Feeds hand-written bodies through the two steps of a request, reading the body and then pulling
// its items. The state is reset once per test, not per decode call, so the recorded lists and the
// journal text pile up over the calls of one test, and several tests check them only at the end.
class RequestDecoding : public ::testing::Test {
 protected:
  // MutatedBodiesAreDecodedSafely also calls this between its rounds with no TearDown, so whatever
  // a round can change has to be brought back here.
  void SetUp() override {
    store_reset();
    names_reset();
    variables_reset();
    frames_reset();
    journal_reset();
    request_reset();
    token_reset();
    frame_push(frame_type::try_);
    modules_added.clear();
    log_names.clear();
    items_taken.clear();
    module_dir = "";
    token = {"", 0, 0};
    journal_set_name = set_log_name;
  }
  // A large body is kept on the heap, so the last request is reset here and not left to the next
  // test.
  void TearDown() override { request_reset(); }

  // A bare pointer: a test that sets it from a std::string must keep that string alive while it
  // decodes.
  const char* module_dir;
  token_settings token;
  // The journal's answer to an 'l' name, with MODULE_DIR.
  bool (*journal_set_name)(const char* name, uint32_t length, const char* module_dir);

  // Pulls every item of the body and takes each as the request run does.
  void decode_items() {
    // The next item is pulled only after the current one has been handled. That is why items_taken
    // can show the variable table as it stood when a global record came.
    request_decoder decoder(module_dir);
    for (request_item item = decoder.next(); item.kind != request_item_kind::end; item = decoder.next()) {
      switch (item.kind) {
        case request_item_kind::module_name:
          add_module(item.text, item.length);
          EXPECT_EQ(item.text[item.length], '\0');
          break;
        case request_item_kind::global_record:
          global_record();
          break;
        case request_item_kind::token:
          token_store(token, item.text, item.length, item.check, item.check_length);
          break;
        case request_item_kind::log_name:
          // request_log_name_refused gets the text without its length, so the NUL behind the name
          // has to be in place.
          EXPECT_EQ(item.text[item.length], '\0');
          // A refusal by the host raises nothing: the name is reported and decoding goes on with
          // the next item.
          if (!journal_set_name(item.text, item.length, module_dir)) request_log_name_refused(item.text);
          break;
        case request_item_kind::end:
          break;
      }
    }
  }

  // Reads the body through the CONTENT_LENGTH path and decodes it; the error
  // code raised, or "" when none.
  std::string decode(const std::string& body) {
    // The extra byte is the NUL that data() already ends with, so the stream has a size even for
    // an empty body. CONTENT_LENGTH below still gives the body's own size. Mode "r" does not
    // write, which makes the const_cast harmless.
    std::FILE* in = fmemopen(const_cast<char*>(body.data()), body.size() + 1, "r");
    std::string length = std::to_string(body.size());
    // A body that cannot be read gives a message text instead of a code, so a comparison with ""
    // catches both kinds of failure.
    const char* message = request_read_body(in, length.c_str());
    std::fclose(in);
    if (message != nullptr) return message;
    return code_of([&] { decode_items(); });
  }
  template <typename F>
  static std::string code_of(F fn) {
    return testing_harness::raised_by(fn).code;
  }

  static value_handle global(const char* name) {
    // Looking a name up interns it but binds nothing. The handle is returned without taking a
    // count on the value, so value_count on the result sees only the holders the decoder made.
    int32_t g = global_find(atom_intern_text(name, static_cast<uint32_t>(strlen(name))));
    return g < 0 ? h_no_value : variable_table.slots[g].value;
  }
  static std::string text_of(value_handle v) {
    // The marker makes a value of the wrong kind fail the comparison with a readable text.
    if (kind_of(v) != value_kind::string) return "<not a string>";
    uint32_t length;
    const char* t = string_text(v, &length);
    return std::string(t, length);
  }
  // Neither the kind nor the index is checked, so the caller must know that it has an array with
  // more than i elements.
  static value_handle element(value_handle array, uint32_t i) {
    return block_as<uint32_t>(cell_as<array_cell>(array)->elements)[i];
  }
  // Whatever is not a hash is read as an assoc, so callers assert the kind first.
  static value_pair pair(value_handle pairs_owner, uint32_t i) {
    block_handle b = kind_of(pairs_owner) == value_kind::hash ? cell_as<hash_cell>(pairs_owner)->pairs
                                                               : cell_as<assoc_cell>(pairs_owner)->pairs;
    return block_as<value_pair>(b)[i];
  }
};

TEST_F(RequestDecoding, TopStatementAndTheNextRecord) {
  // T takes the number 999 but no text after it, the newline between records is skipped, and the
  // second P replaces the text of the first. In "B3%41" the B stands before a one-digit length, 3,
  // which counts the text as escaped; "%41" then decodes to "A".
  EXPECT_EQ(decode("P17f(1, 2)T3999\nPB3%41"), "");
  ASSERT_NE(g_request.top_text, nullptr);
  EXPECT_STREQ(g_request.top_text, "A");
  EXPECT_EQ(decode("P17f(1, 2)E12xy"), "");
  EXPECT_STREQ(g_request.top_text, "f(1, 2)");
  // Both limits are tested at their edge: a text of 256 bytes is refused with a code of its own
  // for P and for E, and 255 bytes still pass.
  EXPECT_EQ(decode("P3256" + std::string(256, 'x')), "1740");
  EXPECT_EQ(decode("E3256" + std::string(256, 'x')), "1745");
  EXPECT_EQ(decode("P3255" + std::string(255, 'x')), "");
}

TEST_F(RequestDecoding, CountedFieldsStrict) {
  // An escape that is cut short stays as it was written, and so does "%00", which keeps a NUL from
  // getting into the text. "0" is a length with no digits and reads as an empty text.
  const std::pair<const char*, const char*> cases[] = {
      {"B3%41", "A"}, {"B3%00", "%00"}, {"B2%4", "%4"}, {"13abc", "abc"}, {"0", ""},
      {"B6%41%42", "AB"}, {"B3a%2", "a%2"},
  };
  for (const auto& c : cases) {
    std::string field = c.first;
    std::vector<char> buffer(field.begin(), field.end());
    // These texts run to the end of the field, so the NUL expected at text[n] needs one byte
    // beyond it.
    buffer.push_back('\0');
    request_cursor cursor = {buffer.data(), buffer.data() + field.size()};
    char* text;
    uint32_t hash;
    uint32_t n = request_read_text(&cursor, &text, &hash);
    EXPECT_EQ(std::string(text, n), c.second) << c.first;
    EXPECT_EQ(text[n], '\0');
    // The hash covers the decoded bytes, while the cursor moves over the escaped ones: "B6%41%42"
    // uses up eight bytes and yields two.
    EXPECT_EQ(hash, name_hash(c.second, n));
    EXPECT_EQ(cursor.p, cursor.end);
  }
}

TEST_F(RequestDecoding, ScalarGlobals) {
  // An integer's length includes its sign, so "3-12" is three characters giving -12, and a lone
  // "0" means no characters and the value 0. The value of d has ten digits, hence ':'; 4294967297
  // is 2^32 + 1 and wraps to 1.
  std::string body = "I" + section(4, "11a3-12" "11b3+12" "11c0" "11d:4294967297") +
                     "D" + section(2, "11e132.5" "11f15-1e-3") +
                     "S" + section(3, "11g13abc" "11hB3%4G" "11iB6%E3%81");
  EXPECT_EQ(decode(body), "");
  EXPECT_EQ(integer_value(global("a")), -12);
  EXPECT_EQ(integer_value(global("b")), 12);
  EXPECT_EQ(integer_value(global("c")), 0);
  EXPECT_EQ(integer_value(global("d")), 1);  // 32-bit wrapping
  EXPECT_EQ(float_value(global("e")), 2.5);
  EXPECT_EQ(float_value(global("f")), -0.001);
  EXPECT_EQ(text_of(global("g")), "abc");
  EXPECT_EQ(text_of(global("h")), "%4G");  // lenient: a bad escape stays
  // The escapes are turned into bytes without asking whether they form a complete UTF-8 character.
  EXPECT_EQ(text_of(global("i")), "\xE3\x81");
  // The global slot is the only holder, so the decoder kept no count of its own.
  EXPECT_EQ(value_count(global("g")), 1);
}

// The declared length is 12: "11s11x" takes six bytes and "garbag" the other six, so reading goes
// on at "P13f()".
TEST_F(RequestDecoding, SectionLengthDecidesWhereTheNextRecordBegins) {
  // The section is longer than its items: the rest is skipped.
  EXPECT_EQ(decode("S" + counted(1) + counted(12) + "11s11x" + "garbag" + "P13f()"), "");
  EXPECT_EQ(text_of(global("s")), "x");
  EXPECT_STREQ(g_request.top_text, "f()");
}

TEST_F(RequestDecoding, ObjectsAndTemporaries) {
  std::string items =
      "a" + counted(2) + raw("^A000001") + "O1" + "b30.5" +      // temporary Array [1, 0.5]
      "H" + counted(2) + "11h" + "11k" + raw("^A000001") +        // Hash h {k: ^A000001,
      "11t" + "B3%41" +                                           //        t: "A"}
      "I" + counted(2) + "11m" + "11x" + "P12" + "O5" + raw("y") + // assoc {x: 12, 5: "y"}
      "A" + counted(1) + "11r" + raw("^B00000x");                 // not a reference
  EXPECT_EQ(decode("A" + section(4, items)), "");
  value_handle h = global("h");
  ASSERT_EQ(kind_of(h), value_kind::hash);
  EXPECT_EQ(cell_as<hash_cell>(h)->count, 2);
  // Two pairs get room for twelve, ten more than the count in the record.
  EXPECT_EQ(cell_as<hash_cell>(h)->capacity, 12);
  value_handle a = pair(h, 0).value;
  ASSERT_EQ(kind_of(a), value_kind::array);
  EXPECT_EQ(integer_value(element(a, 0)), 1);
  EXPECT_EQ(float_value(element(a, 1)), 0.5);
  // The pair in h is the one holder left, so the end of the record gave up the temporary's own
  // hold on the array.
  EXPECT_EQ(value_count(a), 1);
  EXPECT_EQ(text_of(pair(h, 1).value), "A");
  value_handle m = global("m");
  ASSERT_EQ(kind_of(m), value_kind::assoc);
  EXPECT_EQ(pair(m, 0).key, atom_intern_text("x", 1));
  EXPECT_EQ(integer_value(pair(m, 0).value), 12);
  // A key sent as an integer is kept as an integer key and not turned into the atom "5".
  EXPECT_EQ(pair(m, 1).key, integer_key(5));
  EXPECT_EQ(text_of(element(global("r"), 0)), "^B00000x");
  // A temporary lives only in its own record.
  EXPECT_EQ(decode("A" + section(1, "H" + counted(1) + "11z" + "11k" + raw("^A000001"))), "1575");
}

TEST_F(RequestDecoding, OtherObjectTypesBuildAHashBoundNowhere) {
  // The type letter "x" raises no error and its pair is still read, so the decoder stays in step
  // with the section, but the name q gets no global.
  EXPECT_EQ(decode("A" + section(1, "x" + counted(1) + "11q" + "11k" + "O1")), "");
  EXPECT_EQ(global("q"), h_no_value);
}

TEST_F(RequestDecoding, ModulesLoadAtTheFirstGlobalRecord) {
  std::string body = "M" + section(2, raw("a.js") + raw("lib/b.jo")) + "P13f()" +
                     "S" + section(1, "11s10") + "M" + section(1, raw("late.js")) +
                     "I" + section(1, "11i11");
  EXPECT_EQ(decode(body), "");
  EXPECT_EQ(modules_added, (std::vector<std::string>{"a.js", "lib/b.jo", "late.js"}));
  // Each global record is given before its globals are bound: the first
  // one, where the modules load, before any.
  EXPECT_EQ(items_taken, (std::vector<std::string>{"M a.js", "M lib/b.jo", "G-1", "M late.js", "G0"}));
}

TEST_F(RequestDecoding, ModuleNamesStayInsideTheModuleDirectory) {
  // What counts is a whole ".." step in the path, so "a..b.js" passes. A backslash separates like
  // a slash, and a leading separator or a drive prefix is refused. The name with a NUL inside
  // needs the explicit length 5, or the string would end after "a".
  const std::pair<std::string, bool> cases[] = {
      {"lib/a.js", true},   {"a..b.js", true},      {"../x.js", false}, {"a/../../x.js", false},
      {"..\\x.js", false},  {"/etc/x.js", false},   {"\\x.js", false},  {"C:x.js", false},
      {std::string("a\0.js", 5), false},
  };
  for (const auto& c : cases) {
    std::string code = decode("M" + section(1, raw(c.first)));
    EXPECT_EQ(code, c.second ? "" : "1755") << c.first;
  }
  // A refused name raises 1755 before its item is given, so it is missing from the list.
  EXPECT_EQ(modules_added, (std::vector<std::string>{"lib/a.js", "a..b.js"}));
}

TEST_F(RequestDecoding, SymbolicLinksOutOfTheModuleDirectoryAreRefused) {
  char dir_template[] = "/tmp/zolk_modules_XXXXXX";
  ASSERT_NE(mkdtemp(dir_template), nullptr);
  std::string dir = dir_template;
  std::string inside = dir + "/in.js";
  std::FILE* f = std::fopen(inside.c_str(), "w");
  ASSERT_NE(f, nullptr);
  std::fclose(f);
  // The target lies beside the module directory and shares its path as a prefix, so comparing the
  // bare text of the two paths would not tell them apart.
  std::string outside = dir + ".outside.js";
  f = std::fopen(outside.c_str(), "w");
  ASSERT_NE(f, nullptr);
  std::fclose(f);
  ASSERT_EQ(symlink(outside.c_str(), (dir + "/out.js").c_str()), 0);
  // Points into dir, which lives until the end of the test.
  module_dir = dir.c_str();
  EXPECT_EQ(decode("M" + section(1, raw("in.js"))), "");
  EXPECT_EQ(decode("M" + section(1, raw("out.js"))), "1755");
  // The links and files go first, because rmdir removes only an empty directory.
  unlink((dir + "/out.js").c_str());
  unlink(inside.c_str());
  unlink(outside.c_str());
  rmdir(dir.c_str());
}

// Links anywhere along the module's path are followed: a folder link or a
// file link to the outside is refused, links that stay inside are not, and
// so is a module folder named through a link.
TEST_F(RequestDecoding, LinksAlongTheModulePathAreFollowed) {
  // The module directory gets a real folder "lib", a folder link to the outside ("away"), a folder
  // link and a file link that stay inside ("near", "alias.js"), and a second name for itself
  // (".link").
  char dir_template[] = "/tmp/zolk_modules_XXXXXX";
  ASSERT_NE(mkdtemp(dir_template), nullptr);
  std::string dir = dir_template;
  std::string outside = dir + ".outside";
  ASSERT_EQ(mkdir(outside.c_str(), 0700), 0);
  ASSERT_EQ(mkdir((dir + "/lib").c_str(), 0700), 0);
  for (const std::string& file : {dir + "/lib/in.js", outside + "/x.js"}) {
    std::FILE* f = std::fopen(file.c_str(), "w");
    ASSERT_NE(f, nullptr);
    std::fclose(f);
  }
  ASSERT_EQ(symlink(outside.c_str(), (dir + "/away").c_str()), 0);
  // A relative target is resolved from the folder that holds the link, so "near" leads to dir/lib
  // wherever the test runs.
  ASSERT_EQ(symlink("lib", (dir + "/near").c_str()), 0);
  ASSERT_EQ(symlink("lib/in.js", (dir + "/alias.js").c_str()), 0);
  ASSERT_EQ(symlink(dir.c_str(), (dir + ".link").c_str()), 0);
  // A missing file or folder is no decoding error; only a path that leads outside gives 1755.
  // Backslashes are followed as separators too, so "away\\x.js" does not slip past as a plain file
  // name.
  const std::pair<const char*, bool> cases[] = {
      {"lib/in.js", true},  {"lib\\in.js", true}, {"near/in.js", true}, {"alias.js", true},
      {"./lib/in.js", true}, {"lib/missing.js", true}, {"missing/x.js", true},
      {"away/x.js", false}, {"away\\x.js", false},
  };
  for (const std::string& folder : {dir, dir + ".link"}) {
    module_dir = folder.c_str();
    for (const auto& c : cases)
      EXPECT_EQ(decode("M" + section(1, raw(c.first))), c.second ? "" : "1755") << folder << " " << c.first;
  }
  for (const char* link : {"/away", "/near", "/alias.js", ".link"}) unlink((dir + link).c_str());
  unlink((dir + "/lib/in.js").c_str());
  unlink((outside + "/x.js").c_str());
  rmdir((dir + "/lib").c_str());
  rmdir(outside.c_str());
  rmdir(dir.c_str());
}

TEST_F(RequestDecoding, JournalFileNames) {
  // A refused name raises nothing: it is left out of log_names and reported in the journal. The
  // endings are compared without regard to case and only at the very end, so "app.JS" is refused
  // while "app.jsx" and "app.js.log" pass. A name may have 64 characters but not 65.
  const std::pair<std::string, bool> cases[] = {
      {"b.log", true},          {"app_2024-01.log", true}, {".hidden", false},
      {"..", false},            {"a/b.log", false},        {"a\\b.log", false},
      {"ZOLK.config", false},   {"multiZOLK.config", false}, {"x.CONFIG", false},
      {std::string(64, 'n'), true}, {std::string(65, 'n'), false}, {"", false},
      {"app.js", false},        {"app.JS", false},         {"m.jo", false},
      {"data.json", false},     {"app.jsx", true},         {"app.js.log", true},
  };
  for (const auto& c : cases) EXPECT_EQ(decode("l" + raw(c.first)), "") << c.first;
  // The name is checked after decoding, or the leading dot would stay hidden behind "%2E".
  EXPECT_EQ(decode("lB7%2E.log"), "");  // decoded: ..log
  EXPECT_EQ(log_names,
            (std::vector<std::string>{"b.log", "app_2024-01.log", std::string(64, 'n'), "app.jsx", "app.js.log"}));
  EXPECT_NE(journal_text().find("ログファイル名不正 'ZOLK.config'"), std::string::npos);
  EXPECT_NE(journal_text().find("ログファイル名不正 'app.js'"), std::string::npos);
}

// A record too big for the store names the cause to the client and the
// journal: the error value takes no block from the exhausted store.
TEST_F(RequestDecoding, StoreExhaustedWhileDecodingGivesItsError) {
  std::string members;
  // The body really holds the 300000 one-character members it declares, so the count agrees with
  // the data and the store is what runs out.
  for (int i = 0; i < 300000; i++) members += "11x";
  EXPECT_EQ(decode("A" + section(1, "A" + counted(300000) + raw("a") + members)), "1435");
  std::string journal = journal_text();
  EXPECT_EQ(journal.rfind("EVAL ERROR 1435 (", 0), 0u) << journal;
  EXPECT_NE(journal.find(") : Buffer Overflow(Area Free)\n"), std::string::npos) << journal;
}

TEST_F(RequestDecoding, JournalFileNameRefusedByTheHost) {
  module_dir = "/srv/modules";
  // Without captures the lambda converts to the plain function pointer that the field needs. It
  // records the directory beside the name to show that both reach the host.
  journal_set_name = [](const char* name, uint32_t length, const char* module_dir) {
    log_names.emplace_back(std::string(name, length) + " " + module_dir);
    return false;
  };
  EXPECT_EQ(decode("l" + raw("b.log")), "");
  EXPECT_EQ(log_names, std::vector<std::string>{"b.log /srv/modules"});
  EXPECT_NE(journal_text().find("ログファイル名不正 'b.log'"), std::string::npos);
}

TEST_F(RequestDecoding, FlagsAndIgnoredRecords) {
  // Newlines before the first record are skipped. L sets the debugger flag, while T and the empty
  // E text yield no item.
  EXPECT_EQ(decode("\n\nLT10E10"), "");
  EXPECT_EQ(g_request.no_debugger_modules, 1);
  EXPECT_EQ(g_request.top_text, nullptr);
  EXPECT_TRUE(items_taken.empty());
}

TEST_F(RequestDecoding, TokenRecordIsKept) {
  token = {"key", 0, 0};
  EXPECT_EQ(decode("Q" + raw("seed1234abc") + "B3%41"), "");
  EXPECT_STREQ(g_token.seed, "seed1234abc");
  EXPECT_STREQ(g_token.check, "A");
  // The two sizes sum to 1018, less than the 1023 accepted below, so the check's own length of 18
  // is what fails. The next case has a shorter check but sums to 1025.
  EXPECT_EQ(decode("Q" + raw(std::string(1000, 's')) + raw(std::string(18, 'c'))), "1775");
  EXPECT_EQ(decode("Q" + raw(std::string(1020, 's')) + raw(std::string(5, 'c'))), "1775");
  EXPECT_EQ(decode("Q" + raw(std::string(1023, 's')) + "10"), "");
  // A flag and not a count: two refusals leave it at 1, and the accepted record after them does
  // not clear it.
  EXPECT_EQ(g_token.failed, 1);
  // Without a token the record is ignored, however long.
  token_reset();
  token = {"", 0, 0};
  EXPECT_EQ(decode("Q" + raw(std::string(1024, 's')) + "10"), "");
  EXPECT_EQ(g_token.failed, 0);
}

TEST_F(RequestDecoding, DecodingErrors) {
  // Each entry breaks one rule. '>' announces 14 digits for a count and ';' 11 for an integer,
  // where ':' with 10 is still accepted. A bad escape in a global's name raises 1510 although the
  // same bytes pass in a value. "inf" is refused though strtod would take it. Temporaries are
  // numbered from 1, so "^A000000" gives 1705, and "^A000007" is well formed but was not defined.
  const std::pair<std::string, const char*> cases[] = {
      {"I>", "1500"},
      {"I2x1", "1505"},
      {"I" + section(1, "N1" "10"), "1520"},
      {"I" + section(1, "1x"), "1525"},
      {"S" + section(1, "B3%4G" "10"), "1510"},
      {"P~", "1530"},
      {"P2x1", "1535"},
      {"I11K", "1540"},
      {"I11" + counted(50) + "11a", "1540"},
      {"S" + counted(3) + counted(2) + "..", "1540"},
      {"I112x5", "1545"},
      {"I" + section(1, "11a;1"), "1550"},
      {"I" + section(1, "11a21-"), "1555"},
      {"A" + section(1, "A" + counted(1) + "11a" + "~"), "1560"},
      {"A" + section(1, "A" + counted(1) + "11a" + "Px1"), "1565"},
      {"A" + section(1, "A" + counted(1) + "11a" + "b31x5"), "1570"},
      {"A" + section(1, "A" + counted(1) + "11a" + raw("^A000007")), "1575"},
      {"A" + section(1, "I" + counted(1) + "11a" + "b30.5" + "10"), "1560"},
      {"D" + section(1, "11a131x5"), "1700"},
      {"D" + section(1, "11a13inf"), "1700"},
      {"A" + section(1, "a" + counted(0) + raw("^A000000")), "1705"},
      {"A" + section(1, "h" + counted(0) + "11a"), "1705"},
      {"A" + section(1, "A" + counted(9) + "11a" + "O1"), "1540"},
      {"P3999x", "1540"},
      {"Z", "1750"},
      {std::string("P10\0", 4), "1750"},
  };
  // The strings carry their length, so the last case really ends in a NUL byte, which is read as
  // an unknown record and not as the end of the body.
  for (const auto& c : cases) EXPECT_EQ(decode(c.first), c.second) << c.first;
}

TEST_F(RequestDecoding, TooManyTemporaries) {
  std::string items;
  for (int i = 1; i <= 1025; i++) {
    char name[16];
    // Numbering starts at 1 because "^A000000" would already fail with 1705. Six padded digits
    // make the eight-character names the decoder expects.
    std::snprintf(name, sizeof name, "^A%06d", i);
    items += "a" + counted(0) + raw(name);
  }
  EXPECT_EQ(decode("A" + section(1025, items)), "1710");
}

TEST_F(RequestDecoding, HashCountIsBounded) {
  // The 70000 bytes of filler outnumber the declared pairs, so the count is not refused merely for
  // being larger than the data left.
  std::string items = "H" + counted(65526) + "11h" + std::string(70000, '1');
  EXPECT_EQ(decode("A" + section(1, items)), "1540");
}

TEST_F(RequestDecoding, BodyLength) {
  // 67108865 is 64 MiB plus one byte, and the twenty nines do not fit in 64 bits. A length greater
  // than the data is an error, while an absent or empty one is not.
  const std::tuple<const char*, const char*, const char*> cases[] = {
      {"abc", "3", nullptr},
      {"abc", "5", "受信データの長さ不正(CONTENT_LENGTH)"},
      {"abc", "-1", "受信データの長さ不正(CONTENT_LENGTH)"},
      {"abc", "67108865", "受信データの長さ不正(CONTENT_LENGTH)"},
      {"abc", "99999999999999999999", "受信データの長さ不正(CONTENT_LENGTH)"},
      {"abc", "3x", "CONTENT_LENGTH is not not number format."},
      {"abc", nullptr, nullptr},
      {"abc", "", nullptr},
  };
  for (const auto& c : cases) {
    std::string body = std::get<0>(c);
    std::FILE* in = fmemopen(const_cast<char*>(body.data()), body.size(), "r");
    const char* message = request_read_body(in, std::get<1>(c));
    std::fclose(in);
    if (std::get<2>(c) == nullptr)
      EXPECT_EQ(message, nullptr) << std::get<1>(c);
    else
      EXPECT_STREQ(message, std::get<2>(c));
  }
  EXPECT_EQ(g_request.length, 0u);  // CONTENT_LENGTH "" reads nothing
  // Newlines are skipped between records, so this body is large enough for the heap yet decodes to
  // nothing.
  std::string big(20000, '\n');
  std::FILE* in = fmemopen(big.data(), big.size(), "r");
  EXPECT_EQ(request_read_body(in, "20000"), nullptr);
  std::fclose(in);
  EXPECT_EQ(g_request.heap, 1);
  EXPECT_EQ(g_request.length, 20000u);
  EXPECT_EQ(code_of([&] { decode_items(); }), "");
}

TEST_F(RequestDecoding, TestModeArguments) {
  request_take_text("P13f()");
  EXPECT_EQ(code_of([&] { decode_items(); }), "");
  // The items are split at ';' and trimmed around both name and value, while the space inside "x
  // y" stays. A part with no '=' or with no name before it is passed over, and the value of a
  // remains the text "1".
  EXPECT_EQ(code_of([&] { request_finish(token, 2, " a = 1 ;b=\tx y\t;nothing;=e", 0); }), "");
  EXPECT_EQ(text_of(global("a")), "1");
  EXPECT_EQ(text_of(global("b")), "x y");
  EXPECT_EQ(global("nothing"), h_no_value);
  // Only the number 2 got through above; one fewer and one more both give 1775.
  EXPECT_EQ(code_of([&] { request_finish(token, 1, nullptr, 0); }), "1775");
  EXPECT_EQ(code_of([&] { request_finish(token, 3, "a=1", 0); }), "1775");
  EXPECT_EQ(g_token.failed, 1);
}

TEST_F(RequestDecoding, ClientIpIsBoundAfterTheRequest) {
  // The client tries to name its own address, and the later binding has to replace it.
  EXPECT_EQ(decode("S" + section(1, raw("client_ip") + raw("6.6.6.6"))), "");
  bind_client_ip(0);
  EXPECT_EQ(global("client_ip"), h_undefined);
  // The highest byte comes first: 0x0A is 10 and the lowest byte is 5. Zero means no address and
  // binds undefined.
  bind_client_ip(0x0A000005);
  EXPECT_EQ(text_of(global("client_ip")), "10.0.0.5");
}

TEST_F(RequestDecoding, PercentDecoders) {
  char out[32];
  EXPECT_EQ(std::string(out, percent_decode("a%41%00%4", 9, out)), "aA%00%4");
  const uint32_t positions[] = {0, 3};
  // The caller lists where the '%' signs stand, here at 0 and 3. An escape whose character is in
  // the last argument stays escaped, so "%2F" is kept and "%41" becomes "A".
  EXPECT_EQ(std::string(out, uri_decode_strict("%2F%41", 6, 2, positions, out, "/")), "%2FA");
  const uint32_t bad[] = {0};
  EXPECT_EQ(code_of([&] { uri_decode_strict("%G1", 3, 1, bad, out, ""); }), "1515");
  // Unlike the other decoders this one turns "%00" into a NUL, so the result is compared by
  // length: 1 + 1 + 2 + 3 + 1 = 8 bytes.
  const char lenient[] = "%41%00%4%zz%";
  uint32_t n = percent_decode_lenient(lenient, lenient + sizeof lenient - 1, out, sizeof out);
  EXPECT_EQ(std::string(out, n), std::string("A\0%4%zz%", 8));
  // The six bytes would decode to two, but a room of 2 yields one, so a place is held back.
  EXPECT_EQ(percent_decode_lenient(lenient, lenient + 6, out, 2), 1u);  // cut to its room
  // Many escapes use a heap list of positions.
  std::string many;
  for (int i = 0; i < 600; i++) many += "%41";
  std::vector<char> decoded(many.size() + 1);
  EXPECT_EQ(percent_decode(many.data(), static_cast<uint32_t>(many.size()), decoded.data()), 600u);
  EXPECT_EQ(std::string(decoded.data(), 600), std::string(600, 'A'));
}

// Mutated requests never crash the decoder: each ends normally or with a
// raised error.
TEST_F(RequestDecoding, MutatedBodiesAreDecodedSafely) {
  // Together the seeds hold valid forms of the main record types, so a small edit often gets deep
  // into the decoder before it fails.
  const std::string seeds[] = {
      "P17f(1, 2)M" + section(2, raw("a.js") + raw("lib/b.jo")) + "Q" + raw("seed") + "B3%41",
      "I" + section(2, "11a3-12" "11b3+12") + "D" + section(1, "11e132.5") + "S" + section(1, "11hB3%4G"),
      "A" + section(3, "a" + counted(2) + raw("^A000001") + "O1" + "b30.5" + "H" + counted(2) + "11h" +
                           "11k" + raw("^A000001") + "11t" + "B3%41" + "I" + counted(2) + "11m" +
                           "11x" + "P12" + "O5" + raw("y")),
      "lB5b.log\nLT10E12xy",
  };
  // A fixed seed makes a failing round repeat exactly.
  std::mt19937 random(20240102);
  // The string has a NUL in its middle; sizeof minus one drops only the closing one, so NUL is
  // among the bytes put in.
  const char interesting[] = "0123456789:;<=>ABCMNO`ao^%\n\0PQIDSAMlLET";
  for (int round = 0; round < 4000; round++) {
    std::string body = seeds[round % 4];
    int edits = 1 + static_cast<int>(random() % 4);
    for (int e = 0; e < edits; e++) {
      // The position may be the end itself, which lets an insert append and avoids a modulo by
      // zero for an empty body. The other edits check for it.
      size_t at = random() % (body.size() + 1);
      switch (random() % 4) {
        case 0:
          if (at < body.size()) body[at] = static_cast<char>(random() % 256);
          break;
        case 1:
          if (at < body.size()) body[at] = interesting[random() % (sizeof interesting - 1)];
          break;
        case 2:
          body.insert(at, 1, interesting[random() % (sizeof interesting - 1)]);
          break;
        default:
          if (at < body.size()) body.erase(at, 1 + random() % 3);
      }
    }
    // Starts from a fresh engine, so that no round depends on what an earlier one bound.
    SetUp();
    decode(body);
  }
}

}  // namespace
