// The walk that checks a placed module image. Cells are visited once, in
// image order; each checks its own fields and the blocks it owns. Handles
// must name image cells of their kind that come earlier in the image (so
// trees are finite and their depth is known in the same pass) or blocks
// wholly inside the image's used words, each block owned once.
#include "host/module_image_check.h"

#include <cstring>

#include "builtins/regexp_compiler.h"
#include "engine/regexp_layout.h"
#include "engine/names.h"
#include "engine/node_forms.h"
#include "engine/opcodes.h"
#include "engine/tree_shapes.h"
#include "engine/value_store.h"
#include "host/module_image.h"

namespace zolk {

namespace {

// Checks cells in index order, sending their handles through a few shared gates: find_cell and
// hold for cells, range and block for arena words, atom for names. Three tallies grow during the
// walk: holders per cell, depth per cell and one owned bit per arena word. Cells are walked before
// the statements are counted, and header counts are compared last, when the holder tally is
// complete. check_name_table stands apart and shares none of this state. A failure raises at once
// with a word for the broken rule, so later steps can rely on earlier ones having passed.
uint32_t read_u32(const uint8_t* p) {
  uint32_t v;
  std::memcpy(&v, p, 4);
  return v;
}

constexpr uint32_t kind_bit(value_kind k) { return 1u << static_cast<uint32_t>(k); }
// RegExp is absent because its handle names an arena block, not a cell; value() sends it to
// regexp() before this mask is used.
constexpr uint32_t cell_value_kinds = kind_bit(value_kind::integer) | kind_bit(value_kind::float_) |
                                      kind_bit(value_kind::string) | kind_bit(value_kind::array) |
                                      kind_bit(value_kind::assoc) | kind_bit(value_kind::hash) |
                                      kind_bit(value_kind::op_node) | kind_bit(value_kind::function);
constexpr uint32_t node_kind = kind_bit(value_kind::op_node);
constexpr uint32_t argument_limit = 256;
// The tally stops here, so a cell with very many holders cannot wrap its 16-bit counter back to a
// small number that its header would seem to cover.
constexpr uint16_t saturated_holders = 15;

struct checker {
  const image_extent& im;
  uint32_t atoms;
  uint16_t* holders = nullptr;
  // Longest chain of held cells below each cell: 0 for a cell that holds none. An entry is final
  // once the walk has passed its cell.
  uint16_t* depth = nullptr;
  uint64_t* owned = nullptr;
  uint32_t current = 0;  // image index of the cell being walked

  // The name count is read once here, so the names that an image's atoms refer to must be in the
  // name table before the checker is made.
  explicit checker(const image_extent& image) : im(image), atoms(name_count()) {
    size_t cells = image.cell_count == 0 ? 1 : image.cell_count;
    holders = static_cast<uint16_t*>(heap_alloc_zeroed(cells * sizeof(uint16_t)));
    depth = static_cast<uint16_t*>(heap_alloc_zeroed(cells * sizeof(uint16_t)));
    size_t words = size_t{image.page_count} * arena_page_words;
    owned = static_cast<uint64_t*>(heap_alloc_zeroed((words / 64 + 1) * sizeof(uint64_t)));
  }
  ~checker() {
    heap_free(holders);
    heap_free(depth);
    heap_free(owned);
  }

  // Index 0 gets no special treatment, so callers for which 0 means no name test for it first.
  void atom(uint32_t w) const {
    if (w >= atoms) raise_bad_image("atom");
  }

  // The image index of a cell handle of one of the kinds; false when it
  // names no image cell of its kind.
  bool find_cell(value_handle h, uint32_t kinds, uint32_t* index) const {
    if ((h >> 28) != 0 || (kinds & kind_bit(kind_of(h))) == 0) return false;
    uint32_t area = (h >> 8) & 0xFFF;
    // The lower bound comes first because the unsigned subtraction would wrap for an area below
    // cell_base.
    if (area < im.cell_base || area - im.cell_base >= im.area_count) return false;
    *index = (area - im.cell_base) * cells_per_area + (h & 0xFF);
    // The last area may be partly filled, so the area test alone would admit slots past
    // cell_count. With cell_base 3, area 5 and slot 7 give index 2 * cells_per_area + 7.
    if (*index >= im.cell_count) return false;
    const value_cell& c = im.cells[*index];
    // The kind in the handle must match the header, or the cell would be read with the wrong
    // layout.
    return c.header != free_cell_header && (c.header & 0x0F) == static_cast<uint8_t>(kind_of(h));
  }

