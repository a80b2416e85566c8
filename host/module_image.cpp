// Compiled module images: the decompression of the stored bytes and the
// section walk that places cells, block words, names, globals and
// statements, with the fix-up lists applied. Every count, size and position
// is checked against the bytes and areas it refers to before it is used.
#include "host/module_image.h"

#include <cstring>
#include <vector>

#include "engine/errors.h"
#include "engine/names.h"
#include "engine/value_store.h"
#include "engine/variables.h"
#include "host/module_image_check.h"

namespace zolk {

void raise_bad_image(const char* word) { raise_eval_error(bad_image_code, "Bad module image(%s)", word); }

namespace {

uint32_t read_u32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
         static_cast<uint32_t>(p[3]) << 24;
}

// ---- decompression -----------------------------------------------------------

constexpr uint32_t coding_header_size = 6;
constexpr uint32_t inline_count_literal = 254;
constexpr uint32_t zero_count_before_value = 5;

// The output being expanded. Every write is checked against the end of the
// image first; a short one stores sixteen bytes at once, into the spare
// past the image when near its end, the bytes past the written ones being
// rewritten by what follows.
constexpr size_t short_write = 16;
static_assert(short_write <= jo_buffer_spare, "short writes stay inside the spare");
// The longest expansion of one coded byte and what follows it, plain runs
// of more than a short write aside; the stored bytes one reads at most: a
// coded byte and its count, or a short write from a plain run.
constexpr ptrdiff_t token_room = 256;
constexpr ptrdiff_t token_input = short_write;

struct expansion {
  uint8_t* o;
  uint8_t* const end;

  void need(size_t n) const {
    if (n > static_cast<size_t>(end - o)) raise_bad_image("overrun");
  }
  void zeros(size_t n) {
    if (n <= short_write) {
      std::memset(o, 0, short_write);
    } else {
      std::memset(o, 0, n);
    }
    o += n;
  }
  void put(uint8_t b) { *o++ = b; }
  // A run of n plain bytes from in, which holds at least `readable` bytes.
  void copy(const uint8_t* in, size_t n, size_t readable) {
    if (n <= short_write && readable >= short_write) {
      std::memcpy(o, in, short_write);
    } else {
      std::memcpy(o, in, n);
    }
    o += n;
  }
};

// What each byte of a coded stream does, by the first rule that matches it:
// 0 and plain bytes stand for themselves; A, B, C (roles 1-3: 2, 3 or 4
// zeros); Z; a code (the first position in the code list, which ends at its
// first 0 byte as a text would).
constexpr uint8_t role_literal = 0;
constexpr uint8_t role_four_zeros = 3;
constexpr uint8_t role_zero_run = 4;
constexpr uint8_t role_code = 5;

struct coding_table {
  uint8_t role[256];
  uint8_t index[256];
};

coding_table coding_table_of(const uint8_t* stored, const uint8_t* codes, uint32_t n) {
  coding_table t;
  std::memset(t.role, role_literal, sizeof t.role);
  std::memset(t.index, 0, sizeof t.index);
  uint32_t listed = 0;
  while (listed < n && codes[listed] != 0) listed++;
  for (uint32_t i = listed; i-- > 0;) {  // backwards: the first position wins
    t.role[codes[i]] = role_code;
    t.index[codes[i]] = static_cast<uint8_t>(i);
  }
  t.role[stored[0]] = role_zero_run;
  for (uint8_t r = role_four_zeros; r >= 1; r--) t.role[stored[r]] = r;
  t.role[0] = role_literal;
  return t;
}

// The end of a run of plain bytes from p: four bytes a test while four
// remain, then one.
const uint8_t* literal_run_end(const coding_table& t, const uint8_t* p, const uint8_t* end) {
  while (end - p >= 4) {
    if (t.role[p[0]] != role_literal) return p;
    if (t.role[p[1]] != role_literal) return p + 1;
    if (t.role[p[2]] != role_literal) return p + 2;
    if (t.role[p[3]] != role_literal) return p + 3;
    p += 4;
  }
  while (p < end && t.role[*p] == role_literal) p++;
  return p;
}

// The process-wide buffer of expanded images: grown, never shrunk.
uint8_t* decompression_buffer = nullptr;
uint32_t decompression_capacity = 0;

uint8_t* decompression_room(uint32_t image_size) {
  uint32_t need = image_size + jo_buffer_spare;
  if (need > decompression_capacity) {
    auto* fresh = static_cast<uint8_t*>(heap_alloc(need));
    heap_free(decompression_buffer);
    decompression_buffer = fresh;
    decompression_capacity = need;
  }
  return decompression_buffer;
}

// ---- sections ----------------------------------------------------------------

constexpr uint32_t cell_words = 4;
constexpr uint32_t area_words = cells_per_area * cell_words;
constexpr uint32_t position_area_shift = 16;
constexpr uint32_t block_position_bits = 0xFFFFF;
constexpr uint32_t atom_word_mask = 0x0FFFFFFF;
constexpr uint32_t stack_map_size = 1024;
constexpr uint32_t name_entry_size = 12;
constexpr uint32_t index_pair_size = 8;

// A section count P << 16 | R: P whole pieces (areas of cells, pages of
// words) and R units more.
struct piece_count {
  uint32_t total;   // units
  uint32_t pieces;  // P + (R > 0)
};

piece_count split_count(uint32_t count, uint32_t piece, const char* word) {
  uint32_t whole = count >> 16;
  uint32_t rest = count & 0xFFFF;
  if (rest >= piece) raise_bad_image(word);
  return {whole * piece + rest, whole + (rest > 0)};
}

struct loader {
  const uint8_t* stream;
  uint32_t size;
  uint32_t at;  // start of the current section
  statement_list* list;
  bool any_section = false;
  bool cells_seen = false;
  bool arena_seen = false;
  bool names_seen = false;
  bool block_base_used = false;  // a list reading the block base came
  bool atoms_used = false;       // globals or an atom list came
  image_extent image = {};
  bool renumber = false;
  uint32_t* map = nullptr;
  uint32_t map_size = 0;
  uint32_t map_stack[stack_map_size];
  bool map_on_heap = false;
  std::vector<std::pair<const uint8_t*, uint32_t>> statements;

