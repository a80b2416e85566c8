// Request input and record decoding: the body, the request_records, globals
// from records (temporaries included).
#include "host/request_decoding.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <initializer_list>

#include <unistd.h>

#include "engine/errors.h"
#include "engine/journal.h"
#include "engine/names.h"
#include "engine/scalars.h"
#include "engine/text.h"
#include "engine/value_store.h"
#include "engine/variables.h"
#include "host/journal_file.h"
#include "wire/percent_coding.h"
#include "wire/reply_stream.h"

namespace zolk {

// Holds a request body in memory and walks it once, turning its records into global variables and
// into items for the caller. request_read_body or request_take_text fills g_request; a
// request_decoder made after that takes its start and end, and next() is called until the end
// item. Fields are decoded over themselves inside the body, so item texts point into it, last
// until request_reset, and the same body cannot be decoded twice. A record of globals is announced
// first and read by the following next(), so stopping early leaves it unread. Malformed input
// raises numbered evaluation errors.
request_state g_request = {};

namespace {

// Serves request_take_text and bodies up to request_static_limit; it has to hold one byte more
// than either limit, for the NUL written after the text.
char static_body[request_buffer_size];

constexpr uint32_t read_tries = 200;
constexpr uint32_t number_text_limit = 1023;

// ---- errors ------------------------------------------------------------------

[[noreturn]] void raise_format(const char* at) {
  raise_eval_error(1540, "フォーマット不正(%s)", text_snippet(at, 20));
}
[[noreturn]] void raise_length(uint32_t code) { raise_eval_error(code, "文字列の長さ不正"); }

// ---- cursor ------------------------------------------------------------------

void need(const request_cursor* c, uint64_t n) {
  // Compares with the bytes left rather than moving p: a declared length can have more than ten
  // digits, and p plus such a number need not be a valid pointer.
  if (static_cast<uint64_t>(c->end - c->p) < n) raise_format(c->p);
}

char next_byte(request_cursor* c) {
  need(c, 1);
  return *c->p++;
}

bool is_digit(char ch) { return ch >= '0' && ch <= '9'; }

// n comes from an indicator and is at most 18 in the calls here, so the result stays below 10^18
// and fits 64 bits. n = 0 reads nothing and gives 0.
uint64_t read_digits(request_cursor* c, uint32_t n, uint32_t digit_code) {
  need(c, n);
  uint64_t v = 0;
  for (uint32_t i = 0; i < n; i++) {
    char ch = *c->p;
    if (!is_digit(ch)) raise_length(digit_code);
    v = v * 10 + static_cast<uint64_t>(ch - '0');
    c->p++;
  }
  return v;
}

// Error codes of a field: bad indicator, bad digit.
struct field_codes {
  uint32_t indicator;
  uint32_t digit;
};
constexpr field_codes name_codes = {1520, 1525};
constexpr field_codes text_codes = {1530, 1535};
constexpr field_codes member_codes = {1560, 1565};

enum class decoding : uint8_t { strict, lenient };

// A text field ('0'..'=' raw, 'A'..'M' percent-encoded) decoded over itself
// from its indicator on; returns the decoded length, *text at the field.
uint32_t read_field(request_cursor* c, field_codes codes, decoding mode, char** text) {
  char* field = c->p;
  char indicator = next_byte(c);
  bool encoded = indicator >= 'A' && indicator <= 'M';
  if (!encoded && !(indicator >= '0' && indicator <= '=')) raise_length(codes.indicator);
  uint32_t n = static_cast<uint32_t>(indicator - (encoded ? 'A' : '0'));
  uint64_t length = read_digits(c, n, codes.digit);
  need(c, length);
  char* payload = c->p;
  c->p += length;
  auto l = static_cast<uint32_t>(length);
  uint32_t decoded;
  if (!encoded) {
    // The payload starts at least one byte after field, so the text moved down leaves room for its
    // NUL: "15hello" becomes "hello" two bytes lower with the NUL at field[5], inside the old
    // field. The next field's indicator stays intact.
    std::memmove(field, payload, l);
    field[l] = '\0';
    decoded = l;
  } else if (mode == decoding::strict) {
    decoded = percent_decode(payload, l, field);
  } else {
    decoded = percent_decode_lenient(payload, payload + l, field, l + 1);
  }
  *text = field;
  return decoded;
}

// A section length or a 'D' number's length: '0'..'9' or 'A'..'J'.
uint64_t read_section_length(request_cursor* c) {
  char* at = c->p;
  char indicator = next_byte(c);
  // Both ranges mean the same here: "17" and "B7" each give 7, and no percent decoding follows
  // from the letter.
  uint32_t n;
  if (indicator >= '0' && indicator <= '9')
    n = static_cast<uint32_t>(indicator - '0');
  else if (indicator >= 'A' && indicator <= 'J')
    n = static_cast<uint32_t>(indicator - 'A');
  else
    raise_format(at);
  return read_digits(c, n, 1545);
}

// The items of an 'M', 'I', 'D', 'S' or 'A' record: N, the section length,
// and a cursor over the section; the outer cursor moves past it. Every item
// takes at least one byte.
request_cursor open_section(request_cursor* c, uint64_t* count) {
  *count = request_read_count(c);
  uint64_t length = read_section_length(c);
  need(c, length);
  // Items read through this cursor cannot run past their section, and bytes left after the last
  // item are skipped because the outer cursor has already moved on.
  request_cursor section = {c->p, c->p + length};
  c->p += length;
  if (*count > length) raise_format(section.p);
  return section;
}

// ---- decimal numbers ----------------------------------------------------------

// A whole decimal number: [+-] digits [. digits] [(e|E) [+-] digits], with
// at least one digit before the exponent.
bool decimal_number(const char* text, double* out) {
  // The grammar is checked by hand because strtod also takes leading spaces, hexadecimal, "inf"
  // and "nan". "5." and ".5" pass; "", "1e" and "1x" do not.
  const char* p = text;
  if (*p == '+' || *p == '-') p++;
  uint32_t digits = 0;
  while (is_digit(*p)) p++, digits++;
  if (*p == '.') {
    p++;
    while (is_digit(*p)) p++, digits++;
  }
  if (digits == 0) return false;
  if (*p == 'e' || *p == 'E') {
    p++;
    if (*p == '+' || *p == '-') p++;
    if (!is_digit(*p)) return false;
    while (is_digit(*p)) p++;
  }
  if (*p != '\0') return false;
  *out = std::strtod(text, nullptr);
  return true;
}

// The number text of length bytes at text (up to 1023 used), or false.
bool number_of(const char* text, uint64_t length, double* out) {
  // strtod needs a NUL, and the byte after the text may belong to the next item, so a copy is
  // parsed. A longer text is cut to 1023 characters, while the caller still steps over its full
  // length.
  char copy[number_text_limit + 1];
  uint32_t n = length > number_text_limit ? number_text_limit : static_cast<uint32_t>(length);
  std::memcpy(copy, text, n);
  copy[n] = '\0';
  return decimal_number(copy, out);
}

// ---- globals -------------------------------------------------------------------

name_atom intern_name(const char* text, uint32_t length) {
  return atom_intern(text, length, name_hash(text, length));
}

// Binds a global to a value made with a reference count of 1; a value the
// name held before is released.
void bind_global(name_atom atom, value_handle value) {
  // The old handle has to be read before var_set overwrites the slot, and it is released after the
  // new value is set. A negative index stands for a name without a slot.
  int32_t g = global_find(atom);
  value_handle old = g < 0 ? h_undefined : variable_table.slots[g].value;
  var_set(atom, value);
  value_release(old);
}

value_handle held(value_handle v) { return value_retain(v); }

name_atom read_name(request_cursor* c) {
  char* text;
  uint32_t hash;
  uint32_t length = request_read_text(c, &text, &hash);
  return atom_intern(text, length, hash);
}

// ---- records -------------------------------------------------------------------

void request_read_integers(request_cursor* c) {
  uint64_t n;
  request_cursor s = open_section(c, &n);
  for (uint64_t i = 0; i < n; i++) {
    name_atom atom = read_name(&s);
    char indicator = next_byte(&s);
    // '0' to ':' allow 0 to 10 characters, a sign included; none gives the value 0.
    if (indicator < '0' || indicator > ':') raise_length(1550);
    uint32_t chars = static_cast<uint32_t>(indicator - '0');
    need(&s, chars);
    bool negative = false;
    // Unsigned arithmetic makes an overflow wrap instead of being undefined: "3-12" reads 12 and 0
    // - 12 becomes -12, and ":4294967295" ends as -1.
    uint32_t value = 0;
    for (uint32_t k = 0; k < chars; k++) {
      char ch = *s.p++;
      if (k == 0 && (ch == '+' || ch == '-')) {
        negative = ch == '-';
        continue;
      }
      if (!is_digit(ch)) raise_length(1555);
      value = value * 10 + static_cast<uint32_t>(ch - '0');
    }
    if (negative) value = 0u - value;
    bind_global(atom, held(integer_create(static_cast<int32_t>(value))));
  }
}

void request_read_floats(request_cursor* c) {
  uint64_t n;
  request_cursor s = open_section(c, &n);
  for (uint64_t i = 0; i < n; i++) {
    name_atom atom = read_name(&s);
    uint64_t length = read_section_length(&s);
    need(&s, length);
    double value;
    if (!number_of(s.p, length, &value)) raise_eval_error(1700, "数値の文字列不正");
    s.p += length;
    bind_global(atom, held(float_create(value)));
  }
}

void request_read_strings(request_cursor* c) {
  uint64_t n;
  request_cursor s = open_section(c, &n);
  for (uint64_t i = 0; i < n; i++) {
    name_atom atom = read_name(&s);
    char* text;
    uint32_t length = read_field(&s, text_codes, decoding::lenient, &text);
    bind_global(atom, held(string_create(text, length)));
  }
}

// One request_member before it becomes a value or a key.
struct member {
  enum class form : uint8_t { text, integer, number, reference } kind;
  char* text;
  uint32_t length;
  int32_t integer;
  double number;
  uint32_t reference;  // the six digits of an object_reference
};

bool six_digits(const char* p, uint32_t* value) {
  uint32_t v = 0;
  for (int i = 0; i < 6; i++) {
    if (!is_digit(p[i])) return false;
    v = v * 10 + static_cast<uint32_t>(p[i] - '0');
  }
  *value = v;
  return true;
}

member read_member(request_cursor* c) {
  member m = {};
  // This is just a peek: read_field has to start on the indicator, since it decodes over it. The
  // bounds check comes with next_byte.
  char indicator = *c->p;
  if ((indicator >= '0' && indicator <= '=') || (indicator >= 'A' && indicator <= 'M')) {
    m.kind = member::form::text;
    m.length = read_field(c, member_codes, decoding::lenient, &m.text);
    // A raw field alone can be a reference: "18^A000012" gives reference 12, while the same
    // characters sent percent-encoded stay a text.
    if (indicator <= '=' && m.length == 8 && m.text[0] == '^' && six_digits(m.text + 2, &m.reference))
      m.kind = member::form::reference;
    return m;
  }
  next_byte(c);
  if (indicator >= 'N' && indicator <= '`') {
    m.kind = member::form::integer;
    // The digits carry no sign and their low 32 bits are kept, so a negative number has to come as
    // its unsigned image: "X4294967295" has ten digits and gives -1.
    m.integer = static_cast<int32_t>(
        static_cast<uint32_t>(read_digits(c, static_cast<uint32_t>(indicator - 'N'), member_codes.digit)));
    return m;
  }
  if (indicator >= 'a' && indicator <= 'o') {
    // Here the letter counts the digits of the length, not the characters of the number: "b31.5"
    // has one such digit, 3, and then the text 1.5. number_text in the reply uses its letters
    // differently.
    uint64_t length = read_digits(c, static_cast<uint32_t>(indicator - 'a'), member_codes.digit);
    need(c, length);
    if (!number_of(c->p, length, &m.number)) raise_eval_error(1570, "実数不正");
    c->p += length;
    m.kind = member::form::number;
    return m;
  }
  raise_length(member_codes.indicator);
}

// The temporaries of one 'A' record, searched from the newest. Those never
// referenced are released when the record ends.
struct temporaries {
  struct entry {
    uint32_t number;
    value_handle value;
  };
  entry entries[request_temporary_limit];
  uint32_t count = 0;