  uint32_t cell_index(value_handle h, uint32_t kinds) const {
    uint32_t index = 0;
    if (!find_cell(h, kinds, &index)) raise_bad_image("handle");
    return index;
  }

  // A cell held by the cell being walked (or by the statement list).
  void hold(value_handle h, uint32_t kinds) {
    uint32_t index = cell_index(h, kinds);
    // Equality is refused too, so a cell cannot hold itself. A held cell has already been walked,
    // which makes its depth final.
    if (index >= current) raise_bad_image("order");
    if (holders[index] < saturated_holders) holders[index]++;
    // The deepest held cell decides: holding cells of depth 0 and 4 leaves the holder at 5.
    if (depth[index] + 1u > depth[current]) depth[current] = static_cast<uint16_t>(depth[index] + 1);
    if (depth[current] > image_tree_depth_limit) raise_bad_image("depth");
  }

  // A value handle: a name or constant, a cell value, or a RegExp.
  void value(uint32_t w) {
    if (w >> 24 == 0) return atom(w);
    // The low 24 bits are the block handle. Nesting starts at 0 for a pattern held directly by a
    // value.
    if (kind_of(w) == value_kind::regexp && (w >> 28) == 0) return regexp(w & 0xFFFFFF, 0);
    hold(w, cell_value_kinds);
  }

  void values(const uint32_t* words, uint32_t n) {
    for (uint32_t i = 0; i < n; i++) value(words[i]);
  }

  // The words of a class-0 block of `bytes` bytes, wholly inside the
  // image's used words; *first_word its index among the image's words.
  uint32_t* range(block_handle b, uint64_t bytes, uint64_t* first_word = nullptr) const {
    // Bits 10 to 19 are the page and bits 0 to 9 the word in it; a handle with higher bits set is
    // refused.
    if ((b >> 20) != 0) raise_bad_image("handle");
    uint32_t page = (b >> 10) & 0x3FF;
    if (page < im.page_base || page - im.page_base >= im.page_count) raise_bad_image("handle");
    uint64_t first = uint64_t{page - im.page_base} * arena_page_words + (b & 0x3FF);
    // Bytes round up to whole words and an empty block counts as one: at word 5, 10 bytes give
    // last = 8 and 0 bytes give 6.
    uint64_t last = first + (bytes == 0 ? 1 : (bytes + 3) / 4);  // one past
    if (last > uint64_t{im.page_count} * arena_page_words) raise_bad_image("handle");
    // A block may run over several pages. The used count runs from the page start, so each page's
    // part is measured from there too, and a page that the block crosses to its end must be used
    // in full.
    for (uint64_t p = first / arena_page_words; p * arena_page_words < last; p++) {
      uint64_t start = p * arena_page_words;
      uint64_t end = start + arena_page_words < last ? start + arena_page_words : last;
      if (end - start > im.used[p]) raise_bad_image("handle");
    }
    if (first_word != nullptr) *first_word = first;
    return im.words + first;
  }

