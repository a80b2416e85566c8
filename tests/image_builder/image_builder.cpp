// The test-only image writer: the store after a parse, written as sections.
#include "tests/image_builder/image_builder.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

#include "engine/regexp_layout.h"
#include "engine/errors.h"
#include "engine/journal.h"
#include "engine/names.h"
#include "engine/node_forms.h"
#include "engine/parser.h"
#include "engine/tree_shapes.h"
#include "engine/text.h"
#include "engine/value_store.h"
#include "engine/variables.h"
#include "host/module_image.h"
#include "host/startup.h"

namespace zolk {
namespace image_builder {

// Turns the state that the parser leaves in the engine into an image, and images into file bytes.
// build parses in a reset engine, lets writer list the positions of words that hold atoms, cell
// values or block handles, then copies cells, arena words, names and globals into sections.
// stream_of joins the sections, coding_for and compress pack that stream, and file_of puts two
// sizes in front. The section writers that build calls read the global tables as they stand, so
// nothing may parse or reset before the last of them is done.
void put_u32(std::vector<uint8_t>* out, uint32_t v) {
  for (int i = 0; i < 4; i++) out->push_back(static_cast<uint8_t>(v >> (8 * i)));
}

uint32_t get_u32(const std::vector<uint8_t>& in, size_t at) {
  return static_cast<uint32_t>(in[at]) | static_cast<uint32_t>(in[at + 1]) << 8 |
         static_cast<uint32_t>(in[at + 2]) << 16 | static_cast<uint32_t>(in[at + 3]) << 24;
}

void set_u32(std::vector<uint8_t>* out, size_t at, uint32_t v) {
  for (int i = 0; i < 4; i++) (*out)[at + i] = static_cast<uint8_t>(v >> (8 * i));
}

// The first section wins when a tag occurs twice. The pointer leads into im->sections and goes
// stale once sections are added or removed.
section* find(image* im, uint32_t tag) {
  for (section& s : im->sections)
    if (static_cast<uint32_t>(s.tag) == tag) return &s;
  return nullptr;
}

namespace {

// The six fix-up lists, by where the word is and what it holds.
struct fixups {
  std::vector<uint32_t> cell_atoms, cell_cells, cell_blocks, block_atoms, block_cells, block_blocks;
};

// A word of the image: in a cell (cell position) or in a block (block position).
struct place {
  bool in_block;
  uint32_t position;
};

// Finds the words to list by the kind of each cell. Cells met as values are listed but not
// entered, because build passes each cell by its index; blocks have no such loop and are entered
// from whatever holds their handle.
class writer {
 public:
  explicit writer(fixups* f) : f_(f) {}

  // The index fills the low 8 bits of the handle, so it must stay below 256. A free cell adds no
  // entry, although cells_section still writes it.
  void cell(uint32_t area, uint32_t index) {
    const value_cell* c = cell_ptr(area << 8 | index);
    if (c->header == free_cell_header) return;
    // Positions count words within the area, four to a cell: word 2 of cell 3 in area 1 is 1 << 16
    // | 14, or 0x1000E.
    auto at = [&](uint32_t word) { return place{false, area << 16 | (index * 4 + word)}; };
    const uint32_t* w = reinterpret_cast<const uint32_t*>(c);
    switch (static_cast<value_kind>(c->header & 0x0F)) {
      case value_kind::string:
        return block_word(at(1));
      case value_kind::array: {
        const auto* a = reinterpret_cast<const array_cell*>(c);
        block_word(at(1));
        for (uint32_t i = 0; i < a->count; i++) value(in_block(a->elements, i), block_as<uint32_t>(a->elements)[i]);
        return;
      }
      case value_kind::assoc: {
        const auto* a = reinterpret_cast<const assoc_cell*>(c);
        block_word(at(1));
        return pairs(a->pairs, a->count);
      }
      case value_kind::hash: {
        const auto* h = reinterpret_cast<const hash_cell*>(c);
        block_word(at(2));
        if (h->class_atom != 0) atom_word(at(3));
        return pairs(h->pairs, h->count);
      }
      case value_kind::op_node:
        return node(reinterpret_cast<const op_node*>(c), at);
      case value_kind::function: {
        const auto* fn = reinterpret_cast<const function_cell*>(c);
        cell_word(at(1));
        uint32_t total = uint32_t{fn->param_count} + fn->local_count;
        if (total == 0) return;
        block_word(at(2));
        const uint32_t* names = block_as<uint32_t>(fn->names);
        // Parameters come first and go through value, which looks at their kind; the locals behind
        // them are listed as atoms outright.
        for (uint32_t i = 0; i < fn->param_count; i++) value(in_block(fn->names, i), names[i]);
        for (uint32_t i = fn->param_count; i < total; i++) atom_word(in_block(fn->names, i));
        return;
      }
      // Other kinds add no entry, so one that comes to hold an atom, a cell or a block needs a
      // case of its own.
      default:
        (void)w;
        return;
    }
  }

