// The RegExp compiler: one left-to-right pass per alternative builds the
// node array and the literal pool; group and lookaround contents are
// compiled as patterns of their own.
#include "builtins/regexp_compiler.h"

#include <cstring>

#include "builtins/regexp_buffers.h"
#include "engine/api.h"
#include "engine/regexp_layout.h"

namespace zolk {

namespace {

// Compiles regular expressions into trees of blocks and frees such trees. regexp_literal and
// regexp_new both end in regexp_compile_text, which converts the pattern to UTF-16 and passes it
// on to compile_pattern. That runs one alternative_builder per alternative, and the builder's
// group method calls compile_pattern again for the content, one level deeper. Inside a builder the
// constructs share one open node and one pool: close_run has to come before a construct claims the
// open node, and start_node opens the next. finish copies the result into blocks.
constexpr int32_t field_limit = 65535;
constexpr int32_t group_name_limit = 200;
// next_capture returns the number as a single byte, which the node keeps in aux, so 255 is the
// highest that survives the cast.
constexpr int32_t capture_limit = 255;

bool is_hex(char16_t c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}
int32_t hex_value(char16_t c) {
  // Expects a unit that passed is_hex. Digits sort below capitals and capitals below small
  // letters, so two comparisons are enough: 'f' gives 102 - 97 + 10 = 15.
  if (c <= '9') return c - '0';
  if (c >= 'a') return c - 'a' + 10;
  return c - 'A' + 10;
}
bool is_name_unit(char16_t c, bool first) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_' ||
         (!first && c >= '0' && c <= '9');
}

value_handle compile_pattern(const char16_t* p, int32_t length, uint8_t flags, uint32_t depth);

// The state of one alternative's compilation. The current node is open: it
// collects the literal run at its pool offset until a construct of its own
// closes the run.
class alternative_builder {
 public:
  // Opens the first node at pool offset 0, so current() is valid before anything is read. Only the
  // pattern pointer is kept, so the units must outlive the builder.
  alternative_builder(const char16_t* p, int32_t length, uint8_t flags, uint32_t depth)
      : p_(p), length_(length), flags_(flags), depth_(depth) {
    nodes_.push(regexp_node{});
    nodes_[0].len = 1;
  }

  // Compiles from start; returns the position after the alternative.
  int32_t run(int32_t i, value_handle* out) {
    // A 0 unit ends the pattern just as its length does. length_ is returned then, so
    // compile_pattern's loop stops instead of resuming after the 0.
    while (i < length_ && p_[i] != 0) {
      char16_t u = p_[i];
      // Groups, classes and escapes are consumed whole by step, so a '|' seen here separates
      // alternatives of this pattern. For ab|c the first run returns 3, where c starts.
      if (u == '|') {
        *out = finish();
        return i + 1;
      }
      i = step(i, u);
    }
    *out = finish();
    return length_;
  }

 private:
  // Past the end this reads as 0, which matches no syntax character or hex digit, so looking
  // several units ahead needs no bounds checks.
  char16_t at(int32_t j) const { return j < length_ ? p_[j] : 0; }
  // The reference is lost when start_node makes the node array grow; fetch it again after that.
  regexp_node& current() { return nodes_[current_]; }
  char16_t fold(char16_t u) const {
    return (flags_ & regexp_flag_ignore_case) && u >= 'a' && u <= 'z' ? static_cast<char16_t>(u - 32)
                                                                     : u;
  }
  const char* excerpt() const {
    static char text[400];
    wide_to_multi(p_, length_ < 120 ? length_ : 120, text, sizeof text - 1);
    return text;
  }
  [[noreturn]] void too_long() const {
    raise_parse_error(4786, "正規表現が長すぎます");
  }

  // Nodes keep pool offsets and lengths in 16 bits, so the pool stops at 65535 units and those
  // casts lose nothing.
  void pool_push(char16_t u) {
    if (pool_.size() >= field_limit) too_long();
    pool_.push(u);
  }
  int32_t run_length() { return pool_.size() - current().pool_offset; }