  // The same block, marked as owned: no two holders share block words.
  uint32_t* block(block_handle b, uint64_t bytes) {
    uint64_t first;
    uint32_t* words = range(b, bytes, &first);
    uint64_t last = first + (bytes == 0 ? 1 : (bytes + 3) / 4);
    // The bits of the words, sixty-four to a mask.
    for (uint64_t w = first; w < last;) {
      // Each turn stays within one mask: words 60 to 69 take bits 60 to 63 of the first mask, then
      // bits 0 to 5 of the next.
      uint64_t bits = last - w < 64 - (w & 63) ? last - w : 64 - (w & 63);
      // Sixty-four bits are handled apart because shifting a 64-bit value by 64 is undefined.
      uint64_t mask = (bits == 64 ? ~uint64_t{0} : (uint64_t{1} << bits) - 1) << (w & 63);
      // A second claim raises even when it comes from the same cell, so code that must peek at a
      // block before knowing its size uses range().
      if (owned[w / 64] & mask) raise_bad_image("shared");
      owned[w / 64] |= mask;
      w += bits;
    }
    return words;
  }

  static void zero(bool ok) {
    if (!ok) raise_bad_image("zero");
  }
  static void counted(bool ok) {
    if (!ok) raise_bad_image("count");
  }

  // ---- RegExp blocks -------------------------------------------------------

  // A RegExp value's block: one alternative, or the list of alternatives.
  void regexp(block_handle b, uint32_t nesting) {
    if (nesting > regexp_nesting_limit) raise_bad_image("regexp");
    // The size depends on the form, so the head is read through range(). Claiming it here would
    // make the full claim below raise "shared".
    const auto* head = reinterpret_cast<const regexp_block*>(range(b, regexp_alternatives_size));
    if ((head->header & 0x0F) != static_cast<uint8_t>(value_kind::regexp)) raise_bad_image("regexp");
    if (!regexp_is_alternatives(head)) return alternative(b, nesting);
    const auto* a = reinterpret_cast<const regexp_alternatives*>(block(b, regexp_alternatives_size));
    if (a->count < 2) raise_bad_image("regexp");
    const uint32_t* list = block(a->list, (uint64_t{a->count} + 1) * 4);
    for (uint32_t i = 0; i < a->count; i++) {
      if (kind_of(list[i]) != value_kind::regexp || (list[i] >> 28) != 0) raise_bad_image("regexp");
      const auto* r = reinterpret_cast<const regexp_block*>(range(list[i] & 0xFFFFFF, regexp_alternatives_size));
      // An alternative may not itself be a list; a further list can be reached only through the
      // sub-pattern of a node, which adds to the nesting.
      if ((r->header & 0x0F) != static_cast<uint8_t>(value_kind::regexp) || regexp_is_alternatives(r))
        raise_bad_image("regexp");
      alternative(list[i] & 0xFFFFFF, nesting);
    }
  }

  void alternative(block_handle b, uint32_t nesting) {
    const auto* head = reinterpret_cast<const regexp_block*>(range(b, regexp_alternatives_size));
    // pool_length decides the block's size, so it is read from the short head before the whole
    // block is claimed.
    alternative_body(reinterpret_cast<const regexp_block*>(block(b, regexp_block_bytes(head->pool_length))),
                     nesting);
  }

  void alternative_body(const regexp_block* r, uint32_t nesting) {
    uint32_t pool_length = r->pool_length;
    const char16_t* pool = regexp_pool(r);
    if (pool[pool_length] != 0) raise_bad_image("regexp");
    uint32_t n = r->node_count;
    if (n == 0) raise_bad_image("regexp");
    // The array is claimed whole before its first node is checked, since a back reference may name
    // a node further on.
    const auto* nodes = reinterpret_cast<const regexp_node*>(block(r->nodes, (uint64_t{n} + 1) * regexp_node_size));
    for (uint32_t i = 0; i < n; i++) regexp_node_check(nodes, n, nodes[i], pool_length, nesting);
  }

