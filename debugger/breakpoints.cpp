// Per-module breakpoint, trace-point and condition records and their texts.
#include "debugger/breakpoints.h"

#include <cstring>

#include "engine/errors.h"
#include "engine/text.h"
#include "engine/value_store.h"

namespace zolk {

// Turns the breakpoint text of a module into lookup records and answers queries on them.
// dbg_apply_breakpoint_text splits the text into three sections and gives each to its own parser,
// which builds new arrays before it frees the old ones. The results stay in dbg_records, indexed
// by module, until they are parsed again or reset. Two lookups serve the callers: a function's
// trace text, and a module's index from its name.
dbg_module_records dbg_records[dbg_module_count];

namespace {

constexpr int32_t condition_statements = 100;  // a condition's list, growing

// A line number read like atoi from [p, end), kept in 16 bits.
uint16_t read_line(const char* p, const char* end) {
  while (p < end && (*p == ' ' || *p == '\t' || *p == '\n' || *p == '\r' || *p == '\v' || *p == '\f')) p++;
  bool negative = p < end && *p == '-';
  if (p < end && (*p == '-' || *p == '+')) p++;
  uint32_t n = 0;
  for (; p < end && *p >= '0' && *p <= '9'; p++) n = n * 10 + static_cast<uint32_t>(*p - '0');
  // Only the low 16 bits remain: 65537 becomes 1 and "-1" becomes 65535. Text without digits gives
  // 0.
  return static_cast<uint16_t>(negative ? 0u - n : n);
}

const char* find_byte(const char* p, const char* end, char c) {
  auto* found = static_cast<const char*>(std::memchr(p, c, static_cast<size_t>(end - p)));
  return found;
}

// One entry line:text; of a list: the line, the text's offset and length.
struct list_entry {
  uint16_t line;
  // Counted from the start of the list, so it fits a copy of the list as well.
  uint32_t offset;
  uint32_t length;
};

// Calls each(entry) for the entries of a line:text; list within length, and
// returns their count.
template <typename F>
uint32_t for_each_entry(const char* text, uint32_t length, F each) {
  const char* end = text + length;
  const char* p = text;
  uint32_t count = 0;
  while (p < end) {
    const char* colon = find_byte(p, end, ':');
    if (colon == nullptr) break;
    // The first ';' ends the entry, so its text may hold a ':' but no ';'. An entry without its
    // ';' is dropped, and the walk ends there.
    const char* semicolon = find_byte(colon + 1, end, ';');
    if (semicolon == nullptr) break;
    each(list_entry{read_line(p, colon), static_cast<uint32_t>(colon + 1 - text),
                    static_cast<uint32_t>(semicolon - colon - 1)});
    count++;
    p = semicolon + 1;
    // Whatever this byte is, it is skipped. In "12:a;", a line feed and "15:b;", the first text
    // has offset 3, the ';' is at 4, and the next entry starts at 6 with its text at 9.
    if (p < end) p++;  // the separator before the next entry
  }
  return count;
}

void free_conditions(dbg_conditions* record) {
  // Each list gives up its items before the array that holds the lists is freed.
  for (uint32_t i = 0; i < record->count; i++) statement_list_release(&record->statements[i]);
  heap_free(record->lines);
  heap_free(record->statements);
  *record = {0, nullptr, nullptr};
}

void free_records(dbg_module_records* r) {
  heap_free(r->break_lines.lines);
  r->break_lines = {0, nullptr};
  heap_free(r->trace_points.lines);
  heap_free(r->trace_points.offsets);
  heap_free(r->trace_points.texts);
  r->trace_points = {0, nullptr, nullptr, nullptr};
  free_conditions(&r->conditions);
}

// A section of the breakpoint text without its marker byte.
void section_body(const char** start, uint32_t* length) {
  // An empty section has no marker byte to drop, and length would wrap below zero.
  if (*length == 0) return;
  (*start)++;
  (*length)--;
}

const char* find_text(const char* p, const char* end, const char* what) {
  // Finds the first occurrence; what must be exactly three bytes long.
  for (; p + 3 <= end; p++)
    if (std::memcmp(p, what, 3) == 0) return p;
  return nullptr;
}

}  // namespace

void dbg_records_reset() {
  for (auto& r : dbg_records) free_records(&r);
}

void dbg_parse_break_lines(const char* text, uint32_t length, dbg_break_lines* record) {
  const char* end = text + length;
  uint32_t count = 0;
  // Each number needs a ':' after it: "10:20:30" gives 10 and 20, and the 30 is ignored.
  for (const char* p = text; (p = find_byte(p, end, ':')) != nullptr; p++) count++;
  // The extra element keeps the requested size above zero for an empty list.
  auto* lines = static_cast<uint16_t*>(heap_alloc((count + 1) * sizeof(uint16_t)));
  const char* p = text;
  for (uint32_t i = 0; i < count; i++) {
    const char* colon = find_byte(p, end, ':');
    lines[i] = read_line(p, colon);
    p = colon + 1;
  }
  heap_free(record->lines);
  *record = {count, lines};
}

void dbg_parse_trace_points(const char* text, uint32_t length, dbg_trace_points* record) {
  // A first pass only counts, so that the arrays can be sized before the second pass fills them.
  uint32_t count = for_each_entry(text, length, [](const list_entry&) {});
  auto* lines = static_cast<uint16_t*>(heap_alloc((count + 1) * sizeof(uint16_t)));
  auto* offsets = static_cast<uint16_t*>(heap_alloc((count + 1) * sizeof(uint16_t)));
  auto* texts = static_cast<char*>(heap_alloc(length + 1));
  std::memcpy(texts, text, length);
  texts[length] = '\0';
  uint32_t i = 0;
  for_each_entry(text, length, [&](const list_entry& e) {
    lines[i] = e.line;
    offsets[i] = static_cast<uint16_t>(e.offset);
    // Overwrites the entry's ';' in the copy, which makes each text a C string in place: "12:a;"
    // is kept as "12:a" with offset 3.
    texts[e.offset + e.length] = '\0';
    i++;
  });
  heap_free(record->lines);
  heap_free(record->offsets);
  heap_free(record->texts);
  *record = {count, lines, offsets, texts};
}

void dbg_parse_conditions(const char* text, uint32_t length, dbg_conditions* record) {
  uint32_t count = for_each_entry(text, length, [](const list_entry&) {});
  dbg_conditions fresh{0, static_cast<uint16_t*>(heap_alloc((count + 1) * sizeof(uint16_t))),
                       static_cast<statement_list*>(heap_alloc((count + 1) * sizeof(statement_list)))};
  for_each_entry(text, length, [&](const list_entry& e) {
    auto* expression = static_cast<char*>(heap_alloc(e.length + 1));
    std::memcpy(expression, text + e.offset, e.length);
    expression[e.length] = '\0';
    strip_comments(expression);
    statement_list* list = &fresh.statements[fresh.count];
    statement_list_init(list, static_cast<uint32_t*>(heap_alloc(condition_statements * sizeof(uint32_t))),
                        condition_statements);
    list->heap = 1;  // the list owns its items
    try {
      parse_run_time_text(expression, list);
    } catch (...) {
      heap_free(expression);
      throw;
    }
    heap_free(expression);
    // The count grows only after a successful parse, so it never covers a half-built list.
    fresh.lines[fresh.count++] = e.line;
  });
  // Reached only when every condition parsed; after an error the module keeps its previous
  // conditions.
  free_conditions(record);
  *record = fresh;
}

void dbg_apply_breakpoint_text(uint32_t module_index, const char* text, uint32_t length) {
  // The remainder keeps any index within the table.
  dbg_module_records& r = dbg_records[module_index % dbg_module_count];
  const char* end = text + length;
  // For "T12:a;###B10:20:$$$C15:x;" the sections without their markers are "12:a;" (trace points),
  // "10:20:" (break lines) and "15:x;" (conditions). The first "###" splits, so no trace text may
  // contain one. Without it no record changes.
  const char* hashes = find_text(text, end, "###");
  if (hashes == nullptr) return;
  const char* section = text;
  auto size = static_cast<uint32_t>(hashes - text);
  section_body(&section, &size);
  dbg_parse_trace_points(section, size, &r.trace_points);
  const char* rest = hashes + 3;
  const char* dollars = find_text(rest, end, "$$$");
  // The trace points have been replaced by now; break lines and conditions stay as they were.
  if (dollars == nullptr) return;
  section = rest;
  size = static_cast<uint32_t>(dollars - rest);
  section_body(&section, &size);
  dbg_parse_break_lines(section, size, &r.break_lines);
  section = dollars + 3;
  size = static_cast<uint32_t>(end - section);
  section_body(&section, &size);
  dbg_parse_conditions(section, size, &r.conditions);
}

// Returns the first point in list order, not the lowest line, within the function's first and last
// line, both included. The text belongs to the record and is valid only until that module's trace
// points are parsed again or reset.
const char* dbg_find_trace_point(const function_cell* fn) {
  const dbg_trace_points& t = dbg_records[fn->module].trace_points;
  for (uint32_t i = 0; i < t.count; i++)
    if (t.lines[i] >= fn->first_line && t.lines[i] <= fn->last_line) return t.texts + t.offsets[i];
  return nullptr;
}

// The name runs up to end and needs no NUL. Case matters, but either slash matches the other, so
// "src/a" finds "src\a". The first empty name ends the module list, and the result is -1 when
// nothing matches.
int32_t dbg_module_index(const char* name, const char* end) {
  auto length = static_cast<size_t>(end - name);
  for (uint32_t i = 0; i < dbg_module_count; i++) {
    const char* listed = module_name(i);
    if (listed[0] == '\0') return -1;
    if (std::strlen(listed) != length) continue;
    size_t k = 0;
    while (k < length && (listed[k] == name[k] || ((listed[k] == '\\' || listed[k] == '/') &&
                                                   (name[k] == '\\' || name[k] == '/'))))
      k++;
    if (k == length) return static_cast<int32_t>(i);
  }
  return -1;
}

}  // namespace zolk