  // The new node begins where the pool ends now. A terminator must be pushed before this call, or
  // it would count as the first unit of the next run.
  void start_node() {
    if (current_ + 1 >= field_limit) too_long();
    current_++;
    nodes_.push(regexp_node{});
    current().pool_offset = static_cast<uint16_t>(pool_.size());
    current().len = 1;
  }
  // A node of its own follows: the literal run becomes a node.
  void close_run() {
    // With no pending units the open node stays open, and the construct can claim it together with
    // a lookbehind already attached to it.
    int32_t n = run_length();
    if (n == 0) return;
    current().opcode = n == 1 ? rx_unit : rx_run;
    current().len = static_cast<uint16_t>(n);
    pool_push(0);
    start_node();
  }
  void complete(uint8_t opcode) {
    current().opcode = opcode;
    start_node();
  }

  int32_t step(int32_t i, char16_t u) {
    switch (u) {
      case '\\':
        return escape(i);
      case '[':
        return klass(i);
      case '(':
        return group(i);
      case '*':
      case '+':
      case '?':
        return repeat(i);
      case '{':
        return brace(i);
      case '.':
        close_run();
        complete(rx_any);
        return i + 1;
      case '^':
        if (current_ != 0) raise_parse_error(4685, "'%s'のォーマット不正 ($)", excerpt());
        close_run();
        anchor(rx_line_start);
        return i + 1;
      case '$':
        // '$' is accepted only as the last unit or right before '|'. Group content is a pattern of
        // its own with its own length, so (a$) passes.
        if (i + 1 < length_ && p_[i + 1] != '|')
          raise_parse_error(4687, "'%s'のォーマット不正 ($)", excerpt());
        close_run();
        anchor(rx_line_end);
        return i + 1;
      default:
        pool_push(fold(u));
        return i + 1;
    }
  }

  void anchor(uint8_t opcode) {
    current().len = 0;
    pool_push(0);
    complete(opcode);
  }

  // Escapes for a single unit join the open run, so a\.b stays one run of three units. Shorthands
  // and boundaries close the run and take a node. Digits 1 to 9 refer back to a group, and what
  // remains must be a coded unit or the pattern is refused.
  int32_t escape(int32_t i) {
    if (i + 1 >= length_) raise_parse_error(4710, "正規表現のフォーマット不正");
    char16_t e = p_[i + 1];
    switch (e) {
      case '$': case '(': case ')': case '.': case '/': case '?': case '[':
      case '\\': case ']': case '^': case '{': case '|': case '}':
        pool_push(e);
        return i + 2;
      case 'n': pool_push(10); return i + 2;
      case 'r': pool_push(13); return i + 2;
      case 't': pool_push(9); return i + 2;
      case 'f': pool_push(12); return i + 2;
      case 'v': pool_push(11); return i + 2;
      case '0': pool_push(0); return i + 2;
      case 'b': case 'B':
        close_run();
        current().len = 0;
        complete(e == 'b' ? rx_boundary : rx_not_boundary);
        return i + 2;
      case 'd': close_run(); complete(rx_digit); return i + 2;
      case 'D': close_run(); complete(rx_not_digit); return i + 2;
      case 's': close_run(); complete(rx_space); return i + 2;
      case 'S': close_run(); complete(rx_not_space); return i + 2;
      case 'w': close_run(); complete(rx_word); return i + 2;
      case 'W': close_run(); complete(rx_not_word); return i + 2;
      default:
        break;
    }
    if (e >= '1' && e <= '9') return back_reference(i, static_cast<uint8_t>(e - '0'));
    char16_t unit;
    int32_t next = coded_unit(i, &unit, 4690, 4695, 4700, "正規表現の文字不正");
    if (next < 0) raise_parse_error(4715, "正規表現のフォーマット不正");
    pool_push(unit);
    return next;
  }

