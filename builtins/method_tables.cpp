// The built-in method tables: each family's names, argument counts and
// handlers written once; the rows of padded names are made from them at
// compile time.
#include "builtins/method_tables.h"

#include <cstddef>
#include <cstring>

#include "builtins/array_changing.h"
#include "builtins/array_reading.h"
#include "builtins/array_sort.h"
#include "builtins/date_methods.h"
#include "builtins/date_values.h"
#include "builtins/hash_methods.h"
#include "builtins/regexp_methods.h"
#include "builtins/statics.h"
#include "builtins/string_methods.h"
#include "builtins/string_patterns.h"
#include "engine/api.h"

namespace zolk {

namespace {

// A handler entry left empty (nullptr) is a method whose handler is not
// built: calling it raises 2000 naming the method.
template <typename Handler>
struct method_entry {
  // Text make_text copies into the row, cut off at nothing and padded with blanks. An empty name
  // makes a wholly blank column.
  const char* name;
  arity count;
  // Found by the column number alone, so an entry's position in its array is the only link between
  // the name in the row and this handler.
  Handler handler;
};

// The Array row serves associative arrays too, with their own handlers; an
// associative array lacks the methods whose assoc_empty is set.
struct array_entry {
  const char* name;
  arity count;
  array_method array_handler;
  assoc_method assoc_handler;
  // Set together with a null assoc_handler in the table below. assoc_method_find tests it first,
  // so such a method raises 2565, whereas a null handler without the flag would raise 2000.
  bool assoc_empty;
};

// The compile-time form of a family's names and counts: N columns of W characters. Column c covers
// row[c * W] to row[c * W + W - 1] and its argument limits are counts[c].
template <size_t N, size_t W>
struct family_text {
  // The extra character holds the NUL that std::strstr needs to stop at the end of the row.
  char row[N * W + 1];
  arity counts[N];
};

// Usable in constant expressions, which std::strlen is not guaranteed to be; make_text needs it
// while the rows are built by the compiler.
constexpr size_t name_length(const char* name) {
  size_t n = 0;
  while (name[n] != '\0') n++;
  return n;
}

// W comes first so that a table gives only its width, as in make_text<12>(array_entries); the
// entry type and N are deduced. It works for method_entry and array_entry alike because it reads
// just name and count.
template <size_t W, typename Entry, size_t N>
constexpr family_text<N, W> make_text(const Entry (&entries)[N]) {
  family_text<N, W> t{};
  for (size_t c = 0; c < N; c++) {
    size_t length = name_length(entries[c].name);
    // Reached during constant evaluation, a throw stops the build, so an overlong name cannot
    // spill into the next column. A length equal to W is accepted and leaves no blank after the
    // name.
    if (length > W) throw "a method name is wider than its column";
    // With W = 12, "keys" in column 1 fills row[12] to row[15] and blanks fill row[16] to row[23],
    // which keeps each column start at a multiple of W.
    for (size_t i = 0; i < W; i++) t.row[c * W + i] = i < length ? entries[c].name[i] : ' ';
    t.counts[c] = entries[c].count;
  }
  t.row[N * W] = '\0';
  return t;
}

// Count message of every family except date_family, which passes its own.
constexpr const char* count_error = "引数の個数不正";

constexpr array_entry array_entries[] = {
    {"concat", at_least(1), array_concat, assoc_concat, false},
    {"keys", exactly(0), array_keys, assoc_keys, false},
    {"reverse", exactly(0), array_reverse, nullptr, true},
    {"indexOf", between(1, 2), array_indexOf, assoc_indexOf, false},
    {"lastIndexOf", between(1, 2), array_lastIndexOf, assoc_lastIndexOf, false},
    {"join", between(0, 1), array_join, assoc_join, false},
    {"pop", exactly(0), array_pop, assoc_pop, false},
    {"push", at_least(1), array_push, assoc_push, false},
    {"slice", between(0, 2), array_slice, nullptr, true},
    {"toString", exactly(0), array_toString, assoc_toString, false},
    {"shift", exactly(0), array_shift, assoc_shift, false},
    {"unshift", at_least(1), array_unshift, assoc_unshift, false},
    {"copyWithin", between(1, 3), array_copyWithin, nullptr, true},
    {"fill", between(1, 3), array_fill, nullptr, true},
    {"includes", between(1, 2), array_includes, nullptr, true},
    {"sort", between(0, 1), array_sort, nullptr, true},
    {"splice", at_least(1), array_splice, nullptr, true},
};
// array_family and assoc_family both point into this row, so a column means the same method for
// either kind of receiver.
constexpr auto array_names = make_text<12>(array_entries);

// Shorter names stand before the longer ones that contain them: substr before substring, replace
// before replaceAll, trim before trimStart and trimEnd, str_match before str_matchAll. Swapping
// such a pair would send calls of the shorter name to the longer method. trimLeft and trimRight
// share the handlers of trimStart and trimEnd.
constexpr method_entry<string_method> string_entries[] = {
    {"charAt", between(0, 1), string_charAt},
    {"charCodeAt", between(0, 1), string_charCodeAt},
    {"concat", at_least(1), string_concat},
    {"indexOf", between(1, 2), string_indexOf},
    {"lastIndexOf", between(1, 2), string_lastIndexOf},
    {"toUpperCase", exactly(0), string_toUpperCase},
    {"toLowerCase", exactly(0), string_toLowerCase},
    {"substr", between(1, 2), string_substr},
    {"substring", between(1, 2), string_substring},
    {"split", between(0, 2), string_split},
    {"slice", between(1, 2), string_slice},
    {"replace", exactly(2), string_replace},
    {"replaceAll", exactly(2), string_replaceAll},
    {"includes", between(1, 2), string_includes},
    {"localeCompare", between(1, 3), string_localeCompare},
    {"padEnd", between(1, 2), string_padEnd},
    {"padStart", between(1, 2), string_padStart},
    {"repeat", exactly(1), string_repeat},
    {"startsWith", between(1, 2), string_startsWith},
    {"trim", exactly(0), string_trim},
    {"trimStart", exactly(0), string_trimStart},
    {"trimEnd", exactly(0), string_trimEnd},
    {"endsWith", between(1, 2), string_endsWith},
    {"search", exactly(1), string_search},
    {"str_match", between(0, 1), string_str_match},
    {"str_matchAll", exactly(1), string_str_matchAll},
    {"trimLeft", exactly(0), string_trimStart},
    {"trimRight", exactly(0), string_trimEnd},
};
constexpr auto string_names = make_text<14>(string_entries);

constexpr method_entry<regexp_method> regexp_entries[] = {
    {"exec", exactly(1), regexp_exec},
    {"test", exactly(1), regexp_test},
    {"toString", exactly(0), regexp_toString},
};
constexpr auto regexp_names = make_text<10>(regexp_entries);

// The exactly(0) entries only fill the count that make_text copies; regexp_property_find looks up
// the column without checking a count.
constexpr method_entry<regexp_getter> regexp_property_entries[] = {
    {"flags", exactly(0), regexp_get_flags},
    {"dotAll", exactly(0), regexp_get_dotAll},
    {"global", exactly(0), regexp_get_global},
    {"ignoreCase", exactly(0), regexp_get_ignoreCase},
    {"multiline", exactly(0), regexp_get_multiline},
    {"source", exactly(0), regexp_get_source},
    {"sticky", exactly(0), regexp_get_sticky},
    {"unicode", exactly(0), regexp_get_unicode},
    {"lastIndex", exactly(0), regexp_get_lastIndex},
};
constexpr auto regexp_property_names = make_text<12>(regexp_property_entries);

// Seven blank columns stand between getUTCSeconds and toDateString; no name
// can select them.
constexpr method_entry<date_method> date_entries[] = {
    {"getDate", exactly(0), date_getDate},
    {"getDay", exactly(0), date_getDay},
    {"getFullYear", exactly(0), date_getFullYear},
    {"getHours", exactly(0), date_getHours},
    {"getMilliseconds", exactly(0), date_getMilliseconds},
    {"getMinutes", exactly(0), date_getMinutes},
    {"getMonth", exactly(0), date_getMonth},
    {"getSeconds", exactly(0), date_getSeconds},
    {"getTime", exactly(0), date_getTime},
    {"getTimezoneOffset", exactly(0), date_getTimezoneOffset},
    {"setDate", exactly(1), date_setDate},
    {"setFullYear", between(1, 3), date_setFullYear},
    {"setHours", between(1, 4), date_setHours},
    {"setMilliseconds", exactly(1), date_setMilliseconds},
    {"setMinutes", between(1, 3), date_setMinutes},
    {"setMonth", between(1, 2), date_setMonth},
    {"setSeconds", between(1, 2), date_setSeconds},
    {"setTime", exactly(1), date_setTime},
    {"getUTCDate", exactly(0), date_getUTCDate},
    {"getUTCDay", exactly(0), date_getUTCDay},
    {"getUTCFullYear", exactly(0), date_getUTCFullYear},
    {"getUTCHours", exactly(0), date_getUTCHours},
    {"getUTCMilliseconds", exactly(0), date_getMilliseconds},
    {"getUTCMinutes", exactly(0), date_getUTCMinutes},
    {"getUTCMonth", exactly(0), date_getUTCMonth},
    {"getUTCSeconds", exactly(0), date_getSeconds},
    {"", exactly(0), nullptr},
    {"", exactly(0), nullptr},
    {"", exactly(0), nullptr},
    {"", exactly(0), nullptr},
    {"", exactly(0), nullptr},
    {"", exactly(0), nullptr},
    {"", exactly(0), nullptr},
    {"toDateString", exactly(0), date_toDateString},
    {"toISOString", exactly(0), date_toISOString},
    {"toString", exactly(0), date_toString},
    {"toTimeString", exactly(0), date_toTimeString},
    {"toJSON", exactly(0), date_toISOString},
    {"toUTCString", exactly(0), date_toUTCString},
};
// The blank entries take part in the offsets: toDateString is entry 33 and starts at offset 33 *
// 20 = 660. getTime must stay ahead of getTimezoneOffset, whose text begins with it.
constexpr auto date_names = make_text<20>(date_entries);

// "toString" fills its column: the next name follows without a blank.
constexpr method_entry<hash_method> hash_entries[] = {
    {"keys", exactly(0), hash_keys},   {"toString", exactly(0), hash_toString},
    {"clear", exactly(0), hash_clear}, {"delete", exactly(1), hash_delete},
    {"get", exactly(1), hash_get},     {"has", exactly(1), hash_has},
    {"set", exactly(2), hash_set},     {"forEach", between(1, 2), hash_forEach},
};
constexpr auto hash_names = make_text<8>(hash_entries);

constexpr method_entry<static_method> math_entries[] = {
    {"abs", exactly(1), math_abs},     {"ceil", exactly(1), math_ceil},
    {"floor", exactly(1), math_floor}, {"trunc", exactly(1), math_trunc},
    {"round", exactly(1), math_round}, {"random", exactly(0), math_random},
    {"pow", exactly(2), math_pow},     {"min", at_least(1), math_min},
    {"max", at_least(1), math_max},
};
constexpr auto math_names = make_text<8>(math_entries);

constexpr method_entry<number_method> number_entries[] = {
    {"parseInt", between(1, 2), number_parseInt},
    {"parseFloat", exactly(1), number_parseFloat},
    {"isInteger", exactly(1), number_isInteger},
};
constexpr auto number_names = make_text<12>(number_entries);

constexpr method_entry<static_method> string_static_entries[] = {
    {"fromCharCode", at_least(1), string_fromCharCode},
    {"fromCodePoint", at_least(1), string_fromCodePoint},
};
constexpr auto string_static_names = make_text<14>(string_static_entries);

constexpr method_entry<static_method> object_entries[] = {
    {"keys", exactly(1), object_keys},
};
constexpr auto object_names = make_text<14>(object_entries);

constexpr method_entry<static_method> date_static_entries[] = {
    {"now", exactly(0), date_now},
    {"parse", exactly(1), date_parse},
    {"UTC", between(1, 7), date_UTC},
};
constexpr auto date_static_names = make_text<8>(date_static_entries);

// Joins a row with its family's error codes. The result keeps pointers into text, so text must
// have static storage duration, as the constexpr tables above do; a temporary would leave them
// dangling.
template <size_t N, size_t W>
constexpr method_family family_of(const family_text<N, W>& text, uint16_t not_found_code,
                                  const char* not_found_message, uint16_t too_few_code,
                                  uint16_t too_many_code, const char* count_message) {
  // Width and column count are narrowed to 8 bits, so a row may have at most 255 columns; the
  // longest here, the Date row, has 39.
  return {text.row,     static_cast<uint8_t>(W), static_cast<uint8_t>(N),
          text.counts,  not_found_code,          not_found_message,
          too_few_code, too_many_code,           count_message};
}

// Tells a limit written as a character from a plain count 0-9 and from no_limit, which is a
// letter.
constexpr bool is_digit(uint8_t c) { return c >= '0' && c <= '9'; }

// The last step of each find function: turns an empty handler entry into an error, so callers can
// call the result without testing it for null.
template <typename Handler>
Handler built_handler(Handler handler, const char* name) {
  if (handler == nullptr) raise_eval_error(2000, "メソッドは使用できません(%s)", name);
  return handler;
}

// Looks up a handler for the tables with one handler per entry. entries must be the array from
// which the family's row was made, because the column found in the row indexes it directly.
// Without an atom, as for the static methods, the row is searched on each call.
template <typename Entry>
auto find_in(const method_family& family, const Entry* entries, const char* name, int32_t count,
             name_atom atom = no_method_atom) {
  return built_handler(entries[method_lookup(family, name, count, atom)].handler, name);
}

}  // namespace

// Same row as assoc_family but different codes, so an error tells which kind of receiver was
// called.
const method_family array_family =
    family_of(array_names, 2570, "Arrayのメソッド名不正", 2575, 2580, count_error);
const method_family assoc_family =
    family_of(array_names, 2552, "Arrayのメソッド名不正", 2555, 2560, count_error);
const method_family string_family =
    family_of(string_names, 2820, "Stringのメソッド名不正", 2825, 2830, count_error);
const method_family regexp_family =
    family_of(regexp_names, 5070, "正規表現のメソッド名不正", 5075, 5075, count_error);
const method_family date_family =
    family_of(date_names, 5575, "DATEのメソッド名不正", 5580, 5585, "DATEのメソッドで引数不正");
// A wrong count for an exact entry raises the first count code even when there are too many
// arguments: delete with two raises 2450. 2455 comes from a range such as that of forEach, called
// with three.
const method_family hash_family =
    family_of(hash_names, 2347, "HASHのメソッド名不正", 2450, 2455, count_error);
const method_family math_family =
    family_of(math_names, 2115, "Mathのメソッド名不正", 2120, 2120, count_error);
const method_family number_static_family =
    family_of(number_names, 2125, "NUMBERのメソッド名不正", 2130, 2135, count_error);
const method_family string_static_family =
    family_of(string_static_names, 2095, "STRINGのメソッド名不正", 2097, 2098, count_error);
const method_family object_static_family =
    family_of(object_names, 2100, "OBJECTのメソッド名不正", 2105, 2110, count_error);
const method_family date_static_family =
    family_of(date_static_names, 2085, "DATEのメソッド名不正", 2090, 2093, count_error);
// The count codes are 0 because no count is checked for a property.
const method_family regexp_property_family =
    family_of(regexp_property_names, 5080, "正規表現プロパティ不正", 0, 0, count_error);

// Searches the whole row from its start, so the cost grows with the column and an unknown name
// scans everything.
uint32_t method_column(const method_family& family, const char* name) {
  const char* found = std::strstr(family.method_table, name);
  // The subtraction below relies on this call not returning. The message goes through "%s" so that
  // its text is not read as a format.
  if (found == nullptr) raise_eval_error(family.not_found_code, "%s", family.not_found_message);
  // Division drops the position within the column: "Index" in the Array row is first found at
  // offset 52, inside lastIndexOf, and 52 / 12 gives column 4.
  return static_cast<uint32_t>(found - family.method_table) / family.width;
}

namespace {

// A column found for an atom in a row, valid while the name table keeps
// the generation it was found in.
struct column_memo {
  // Value of names_generation() at the time of the search; once that changes, the atom may no
  // longer stand for the same name and the entry is ignored.
  uint32_t generation;
  name_atom atom;
  // Identifies the row by its address, not its text. Families sharing a row can therefore share an
  // entry, which is right because their columns agree.
  const char* row;
  uint32_t column;
};
constexpr uint32_t memo_bits = 8;
// Starts zeroed, and a null row equals no family's table, so an unused entry cannot pass for a hit
// whatever the generation and atom are.
column_memo column_memos[1u << memo_bits];

// Picks the one entry where an atom and row may be remembered. Different pairs can land on the
// same entry, so the caller must compare its contents before using it.
column_memo& memo_for(const char* row, name_atom atom) {
  auto row_bits = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(row) >> 4);
  // Mixes the row address into the atom so that one name used on several families tends to get
  // separate entries. The 32-bit product wraps, and its top 8 bits give an index from 0 to 255,
  // always inside the array.
  return column_memos[((atom ^ row_bits) * 0x9E3779B1u) >> (32 - memo_bits)];
}

}  // namespace