  void regexp_node_check(const regexp_node* nodes, uint32_t n, const regexp_node& nd, uint32_t pool_length,
                         uint32_t nesting) {
    switch (nd.opcode) {
      case rx_run:
      case rx_unit:
      case rx_class:
      case rx_not_class:
        // The text may end exactly at pool_length: offset 3 with length 2 needs a pool of at least
        // 5.
        if (uint32_t{nd.pool_offset} + nd.len > pool_length) raise_bad_image("regexp");
        break;
      case rx_backref:
        // Here pool_offset is a node index, not a place in the text. An rx_plain_group does not
        // qualify as its target.
        if (nd.pool_offset >= n || nodes[nd.pool_offset].opcode != rx_group) raise_bad_image("regexp");
        break;
      case rx_line_start: case rx_line_end: case rx_word: case rx_not_word: case rx_digit:
      case rx_not_digit: case rx_space: case rx_not_space: case rx_boundary: case rx_not_boundary:
      case rx_any: case rx_every: case rx_group: case rx_plain_group:
        break;
      default:
        raise_bad_image("regexp");
    }
    bool needs_pattern = nd.opcode == rx_group || nd.opcode == rx_plain_group || nd.assertion != 0;
    if (nd.assertion != 0 && nd.assertion != rx_lookahead && nd.assertion != rx_not_lookahead &&
        nd.assertion != rx_lookbehind && nd.assertion != rx_not_lookbehind)
      raise_bad_image("regexp");
    if (nd.group_name != 0) atom(nd.group_name);
    if (!needs_pattern) {
      // A sub-pattern on a node that takes none is refused, as its block would otherwise go
      // unchecked.
      if (nd.sub_pattern != 0) raise_bad_image("regexp");
      return;
    }
    if (kind_of(nd.sub_pattern) != value_kind::regexp || (nd.sub_pattern >> 28) != 0) raise_bad_image("regexp");
    // A loop among patterns ends in "shared" when a block is claimed again; the nesting limit
    // bounds the recursion for long chains.
    regexp(nd.sub_pattern & 0xFFFFFF, nesting + 1);
  }

  // ---- cells -----------------------------------------------------------------

  void integer(const value_cell& c) { zero(c.b1 == 0 && c.b2 == 0 && c.b3 == 0 && c.w2 == 0 && c.w3 == 0); }

  void number(const value_cell& c) {
    const auto& f = reinterpret_cast<const float_cell&>(c);
    if (f.subtype != float_number) raise_bad_image("kind");
    zero(f.zero[0] == 0 && f.zero[1] == 0 && f.zero[2] == 0 && f.zero[3] == 0 &&
         f.zero[4] == 0 && f.zero[5] == 0);
  }

  void string(const value_cell& c) {
    const auto& s = reinterpret_cast<const string_cell&>(c);
    zero(s.zero == 0 && (s.flags == 0 || s.flags == string_flag_template));
    // Leaves room for the terminator: length 5 needs a capacity of at least 6, and capacity 0
    // fails for every length.
    if (s.length >= s.capacity) raise_bad_image("text");
    const char* text = reinterpret_cast<const char*>(block(s.text, s.capacity));
    if (text[s.length] != '\0') raise_bad_image("text");
  }

  void array(const value_cell& c) {
    const auto& a = reinterpret_cast<const array_cell&>(c);
    zero(a.zero[0] == 0 && a.zero[1] == 0 && a.zero[2] == 0);
    counted(a.count <= a.capacity);
    // The full capacity is claimed but only the first count elements are walked. With capacity 0
    // the handle must still name one used word.
    values(block(a.elements, uint64_t{a.capacity} * 4), a.count);
  }

  void pairs(block_handle b, uint32_t count, uint32_t capacity) {
    counted(count <= capacity);
    const auto* p = reinterpret_cast<const value_pair*>(block(b, uint64_t{capacity} * sizeof(value_pair)));
    for (uint32_t i = 0; i < count; i++) {
      if (kind_of(p[i].key) != value_kind::integer_key) atom(p[i].key);
      value(p[i].value);
    }
  }

  void assoc(const value_cell& c) {
    const auto& a = reinterpret_cast<const assoc_cell&>(c);
    zero(a.zero[0] == 0 && a.zero[1] == 0 && a.zero[2] == 0);
    pairs(a.pairs, a.count, a.capacity);
  }