  // \cX, \xHH, \uHHHH, \u{HHHH} at i; -1 when the escape is none of them.
  int32_t coded_unit(int32_t i, char16_t* unit, uint32_t c_code, uint32_t x_code, uint32_t u_code,
                     const char* message) const {
    char16_t e = at(i + 1);
    if (e == 'c') {
      char16_t x = at(i + 2);
      if (x < 'A' || x > 'Z') raise_parse_error(c_code, "%s", message);
      *unit = static_cast<char16_t>(x - 64);
      return i + 3;
    }
    if (e == 'x') {
      if (!is_hex(at(i + 2)) || !is_hex(at(i + 3))) raise_parse_error(x_code, "%s", message);
      *unit = static_cast<char16_t>(hex_value(at(i + 2)) * 16 + hex_value(at(i + 3)));
      return i + 4;
    }
    if (e != 'u') return -1;
    int32_t first = at(i + 2) == '{' ? i + 3 : i + 2;
    uint32_t value = 0;
    for (int32_t k = 0; k < 4; k++) {
      if (!is_hex(at(first + k))) raise_parse_error(u_code, "%s", message);
      value = value * 16 + static_cast<uint32_t>(hex_value(at(first + k)));
    }
    *unit = static_cast<char16_t>(value);
    if (first == i + 2) return i + 6;
    if (at(first + 4) != '}') raise_parse_error(u_code, "%s", message);
    return i + 8;
  }

  int32_t back_reference(int32_t i, uint8_t number) {
    close_run();
    // Looks only at finished nodes of this builder, so the group must be closed already and stand
    // in the same alternative. A reference to a later group, or to one outside the enclosing
    // group, raises.
    for (int32_t j = current_ - 1; j >= 0; j--) {
      if (nodes_[j].opcode == rx_group && nodes_[j].aux == number) {
        current().aux = number;
        // A back reference has no units in the pool, so pool_offset holds the index of the group's
        // node instead.
        current().pool_offset = static_cast<uint16_t>(j);
        complete(rx_backref);
        return i + 2;
      }
    }
    raise_parse_error(4705, "正規表現のフォーマット不正 (\\0 ... \\9)");
  }

  // A class: members at the open node's pool offset.
  int32_t klass(int32_t i) {
    close_run();
    // Without this case the ']' of [^] would end an empty class and raise, as it does for [].
    if (at(i + 1) == '^' && at(i + 2) == ']') {
      complete(rx_every);
      return i + 3;
    }
    uint8_t opcode = rx_class;
    int32_t j = i + 1;
    if (at(j) == '^') {
      opcode = rx_not_class;
      j++;
    }
    class_state c{};
    int32_t base = current().pool_offset;
    for (;;) {
      if (j >= length_ || p_[j] == 0) raise_parse_error(4775, "正規表現のフォーマット不正 ([ ])");
      char16_t u = p_[j];
      if (u == ']') break;
      // A '-' makes a range only after a member. In [-a] it is a plain unit, and in [\d-] too,
      // since shorthands set bits and add no member.
      if (u == '-' && c.members > 0) {
        j = class_range(j, c);
      } else if (u == '\\') {
        j = class_escape(j, c);
      } else {
        // The unit as written is kept for ranges. With flag i, [a-c] must run on from 'a'; from
        // the stored 'A' it would take in everything between 'B' and 'c'.
        member(c, u, fold(u));
        j++;
      }
    }
    // Shorthands add no units, so this 0 gives [\d] a count of 1 and gets it past the empty check.
    // For [ab\d] the count is 3.
    if (c.bits != 0) pool_push(0);
    int32_t count = pool_.size() - base;
    if (count == 0) raise_parse_error(4600, "正規表現のフォーマット不正 (%s)", "[ ]");
    current().len = static_cast<uint16_t>(count);
    current().aux = c.bits;
    pool_push(0);
    complete(opcode);
    return j + 1;
  }

  struct class_state {
    uint8_t bits;
    int32_t members;
    char16_t last;  // the member written last, as written
  };
  void member(class_state& c, char16_t written, char16_t stored) {
    pool_push(stored);
    c.last = written;
    c.members++;
  }

  // The lower end is already in the pool, so [a-d] adds only b, c and d. The upper end must be
  // greater, so [b-b] raises.
  int32_t class_range(int32_t j, class_state& c) {
    char16_t upper = at(j + 1);
    if (upper == 0 || upper <= c.last)
      raise_parse_error(4720, "正規表現のフォーマット不正 ([ - ])");
    if (pool_.size() + (upper - c.last) > field_limit) too_long();
    // Counts in 32 bits: a 16-bit counter would wrap after 0xFFFF and never get past upper.
    for (uint32_t u = c.last + 1u; u <= upper; u++) pool_push(fold(static_cast<char16_t>(u)));
    c.last = upper;
    c.members++;
    return j + 2;
  }

