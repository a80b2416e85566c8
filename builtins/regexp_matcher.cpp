// The RegExp matcher: an unanchored search locates the first node and
// matches the rest; a repeated node is resolved by searching where the rest
// can start and checking that the gap is made of repetitions of the node.
#include "builtins/regexp_matcher.h"

#include <climits>
#include <cstring>

#include "builtins/regexp_buffers.h"
#include "engine/api.h"

namespace zolk {

namespace {

// Limits of the outermost search running now.
struct search_limits {
  // Number of regexp_search calls active right now; 0 means the next call is the outermost one and
  // sets the two limits below.
  uint32_t depth;
  // Lowest frame address a nested call may have, which assumes a stack growing towards lower
  // addresses.
  uintptr_t stack_floor;
  // Shared by the outermost search and the searches nested in it, so a sub-pattern does not start
  // with a fresh budget.
  int64_t steps_left;
};
search_limits limits{};

// The finders and matchers charge roughly the units they look at. A balance of exactly 0 is still
// allowed; the error comes when it drops below.
void spend(int64_t steps) {
  limits.steps_left -= steps;
  if (limits.steps_left < 0) raise_eval_error(5032, "正規表現の照合が長すぎます");
}

void check_stack() {
  auto here = reinterpret_cast<uintptr_t>(__builtin_frame_address(0));
  if (here < limits.stack_floor) raise_eval_error(5031, "正規表現の照合が深すぎます");
}

// Counts one regexp_search; the outermost one sets the limits.
class search_guard {
 public:
  // With an outermost frame at address A the floor becomes A - 1048576, clamped to 0 so the
  // unsigned subtraction cannot wrap. A nested search must pass the stack check and costs one
  // step.
  search_guard() {
    if (limits.depth == 0) {
      auto here = reinterpret_cast<uintptr_t>(__builtin_frame_address(0));
      limits.stack_floor = here > regexp_stack_budget ? here - regexp_stack_budget : 0;
      limits.steps_left = regexp_step_budget;
    } else {
      check_stack();
      spend(1);
    }
    // Incremented last: if the checks above raise, the destructor does not run, and depth has not
    // been counted up either.
    limits.depth++;
  }
  ~search_guard() { limits.depth--; }
  // A copy would run the destructor a second time and take depth below the real nesting.
  search_guard(const search_guard&) = delete;
  search_guard& operator=(const search_guard&) = delete;
};

// One node array matched over one subject.
struct match_context {
  const char16_t* s;
  int32_t length;
  uint8_t flags;
  // Not const, because matching a group node stores its capture in the node itself.
  regexp_node* nodes;
  int32_t n;
  // Holds the units of runs and single units and the 0-terminated class lists, addressed by a
  // node's pool_offset.
  const char16_t* pool;
};

bool is_word(char16_t u) {
  return (u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z') || (u >= '0' && u <= '9') || u == '_';
}
bool is_digit(char16_t u) { return u >= '0' && u <= '9'; }
bool is_space(char16_t u) { return u == 9 || u == 10 || u == 13 || u == 32; }

// Operations that consume exactly one unit per repetition. The range test relies on the opcodes
// from rx_class to rx_not_space being contiguous.
bool single_unit(uint8_t op) {
  return op == rx_unit || (op >= rx_class && op <= rx_not_space) || op == rx_any || op == rx_every;
}
// Every unit passes: no need to look at them.
bool passes_every(const match_context& c, uint8_t op) {
  return op == rx_every || (op == rx_any && (c.flags & regexp_flag_dot_all));
}

bool in_list(const char16_t* list, char16_t u) {
  for (; *list != 0; list++)
    if (*list == u) return true;
  return false;
}

bool unit_passes(const match_context& c, const regexp_node& nd, char16_t u) {
  switch (nd.opcode) {
    case rx_unit:
      return u == c.pool[nd.pool_offset];
    case rx_class:
      // A class is the union of its listed units and its escape bits, so the negated form below
      // must fail both tests.
      return in_list(c.pool + nd.pool_offset, u) || regexp_class_escape_test(nd.aux, u);
    case rx_not_class:
      return !in_list(c.pool + nd.pool_offset, u) && !regexp_class_escape_test(nd.aux, u);
    case rx_word: return is_word(u);
    case rx_not_word: return !is_word(u);
    case rx_digit: return is_digit(u);
    case rx_not_digit: return !is_digit(u);
    case rx_space: return is_space(u);
    case rx_not_space: return !is_space(u);
    case rx_any: return (c.flags & regexp_flag_dot_all) || (u != 10 && u != 13);
    default: return true;  // rx_every
  }
}

bool word_before(const match_context& c, int32_t p) { return p > 0 && is_word(c.s[p - 1]); }
bool word_at(const match_context& c, int32_t p) { return p < c.length && is_word(c.s[p]); }

bool zero_width_holds(const match_context& c, uint8_t op, int32_t p) {
  bool multiline = (c.flags & regexp_flag_multiline) != 0;
  switch (op) {
    case rx_line_start:
      return p == 0 || (multiline && c.s[p - 1] == 10);
    case rx_line_end:
      // The end test comes first, so the multiline part looks at a unit inside the subject;
      // likewise p == 0 shields s[p - 1] above.
      return p == c.length || (multiline && (c.s[p] == 10 || c.s[p] == 13));
    case rx_boundary:
      return word_before(c, p) != word_at(c, p);
    default:
      return word_before(c, p) == word_at(c, p);
  }
}

[[noreturn]] void bad_command() { raise_eval_error(5030, "正規表現のコマンド不正"); }

// The text a back reference repeats: [*start, *start + return).
int32_t referenced_text(const match_context& c, const regexp_node& nd, int32_t* start) {
  // In a back reference node pool_offset is the index of the group's node in this array, not an
  // offset into the pool.
  const regexp_node& g = c.nodes[nd.pool_offset];
  int32_t from = capture_start(g);
  int32_t to = capture_end(g);
  *start = from;
  if (from < 0 || to > c.length || to <= from) return 0;
  return to - from;
}
bool text_at(const match_context& c, int32_t p, int32_t from, int32_t size) {
  // The range is checked before memcmp, so callers may pass a p that leaves too little room or,
  // going backwards, is negative.
  if (p < 0 || p + size > c.length) return false;
  spend(size);
  return std::memcmp(c.s + p, c.s + from, static_cast<size_t>(size) * 2) == 0;
}

// Drops the lazy bit, so that for example 8 and its lazy form 40 are handled as the same kind of
// repetition.
uint8_t base_quantifier(const regexp_node& nd) { return nd.quantifier & 0x1F; }
bool is_lazy(const regexp_node& nd) { return (nd.quantifier & rx_q_lazy) != 0; }
// A node without a quantifier is matched once whatever its min field holds, hence the test for a
// nonzero quantifier.
bool zero_minimum(const regexp_node& nd) { return nd.quantifier != 0 && nd.min == 0; }
bool repeats_exactly(const regexp_node& nd) { return base_quantifier(nd) <= rx_q_exact; }
int32_t first_repeats(const regexp_node& nd) { return nd.quantifier == 0 ? 1 : nd.min; }
// Repetitions allowed beyond k; quantifier 8 has no limit.
int64_t more_budget(const regexp_node& nd, int32_t k) {
  if (base_quantifier(nd) == rx_q_open) return INT64_MAX;
  // For {2,5} with k = 2 this gives 3. The 64-bit type lets an unlimited quantifier use INT64_MAX
  // with the same countdown loops.
  return static_cast<int64_t>(nd.max) - k;
}

int32_t sub_search(const match_context& c, value_handle sub, int32_t length, int32_t from,
                   int32_t* start) {
  return regexp_search(c.s, length, from, regexp_of(sub), start, c.flags);
}
// A match of the sub-pattern that starts exactly at from; -1 otherwise.
int32_t sub_match_at(const match_context& c, value_handle sub, int32_t length, int32_t from) {
  // This is an ordinary search whose result is dropped when it starts later than from. start is
  // read only after the end proved non-negative, since a failed search may leave it unset.
  int32_t start;
  int32_t end = sub_search(c, sub, length, from, &start);
  return end >= 0 && start == from ? end : -1;
}

// Saves the captures of the group nodes after a node and puts them back.
class capture_saver {
 public:
  capture_saver(const match_context& c, int32_t first) : c_(c), first_(first) {}
  void save() {
    // Starting from size 0 makes a later save replace the earlier one, so the object holds the
    // captures of the latest call.
    saved_.set_size(0);
    for (int32_t j = first_; j < c_.n; j++) {
      if (c_.nodes[j].opcode != rx_group) continue;
      saved_.push(capture_start(c_.nodes[j]));
      saved_.push(capture_end(c_.nodes[j]));
    }
  }
  void restore() {
    int32_t k = 0;
    // Walks the nodes in the same order as save, which is what pairs each start and end with its
    // group again.
    for (int32_t j = first_; j < c_.n; j++) {
      if (c_.nodes[j].opcode != rx_group) continue;
      capture_set(c_.nodes[j], saved_[k], saved_[k + 1]);
      k += 2;
    }
  }

 private:
  const match_context& c_;
  int32_t first_;
  work_array<int32_t, 16> saved_;
};

int32_t regexp_search_from(const match_context& c, int32_t i, int32_t pos, int32_t* start);
int32_t regexp_match_here(const match_context& c, int32_t pos, int32_t i);

// Matches k repetitions of node i exactly at pos and returns the end or -1. Runs, zero-width tests
// and capturing groups take no notice of k.
int32_t regexp_match_node(const match_context& c, int32_t i, int32_t pos, int32_t k) {
  regexp_node& nd = c.nodes[i];
  spend(1);
  switch (nd.opcode) {
    case rx_run: {
      if (pos + nd.len > c.length) return -1;
      spend(nd.len);
      return std::memcmp(c.s + pos, c.pool + nd.pool_offset, nd.len * 2u) == 0 ? pos + nd.len : -1;
    }
    case rx_line_start:
    case rx_line_end:
    case rx_boundary:
    case rx_not_boundary:
      return zero_width_holds(c, nd.opcode, pos) ? pos : -1;
    case rx_backref: {
      int32_t from;
      int32_t size = referenced_text(c, nd, &from);
      if (size == 0) return -1;
      for (int32_t r = 0; r < k; r++, pos += size)
        if (!text_at(c, pos, from, size)) return -1;
      return pos;
    }
    case rx_group: {
      int32_t end = sub_match_at(c, nd.sub_pattern, c.length, pos);
      // A failed attempt stores [0, 0), which referenced_text reports as size 0, so no capture
      // from an earlier attempt remains in this node.
      capture_set(nd, end >= 0 ? pos : 0, end >= 0 ? end : 0);
      return end;
    }
    case rx_plain_group:
      // pos becomes -1 when a repetition fails; the loop condition then stops before -1 is used as
      // a position.
      for (int32_t r = 0; r < k && pos >= 0; r++) pos = sub_match_at(c, nd.sub_pattern, c.length, pos);
      return pos;
    default:
      break;
  }
  if (!single_unit(nd.opcode)) bad_command();
  // One check covers the k units read below.
  if (pos + k > c.length) return -1;
  spend(k);
  for (int32_t r = 0; r < k; r++)
    if (!unit_passes(c, nd, c.s[pos + r])) return -1;
  return pos + k;
}

// Comparing the first unit filters out most positions before memcmp is tried. From pos 0 with a
// candidate at 4 and a run of 3 units, 4 + 3 steps are charged; moving pos to 4 keeps the skipped
// units from being charged again.
int32_t find_run(const match_context& c, const regexp_node& nd, int32_t pos, int32_t* start) {
  const char16_t* run = c.pool + nd.pool_offset;
  for (int32_t p = pos; p + nd.len <= c.length; p++) {
    if (c.s[p] != run[0]) continue;
    spend(p - pos + nd.len);
    pos = p;  // counted up to here
    if (std::memcmp(c.s + p, run, nd.len * 2u) == 0) {
      *start = p;
      return p + nd.len;
    }
  }
  spend(c.length - pos);
  return -1;
}

// Finds the first stretch of k passing units in one pass. For \d with k = 2 on "a1b23" the count
// reaches 1 at index 1, falls back to 0 at 2, and reaches 2 at 4, giving start 3 and end 5. k is
// at least 1 here, because minimum 0 is handled before a node is searched.
int32_t find_units(const match_context& c, const regexp_node& nd, int32_t pos, int32_t k,
                   int32_t* start) {
  if (passes_every(c, nd.opcode)) {
    if (pos + k > c.length) return -1;
    *start = pos;
    return pos + k;
  }
  int32_t count = 0;
  for (int32_t p = pos; p < c.length; p++) {
    if (!unit_passes(c, nd, c.s[p])) {
      count = 0;
      continue;
    }
    if (++count == k) {
      spend(p + 1 - pos);
      *start = p + 1 - k;
      return p + 1;
    }
  }
  spend(c.length - pos);
  return -1;
}

int32_t find_zero_width(const match_context& c, uint8_t op, int32_t pos, int32_t* start) {
  bool multiline = (c.flags & regexp_flag_multiline) != 0;
  // Without multiline each anchor has one possible position, so no scan is needed.
  if (op == rx_line_start && !multiline) {
    *start = 0;
    return pos == 0 ? 0 : -1;
  }
  if (op == rx_line_end && !multiline) {
    *start = c.length;
    return c.length;
  }
  // The position equal to the length is included, since a boundary or a line end can lie after the
  // last unit.
  for (int32_t p = pos; p <= c.length; p++) {
    if (zero_width_holds(c, op, p)) {
      spend(p - pos + 1);
      *start = p;
      return p;
    }
  }
  spend(c.length - pos + 1);
  return -1;
}

int32_t find_backref(const match_context& c, const regexp_node& nd, int32_t pos, int32_t k,
                     int32_t* start) {
  int32_t from;
  int32_t size = referenced_text(c, nd, &from);
  if (size == 0) return -1;
  for (int32_t p = pos; p + size <= c.length;) {
    if (!text_at(c, p, from, size)) {
      p++;
      continue;
    }
    int32_t end = p + size;
    // The occurrence at p is already the first repetition, so the loop needs only k - 1 more
    // directly behind it.
    int32_t r = 1;
    while (r < k && text_at(c, end, from, size)) {
      end += size;
      r++;
    }
    if (r == k) {
      *start = p;
      return end;
    }
    p = end + 1;
  }
  return -1;
}

int32_t find_plain_group(const match_context& c, const regexp_node& nd, int32_t pos, int32_t k,
                         int32_t* start) {
  for (int32_t p = pos; p < c.length;) {
    int32_t first;
    int32_t end = sub_search(c, nd.sub_pattern, c.length, p, &first);
    if (end < 0) return -1;
    int32_t r = 1;
    for (; r < k; r++) {
      int32_t next = sub_match_at(c, nd.sub_pattern, c.length, end);
      if (next < 0) break;
      end = next;
    }
    if (r == k) {
      *start = first;
      return end;
    }
    p = end + 1;
  }
  return -1;
}

// The searching counterpart of regexp_match_node: the node may begin anywhere from pos on, and the
// place found is reported through start.
int32_t regexp_find_node(const match_context& c, int32_t i, int32_t pos, int32_t* start, int32_t k) {
  regexp_node& nd = c.nodes[i];
  spend(1);
  switch (nd.opcode) {
    case rx_run:
      return find_run(c, nd, pos, start);
    case rx_line_start:
    case rx_line_end:
    case rx_boundary:
    case rx_not_boundary:
      return find_zero_width(c, nd.opcode, pos, start);
    case rx_backref:
      return find_backref(c, nd, pos, k, start);
    case rx_group: {
      int32_t first;
      int32_t end = sub_search(c, nd.sub_pattern, c.length, pos, &first);
      capture_set(nd, end >= 0 ? first : 0, end >= 0 ? end : 0);
      *start = first;
      return end;
    }
    case rx_plain_group:
      return find_plain_group(c, nd, pos, k, start);
    default:
      break;
  }
  if (!single_unit(nd.opcode)) bad_command();
  return find_units(c, nd, pos, k, start);
}

// Extends node i from pos, after k repetitions, as far as its maximum and the subject allow. It
// does not fail: with nothing to add it returns pos.
int32_t regexp_match_more(const match_context& c, int32_t i, int32_t pos, int32_t k) {
  const regexp_node& nd = c.nodes[i];
  int64_t budget = more_budget(nd, k);
  if (budget < 1) return pos;
  if (single_unit(nd.opcode)) {
    // The cast to 32 bits is reached only when the budget is smaller than the remaining units, so
    // it cannot lose bits.
    if (passes_every(c, nd.opcode)) return budget >= c.length - pos ? c.length : pos + static_cast<int32_t>(budget);
    int32_t p = pos;
    for (; budget > 0 && p < c.length && unit_passes(c, nd, c.s[p]); budget--) p++;
    spend(p - pos + 1);
    return p;
  }
  if (nd.opcode == rx_backref) {
    int32_t from;
    int32_t size = referenced_text(c, nd, &from);
    if (size == 0) return pos;
    for (; budget > 0 && text_at(c, pos, from, size); budget--) pos += size;
    return pos;
  }
  if (nd.opcode == rx_plain_group) {
    for (; budget > 0 && pos < c.length; budget--) {
      int32_t end = sub_match_at(c, nd.sub_pattern, c.length, pos);
      // Covers failure (-1) as well as an empty match, which would make no progress and keep an
      // unlimited budget looping.
      if (end <= pos) break;
      pos = end;
    }
  }
  return pos;
}

// The start of a chain of sub-pattern matches from lower that ends exactly
// at at (at when there is none).
int32_t chain_back(const match_context& c, const regexp_node& nd, int32_t at, int32_t lower,
                   int64_t budget) {
  // For ab repeated in "xabab" with lower 0 and at 5, the search finds [1, 3), the chain goes on
  // to 5, and 1 is returned. With a budget of 1 that chain stops at 3, the next try finds [3, 5),
  // and the result is 3.
  for (int32_t p = lower; p < at;) {
    int32_t first;
    int32_t end = sub_search(c, nd.sub_pattern, c.length, p, &first);
    if (end < 0 || end == first) return at;
    int64_t count = 1;
    while (end < at && count < budget) {
      int32_t next = sub_match_at(c, nd.sub_pattern, c.length, end);
      if (next <= end) break;
      end = next;
      count++;
    }
    if (end == at) return first;
    p = first + 1;
  }
  return at;
}

// Moves left from at over repetitions of node i, never below lower, and returns where they begin.
// For a* before a rest found at 3 in "xaab" the result is 1.
int32_t regexp_extend_back(const match_context& c, int32_t at, int32_t lower, int32_t i) {
  const regexp_node& nd = c.nodes[i];
  int64_t budget = base_quantifier(nd) == rx_q_open ? INT64_MAX : nd.max;
  if (single_unit(nd.opcode)) {
    if (passes_every(c, nd.opcode)) return budget >= at - lower ? lower : at - static_cast<int32_t>(budget);
    int32_t p = at;
    for (; p > lower && budget > 0 && unit_passes(c, nd, c.s[p - 1]); budget--) p--;
    spend(at - p + 1);
    return p;
  }
  if (nd.opcode == rx_backref) {
    int32_t from;
    int32_t size = referenced_text(c, nd, &from);
    if (size == 0) return at;
    int32_t p = at;
    for (; p - size >= lower && budget > 0 && text_at(c, p - size, from, size); budget--) p -= size;
    return p;
  }
  if (nd.opcode == rx_plain_group) return chain_back(c, nd, at, lower, budget);
  return at;
}

// Note the parameter order: the end of the span comes before its start. The result is 1 or -1, not
// a position.
int32_t regexp_span_is_repeats(const match_context& c, int32_t to, int32_t from, int32_t i) {
  const regexp_node& nd = c.nodes[i];
  if (nd.opcode == rx_backref) {
    int32_t text;
    int32_t size = referenced_text(c, nd, &text);
    if (size == 0) return -1;
    for (int32_t p = from; p < to; p += size)
      if (p + size > to || !text_at(c, p, text, size)) return -1;
    return 1;
  }
  if (to <= from) return 1;
  if (single_unit(nd.opcode)) {
    spend(to - from);
    for (int32_t p = from; p < to; p++)
      if (!unit_passes(c, nd, c.s[p])) return -1;
    return 1;
  }
  if (nd.opcode != rx_plain_group) return -1;
  for (int32_t p = from; p < to;) {
    // Passing to as the subject length keeps a repetition from running past the gap.
    int32_t end = sub_match_at(c, nd.sub_pattern, to, p);
    if (end <= p) return -1;
    p = end;
  }
  return 1;
}

int32_t regexp_check_lookaround(const match_context& c, uint8_t assertion, value_handle sub,
                                int32_t from, int32_t start, int32_t end) {
  if (assertion == rx_lookahead || assertion == rx_not_lookahead) {
    // A lookahead is tested where the node ended, a lookbehind where it started.
    bool holds = sub_match_at(c, sub, c.length, end) >= 0;
    return holds == (assertion == rx_lookahead) ? 0 : -1;
  }
  bool found = false;
  // The subject is cut off at start, and a sub-match ending exactly there is wanted. For (?<=ab)c
  // in "xabc", from 0 and start 3, the sub-pattern is found at [1, 3) and its end 3 fits. A match
  // ending earlier makes the search resume one unit after its beginning.
  for (int32_t p = from; p < start;) {
    int32_t first;
    int32_t e = sub_search(c, sub, start, p, &first);
    if (e < 0) break;
    if (e == start) {
      found = true;
      break;
    }
    p = first + 1;
  }
  if (assertion == rx_lookbehind) return from < start && found ? 0 : -1;
  return found ? -1 : 0;
}

// Whether the gap [from, to) after the first repetitions of node i is made
// of further repetitions. For single units the gap always lies within the
// greedy extension, whose units all pass.
bool gap_is_repeats(const match_context& c, int32_t i, int32_t to, int32_t from) {
  if (single_unit(c.nodes[i].opcode)) return true;
  return regexp_span_is_repeats(c, to, from, i) == 1;
}

// Places nodes i + 1.. after node i, whose first repetitions end at e and
// whose greedy extension ends at m.
int32_t place_rest(const match_context& c, int32_t i, int32_t e, int32_t m) {
  int32_t s;
  if (is_lazy(c.nodes[i])) {
    // Lazy: the first place where the rest fits is taken, so the repetitions stay as few as
    // possible. A rest starting after m is out of reach of the repetitions.
    for (int32_t p = e; p <= m; p = s + 1) {
      int32_t r = regexp_search_from(c, i + 1, p, &s);
      if (r < 0 || s > m) return -1;
      if (gap_is_repeats(c, i, s, e)) return r;
    }
    return -1;
  }
  // Greedy: the longest extension is tried first, and counts only when the rest begins exactly at
  // m.
  int32_t r = regexp_search_from(c, i + 1, m, &s);
  if (r >= 0 && s == m) return r;
  int32_t best = -1;
  capture_saver saved(c, i + 1);
  // Goes through the possible starts from left to right and keeps the last good one. For a+ab on
  // "aaab", e is 1 and m is 3: the rest is not found from 3, but from 1 it is found at 2 with the
  // gap [1, 2), so the end is 4.
  for (int32_t p = e; p <= m; p = s + 1) {
    r = regexp_search_from(c, i + 1, p, &s);
    if (r < 0 || s > m) break;
    if (gap_is_repeats(c, i, s, e)) {
      best = r;
      // The next search overwrites the group nodes of the rest, even when it fails, so the
      // captures of the best placement are set aside here and put back after the loop.
      saved.save();
    }
  }
  if (best >= 0) saved.restore();
  return best;
}

bool lookaround_holds(const match_context& c, const regexp_node& nd, int32_t from, int32_t start,
                      int32_t end) {
  if (nd.assertion == 0) return true;
  return regexp_check_lookaround(c, nd.assertion, nd.sub_pattern, from, start, end) >= 0;
}

// The rest of an attempt after node i matched its first k repetitions from
// start to e.
int32_t continue_after(const match_context& c, int32_t i, int32_t e, int32_t k) {
  const regexp_node& nd = c.nodes[i];
  // Nodes with a fixed count come here too when they are last, so their max must not exceed k or
  // they would be extended.
  if (i + 1 == c.n) return is_lazy(nd) ? e : regexp_match_more(c, i, e, k);
  // With no choice in the number of repetitions, the next node has to match right at e.
  if (repeats_exactly(nd)) return regexp_match_here(c, e, i + 1);
  return place_rest(c, i, e, regexp_match_more(c, i, e, k));
}

int32_t regexp_match_here(const match_context& c, int32_t pos, int32_t i) {
  // The recursion goes one level deeper per node through continue_after, so a long pattern uses
  // stack even without nested groups.
  check_stack();
  const regexp_node& nd = c.nodes[i];
  if (zero_minimum(nd)) {
    // k = 0 because nothing has matched yet; the whole extension is optional and the rest may
    // start at pos itself.
    int32_t m = regexp_match_more(c, i, pos, 0);
    if (i + 1 == c.n) return is_lazy(nd) ? pos : m;
    return place_rest(c, i, pos, m);
  }
  int32_t k = first_repeats(nd);
  int32_t e = regexp_match_node(c, i, pos, k);
  if (e < 0) return -1;
  // Anchored matching has no search start: a lookbehind looks back to the
  // subject's start.
  if (!lookaround_holds(c, nd, 0, pos, e)) return -1;
  return continue_after(c, i, e, k);
}

int32_t regexp_search_from(const match_context& c, int32_t i, int32_t pos, int32_t* start) {
  check_stack();
  const regexp_node& nd = c.nodes[i];
  if (zero_minimum(nd)) {
    if (i + 1 == c.n) {
      *start = pos;
      return is_lazy(nd) ? pos : regexp_match_more(c, i, pos, 0);
    }
    int32_t rest_start;
    // A node that may be absent cannot guide the search, so the rest is located first and the node
    // is then stretched back from it, at most to pos. The end returned is that of the rest.
    int32_t r = regexp_search_from(c, i + 1, pos, &rest_start);
    if (r < 0) return -1;
    *start = regexp_extend_back(c, rest_start, pos, i);
    return r;
  }
  int32_t k = first_repeats(nd);
  for (int32_t p = pos; p < c.length;) {
    int32_t s0;
    int32_t e = regexp_find_node(c, i, p, &s0, k);
    if (e < 0) return -1;
    if (lookaround_holds(c, nd, pos, s0, e)) {
      int32_t r = continue_after(c, i, e, k);
      if (r >= 0) {
        *start = s0;
        return r;
      }
    }
    // Resumes one unit after the failed start, not after its end, because a match may begin inside
    // the failed one. For \dx on "12x" the digit at 0 fails, and the one at 1 gives [1, 3).
    p = s0 + 1;
  }
  return -1;
}

}  // namespace

// The selected sets are joined, so one hit is enough; bits of 0 select nothing and give 0.
int regexp_class_escape_test(uint8_t bits, char16_t u) {
  if ((bits & rx_bit_word) && is_word(u)) return 1;
  if ((bits & rx_bit_not_word) && !is_word(u)) return 1;
  if ((bits & rx_bit_digit) && is_digit(u)) return 1;
  if ((bits & rx_bit_not_digit) && !is_digit(u)) return 1;
  if ((bits & rx_bit_space) && is_space(u)) return 1;
  if ((bits & rx_bit_not_space) && !is_space(u)) return 1;
  return 0;
}

int32_t regexp_search(const char16_t* subject, int32_t length, int32_t start,
                      const regexp_block* b, int32_t* match_start, uint8_t flags,
                      const regexp_block** matched) {
  // Lives until return, so the nested calls for alternatives and sub-patterns count as inner
  // searches.
  search_guard guard;
  if (start < 0 || start >= length) return -1;
  if (regexp_is_alternatives(b)) {
    const value_handle* list = regexp_alternative_list(b);
    int32_t best_end = -1;
    int32_t best_start = 0;
    for (uint32_t k = 0; k < regexp_as_alternatives(b)->count; k++) {
      int32_t s;
      const regexp_block* which = nullptr;
      int32_t e = regexp_search(subject, length, start, regexp_of(list[k]), &s, flags, &which);
      // Only a strictly smaller start replaces the best, so of two alternatives starting at the
      // same place the earlier one wins: a|ab on "ab" gives [0, 1), while b|ab gives [0, 2).
      if (e < 0 || (best_end >= 0 && s >= best_start)) continue;
      best_end = e;
      best_start = s;
      if (matched != nullptr) *matched = which;
      if (s == start) break;  // no later alternative can start further left
    }
    *match_start = best_start;
    return best_end;
  }
  // The functions below read node 0 without a check of their own.
  if (b->node_count == 0) return -1;
  match_context c{subject, length, flags, regexp_nodes(b), b->node_count, regexp_pool(b)};
  if (matched != nullptr) *matched = b;
  // A sticky search does not scan: the first node has to match at start itself.
  if (flags & regexp_flag_sticky) {
    *match_start = start;
    return regexp_match_here(c, start, 0);
  }
  return regexp_search_from(c, 0, start, match_start);
}

}  // namespace zolk