  void hash(const value_cell& c) {
    const auto& h = reinterpret_cast<const hash_cell&>(c);
    zero(h.zero[0] == 0 && h.zero[1] == 0 && h.zero[2] == 0);
    if (h.class_atom != 0) atom(h.class_atom);
    pairs(h.pairs, h.count, h.capacity);
  }

  void function(const value_cell& c) {
    const auto& f = reinterpret_cast<const function_cell&>(c);
    hold(f.body, node_kind);
    uint32_t total = uint32_t{f.param_count} + f.local_count;
    if (total == 0) return zero(f.names == 0);
    const uint32_t* names = block(f.names, uint64_t{total} * 4);
    // Parameters come first and may be any value that value() accepts; the locals after them must
    // be atoms.
    values(names, f.param_count);
    for (uint32_t i = f.param_count; i < total; i++) atom(names[i]);
  }

  // An operand of a given form.
  void operand(operand_form form, const uint32_t* ops, uint32_t i) {
    uint32_t w = ops[i];
    switch (form) {
      case operand_form::value: return value(w);
      case operand_form::atom: return atom(w);
      case operand_form::number: return;
      case operand_form::argument_block: {
        // The count word is read and bounded before the block is claimed. With n = 3 the claim is
        // 16 bytes and words 1 to 3 are checked.
        uint32_t n = *range(w, 4);
        counted(n <= argument_limit);
        return values(block(w, (uint64_t{n} + 1) * 4) + 1, n);
      }
      case operand_form::for_items: {
        // The second operand packs two counts, and one more item is added: 0x00020003 gives 2 + 1
        // + 3 = 6 words. A node form with this operand must therefore guarantee a second one.
        uint64_t n = uint64_t{ops[1] >> 16} + 1 + (ops[1] & 0xFFFF);
        return values(block(w, n * 4), static_cast<uint32_t>(n));
      }
      case operand_form::catch_record: {
        if (w == 0) return;
        const auto* record = reinterpret_cast<const catch_record*>(block(w, sizeof(catch_record)));
        atom(record->name);
        hold(record->block, node_kind);
        return zero(record->spare == 0);
      }
      // switch_table reads ops[1] and ops[2] whatever i is, so a form with a case table needs at
      // least three operands.
      case operand_form::case_table: return switch_table(ops);
      case operand_form::statements: return;  // read with the case table
    }
  }

  void switch_table(const uint32_t* ops) {
    // Entry 0 is the head: the number of entries, counting itself and entry 1, then the number of
    // statements. Four entries leave two cases, at 2 and 3.
    const uint32_t* head = range(ops[1], sizeof(case_entry));
    uint32_t entries = head[0];
    uint32_t statements = head[1];
    if (entries < 2 || entries > case_entry_limit) raise_bad_image("count");
    const auto* table =
        reinterpret_cast<const case_entry*>(block(ops[1], (uint64_t{entries} + 1) * sizeof(case_entry)));
    zero(table[1].value == 0);
    // An index equal to the count is accepted: with 5 statements, 0 to 5 pass.
    counted(table[1].index <= statements);
    for (uint32_t i = 2; i < entries; i++) {
      value(table[i].value);
      counted(table[i].index <= statements);
    }
    values(block(ops[2], uint64_t{statements} * 4), statements);
  }

  void node(const value_cell& c) {
    const auto& n = reinterpret_cast<const op_node&>(c);
    if (n.opcode < opcode_first || n.opcode > opcode_last) raise_bad_image("opcode");
    const node_form& form = node_form_of(n.opcode);
    uint32_t count = n.count;
    // A long node keeps its real count in position. Counts below long_node_operands must use the
    // count field, so a short node cannot be written the long way.
    if (n.count == long_node_count) {
      if (form.max_operands != long_node_operands || n.position < long_node_operands)
        raise_bad_image("opcode");
      count = n.position;
    } else if (count < form.min_operands || count > form.max_operands) {
      raise_bad_image("opcode");
    }
    const uint32_t* ops;
    // Up to two operands lie in the node and are read as an array from operand1, so operand2 must
    // follow it directly. With more, operand1 is a block handle.
    if (n.count <= 2) {
      ops = &n.operand1;
      zero((count >= 1 || n.operand1 == 0) && (count == 2 || n.operand2 == 0));
    } else {
      zero(n.operand2 == 0);
      ops = block(n.operand1, uint64_t{count} * 4);
    }
    for (uint32_t i = 0; i < count; i++) operand(i < 4 ? form.operands[i] : operand_form::value, ops, i);
  }