 private:
  // Takes the page from bits 10-19 and the offset from bits 0-9, ignoring a tag above them. The
  // flat word number lets a block that runs past the end of its page continue in the next one.
  // Word 3 of a block at page 2, offset 5 becomes page 2, offset 8: 0x808.
  static place in_block(block_handle b, uint32_t word) {
    uint32_t flat = ((b >> 10) & 0x3FF) * arena_page_words + (b & 0x3FF) + word;
    return {true, (flat / arena_page_words) << 10 | (flat % arena_page_words)};
  }

  void add(const place& p, std::vector<uint32_t>* cells, std::vector<uint32_t>* blocks) {
    (p.in_block ? blocks : cells)->push_back(p.position);
  }
  void atom_word(const place& p) { add(p, &f_->cell_atoms, &f_->block_atoms); }
  void cell_word(const place& p) { add(p, &f_->cell_cells, &f_->block_cells); }
  void block_word(const place& p) { add(p, &f_->cell_blocks, &f_->block_blocks); }

  // The word must be a tagged value. A name is an atom, a regexp has a block handle in its low 24
  // bits, and whatever else comes in is taken for a cell, so plain numbers must be kept away.
  void value(const place& p, uint32_t v) {
    value_kind k = kind_of(v);
    if (k == value_kind::name) return atom_word(p);
    if (k == value_kind::regexp) {
      block_word(p);
      return regexp(v & 0xFFFFFF);
    }
    cell_word(p);
  }

  // A pair takes two words, so pair 3 has its key at word 6 and its value at word 7. A key that is
  // no name gets no entry.
  void pairs(block_handle b, uint32_t count) {
    const auto* p = block_as<value_pair>(b);
    for (uint32_t i = 0; i < count; i++) {
      if (kind_of(p[i].key) == value_kind::name) atom_word(in_block(b, 2 * i));
      value(in_block(b, 2 * i + 1), p[i].value);
    }
  }

  void regexp(block_handle b) {
    const auto* r = block_as<regexp_block>(b);
    block_word(in_block(b, 1));
    if (regexp_is_alternatives(r)) {
      const auto* a = regexp_as_alternatives(r);
      for (uint32_t i = 0; i < a->count; i++) {
        block_word(in_block(a->list, i));
        regexp(block_as<uint32_t>(a->list)[i] & 0xFFFFFF);
      }
      return;
    }
    const regexp_node* nodes = regexp_nodes(r);
    for (uint32_t i = 0; i < r->node_count; i++) {
      // A node takes five words, the sub-pattern first and the group name second: node 2 has them
      // at words 10 and 11. Zero means absent for both.
      if (nodes[i].sub_pattern != 0) {
        block_word(in_block(r->nodes, i * 5));
        regexp(nodes[i].sub_pattern & 0xFFFFFF);
      }
      if (nodes[i].group_name != 0) atom_word(in_block(r->nodes, i * 5 + 1));
    }
  }