  int32_t class_escape(int32_t j, class_state& c) {
    if (j + 1 >= length_) raise_parse_error(4740, "正規表現のエスケープ不正");
    char16_t e = p_[j + 1];
    switch (e) {
      case '-': case '[': case '\\': case ']': member(c, e, e); return j + 2;
      case 'n': member(c, 10, 10); return j + 2;
      case 'r': member(c, 13, 13); return j + 2;
      case 't': member(c, 9, 9); return j + 2;
      case 'w': c.bits |= rx_bit_word; return j + 2;
      case 'W': c.bits |= rx_bit_not_word; return j + 2;
      case 'd': c.bits |= rx_bit_digit; return j + 2;
      case 'D': c.bits |= rx_bit_not_digit; return j + 2;
      case 's': c.bits |= rx_bit_space; return j + 2;
      case 'S': c.bits |= rx_bit_not_space; return j + 2;
      default:
        break;
    }
    char16_t unit;
    int32_t next = coded_unit(j, &unit, 4725, 4730, 4735, "正規表現の文字不正");
    if (next < 0) raise_parse_error(4745, "正規表現のエスケープ不正");
    member(c, unit, unit);
    return next;
  }

  // Gives the quantifier to the right node; the quantified node is then
  // the one before the current node.
  void bind_quantifier(uint8_t quantifier, const char* text) {
    int32_t n = run_length();
    // With no open run the quantifier goes to the node just finished, such as a class. If that
    // node is a literal, a quantifier or a lookaround has already closed it, so a{2}{3} raises.
    if (n == 0) {
      if (current_ == 0) raise_parse_error(4605, "正規表現のフォーマット不正 (%s)", text);
      regexp_node& before = nodes_[current_ - 1];
      if (before.opcode == rx_run || before.opcode == rx_unit)
        raise_parse_error(4610, "正規表現のフォーマット不正 (%s)", text);
      before.quantifier = quantifier;
      return;
    }
    if (n > 1) {
      // The run's last unit becomes a node of its own.
      int32_t offset = current().pool_offset;
      char16_t last = pool_[offset + n - 1];
      // For abc* the slot of c becomes the terminator of ab, then c is pushed again under a new
      // node. The pool ends up as a b 0 c 0, and only c is repeated.
      pool_[offset + n - 1] = 0;
      current().opcode = n == 2 ? rx_unit : rx_run;
      current().len = static_cast<uint16_t>(n - 1);
      start_node();
      pool_push(last);
    }
    close_run();
    nodes_[current_ - 1].quantifier = quantifier;
  }

  int32_t repeat(int32_t i) {
    char16_t c = p_[i];
    const char* text = c == '*' ? "*" : c == '+' ? "+" : "?";
    uint8_t quantifier = c == '?' ? rx_q_optional : rx_q_open;
    char16_t next = at(i + 1);
    if (next == '?') {
      quantifier |= rx_q_lazy;
      i++;
    } else if (next == '*' || next == '+') {
      if (c == '*') raise_parse_error(4655, "'%s'のフォーマット不正 (*)", excerpt());
      if (c == '+') raise_parse_error(4665, "'%s'のフーマット不正 (*+)", excerpt());
      raise_parse_error(4675, "'%s'のォーマット不正 (*)", excerpt());
    }
    bind_quantifier(quantifier, text);
    regexp_node& q = nodes_[current_ - 1];
    // Checked after binding, because only then is the target known. Boundaries and capturing
    // groups cannot be repeated; (?:...) groups can.
    if (q.opcode == rx_boundary || q.opcode == rx_not_boundary || q.opcode == rx_group) {
      if (c == '*') raise_parse_error(4660, "'%s'のフォーマット不正 (*)", excerpt());
      if (c == '+') raise_parse_error(4670, "'%s'のォーマット不正 (+)", excerpt());
      raise_parse_error(4680, "'%s'のォーマット不正 (?)", excerpt());
    }
    q.min = c == '+' ? 1 : 0;
    q.max = c == '?' ? 1 : rx_unbounded;
    return i + 1;
  }