  void cell(uint32_t index) {
    // Set before the fields are checked, since hold() compares against it and writes this cell's
    // depth.
    current = index;
    const value_cell& c = im.cells[index];
    if (c.header == free_cell_header) return;
    switch (static_cast<value_kind>(c.header & 0x0F)) {
      case value_kind::integer: return integer(c);
      case value_kind::float_: return number(c);
      case value_kind::string: return string(c);
      case value_kind::array: return array(c);
      case value_kind::assoc: return assoc(c);
      case value_kind::hash: return hash(c);
      case value_kind::op_node: return node(c);
      case value_kind::function: return function(c);
      default: raise_bad_image("kind");
    }
  }

  // Each cell's count covers its holders in the image (a saturated count
  // covers any number).
  void counts_cover_holders() const {
    for (uint32_t i = 0; i < im.cell_count; i++) {
      const value_cell& c = im.cells[i];
      if (c.header == free_cell_header) continue;
      uint32_t count = c.header >> 4;
      // A count above the holders is accepted; a count of 1 with two holders raises.
      if (count != saturated_count && count < holders[i]) raise_bad_image("holders");
    }
  }
};

}  // namespace

void jo_check_image(const image_extent& image, const image_statements& statements) {
  checker check(image);
  for (uint32_t i = 0; i < image.cell_count; i++) check.cell(i);
  check.current = image.cell_count;
  // Statement words still carry handles relative to the image. The base is added in the area bits:
  // with cell_base 3, area 2 becomes 5.
  uint32_t add = image.cell_base << 8;
  for (const auto& [words, count] : statements) {
    for (uint32_t i = 0; i < count; i++) {
      uint32_t index = 0;
      // hold() would write depth[current], and current now equals the cell count, which has no
      // slot of its own.
      if (!check.find_cell(read_u32(words + size_t{i} * 4) + add, node_kind, &index)) raise_bad_image("statement");
      if (check.holders[index] < saturated_holders) check.holders[index]++;
    }
  }
  check.counts_cover_holders();
}

void check_name_table(const uint8_t* entries, const uint8_t* pairs, uint32_t count, const char* pool,
                      uint32_t pool_size) {
  for (uint32_t i = 0; i < count; i++) {
    const uint8_t* e = entries + size_t{i} * sizeof(name_entry);
    uint32_t length = e[1];
    uint32_t offset = read_u32(e + 8);
    if (e[0] != 0 || e[2] != 0 || e[3] != 0) raise_bad_image("names");
    // The terminator must lie in the pool as well: with pool_size 10 and length 3, the offset may
    // be at most 6.
    if (uint64_t{offset} + length >= pool_size) raise_bad_image("names");
    const char* text = pool + offset;
    if (text[length] != '\0' || std::memchr(text, 0, length) != nullptr) raise_bad_image("names");
    if (read_u32(e + 4) != name_key(length, name_hash(text, length))) raise_bad_image("names");
  }
  std::vector<bool> listed(count, false);
  uint32_t previous = 0;
  for (uint32_t i = 0; i < count; i++) {
    uint32_t key = read_u32(pairs + size_t{i} * 8);
    uint32_t entry = read_u32(pairs + size_t{i} * 8 + 4);
    // The entry is bounded before it is used as an index. Equal keys may follow each other but a
    // repeated entry is refused, so the count pairs name every entry exactly once.
    if (key < previous || entry >= count || listed[entry] ||
        read_u32(entries + size_t{entry} * sizeof(name_entry) + 4) != key)
      raise_bad_image("index");
    listed[entry] = true;
    previous = key;
  }
}

}  // namespace zolk