  ~loader() {
    if (map_on_heap) heap_free(map);
    heap_free(image.used);  // the store keeps its own copy of the counts
  }

  // The payload of `bytes` bytes after the section header, inside the stream.
  const uint8_t* payload(uint64_t bytes) const {
    if (uint64_t{at} + jo_header_size + bytes > size) raise_bad_image("section");
    return stream + at + jo_header_size;
  }

  uint32_t* cell_word(uint32_t position) const {
    uint32_t area = position >> position_area_shift;
    uint32_t word = position & 0xFFFF;
    uint64_t index = uint64_t{area} * area_words + word;
    if (area >= image.area_count || word >= area_words || index / cell_words >= image.cell_count)
      raise_bad_image("position");
    return reinterpret_cast<uint32_t*>(image.cells) + index;
  }

  uint32_t* block_word(uint32_t position) const {
    uint32_t page = (position >> 10) & 0x3FF;
    uint32_t word = position & 0x3FF;
    if ((position & ~block_position_bits) != 0 || page >= image.page_count || word >= image.used[page])
      raise_bad_image("position");
    return image.words + size_t{page} * arena_page_words + word;
  }

  void place_cells(uint32_t count) {
    if (any_section || cells_seen) raise_bad_image("cells");
    piece_count n = split_count(count, cells_per_area, "cells");
    const uint8_t* cells = payload(uint64_t{n.total} * sizeof(value_cell));
    cells_seen = true;
    if (n.pieces == 0) return;
    value_cell* placed = nullptr;
    image.cell_base = store_install_cell_areas(n.pieces, n.total, &placed);
    std::memcpy(placed, cells, size_t{n.total} * sizeof(value_cell));
    uint8_t module = g_store.module_index;
    for (uint32_t i = 0; i < n.total; i++) {
      value_cell& c = placed[i];
      uint8_t kind = c.header & 0x0F;
      if (kind == static_cast<uint8_t>(value_kind::op_node) || kind == static_cast<uint8_t>(value_kind::function))
        c.b1 = static_cast<uint8_t>((c.b1 & step_no_point) | module);
    }
    image.cells = placed;
    image.area_count = n.pieces;
    image.cell_count = n.total;
  }

  void place_words(uint32_t count) {
    if (arena_seen || block_base_used) raise_bad_image("arena");
    piece_count n = split_count(count, arena_page_words, "arena");
    const uint8_t* words = payload((uint64_t{n.total} + n.pieces) * 4);
    const uint8_t* used_words = words + size_t{n.total} * 4;
    arena_seen = true;
    if (n.pieces == 0) return;
    image.used = static_cast<uint32_t*>(heap_alloc(size_t{n.pieces} * 4));
    for (uint32_t i = 0; i < n.pieces; i++) {
      image.used[i] = read_u32(used_words + size_t{i} * 4);
      if (image.used[i] > static_cast<uint32_t>(arena_page_words)) raise_bad_image("arena");
    }
    image.page_base = store_install_arena_pages(n.pieces, image.used, &image.words);
    std::memcpy(image.words, words, size_t{n.total} * 4);
    image.page_count = n.pieces;
  }