  int32_t brace(int32_t i) {
    // The exact form is provisional, and the text in the braces settles the final one. Binding
    // first means that a missing target is reported before a bad number.
    bind_quantifier(rx_q_exact, "{ }");
    regexp_node& q = nodes_[current_ - 1];
    if (q.opcode == rx_boundary || q.opcode == rx_not_boundary || q.opcode == rx_group)
      raise_parse_error(4620, "'%s'のフォーマット不正 ({ })", excerpt());
    uint32_t number = 0;
    int32_t digits = 0;
    int32_t j = i + 1;
    for (;; j++) {
      if (j >= length_) raise_parse_error(4780, "正規表現のフォーマット不正 ([ ])");
      char16_t c = p_[j];
      if (c >= '0' && c <= '9') {
        // Stops growing once above 100000, so the value never exceeds 100000 * 10 + 9 = 1000009
        // and a long digit string cannot overflow.
        number = number > 100000 ? number : number * 10 + (c - '0');
        digits++;
        continue;
      }
      // The lower bound must be given and be at least 1, so {0,3} and {,3} are both refused.
      bool valid = digits > 0 && number >= 1 && number <= rx_unbounded;
      if (c == '}') {
        if (!valid) raise_parse_error(4750, "正規表現のフォーマット不正 ({ })");
        q.quantifier = rx_q_exact;
        q.min = static_cast<uint16_t>(number);
        return at(j + 1) == '?' ? j + 2 : j + 1;
      }
      if (c != ',') raise_parse_error(4760, "正規表現の数字フォーマット不正 { }");
      if (!valid) raise_parse_error(4755, "正規表現のフォーマット不正 ({ })");
      q.quantifier = rx_q_open;
      q.min = static_cast<uint16_t>(number);
      q.max = rx_unbounded;
      break;
    }
    number = 0;
    digits = 0;
    for (j++;; j++) {
      if (j >= length_) raise_parse_error(4780, "正規表現のフォーマット不正 ([ ])");
      char16_t c = p_[j];
      if (c >= '0' && c <= '9') {
        number = number > 100000 ? number : number * 10 + (c - '0');
        digits++;
        continue;
      }
      if (c != '}') raise_parse_error(4770, "正規表現の数字フォーマット不正 { }");
      bool lazy = at(j + 1) == '?';
      // {2,} keeps the open form set above, while {2,5} becomes a range with max 5. Equal bounds
      // pass, but {5,2} raises.
      if (digits == 0) {
        q.quantifier = lazy ? rx_q_open | rx_q_lazy : rx_q_open;
      } else {
        if (number < q.min || number > rx_unbounded)
          raise_parse_error(4765, "正規表現のフォーマット不正");
        q.quantifier = lazy ? rx_q_range | rx_q_lazy : rx_q_range;
        q.max = static_cast<uint16_t>(number);
      }
      return lazy ? j + 2 : j + 1;
    }
  }

  // The ')' that closes a group whose content starts at j; -1 when none.
  int32_t closing_paren(int32_t j) const {
    int32_t depth = 0;
    for (int32_t k = j; k < length_; k++) {
      char16_t c = p_[k];
      // Reading p_[k - 1] is valid even in the first round, because the group's '(' comes before
      // the content and j is therefore at least 1.
      if ((c != '(' && c != ')') || p_[k - 1] == '\\') continue;
      if (c == '(') {
        depth++;
      } else if (depth == 0) {
        return k;
      } else {
        depth--;
      }
    }
    return -1;
  }

  // Counts per builder: (a)(b) gets 1 and 2, while captures inside a group's content start again
  // at 1.
  uint8_t next_capture() {
    if (++captures_ > capture_limit) raise_parse_error(4632, "RegExp グループ不正");
    return static_cast<uint8_t>(captures_);
  }

  // (?<name>: the name's atom; *j moves to the content.
  name_atom group_name(int32_t* j) {
    int32_t first = *j;
    int32_t gt = first;
    while (gt < length_ && p_[gt] != '>') gt++;
    if (gt >= length_) raise_parse_error(4635, "'%s'のフォーマット不正 (、)", excerpt());
    char name[group_name_limit];
    int32_t n = gt - first;
    for (int32_t k = 0; k < n; k++)
      if (!is_name_unit(p_[first + k], k == 0)) raise_parse_error(4625, "RegExp グループ不正");
    // Must come before the copy, because name holds group_name_limit bytes and n can be as long as
    // the pattern.
    if (n > group_name_limit) raise_parse_error(4630, "RegExp グループ不正");
    for (int32_t k = 0; k < n; k++) name[k] = static_cast<char>(p_[first + k]);
    *j = gt + 1;
    uint32_t length = static_cast<uint32_t>(n);
    return atom_intern(name, length, name_hash(name, length));
  }