// name must be the text of atom: on a hit it is not looked at, and on a miss its column is stored
// for later calls with that atom.
uint32_t method_column_of_atom(const method_family& family, name_atom atom, const char* name) {
  column_memo& memo = memo_for(family.method_table, atom);
  uint32_t generation = names_generation();
  // All three must agree: the generation guards against a changed name table, the atom and row
  // against another pair that shares the entry.
  if (memo.generation == generation && memo.atom == atom && memo.row == family.method_table)
    return memo.column;
  uint32_t column = method_column(family, name);
  // Overwrites whatever pair was here, which costs that pair just a new search. A name that is not
  // found raises before this point, so failures are not remembered.
  memo = {generation, atom, family.method_table, column};
  return column;
}

// Expects a column obtained from the same family; it is not range-checked. between(1, 3) is stored
// as '1' and '3', so 0 arguments raise the too-few code, 4 the too-many code, and 1 to 3 pass.
void method_check_count(const method_family& family, uint32_t column, int32_t count) {
  arity a = family.arity_table[column];
  // A minimum of 0-9 as a number demands equality, so exactly(2) rejects both 1 and 3 here. The
  // digit characters have codes above 9, so the two forms cannot be confused.
  bool too_few =
      a.minimum <= 9 ? count != a.minimum : is_digit(a.minimum) && count < a.minimum - '0';
  if (too_few) raise_eval_error(family.too_few_code, "%s", family.count_message);
  // Exact entries and at_least carry no_limit as maximum, which is not a digit, so this test
  // leaves them alone.
  if (is_digit(a.maximum) && count > a.maximum - '0')
    raise_eval_error(family.too_many_code, "%s", family.count_message);
}