  void take_names(uint32_t count) {
    if (names_seen || atoms_used) raise_bad_image("names");
    names_seen = true;
    const uint8_t* entries = payload(uint64_t{count} * (name_entry_size + index_pair_size) + 4);
    const uint8_t* pairs = entries + size_t{count} * name_entry_size;
    uint32_t pool_size = read_u32(pairs + size_t{count} * index_pair_size);
    const char* pool = reinterpret_cast<const char*>(
        payload(uint64_t{count} * (name_entry_size + index_pair_size) + 4 + pool_size) +
        size_t{count} * (name_entry_size + index_pair_size) + 4);
    check_name_table(entries, pairs, count, pool, pool_size);
    if (name_count() == predefined_atom_count) {
      adopt_names(entries, count, pool, pool_size);
      return;
    }
    intern_names(entries, count, pool);
  }

  void adopt_names(const uint8_t* entries, uint32_t count, const char* pool, uint32_t pool_size) {
    std::vector<name_entry> copy(count);
    if (count != 0) std::memcpy(copy.data(), entries, size_t{count} * name_entry_size);
    if (!names_adopt(copy.data(), count, pool, pool_size)) raise_bad_image("predefined");
  }

  void intern_names(const uint8_t* entries, uint32_t count, const char* pool) {
    map = count <= stack_map_size ? map_stack : static_cast<uint32_t*>(heap_alloc(size_t{count} * 4));
    map_on_heap = map != map_stack;
    for (uint32_t i = 0; i < count; i++) {
      const uint8_t* e = entries + size_t{i} * name_entry_size;
      uint32_t key = read_u32(e + 4);
      map[i] = atom_intern(pool + read_u32(e + 8), e[1], key & 0xFFFFFF);
    }
    map_size = count;
    renumber = true;
  }

  void declare_globals(uint32_t count) {
    atoms_used = true;
    const uint8_t* atoms = payload(uint64_t{count} * 4);
    bool was_empty = variable_table.last < 0;
    for (uint32_t i = 0; i < count; i++) {
      uint32_t atom = renumbered(read_u32(atoms + size_t{i} * 4) & atom_word_mask);
      if (atom >= name_count()) raise_bad_image("atom");
      if (was_empty || global_find(atom) < 0) global_append(atom, h_undefined);
    }
  }

  uint32_t renumbered(uint32_t atom) const {
    if (!renumber) return atom;
    if (atom >= map_size) raise_bad_image("atom");
    return map[atom];
  }

  // Applies a fix-up list of cell (or block) positions.
  template <typename Fix>
  void fix_list(uint32_t count, bool block_positions, Fix fix) {
    const uint8_t* positions = payload(uint64_t{count} * 4);
    for (uint32_t i = 0; i < count; i++) {
      uint32_t position = read_u32(positions + size_t{i} * 4);
      uint32_t* word = block_positions ? block_word(position) : cell_word(position);
      fix(word);
    }
  }

  void fix_atoms(uint32_t count, bool block_positions) {
    atoms_used = true;
    if (block_positions) block_base_used = true;
    fix_list(count, block_positions, [this](uint32_t* word) {
      if (renumber) *word = renumbered(*word & atom_word_mask);
    });
  }

  void fix_cells(uint32_t count, bool block_positions) {
    if (block_positions) block_base_used = true;
    uint32_t add = image.cell_base << 8;
    fix_list(count, block_positions, [add](uint32_t* word) { *word += add; });
  }

  void fix_blocks(uint32_t count, bool block_positions) {
    block_base_used = true;
    uint32_t add = image.page_base << 10;
    fix_list(count, block_positions, [add](uint32_t* word) { *word += add; });
  }

  void section(uint32_t tag, uint32_t count) {
    switch (tag) {
      case jo_tag_cells: return place_cells(count);
      case jo_tag_arena_words: return place_words(count);
      case jo_tag_names: return take_names(count);
      case jo_tag_globals: return declare_globals(count);
      case jo_tag_cell_atoms: return fix_atoms(count, false);
      case jo_tag_cell_cells: return fix_cells(count, false);
      case jo_tag_cell_blocks: return fix_blocks(count, false);
      case jo_tag_block_atoms: return fix_atoms(count, true);
      case jo_tag_block_cells: return fix_cells(count, true);
      case jo_tag_block_blocks: return fix_blocks(count, true);
      case jo_tag_statements:
        statements.emplace_back(payload(uint64_t{count} * 4), count);
        return;
      default:
        payload(uint64_t{count} * 4);
    }
  }

  void walk() {
    while (at < size) {
      if (size - at < 4) raise_bad_image("section");
      auto tag = static_cast<int32_t>(read_u32(stream + at));
      if (tag == jo_tag_end) break;
      if (size - at < jo_header_size) raise_bad_image("section");
      uint32_t count = read_u32(stream + at + 4);
      section(static_cast<uint32_t>(tag), count);
      any_section = true;
      uint64_t length = section_length(static_cast<uint32_t>(tag), count);
      at = static_cast<uint32_t>(at + jo_header_size + length);
    }
  }