  // Reads the prefix to settle the kind, compiles the content as its own pattern, then attaches
  // it. A group takes the open node, a lookahead goes on the node before it, and a lookbehind
  // waits on the open node for what follows.
  int32_t group(int32_t i) {
    close_run();
    int32_t j = i + 1;
    uint8_t kind = rx_group;
    name_atom name = 0;
    if (at(j) == '?') {
      char16_t k = at(j + 1);
      char16_t k2 = at(j + 2);
      if (k == ':') {
        kind = rx_plain_group;
      } else if (k == '=') {
        kind = rx_lookahead;
      } else if (k == '!') {
        kind = rx_not_lookahead;
      } else if (k == '<' && k2 == '=') {
        kind = rx_lookbehind;
      } else if (k == '<' && k2 == '!') {
        kind = rx_not_lookbehind;
      } else if (k != '<') {
        raise_parse_error(4615, "'%s'のフォーマット不正 (?)", excerpt());
      }
      // Skips 3 units for ?<= and ?<!, otherwise 2. In (?<name> the 2 lands on the first unit of
      // the name, and group_name moves j past the '>'.
      j += kind == rx_lookbehind || kind == rx_not_lookbehind ? 3 : 2;
      if (kind == rx_group) name = group_name(&j);
    }
    int32_t close = closing_paren(j);
    // closing_paren gives -1 when there is no partner and j when the content is empty, so one test
    // refuses both.
    if (close <= j) raise_parse_error(4640, "'%s'のフォーマット不正 (、)", excerpt());
    // Compiling goes one call deeper for each group level, and so does regexp_free_tree; this
    // limit bounds the recursion of both.
    if (depth_ + 1 > regexp_nesting_limit) raise_parse_error(4642, "正規表現の入れ子が深すぎます");
    value_handle content = compile_pattern(p_ + j, close - j, flags_, depth_ + 1);
    if (kind == rx_group || kind == rx_plain_group) {
      // close_run left the open node empty, so a sub_pattern found here is a waiting lookbehind,
      // and the group would overwrite it.
      if (current().sub_pattern != 0) lookbehind_misplaced();
      regexp_node& g = current();
      g = regexp_node{};
      g.sub_pattern = content;
      g.opcode = kind;
      if (kind == rx_group) {
        g.aux = next_capture();
        g.group_name = name;
      }
      start_node();
    } else if (kind == rx_lookahead || kind == rx_not_lookahead) {
      char16_t after = at(close + 1);
      if (after == '{' || after == '*' || after == '+' || after == '?')
        raise_parse_error(4645, "'%s'のフォーマット不正 (?=...)、(?!...)", excerpt());
      // A node has one slot for content, so a lookahead is refused after a group, after another
      // lookahead, and at the start of an alternative.
      if (current_ == 0 || nodes_[current_ - 1].sub_pattern != 0 ||
          nodes_[current_ - 1].assertion != 0)
        raise_parse_error(4646, "'%s'のフォーマット不正 (?=...)、(?!...)", excerpt());
      nodes_[current_ - 1].assertion = kind;
      nodes_[current_ - 1].sub_pattern = content;
    } else {
      if (close + 1 >= length_)
        raise_parse_error(4650, "'%s'のフォーマット不正 (?<=...)。(?<!...)", excerpt());
      if (current().sub_pattern != 0) lookbehind_misplaced();
      current().assertion = kind;
      current().sub_pattern = content;
    }
    return close + 1;
  }

  // A lookbehind whose node never comes, or that would share its node with
  // a group or another lookbehind.
  [[noreturn]] void lookbehind_misplaced() const {
    raise_parse_error(4651, "'%s'のフォーマット不正 (?<=...)。(?<!...)", excerpt());
  }