  // Lists the operands by the form of the opcode. Up to two lie in the cell itself, at words 1 and
  // 2; with more, word 1 is the handle of a block that holds them, and operand_place hides the
  // difference from the switch.
  template <typename At>
  void node(const op_node* n, At at) {
    uint32_t count = node_operand_count(n);
    const node_form& form = node_form_of(n->opcode);
    const uint32_t* ops = node_operands(n);
    auto operand_place = [&](uint32_t i) { return n->count > 2 ? in_block(n->operand1, i) : at(1 + i); };
    if (n->count > 2) block_word(at(1));
    for (uint32_t i = 0; i < count; i++) {
      operand_form of = i < 4 ? form.operands[i] : operand_form::value;
      place p = operand_place(i);
      switch (of) {
        case operand_form::value:
          value(p, ops[i]);
          break;
        case operand_form::atom:
          atom_word(p);
          break;
        case operand_form::number:
          break;
        case operand_form::argument_block: {
          block_word(p);
          const uint32_t* words = block_as<uint32_t>(ops[i]);
          for (uint32_t k = 0; k < words[0]; k++) value(in_block(ops[i], 1 + k), words[1 + k]);
          break;
        }
        case operand_form::for_items: {
          block_word(p);
          // Operand 1 packs two counts, and one item is added to their sum: 0x00020003 gives 2 + 1
          // + 3 = 6.
          uint32_t items = (ops[1] >> 16) + 1 + (ops[1] & 0xFFFF);
          for (uint32_t k = 0; k < items; k++) value(in_block(ops[i], k), block_as<uint32_t>(ops[i])[k]);
          break;
        }
        case operand_form::catch_record: {
          if (ops[i] == 0) break;
          block_word(p);
          atom_word(in_block(ops[i], 0));
          cell_word(in_block(ops[i], 1));
          break;
        }
        case operand_form::case_table: {
          block_word(p);
          const auto* table = block_as<case_entry>(ops[i]);
          // Entry 0 holds the number of entries, the first two included, so the values start at
          // entry 2. With 5 there, entries 2 to 4 are listed at words 4, 6 and 8; their index
          // halves are not.
          for (uint32_t k = 2; k < table[0].value; k++) value(in_block(ops[i], 2 * k), table[k].value);
          break;
        }
        case operand_form::statements: {
          block_word(p);
          // The length of this block is kept in the case table, so the form relies on operand 1
          // being that table.
          uint32_t statements = block_as<case_entry>(ops[1])[0].index;
          for (uint32_t k = 0; k < statements; k++) value(in_block(ops[i], k), block_as<uint32_t>(ops[i])[k]);
          break;
        }
      }
    }
  }