  // Payload bytes of a section already checked to lie inside the stream.
  uint64_t section_length(uint32_t tag, uint32_t count) const {
    if (tag == jo_tag_cells) return uint64_t{split_count(count, cells_per_area, "cells").total} * sizeof(value_cell);
    if (tag == jo_tag_arena_words) {
      piece_count n = split_count(count, arena_page_words, "arena");
      return (uint64_t{n.total} + n.pieces) * 4;
    }
    if (tag == jo_tag_names) {
      uint64_t tables = uint64_t{count} * (name_entry_size + index_pair_size);
      return tables + 4 + read_u32(stream + at + jo_header_size + tables);
    }
    return uint64_t{count} * 4;
  }

  void append_statements() {
    uint32_t add = image.cell_base << 8;
    for (const auto& [words, count] : statements) {
      for (uint32_t i = 0; i < count; i++) statement_list_append(list, read_u32(words + size_t{i} * 4) + add);
    }
  }
};

}  // namespace

uint32_t jo_decompress(const uint8_t* stored, uint32_t stored_size, uint8_t* out, uint32_t image_size) {
  if (stored_size < coding_header_size) raise_bad_image("coding");
  uint32_t m = stored[4];
  uint32_t n = stored[5];
  if (coding_header_size + 2 * n + m > stored_size) raise_bad_image("coding");
  const uint8_t* codes = stored + coding_header_size;
  const uint8_t* values = codes + n;
  const uint8_t* counts = values + n;
  const coding_table t = coding_table_of(stored, codes, n);
  expansion e = {out, out + image_size};
  const uint8_t* p = counts + m;
  const uint8_t* const end = stored + stored_size;
  // Expands what the byte at p begins; unchecked (near_end false) only while
  // token_input stored bytes and token_room bytes of the image remain, where
  // no check could fail.
  auto token = [&](auto near_end_constant) __attribute__((always_inline)) {
    constexpr bool near_end = decltype(near_end_constant)::value;
    uint8_t b = *p;
    uint8_t role = t.role[b];
    if (role == role_literal) {  // a run of plain bytes
      const uint8_t* run = p++;
      p = literal_run_end(t, p, end);
      auto length = static_cast<size_t>(p - run);
      if (near_end || length > short_write) e.need(length);
      e.copy(run, length, near_end ? static_cast<size_t>(end - run) : short_write);
      return;
    }
    p++;
    if (role <= role_four_zeros) {  // A, B, C: doubled gives itself, alone 2, 3 or 4 zeros
      if ((!near_end || p < end) && *p == b) {
        p++;
        if (near_end) e.need(1);
        e.put(b);
      } else {
        if (near_end) e.need(role + 1u);
        e.zeros(role + 1u);
      }
      return;
    }
    if (near_end && p == end && (role == role_zero_run || t.index[b] >= m)) raise_bad_image("escape");
    if (role == role_zero_run) {
      uint8_t k = *p++;
      if (near_end) e.need(k == 0 ? 1 : k);
      if (k == 0)
        e.put(b);
      else
        e.zeros(k);
      return;
    }
    uint32_t i = t.index[b];
    uint32_t c = i < m ? counts[i] : *p++;
    if (i >= m && c == inline_count_literal) {
      if (near_end) e.need(1);
      e.put(b);
    } else if (c < zero_count_before_value) {
      if (near_end) e.need(1 + c);
      e.put(values[i]);
      e.zeros(c);
    } else {
      if (near_end) e.need(c - 2);
      e.zeros(c - 3);
      e.put(values[i]);
    }
  };
  while (end - p >= token_input && e.end - e.o >= token_room) token(std::false_type{});
  while (p < end) token(std::true_type{});
  if (e.o != e.end) raise_bad_image("short");
  return image_size;
}

void jo_load(const uint8_t* file, uint32_t length, statement_list* list) {
  if (length < jo_header_size) raise_bad_image("truncated");
  auto image_size = static_cast<int32_t>(read_u32(file));
  uint32_t stored_size = read_u32(file + 4);
  if (stored_size > length - jo_header_size) raise_bad_image("truncated");
  if (image_size < 1) return;
  const uint8_t* stream = file + jo_header_size;
  auto size = static_cast<uint32_t>(image_size);
  if (size != stored_size) {
    if (uint64_t{size} > uint64_t{stored_size} * jo_expansion_limit) raise_bad_image("ratio");
    uint8_t* out = decompression_room(size);
    jo_decompress(stream, stored_size, out, size);
    stream = out;
  }
  loader l;
  l.stream = stream;
  l.size = size;
  l.at = 0;
  l.list = list;
  l.walk();
  jo_check_image(l.image, l.statements);
  l.append_statements();
}

}  // namespace zolk