  value_handle finish() {
    // Catches (?<=a)|b, which passes the check in group because units follow, yet the alternative
    // ends before anything claims the lookbehind's node.
    if (run_length() == 0 && current().sub_pattern != 0) lookbehind_misplaced();
    close_run();
    int32_t n = current_;
    if (n == 0) raise_parse_error(4785, "正規表現のフォーマット不正 (パターンなし)");
    int32_t pool_length = pool_.size();
    void* memory;
    block_handle b = block_alloc(static_cast<int32_t>(regexp_block_bytes(pool_length)), &memory);
    std::memset(memory, 0, regexp_block_bytes(pool_length));
    auto* block = static_cast<regexp_block*>(memory);
    block->header = static_cast<uint8_t>(value_kind::regexp);
    block->flags = flags_;
    block->node_count = static_cast<uint16_t>(n);
    block->pool_length = static_cast<uint16_t>(pool_length);
    if (pool_length > 0) std::memcpy(regexp_pool(block), pool_.data(), pool_length * 2u);
    void* node_memory;
    // Makes room for one node more than n. It stays zeroed after the last real node, and
    // node_count leaves it out.
    uint32_t node_bytes = regexp_node_size * static_cast<uint32_t>(n + 1);
    block_handle nodes = block_alloc(static_cast<int32_t>(node_bytes), &node_memory);
    std::memset(node_memory, 0, node_bytes);
    std::memcpy(node_memory, nodes_.data(), regexp_node_size * static_cast<uint32_t>(n));
    regexp_of(make_handle(value_kind::regexp, b))->nodes = nodes;
    return make_handle(value_kind::regexp, b);
  }

  const char16_t* p_;
  int32_t length_;
  uint8_t flags_;
  uint32_t depth_;
  work_array<regexp_node, 16> nodes_;
  work_array<char16_t, 64> pool_;
  int32_t current_ = 0;
  int32_t captures_ = 0;
};

value_handle compile_pattern(const char16_t* p, int32_t length, uint8_t flags, uint32_t depth) {
  if (length <= 0) raise_parse_error(4790, "正規表現のフォーマット不正 (パターンなし)");
  // This bit tells a list block from a pattern block when the tree is freed. It is cleared for the
  // builders and set only on the list made below.
  flags &= static_cast<uint8_t>(~regexp_flag_alternatives);
  work_array<value_handle, 8> list;
  int32_t position = 0;
  while (position < length) {
    value_handle h;
    alternative_builder builder(p, length, flags, depth);
    position = builder.run(position, &h);
    list.push(h);
  }
  if (list.size() == 1) return list[0];
  if (list.size() > field_limit) raise_parse_error(4786, "正規表現が長すぎます");
  void* memory;
  block_handle b = block_alloc(regexp_alternatives_size, &memory);
  std::memset(memory, 0, regexp_alternatives_size);
  void* slots;
  uint32_t slot_bytes = 4u * static_cast<uint32_t>(list.size()) + 4;
  block_handle array = block_alloc(static_cast<int32_t>(slot_bytes), &slots);
  std::memset(slots, 0, slot_bytes);
  std::memcpy(slots, list.data(), 4u * static_cast<uint32_t>(list.size()));
  auto* alternatives = static_cast<regexp_alternatives*>(block_ptr(b));
  alternatives->header = static_cast<uint8_t>(value_kind::regexp);
  alternatives->flags = flags | regexp_flag_alternatives;
  alternatives->count = static_cast<uint16_t>(list.size());
  alternatives->list = array;
  return make_handle(value_kind::regexp, b);
}

}  // namespace

value_handle regexp_compile(const char16_t* pattern, int32_t length, uint8_t flags) {
  return compile_pattern(pattern, length, flags, 0);
}

// Compiles a single alternative, so a caller can walk a pattern piece by piece: for ab|c, start 0
// returns 3 and start 3 returns 4, the length. An alternative without content raises.
int32_t regexp_compile_alternative(const char16_t* pattern, int32_t length, int32_t start,
                                   uint8_t flags, value_handle* out) {
  alternative_builder builder(pattern, length, flags, 0);
  return builder.run(start, out);
}