  fixups* f_;
};

void put_words(std::vector<uint8_t>* out, const uint32_t* words, size_t n) {
  for (size_t i = 0; i < n; i++) put_u32(out, words[i]);
}

section list_section(uint32_t tag, const std::vector<uint32_t>& words) {
  section s{static_cast<int32_t>(tag), static_cast<uint32_t>(words.size()), {}};
  put_words(&s.payload, words.data(), words.size());
  return s;
}

// Writes the cells up to the bump position, free ones too, so that a cell's place in the payload
// follows from its handle. The count packs full areas and the rest: bump area 1 with index 5 gives
// 1 << 16 | 5. A negative bump_area means no cells.
section cells_section() {
  store_stats stats = store_get_stats();
  uint32_t total = stats.bump_area < 0 ? 0 : static_cast<uint32_t>(stats.bump_area) * cells_per_area + stats.bump_index;
  section s{static_cast<int32_t>(jo_tag_cells), (total / cells_per_area) << 16 | (total % cells_per_area), {}};
  for (uint32_t i = 0; i < total; i++) {
    const auto* bytes = reinterpret_cast<const uint8_t*>(cell_ptr((i / cells_per_area) << 8 | (i % cells_per_area)));
    s.payload.insert(s.payload.end(), bytes, bytes + sizeof(value_cell));
  }
  return s;
}

section words_section() {
  uint32_t pages = store_page_count();
  uint32_t rest = pages == 0 ? 0 : store_page_used(pages - 1);
  uint32_t whole = pages == 0 ? 0 : pages - 1;
  // A full last page counts as whole. Three pages with 40 words used in the last give 2 << 16 |
  // 40; with the last one full they give 3 << 16.
  if (rest == static_cast<uint32_t>(arena_page_words)) {
    whole = pages;
    rest = 0;
  }
  section s{static_cast<int32_t>(jo_tag_arena_words), whole << 16 | rest, {}};
  for (uint32_t p = 0; p < pages; p++) {
    uint32_t n = p < whole ? arena_page_words : rest;
    put_words(&s.payload, block_as<uint32_t>(p << 10), n);
  }
  // Whole pages are written to their end whatever their use, so the fill levels have to follow
  // separately.
  for (uint32_t p = 0; p < pages; p++) put_u32(&s.payload, store_page_used(p));
  return s;
}

section current_names_section() { return names_section(name_texts()); }

section globals_section() {
  std::vector<uint32_t> atoms;
  for (int32_t i = 0; i <= variable_table.last; i++) atoms.push_back(slot_atom(variable_table.slots[i]));
  return list_section(jo_tag_globals, atoms);
}

}  // namespace

std::vector<std::string> name_texts() {
  std::vector<std::string> texts;
  for (uint32_t a = 0; a < name_count(); a++) texts.emplace_back(atom_text(a), atom_text_length(a));
  return texts;
}

// The payload is a 12-byte entry per text, an index of key and atom pairs, the pool's size and the
// pool. Two zero bytes follow each text, so "a" and "bc" get pool offsets 0 and 3 and the pool
// takes 7 bytes.
section names_section(const std::vector<std::string>& texts) {
  std::vector<uint8_t> pool;
  std::vector<uint8_t> entries;
  std::vector<std::pair<uint32_t, uint32_t>> index;
  for (uint32_t a = 0; a < texts.size(); a++) {
    const std::string& text = texts[a];
    auto length = static_cast<uint32_t>(text.size());
    uint32_t key = name_key(length, name_hash(text.data(), length));
    entries.push_back(0);
    entries.push_back(static_cast<uint8_t>(length));
    entries.push_back(0);
    entries.push_back(0);
    put_u32(&entries, key);
    put_u32(&entries, static_cast<uint32_t>(pool.size()));
    pool.insert(pool.end(), text.begin(), text.end());
    pool.push_back(0);
    pool.push_back(0);
    index.emplace_back(key, a);
  }
  std::stable_sort(index.begin(), index.end(), [](const auto& x, const auto& y) { return x.first < y.first; });
  section s{static_cast<int32_t>(jo_tag_names), static_cast<uint32_t>(texts.size()), entries};
  for (const auto& [key, a] : index) {
    put_u32(&s.payload, key);
    put_u32(&s.payload, a);
  }
  put_u32(&s.payload, static_cast<uint32_t>(pool.size()));
  s.payload.insert(s.payload.end(), pool.begin(), pool.end());
  return s;
}

section cells_section(const std::vector<std::array<uint32_t, 4>>& cells) {
  auto total = static_cast<uint32_t>(cells.size());
  section s{static_cast<int32_t>(jo_tag_cells), (total / cells_per_area) << 16 | (total % cells_per_area), {}};
  for (const auto& c : cells)
    for (uint32_t w : c) put_u32(&s.payload, w);
  return s;
}

void fresh_engine() {
  startup_engine_reset();
  startup_finish();
  journal_reset();
  frames_reset();
  frame_push(frame_type::try_);
  g_errors.position = 0;
}

// Works on a zero-terminated copy, since strip_comments takes writable text. The list is freed on
// both ways out, and its items are copied before that because they may not outlast it.
std::vector<uint32_t> parse_module(const std::string& source) {
  fresh_engine();
  std::vector<char> text(source.begin(), source.end());
  text.push_back('\0');
  uint32_t storage[512];
  statement_list list;
  statement_list_init(&list, storage, 512);
  try {
    g_errors.parse_line = 1;
    strip_comments(text.data());
    parse_statement_list(text.data(), &list, 1, 0);
  } catch (...) {
    statement_list_free(&list);
    throw;
  }
  std::vector<uint32_t> statements(list.items, list.items + list.count);
  statement_list_free(&list);
  return statements;
}

// The walk and the sections must see the same store, or the fix-up positions would point at other
// words than those written.
image build(const std::string& source) {
  std::vector<uint32_t> statements = parse_module(source);

  fixups f;
  writer w(&f);
  store_stats stats = store_get_stats();
  for (int32_t a = 0; a <= stats.bump_area; a++) {
    uint32_t cells = a < stats.bump_area ? cells_per_area : static_cast<uint32_t>(stats.bump_index);
    for (uint32_t i = 0; i < cells; i++) w.cell(static_cast<uint32_t>(a), i);
  }
  image im;
  im.sections.push_back(cells_section());
  im.sections.push_back(words_section());
  im.sections.push_back(current_names_section());
  im.sections.push_back(globals_section());
  im.sections.push_back(list_section(jo_tag_cell_atoms, f.cell_atoms));
  im.sections.push_back(list_section(jo_tag_cell_cells, f.cell_cells));
  im.sections.push_back(list_section(jo_tag_cell_blocks, f.cell_blocks));
  im.sections.push_back(list_section(jo_tag_block_atoms, f.block_atoms));
  im.sections.push_back(list_section(jo_tag_block_cells, f.block_cells));
  im.sections.push_back(list_section(jo_tag_block_blocks, f.block_blocks));
  im.sections.push_back(list_section(jo_tag_statements, statements));
  return im;
}

// No byte length is written: a reader has to derive it from tag and count. Nothing compares count
// and payload, so edited sections pass through as they are.
std::vector<uint8_t> stream_of(const image& im) {
  std::vector<uint8_t> out;
  for (const section& s : im.sections) {
    put_u32(&out, static_cast<uint32_t>(s.tag));
    put_u32(&out, s.count);
    out.insert(out.end(), s.payload.begin(), s.payload.end());
  }
  if (im.end_tag) {
    put_u32(&out, 0xFFFFFFFFu);
    put_u32(&out, 0);
  }
  return out;
}

// Ends with four codes whatever the stream, the number compress uses. With two header codes six
// more bytes are picked, four as escapes and two as inline codes; with no header code eight are
// picked.
coding coding_for(const std::vector<uint8_t>& stream) {
  uint32_t freq[256] = {};
  for (uint8_t b : stream) freq[b]++;
  // Present nonzero bytes, rarest first; absent ones.
  std::vector<uint8_t> present, absent;
  for (int b = 1; b < 256; b++) (freq[b] ? present : absent).push_back(static_cast<uint8_t>(b));
  std::stable_sort(present.begin(), present.end(), [&](uint8_t x, uint8_t y) { return freq[x] < freq[y]; });
  // Header codes need bytes the stream lacks (a literal one could not be
  // written); the others take inline counts, 254 for themselves.
  std::vector<uint8_t> header(absent.begin(), absent.begin() + static_cast<long>(std::min<size_t>(2, absent.size())));
  std::vector<uint8_t> pick;  // Z, A, B, C, then the inline codes
  for (const auto* from : {&present, &absent})
    for (uint8_t b : *from)
      if (pick.size() < 8 - header.size() && std::find(header.begin(), header.end(), b) == header.end() &&
          std::find(pick.begin(), pick.end(), b) == pick.end())
        pick.push_back(b);
  if (pick.size() < 8 - header.size()) throw std::runtime_error("no coding for this stream");
  std::vector<uint8_t> common(present.rbegin(), present.rend());
  uint8_t v1 = common.empty() ? 1 : common[0];
  uint8_t v2 = common.size() > 1 ? common[1] : v1;
  coding k{pick[0], pick[1], pick[2], pick[3], header, {v1, v1, v2, v1}, {}};
  k.codes.insert(k.codes.end(), pick.begin() + 4, pick.end());
  const uint8_t header_counts[2] = {3, 6};
  k.header_counts.assign(header_counts, header_counts + header.size());
  return k;
}

namespace {

size_t zeros_at(const std::vector<uint8_t>& s, size_t p, size_t cap) {
  size_t n = 0;
  while (p + n < s.size() && s[p + n] == 0 && n < cap) n++;
  return n;
}

}  // namespace

// Takes the first rule that fits and moves past what it covered. A count of 0 to 4 means a value
// followed by that many zeros, a larger one count - 3 zeros followed by a value. k must have been
// made for this stream, as a header code met as a literal has no written form.
std::vector<uint8_t> compress(const std::vector<uint8_t>& s, const coding& k) {
  std::vector<uint8_t> out;
  out.reserve(s.size() + 16);
  for (uint8_t b : {k.z, k.a, k.b, k.c, static_cast<uint8_t>(k.header_counts.size()),
                    static_cast<uint8_t>(k.codes.size())})
    out.push_back(b);
  for (const auto* part : {&k.codes, &k.values, &k.header_counts})
    for (uint8_t b : *part) out.push_back(b);
  const size_t m = k.header_counts.size();
  // Code i with zero count c: from the header, or inline.
  auto emit = [&](size_t i, uint32_t c) {
    out.push_back(k.codes[i]);
    // A header code is a single byte because its count is already in the header, so codes 0 and 1
    // have fixed counts.
    if (i >= m) out.push_back(static_cast<uint8_t>(c));
  };
  size_t p = 0;
  while (p < s.size()) {
    uint8_t b = s[p];
    if (b == 0) {
      // The length must fit a byte, so 300 zeros are handled as 255 and then 45.
      size_t r = zeros_at(s, p, 255);
      // Three zeros and a value: the code of count 6.
      if (r == 3 && p + 3 < s.size() && s[p + 3] == k.values[1]) {
        emit(1, 6);
        p += 4;
        continue;
      }
      // 2-252 zeros and a value: an inline code with count r + 3.
      if (r >= 2 && r <= 252 && p + r < s.size() && s[p + r] == k.values[2] && r + 3 != 254) {
        // The limit of 252 keeps the count within a byte. 251 zeros would give 254, the mark for
        // the code byte itself, and are written as Z and a length instead.
        emit(2, static_cast<uint32_t>(r + 3));
        p += r + 1;
        continue;
      }
      // An escape followed by a doubled one of its own would read as the
      // doubled form: Z r then.
      uint8_t escape = r == 2 ? k.a : r == 3 ? k.b : r == 4 ? k.c : 0;
      // Two zeros before a literal A would come out as A A A and be read as the literal first; Z 2
      // A A cannot be misread.
      bool doubled_next = p + r < s.size() && s[p + r] == escape;
      if (r == 1) {
        out.push_back(0);
      } else if (escape != 0 && !doubled_next) {
        out.push_back(escape);
      } else {
        out.push_back(k.z);
        out.push_back(static_cast<uint8_t>(r));
      }
      p += r;
      continue;
    }
    size_t z = zeros_at(s, p + 1, 4);
    if (b == k.values[0] && z >= 3) {  // value and three zeros: the code of count 3
      emit(0, 3);
      p += 4;
      continue;
    }
    // Tested before the literal forms, so a value that is also an escape or a code byte, as
    // happens with few distinct bytes, needs no doubling.
    if (b == k.values[3]) {  // value and 0-4 zeros: an inline code
      emit(3, static_cast<uint32_t>(z));
      p += 1 + z;
      continue;
    }
    if (b == k.a || b == k.b || b == k.c) {
      out.push_back(b);
      out.push_back(b);
    } else if (b == k.z) {
      out.push_back(k.z);
      out.push_back(0);
    } else if (std::find(k.codes.begin() + static_cast<long>(m), k.codes.end(), b) != k.codes.end()) {
      out.push_back(b);
      out.push_back(254);
    } else {
      out.push_back(b);
    }
    p++;
  }
  return out;
}

std::vector<uint8_t> file_of(const std::vector<uint8_t>& stream) {
  std::vector<uint8_t> out;
  put_u32(&out, static_cast<uint32_t>(stream.size()));
  put_u32(&out, static_cast<uint32_t>(stream.size()));
  out.insert(out.end(), stream.begin(), stream.end());
  return out;
}

// Equal sizes are what a plain file has, so they are refused here. A compressed form longer than
// the stream is accepted.
std::vector<uint8_t> file_of(const std::vector<uint8_t>& stream, const std::vector<uint8_t>& compressed) {
  if (compressed.size() == stream.size()) throw std::runtime_error("compressed size equals image size");
  std::vector<uint8_t> out;
  put_u32(&out, static_cast<uint32_t>(stream.size()));
  put_u32(&out, static_cast<uint32_t>(compressed.size()));
  out.insert(out.end(), compressed.begin(), compressed.end());
  return out;
}

}  // namespace image_builder
}  // namespace zolk
