// The built-in method tables: each family's names, argument counts and
// handlers written once; the rows of padded names are made from them at
// compile time.
#include "builtins/method_tables.h"

#include <cstddef>
#include <cstring>

#include "engine/errors.h"

namespace zolk {

namespace {

// A handler entry left empty (nullptr) is a method whose handler is not
// built: calling it raises 2000 naming the method.
template <typename Handler>
struct method_entry {
  const char* name;
  arity count;
  Handler handler;
};

// The Array row serves associative arrays too, with their own handlers; an
// associative array lacks the methods whose assoc_empty is set.
struct array_entry {
  const char* name;
  arity count;
  array_method array_handler;
  assoc_method assoc_handler;
  bool assoc_empty;
};

template <size_t N, size_t W>
struct family_text {
  char row[N * W + 1];
  arity counts[N];
};

constexpr size_t name_length(const char* name) {
  size_t n = 0;
  while (name[n] != '\0') n++;
  return n;
}

template <size_t W, typename Entry, size_t N>
constexpr family_text<N, W> make_text(const Entry (&entries)[N]) {
  family_text<N, W> t{};
  for (size_t c = 0; c < N; c++) {
    size_t length = name_length(entries[c].name);
    if (length > W) throw "a method name is wider than its column";
    for (size_t i = 0; i < W; i++) t.row[c * W + i] = i < length ? entries[c].name[i] : ' ';
    t.counts[c] = entries[c].count;
  }
  t.row[N * W] = '\0';
  return t;
}

constexpr const char* count_error = "引数の個数不正";

constexpr array_entry array_entries[] = {
    {"concat", at_least(1), nullptr, nullptr, false},
    {"keys", exactly(0), nullptr, nullptr, false},
    {"reverse", exactly(0), nullptr, nullptr, true},
    {"indexOf", between(1, 2), nullptr, nullptr, false},
    {"lastIndexOf", between(1, 2), nullptr, nullptr, false},
    {"join", between(0, 1), nullptr, nullptr, false},
    {"pop", exactly(0), nullptr, nullptr, false},
    {"push", at_least(1), nullptr, nullptr, false},
    {"slice", between(0, 2), nullptr, nullptr, true},
    {"toString", exactly(0), nullptr, nullptr, false},
    {"shift", exactly(0), nullptr, nullptr, false},
    {"unshift", at_least(1), nullptr, nullptr, false},
    {"copyWithin", between(1, 3), nullptr, nullptr, true},
    {"fill", between(1, 3), nullptr, nullptr, true},
    {"includes", between(1, 2), nullptr, nullptr, true},
    {"sort", between(0, 1), nullptr, nullptr, true},
    {"splice", at_least(1), nullptr, nullptr, true},
};
constexpr auto array_text = make_text<12>(array_entries);

constexpr method_entry<string_method> string_entries[] = {
    {"charAt", between(0, 1), nullptr},        {"charCodeAt", between(0, 1), nullptr},
    {"concat", at_least(1), nullptr},          {"indexOf", between(1, 2), nullptr},
    {"lastIndexOf", between(1, 2), nullptr},   {"toUpperCase", exactly(0), nullptr},
    {"toLowerCase", exactly(0), nullptr},      {"substr", between(1, 2), nullptr},
    {"substring", between(1, 2), nullptr},     {"split", between(0, 2), nullptr},
    {"slice", between(1, 2), nullptr},         {"replace", exactly(2), nullptr},
    {"replaceAll", exactly(2), nullptr},       {"includes", between(1, 2), nullptr},
    {"localeCompare", between(1, 3), nullptr}, {"padEnd", between(1, 2), nullptr},
    {"padStart", between(1, 2), nullptr},      {"repeat", exactly(1), nullptr},
    {"startsWith", between(1, 2), nullptr},    {"trim", exactly(0), nullptr},
    {"trimStart", exactly(0), nullptr},        {"trimEnd", exactly(0), nullptr},
    {"endsWith", between(1, 2), nullptr},      {"search", exactly(1), nullptr},
    {"str_match", between(0, 1), nullptr},     {"str_matchAll", exactly(1), nullptr},
    {"trimLeft", exactly(0), nullptr},         {"trimRight", exactly(0), nullptr},
};
constexpr auto string_text = make_text<14>(string_entries);

constexpr method_entry<regexp_method> regexp_entries[] = {
    {"exec", exactly(1), nullptr},
    {"test", exactly(1), nullptr},
    {"toString", exactly(0), nullptr},
};
constexpr auto regexp_text = make_text<10>(regexp_entries);

constexpr method_entry<regexp_getter> regexp_property_entries[] = {
    {"flags", exactly(0), nullptr},     {"dotAll", exactly(0), nullptr},
    {"global", exactly(0), nullptr},    {"ignoreCase", exactly(0), nullptr},
    {"multiline", exactly(0), nullptr}, {"source", exactly(0), nullptr},
    {"sticky", exactly(0), nullptr},    {"unicode", exactly(0), nullptr},
    {"lastIndex", exactly(0), nullptr},
};
constexpr auto regexp_property_text = make_text<12>(regexp_property_entries);

// Seven blank columns stand between getUTCSeconds and toDateString; no name
// can select them.
constexpr method_entry<date_method> date_entries[] = {
    {"getDate", exactly(0), nullptr},
    {"getDay", exactly(0), nullptr},
    {"getFullYear", exactly(0), nullptr},
    {"getHours", exactly(0), nullptr},
    {"getMilliseconds", exactly(0), nullptr},
    {"getMinutes", exactly(0), nullptr},
    {"getMonth", exactly(0), nullptr},
    {"getSeconds", exactly(0), nullptr},
    {"getTime", exactly(0), nullptr},
    {"getTimezoneOffset", exactly(0), nullptr},
    {"setDate", exactly(1), nullptr},
    {"setFullYear", between(1, 3), nullptr},
    {"setHours", between(1, 4), nullptr},
    {"setMilliseconds", exactly(1), nullptr},
    {"setMinutes", between(1, 3), nullptr},
    {"setMonth", between(1, 2), nullptr},
    {"setSeconds", between(1, 2), nullptr},
    {"setTime", exactly(1), nullptr},
    {"getUTCDate", exactly(0), nullptr},
    {"getUTCDay", exactly(0), nullptr},
    {"getUTCFullYear", exactly(0), nullptr},
    {"getUTCHours", exactly(0), nullptr},
    {"getUTCMilliseconds", exactly(0), nullptr},
    {"getUTCMinutes", exactly(0), nullptr},
    {"getUTCMonth", exactly(0), nullptr},
    {"getUTCSeconds", exactly(0), nullptr},
    {"", exactly(0), nullptr},
    {"", exactly(0), nullptr},
    {"", exactly(0), nullptr},
    {"", exactly(0), nullptr},
    {"", exactly(0), nullptr},
    {"", exactly(0), nullptr},
    {"", exactly(0), nullptr},
    {"toDateString", exactly(0), nullptr},
    {"toISOString", exactly(0), nullptr},
    {"toString", exactly(0), nullptr},
    {"toTimeString", exactly(0), nullptr},
    {"toJSON", exactly(0), nullptr},
    {"toUTCString", exactly(0), nullptr},
};
constexpr auto date_text = make_text<20>(date_entries);

// "toString" fills its column: the next name follows without a blank.
constexpr method_entry<hash_method> hash_entries[] = {
    {"keys", exactly(0), nullptr},  {"toString", exactly(0), nullptr},
    {"clear", exactly(0), nullptr}, {"delete", exactly(1), nullptr},
    {"get", exactly(1), nullptr},   {"has", exactly(1), nullptr},
    {"set", exactly(2), nullptr},   {"forEach", between(1, 2), nullptr},
};
constexpr auto hash_text = make_text<8>(hash_entries);

constexpr method_entry<static_method> math_entries[] = {
    {"abs", exactly(1), nullptr},   {"ceil", exactly(1), nullptr},  {"floor", exactly(1), nullptr},
    {"trunc", exactly(1), nullptr}, {"round", exactly(1), nullptr}, {"random", exactly(0), nullptr},
    {"pow", exactly(2), nullptr},   {"min", at_least(1), nullptr},  {"max", at_least(1), nullptr},
};
constexpr auto math_text = make_text<8>(math_entries);

constexpr method_entry<number_method> number_entries[] = {
    {"parseInt", between(1, 2), nullptr},
    {"parseFloat", exactly(1), nullptr},
    {"isInteger", exactly(1), nullptr},
};
constexpr auto number_text = make_text<12>(number_entries);

constexpr method_entry<static_method> string_static_entries[] = {
    {"fromCharCode", at_least(1), nullptr},
    {"fromCodePoint", at_least(1), nullptr},
};
constexpr auto string_static_text = make_text<14>(string_static_entries);

constexpr method_entry<static_method> object_entries[] = {
    {"keys", exactly(1), nullptr},
};
constexpr auto object_text = make_text<14>(object_entries);

constexpr method_entry<static_method> date_static_entries[] = {
    {"now", exactly(0), nullptr},
    {"parse", exactly(1), nullptr},
    {"UTC", between(1, 7), nullptr},
};
constexpr auto date_static_text = make_text<8>(date_static_entries);

template <size_t N, size_t W>
constexpr method_family family_of(const family_text<N, W>& text, uint16_t not_found_code,
                                  const char* not_found_message, uint16_t too_few_code,
                                  uint16_t too_many_code, const char* count_message) {
  return {text.row,     static_cast<uint8_t>(W), static_cast<uint8_t>(N),
          text.counts,  not_found_code,          not_found_message,
          too_few_code, too_many_code,           count_message};
}

constexpr bool is_digit(uint8_t c) { return c >= '0' && c <= '9'; }

template <typename Handler>
Handler built_handler(Handler handler, const char* name) {
  if (handler == nullptr) raise_eval_error(2000, "no handler for method %s", name);
  return handler;
}

template <typename Entry>
auto find_in(const method_family& family, const Entry* entries, const char* name, int32_t count) {
  return built_handler(entries[method_lookup(family, name, count)].handler, name);
}

}  // namespace

const method_family array_family =
    family_of(array_text, 2570, "Arrayのメソッド名不正", 2575, 2580, count_error);
const method_family assoc_family =
    family_of(array_text, 2552, "Arrayのメソッド名不正", 2555, 2560, count_error);
const method_family string_family =
    family_of(string_text, 2820, "Stringのメソッド名不正", 2825, 2830, count_error);
const method_family regexp_family =
    family_of(regexp_text, 5070, "正規表現のメソッド名不正", 5075, 5075, count_error);
const method_family date_family =
    family_of(date_text, 5575, "DATEのメソッド名不正", 5580, 5585, "DATEのメソッドで引数不正");
const method_family hash_family =
    family_of(hash_text, 2347, "HASHのメソッド名不正", 2450, 2455, count_error);
const method_family math_family =
    family_of(math_text, 2115, "Mathのメソッド名不正", 2120, 2120, count_error);
const method_family number_static_family =
    family_of(number_text, 2125, "NUMBERのメソッド名不正", 2130, 2135, count_error);
const method_family string_static_family =
    family_of(string_static_text, 2095, "STRINGのメソッド名不正", 2097, 2098, count_error);
const method_family object_static_family =
    family_of(object_text, 2100, "OBJECTのメソッド名不正", 2105, 2110, count_error);
const method_family date_static_family =
    family_of(date_static_text, 2085, "DATEのメソッド名不正", 2090, 2093, count_error);
const method_family regexp_property_family =
    family_of(regexp_property_text, 5080, "正規表現プロパティ不正", 0, 0, count_error);

uint32_t method_column(const method_family& family, const char* name) {
  const char* found = std::strstr(family.method_table, name);
  if (found == nullptr) raise_eval_error(family.not_found_code, "%s", family.not_found_message);
  return static_cast<uint32_t>(found - family.method_table) / family.width;
}

void method_check_count(const method_family& family, uint32_t column, int32_t count) {
  arity a = family.arity_table[column];
  bool too_few =
      a.minimum <= 9 ? count != a.minimum : is_digit(a.minimum) && count < a.minimum - '0';
  if (too_few) raise_eval_error(family.too_few_code, "%s", family.count_message);
  if (is_digit(a.maximum) && count > a.maximum - '0')
    raise_eval_error(family.too_many_code, "%s", family.count_message);
}

uint32_t method_lookup(const method_family& family, const char* name, int32_t count) {
  uint32_t column = method_column(family, name);
  method_check_count(family, column, count);
  return column;
}

array_method array_method_find(const char* name, int32_t count) {
  return built_handler(array_entries[method_lookup(array_family, name, count)].array_handler, name);
}

assoc_method assoc_method_find(const char* name, int32_t count) {
  const array_entry& e = array_entries[method_lookup(assoc_family, name, count)];
  if (e.assoc_empty) raise_eval_error(2565, "Arrayのメソッド名不正");
  return built_handler(e.assoc_handler, name);
}

string_method string_method_find(const char* name, int32_t count) {
  return find_in(string_family, string_entries, name, count);
}

regexp_method regexp_method_find(const char* name, int32_t count) {
  return find_in(regexp_family, regexp_entries, name, count);
}

date_method date_method_find(const char* name, int32_t count) {
  return find_in(date_family, date_entries, name, count);
}

hash_method hash_method_find(const char* name, int32_t count) {
  return find_in(hash_family, hash_entries, name, count);
}

static_method math_method_find(const char* name, int32_t count) {
  return find_in(math_family, math_entries, name, count);
}

number_method number_static_find(const char* name, int32_t count) {
  return find_in(number_static_family, number_entries, name, count);
}

static_method string_static_find(const char* name, int32_t count) {
  return find_in(string_static_family, string_static_entries, name, count);
}

static_method object_static_find(const char* name, int32_t count) {
  return find_in(object_static_family, object_entries, name, count);
}

static_method date_static_find(const char* name, int32_t count) {
  return find_in(date_static_family, date_static_entries, name, count);
}

regexp_getter regexp_property_find(const char* name) {
  return built_handler(regexp_property_entries[method_column(regexp_property_family, name)].handler,
                       name);
}

}  // namespace zolk