// Flags are or-ed together, so order and repeats make no difference. A 'u' is accepted but sets no
// bit.
uint8_t regexp_parse_flags(const char* text) {
  uint8_t flags = 0;
  for (const char* c = text; *c != '\0'; c++) {
    switch (*c) {
      case 'g': flags |= regexp_flag_global; break;
      case 'i': flags |= regexp_flag_ignore_case; break;
      case 'm': flags |= regexp_flag_multiline; break;
      case 's': flags |= regexp_flag_dot_all; break;
      case 'y': flags |= regexp_flag_sticky; break;
      case 'u': break;
      default:
        raise_parse_error(4795, "正規表現のオプション不正(%s)", text_snippet(text, 256));
    }
  }
  return flags;
}

value_handle regexp_compile_text(const char* text, uint32_t length, uint8_t flags) {
  if (length == 0 || length > 0x3FFFFFFF) raise_parse_error(4800, "文字のEncode変換不正");
  work_array<char16_t, 512> units;
  // Room for the units and a 0 on each side, since UTF-8 never converts to more UTF-16 units than
  // it has bytes.
  units.reserve(static_cast<int64_t>(length) + 2);
  units[0] = 0;
  int32_t n = MultiToWide(text, static_cast<int32_t>(length), units.data() + 1,
                          static_cast<int32_t>(length) + 1);
  if (n <= 0) raise_parse_error(4800, "文字のEncode変換不正");
  units[n + 1] = 0;
  return regexp_compile(units.data() + 1, n, flags);
}

char* regexp_literal(char* text, value_handle* out) {
  int32_t close = -1;
  for (int32_t j = 0; text[j] != '\0'; j++) {
    // text begins just after the opening slash, and a slash behind a backslash does not close the
    // literal. For a\/b/gi the close is at 4, the flags are gi, and the result points at position
    // 7.
    if (text[j] == '/' && (j == 0 || text[j - 1] != '\\')) {
      close = j;
      break;
    }
  }
  if (close < 0) raise_parse_error(4805, "正規表現のフォーマット不正 (/)");
  int32_t end = close + 1;
  auto is_letter = [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); };
  while (is_letter(text[end])) end++;
  int32_t letters = end - close - 1;
  char flag_text[256];
  if (letters > 255)
    raise_parse_error(4795, "正規表現のオプション不正(%s)", text_snippet(text + close + 1, 256));
  std::memcpy(flag_text, text + close + 1, static_cast<size_t>(letters));
  flag_text[letters] = '\0';
  uint8_t flags = regexp_parse_flags(flag_text);
  *out = regexp_compile_text(text, static_cast<uint32_t>(close), flags);
  return text + end;
}

value_handle regexp_new(op_node* node) {
  uint32_t n = node_operand_count(node);
  if (n == 0) raise_eval_error(5085, "正規表現のパターン不正(非文字列)");
  value_handle pattern = eval_value(node_operand(node, 0));
  // Holds the pattern string while the flag operand is evaluated, as its text is read only after
  // that.
  value_hold pattern_hold(pattern);
  if (kind_of(pattern) != value_kind::string)
    raise_eval_error(5085, "正規表現のパターン不正(非文字列)");
  uint8_t flags = 0;
  if (n == 2) {
    value_handle flag_value = eval_value(node_operand(node, 1));
    value_hold flag_hold(flag_value);
    if (kind_of(flag_value) != value_kind::string)
      raise_eval_error(5090, "正規表現のオプション不正(非文字列)");
    flags = regexp_parse_flags(string_text(flag_value, nullptr));
  }
  uint32_t length;
  const char* text = string_text(pattern, &length);
  return regexp_compile_text(text, length, flags);
}

// Frees the children first, because the list or node array that names them is read during the walk
// and must be freed after it.
void regexp_free_tree(value_handle pattern) {
  regexp_block* b = regexp_of(pattern);
  if (regexp_is_alternatives(b)) {
    const value_handle* list = regexp_alternative_list(b);
    for (uint32_t k = 0; k < regexp_as_alternatives(b)->count; k++) regexp_free_tree(list[k]);
    block_free(regexp_as_alternatives(b)->list);
  } else {
    const regexp_node* nodes = regexp_nodes(b);
    for (uint32_t k = 0; k < b->node_count; k++)
      if (nodes[k].sub_pattern != 0) regexp_free_tree(nodes[k].sub_pattern);
    block_free(b->nodes);
  }
  block_free(pattern & 0xFFFFFF);
}

}  // namespace zolk