// The name is resolved first because the limits depend on the column; an unknown name therefore
// raises the not-found error whatever the count.
uint32_t method_lookup(const method_family& family, const char* name, int32_t count, name_atom atom) {
  uint32_t column =
      atom == no_method_atom ? method_column(family, name) : method_column_of_atom(family, atom, name);
  method_check_count(family, column, count);
  return column;
}

// Does not go through find_in because an array_entry has two handlers and the receiver kind
// decides which one is taken.
array_method array_method_find(const char* name, int32_t count, name_atom atom) {
  return built_handler(array_entries[method_lookup(array_family, name, count, atom)].array_handler, name);
}

// The lookup comes first, so reverse with one argument on an associative array raises the count
// error 2555, and only a call with no arguments gets as far as 2565.
assoc_method assoc_method_find(const char* name, int32_t count, name_atom atom) {
  const array_entry& e = array_entries[method_lookup(assoc_family, name, count, atom)];
  if (e.assoc_empty) raise_eval_error(2565, "Arrayのメソッド名不正");
  return built_handler(e.assoc_handler, name);
}

string_method string_method_find(const char* name, int32_t count, name_atom atom) {
  return find_in(string_family, string_entries, name, count, atom);
}

regexp_method regexp_method_find(const char* name, int32_t count, name_atom atom) {
  return find_in(regexp_family, regexp_entries, name, count, atom);
}

date_method date_method_find(const char* name, int32_t count, name_atom atom) {
  return find_in(date_family, date_entries, name, count, atom);
}

hash_method hash_method_find(const char* name, int32_t count, name_atom atom) {
  return find_in(hash_family, hash_entries, name, count, atom);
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

// Uses method_column directly, which skips both the count check and the per-atom memo, so the row
// is searched on each property read that comes here.
regexp_getter regexp_property_find(const char* name) {
  return built_handler(regexp_property_entries[method_column(regexp_property_family, name)].handler,
                       name);
}

}  // namespace zolk