  temporaries() = default;
  temporaries(const temporaries&) = delete;
  temporaries& operator=(const temporaries&) = delete;
  ~temporaries() {
    while (count > 0) value_release(entries[--count].value);
  }
  // Takes over the caller's count, on failure too: with the table full, nothing else would release
  // the value.
  void add(uint32_t number, value_handle value) {
    if (count == request_temporary_limit) {
      value_release(value);
      raise_eval_error(1710, "Objectバッファーのオーバーフロー");
    }
    entries[count++] = {number, value};
  }
  // Searching from the newest lets a reused number find its latest object. The entry is removed
  // and its count passes to the caller, so a second reference finds an older entry of that number
  // or raises 1575. With three entries and a hit at index 1, one entry moves down.
  value_handle take(uint32_t number) {
    for (uint32_t i = count; i-- > 0;) {
      if (entries[i].number != number) continue;
      value_handle v = entries[i].value;
      std::memmove(&entries[i], &entries[i + 1], (count - i - 1) * sizeof(entry));
      count--;
      return v;
    }
    raise_eval_error(1575, "テンポラリ名不正");
  }
};

// A member as a value with a reference count of 1.
value_handle member_value(const member& m, temporaries* temps) {
  switch (m.kind) {
    case member::form::text:
      return held(string_create(m.text, m.length));
    case member::form::integer:
      return held(integer_create(m.integer));
    case member::form::number:
      return held(float_create(m.number));
    case member::form::reference:
      return temps->take(m.reference);
  }
  return h_undefined;
}

// The key of an associative-array pair: a text is interned, an integer
// becomes an integer_key; other members cannot be keys.
uint32_t member_key(const member& m) {
  if (m.kind == member::form::text) return intern_name(m.text, m.length);
  if (m.kind == member::form::integer) return integer_key(m.integer);
  raise_length(member_codes.indicator);
}

// Members are stored as they are read, the count kept in step, so that an
// error leaves a consistent object behind.
value_handle read_array(request_cursor* s, uint64_t n, temporaries* temps) {
  array_cell* a;
  value_handle h = value_retain(array_new(0, static_cast<uint32_t>(container_room(n)), &a));
  for (uint64_t i = 0; i < n; i++) {
    value_handle v = member_value(read_member(s), temps);
    block_as<uint32_t>(a->elements)[i] = v;
    a->count = static_cast<uint32_t>(i + 1);
  }
  return h;
}

value_handle read_assoc(request_cursor* s, uint64_t n, temporaries* temps) {
  value_handle h = value_retain(pairs_new(value_kind::assoc, static_cast<uint32_t>(container_room(n))));
  for (uint64_t i = 0; i < n; i++) {
    uint32_t key = member_key(read_member(s));
    value_handle v = member_value(read_member(s), temps);
    auto* cell = cell_as<assoc_cell>(h);
    block_as<value_pair>(cell->pairs)[i] = {key, v};
    cell->count = static_cast<uint32_t>(i + 1);
  }
  return h;
}

value_handle read_hash(request_cursor* s, uint64_t n, temporaries* temps) {
  value_handle h = value_retain(pairs_new(value_kind::hash, static_cast<uint32_t>(container_room(n))));
  for (uint64_t i = 0; i < n; i++) {
    name_atom key = read_name(s);
    value_handle v = member_value(read_member(s), temps);
    auto* cell = cell_as<hash_cell>(h);
    block_as<value_pair>(cell->pairs)[i] = {key, v};
    // The count is narrowed to 16 bits; request_read_objects has already refused hashes above
    // request_hash_limit.
    cell->count = static_cast<uint16_t>(i + 1);
  }
  return h;
}

// A temporary's name: "^A" or "^H" and six digits other than 000000.
bool temporary_number(const char* name, uint32_t length, uint32_t* number) {
  return length == 8 && name[0] == '^' && (name[1] == 'A' || name[1] == 'H') &&
         six_digits(name + 2, number) && *number != 0;
}

void request_read_objects(request_cursor* c) {
  uint64_t n;
  request_cursor s = open_section(c, &n);
  // Lives for this one record, so a later 'A' record cannot refer to these numbers.
  temporaries temps;
  for (uint64_t i = 0; i < n; i++) {
    char type = next_byte(&s);
    char* at = s.p;
    uint64_t members = request_read_count(&s);
    char* name;
    uint32_t hash;
    uint32_t name_length = request_read_text(&s, &name, &hash);
    bool temporary = type == 'a' || type == 'h' || type == 'i';
    uint32_t number = 0;
    name_atom atom = 0;
    if (temporary) {
      if (!temporary_number(name, name_length, &number)) raise_eval_error(1705, "Object名不正");
    } else if (type == 'A' || type == 'H' || type == 'I') {
      atom = atom_intern(name, name_length, hash);
    }
    bool is_array = type == 'A' || type == 'a';
    bool is_assoc = type == 'I' || type == 'i';
    // A member takes at least one byte, so a count above the bytes left cannot be true. The test
    // has to come before the read functions, which reserve room for the whole count at once.
    if (members > static_cast<uint64_t>(s.end - s.p) || (!is_array && !is_assoc && members > request_hash_limit))
      raise_format(at);
    // Members take temporaries out of temps, and an object joins temps after it is complete. An
    // inner object must therefore come before the one that uses it, and no object can contain
    // itself.
    value_handle v = is_array ? read_array(&s, members, &temps)
                     : is_assoc ? read_assoc(&s, members, &temps)
                                : read_hash(&s, members, &temps);
    // A letter outside the six known ones is read in the hash form, which moves the cursor past
    // it, and the value is then dropped.
    if (temporary)
      temps.add(number, v);
    else if (type == 'A' || type == 'H' || type == 'I')
      bind_global(atom, v);
    else
      value_release(v);
  }
}

// One name of an 'M' record's section, checked to stay inside MODULE_DIR.
request_item read_module_name(request_cursor* s, const char* module_dir) {
  char* field = s->p;
  uint64_t length = read_section_length(s);
  need(s, length);
  auto l = static_cast<uint32_t>(length);
  // The name moves onto its own field to end with a NUL.
  std::memmove(field, s->p, l);
  s->p += l;
  bool inside = module_name_inside(module_dir, field, l);
  // The length prefix stood before the name, so field[l] is still within this item and the next
  // one is untouched.
  field[l] = '\0';
  if (!inside) raise_eval_error(1755, "モジュール名不正(MODULE_DIR外) '%s'", text_snippet(field, 100));
  return {request_item_kind::module_name, field, l, nullptr, 0};
}

bool name_char(char ch) {
  return (ch >= 'A' && ch <= 'Z') || (ch >= 'a' && ch <= 'z') || is_digit(ch) || ch == '_' ||
         ch == '-' || ch == '.';
}

// The name alone is folded to lower case, so the suffix has to be given in lower case: "Main.JS"
// matches ".js".
bool ends_with(const char* name, uint32_t length, const char* suffix) {
  auto n = static_cast<uint32_t>(std::strlen(suffix));
  if (length < n) return false;
  for (uint32_t i = 0; i < n; i++) {
    char ch = name[length - n + i];
    if (ch >= 'A' && ch <= 'Z') ch = static_cast<char>(ch - 'A' + 'a');
    if (ch != suffix[i]) return false;
  }
  return true;
}

// A journal file name: a plain file name, never a configuration file nor a
// module or module image (journal lines appended to one would break it).
bool plain_log_name(const char* name, uint32_t length) {
  // Refusing a leading dot also rules out "." and "..", and name_char accepts no slash, so no
  // directory part can pass.
  if (length == 0 || length > request_log_name_limit || name[0] == '.') return false;
  for (uint32_t i = 0; i < length; i++)
    if (!name_char(name[i])) return false;
  for (const char* suffix : {".config", ".js", ".jo", ".json"})
    if (ends_with(name, length, suffix)) return false;
  return true;
}

// An 'l' record: true with the item for a plain file name; any other name is
// refused here.
bool read_log_name(request_cursor* c, request_item* item) {
  char* name;
  uint32_t length = read_field(c, text_codes, decoding::lenient, &name);
  if (!plain_log_name(name, length)) {
    // A refused name goes to the journal without raising, and decoding continues with the next
    // record.
    request_log_name_refused(name);
    return false;
  }
  *item = {request_item_kind::log_name, name, length, nullptr, 0};
  return true;
}

// 'P' keeps the text, while 'E' just has its length checked. The kept pointer leads into the body,
// and a later 'P' replaces it.
void read_top_text(request_cursor* c, uint32_t code, bool keep) {
  char* text;
  uint32_t length = read_field(c, text_codes, decoding::lenient, &text);
  if (length > request_top_limit) raise_eval_error(code, "TOP関数が長すぎます(255Byte以下)");
  if (!keep) return;
  g_request.top_text = text;
  g_request.top_length = length;
}

request_item read_token(request_cursor* c) {
  char* seed;
  uint32_t hash;
  uint32_t seed_length = request_read_text(c, &seed, &hash);
  char* check;
  uint32_t check_length = read_field(c, text_codes, decoding::lenient, &check);
  return {request_item_kind::token, seed, seed_length, check, check_length};
}

void read_globals(char type, request_cursor* c) {
  switch (type) {
    case 'I':
      return request_read_integers(c);
    case 'D':
      return request_read_floats(c);
    case 'S':
      return request_read_strings(c);
    default:
      return request_read_objects(c);
  }
}

// "name = value; ..." of the test mode's second argument: string globals.
void bind_argument_globals(const char* text) {
  auto blank = [](char ch) { return ch == ' ' || ch == '\t'; };
  const char* p = text;
  while (*p != '\0') {
    // The text up to the ';' is one assignment, split at its first '=': "a = 1; b=x=y" binds a to
    // "1" and b to "x=y". A piece without '=' is skipped.
    const char* end = std::strchr(p, ';');
    if (end == nullptr) end = p + std::strlen(p);
    const char* equals = static_cast<const char*>(std::memchr(p, '=', static_cast<size_t>(end - p)));
    if (equals != nullptr) {
      const char* name = p;
      const char* name_end = equals;
      while (name < name_end && blank(*name)) name++;
      while (name_end > name && blank(name_end[-1])) name_end--;
      const char* value = equals + 1;
      const char* value_end = end;
      while (value < value_end && blank(*value)) value++;
      while (value_end > value && blank(value_end[-1])) value_end--;
      name_atom atom = intern_name(name, static_cast<uint32_t>(name_end - name));
      bind_global(atom, held(string_create(value, static_cast<uint32_t>(value_end - value))));
    }
    p = *end == ';' ? end + 1 : end;
  }
}

// The real path of MODULE_DIR, resolved once for all the request's modules;
// null when it cannot be resolved.
const char* real_module_dir(const char* dir) {
  static char resolved_for[PATH_MAX];
  static char real_dir[PATH_MAX];
  static bool resolved = false;
  // A failure is remembered as an empty real_dir, so a folder that could not be resolved is not
  // tried again until dir changes.
  if (resolved && std::strcmp(resolved_for, dir) == 0) return real_dir[0] ? real_dir : nullptr;
  // strcpy relies on resolved_inside having kept dir below PATH_MAX.
  std::strcpy(resolved_for, dir);
  if (realpath(dir, real_dir) == nullptr) real_dir[0] = '\0';
  resolved = true;
  return real_dir[0] ? real_dir : nullptr;
}

// Follows the name's parts from the real MODULE_DIR one by one, as realpath
// does once it has resolved the folder: true when no part is a link, since
// realpath then gives the folder's real path with the name appended or fails
// at the same part, the file inside either way; false when a part is a link,
// empty or "." (left to realpath of the whole path).
bool plain_parts_inside(const char* real_dir, const char* name) {
  char walked[PATH_MAX];
  size_t n = std::strlen(real_dir);
  std::memcpy(walked, real_dir, n);
  if (n == 1) n = 0;  // the root: parts follow its slash
  for (const char* part = name;;) {
    const char* end = std::strchr(part, '/');
    size_t length = end != nullptr ? static_cast<size_t>(end - part) : std::strlen(part);
    // ".." is not tested here; module_name_inside has refused it before this is reached.
    if (length == 0 || (length == 1 && part[0] == '.') || n + 1 + length >= sizeof walked)
      return false;
    walked[n] = '/';
    std::memcpy(walked + n + 1, part, length);
    n += 1 + length;
    walked[n] = '\0';
    char target;
    // One byte is enough, as the link's target is not used: success means a link. EINVAL means the
    // part exists and is no link, so the walk goes on; another error, such as a missing file, ends
    // it with true. For "lib/a.js" the folder lib is tested first, then lib/a.js.
    if (::readlink(walked, &target, 1) >= 0) return false;
    if (errno != EINVAL || end == nullptr) return true;
    part = end + 1;
  }
}

// An existing file's real path lies under the real MODULE_DIR.
bool resolved_inside(const char* module_dir, const char* name, uint32_t length) {
  if (module_dir[0] == '\0') module_dir = ".";
  size_t dir_length = std::strlen(module_dir);
  char dir[PATH_MAX];
  // dir and path have the same size, so this one test covers both copies, with the slash and the
  // NUL.
  if (dir_length + 1 + length >= sizeof dir) return false;
  char path[PATH_MAX];
  std::memcpy(path, module_dir, dir_length);
  path[dir_length] = '/';
  std::memcpy(path + dir_length + 1, name, length);
  path[dir_length + 1 + length] = '\0';
  for (char* q = path; *q != '\0'; q++)
    if (*q == '\\') *q = '/';
  // dir is taken back from path so that its backslashes are turned as well.
  std::memcpy(dir, path, dir_length);
  dir[dir_length] = '\0';
  const char* real_dir = real_module_dir(dir);
  char real_path[PATH_MAX];
  // A missing file or directory is reported when the module is loaded.
  if (real_dir == nullptr || plain_parts_inside(real_dir, path + dir_length + 1) ||
      realpath(path, real_path) == nullptr) {
    return true;
  }
  size_t n = std::strlen(real_dir);
  if (n == 1 && real_dir[0] == '/') return true;
  // The slash after the prefix matters: with a real folder /srv/mods, the path /srv/mods2/a.js has
  // the same first 9 characters, but '2' follows them.
  return std::strncmp(real_path, real_dir, n) == 0 && real_path[n] == '/';
}

}  // namespace

// ---- body --------------------------------------------------------------------

void request_reset() {
  // static_body must not reach heap_free, hence the flag. Texts handed out from a heap body are
  // gone after this.
  if (g_request.heap) heap_free(g_request.body);
  g_request = {};
}

// Returns null on success, else a message. A null content_length counts as 0, an empty body, and
// so does an empty string, where strtoll stops at the NUL.
const char* request_read_body(std::FILE* in, const char* content_length) {
  static const char length_message[] = "受信データの長さ不正(CONTENT_LENGTH)";
  uint64_t length = 0;
  if (content_length != nullptr) {
    char* end;
    // strtoll sets errno on overflow but does not clear it on success.
    errno = 0;
    long long v = std::strtoll(content_length, &end, 10);
    if (*end != '\0') return "CONTENT_LENGTH is not not number format.";
    if (errno == ERANGE || v < 0 || static_cast<uint64_t>(v) > content_length_limit)
      return length_message;
    length = static_cast<uint64_t>(v);
  }
  // The previous body is given up once the new length is accepted, not before.
  request_reset();
  if (length <= request_static_limit) {
    g_request.body = static_body;
  } else {
    g_request.body = static_cast<char*>(heap_try_alloc(length + 512));
    if (g_request.body == nullptr) return "メモリ領域を取得できません";
    g_request.heap = 1;
  }
  uint64_t total = 0;
  // Each pass asks for the bytes still missing, up to read_tries times, and a read of 0 bytes ends
  // it early. g_request.length is set after the total has been checked, so a failed read leaves it
  // 0.
  for (uint32_t tries = 0; tries < read_tries && total < length; tries++) {
    size_t got = std::fread(g_request.body + total, 1, length - total, in);
    if (got == 0) break;
    total += got;
  }
  if (total != length) return length_message;
  g_request.body[length] = '\0';
  g_request.length = static_cast<uint32_t>(length);
  return nullptr;
}

void request_read_cgi() {
  const char* message = request_read_body(stdin, std::getenv("CONTENT_LENGTH"));
  if (message != nullptr) fatal_exit(message);
  reply_header();
}

void request_take_text(const char* text) {
  request_reset();
  size_t length = std::strlen(text);
  if (length > request_test_limit) length = request_test_limit;
  std::memcpy(static_body, text, length);
  static_body[length] = '\0';
  g_request.body = static_body;
  g_request.length = static_cast<uint32_t>(length);
}

// ---- decoding ------------------------------------------------------------------

request_decoder::request_decoder(const char* module_dir)
    : body_{g_request.body, g_request.body + g_request.length}, module_dir_(module_dir) {}

request_item request_decoder::next() {
  // The record announced by the previous call is read now, with body_ just past its letter, so the
  // caller could act on the item before these globals were bound.
  if (global_record_ != 0) {
    char type = global_record_;
    global_record_ = 0;
    read_globals(type, &body_);
  }
  request_item item = {};
  for (;;) {
    // Names of an open 'M' section come out one per call before the body goes on; records that
    // give no item keep the loop turning.
    if (modules_left_ > 0) {
      modules_left_--;
      return read_module_name(&modules_, module_dir_);
    }
    if (body_.p >= body_.end) return {request_item_kind::end, nullptr, 0, nullptr, 0};
    if (read_record(&item)) return item;
  }
}

bool request_decoder::read_record(request_item* item) {
  char type = *body_.p++;
  switch (type) {
    case '\n':
      return false;
    case 'P':
      read_top_text(&body_, 1740, true);
      return false;
    case 'E':
      read_top_text(&body_, 1745, false);
      return false;
    case 'Q':
      *item = read_token(&body_);
      return true;
    case 'T':
      request_read_count(&body_);
      return false;
    case 'L':
      g_request.no_debugger_modules = 1;
      return false;
    case 'M':
      modules_ = open_section(&body_, &modules_left_);
      return false;
    case 'I':
    case 'D':
    case 'S':
    case 'A':
      global_record_ = type;
      *item = {request_item_kind::global_record, nullptr, 0, nullptr, 0};
      return true;
    case 'l':
      return read_log_name(&body_, item);
    default:
      raise_eval_error(1750, "データの型不正(Hash, Array, Variable でない).");
  }
}

void request_log_name_refused(const char* name) {
  journal_printf("ログファイル名不正 '%s'\n", text_snippet(name, request_log_name_limit));
}

void request_finish(const token_settings& token, uint32_t plain_args, const char* second_arg, int64_t now) {
  // Exactly two plain arguments bind the globals in the second and return without a token test;
  // second_arg must then be a string. No arguments lead straight to token_test, and other counts
  // go to token_refuse first.
  if (plain_args == 2) {
    bind_argument_globals(second_arg);
    return;
  }
  if (plain_args != 0) token_refuse(1775, "認証エラー");
  token_test(token, now);
}

void bind_client_ip(uint32_t client_address) {
  name_atom atom = intern_name("client_ip", 9);
  if (client_address == 0) {
    // Binding undefined replaces a value client_ip may already have, such as one bound from a
    // record.
    bind_global(atom, h_undefined);
    return;
  }
  // Four numbers up to 255 and three dots make 15 characters, plus the NUL.
  char text[16];
  int n = std::snprintf(text, sizeof text, "%u.%u.%u.%u", client_address >> 24,
                        (client_address >> 16) & 0xFF, (client_address >> 8) & 0xFF,
                        client_address & 0xFF);
  bind_global(atom, held(string_create(text, static_cast<uint32_t>(n))));
}

bool module_name_inside(const char* module_dir, const char* name, uint32_t length) {
  if (length == 0) return true;  // the module name rule refuses it
  if (std::memchr(name, '\0', length) != nullptr || std::memchr(name, ':', length) != nullptr)
    return false;
  if (name[0] == '/' || name[0] == '\\') return false;
  uint32_t start = 0;
  // Running to i == length tests the last part as well. In "a/../b" the part from 2 to 4 is ".."
  // and is refused; "a/..b" ends in a part of three characters and passes. Both slashes separate,
  // because resolved_inside turns '\' into '/'.
  for (uint32_t i = 0; i <= length; i++) {
    if (i < length && name[i] != '/' && name[i] != '\\') continue;
    if (i - start == 2 && name[start] == '.' && name[start + 1] == '.') return false;
    start = i + 1;
  }
  return resolved_inside(module_dir != nullptr ? module_dir : "", name, length);
}

uint64_t request_read_count(request_cursor* cursor) {
  char indicator = next_byte(cursor);
  // '0' to '=' stand for 0 to 13 digits: "212" has two digits and gives 12.
  if (indicator < '0' || indicator > '=') raise_length(1500);
  return read_digits(cursor, static_cast<uint32_t>(indicator - '0'), 1505);
}

uint32_t request_read_text(request_cursor* cursor, char** text, uint32_t* hash) {
  // The hash is taken over the decoded text, so raw and percent-encoded forms of a name match, and
  // callers can intern it without hashing again.
  uint32_t length = read_field(cursor, name_codes, decoding::strict, text);
  *hash = name_hash(*text, length);
  return length;
}

}  // namespace zolk
