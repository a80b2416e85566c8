// Value store: areas, arena, size classes, big blocks, reference counts.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "engine/errors.h"
#include "engine/value_store.h"
#include "tests/unit/script_harness.h"

using namespace zolk;

namespace {

class ValueStore : public ::testing::Test {
 protected:
  // The store and the frames are globals; without the reset the exact handles expected below would
  // depend on the tests run before. The frame is pushed last, because frames_reset would remove
  // it.
  void SetUp() override {
    store_reset();
    frames_reset();
    frame_push(frame_type::try_);
  }
  // Turns off a pending allocation failure, so a test that ends before using it up cannot make the
  // next one fail.
  void TearDown() override { heap_fail_after(0); }
};

// With the default count of 0 the integer is a temporary that nobody holds, and value_discard will
// free it. Pass 1 for a value that the test itself holds.
value_handle make_integer(int32_t v, uint32_t count = 0) {
  value_handle h;
  reinterpret_cast<integer_cell*>(cell_alloc(value_kind::integer, &h, count))->value = v;
  return h;
}

// The array comes back as a temporary but holds each element once: a temporary element goes from 0
// to 1, one already held from 1 to 2. The block has ten spare places of four bytes each.
value_handle make_array(const value_handle* elements, uint32_t n) {
  value_handle h;
  auto* a = reinterpret_cast<array_cell*>(cell_alloc(value_kind::array, &h, 0));
  void* block;
  a->elements = block_alloc(static_cast<int32_t>((n + 10) * 4), &block);
  a->count = n;
  a->capacity = n + 10;
  for (uint32_t i = 0; i < n; i++) static_cast<uint32_t*>(block)[i] = value_retain(elements[i]);
  return h;
}

// Gives 0 when nothing is raised. The parameter is a plain function pointer, so the lambdas passed
// in cannot capture anything and must declare what they need inside.
uint32_t raised_code(void (*fn)()) {
  testing_harness::raised_jump r = testing_harness::raised_by(fn);
  return r.raised ? static_cast<uint32_t>(std::atoi(r.code.c_str())) : 0;
}

TEST_F(ValueStore, CellsFillAnAreaThenOpenTheNext) {
  value_handle first = 0, h = 0;
  for (int i = 0; i < 256; i++) {
    h = make_integer(i);
    if (i == 0) first = h;
  }
  // A cell handle is 0x02000000 plus the area number times 256 plus the cell number, so cell 255
  // of area 0 is 0x020000FF and the next handle opens area 1.
  EXPECT_EQ(first, 0x02000000u);
  EXPECT_EQ(h, 0x020000FFu);
  value_handle next = make_integer(256);
  EXPECT_EQ(next, 0x02000100u);  // area 1, cell 0
  EXPECT_EQ(cell_as<integer_cell>(next)->value, 256);
  EXPECT_EQ(cell_as<integer_cell>(first)->value, 0);
}

TEST_F(ValueStore, FreedCellsAreReusedOnlyInTheRunPhase) {
  value_handle a = make_integer(1, 1);
  value_handle b = make_integer(2, 1);
  value_release(a);
  value_handle c = make_integer(3);
  EXPECT_NE(c, a);  // load phase: bump allocation
  // The cell of a was released during the load phase and passed over there. It was still recorded
  // as free, so the change of phase is enough to make it available.
  store_set_phase(store_phase::run);
  value_handle d = make_integer(4);
  EXPECT_EQ(d, a);  // the booked cell is taken again
  value_release(b);
  value_handle e = make_integer(5);
  EXPECT_EQ(e, b);
}

TEST_F(ValueStore, ReuseTakesTheHighestFreeCellOfTheHighestArea) {
  store_set_phase(store_phase::run);
  // 300 cells fill area 0 and put 44 into area 1, so cells[280] is cell 24 of area 1.
  value_handle cells[300];
  for (auto& h : cells) h = make_integer(0, 1);
  value_release(cells[10]);
  value_release(cells[280]);  // area 1
  value_release(cells[20]);
  EXPECT_EQ(make_integer(0), cells[280]);
  EXPECT_EQ(make_integer(0), cells[20]);
  EXPECT_EQ(make_integer(0), cells[10]);
  // With no free cell left, allocation goes on after the last cell ever taken: 300 - 256 = 44,
  // which is 0x0200012C.
  EXPECT_EQ(make_integer(0), 0x02000100u + 300 - 256);  // back to bumping
}

TEST_F(ValueStore, ScatteredFreeCellsComeBackHighestFirst) {
  store_set_phase(store_phase::run);
  value_handle cells[600];
  for (auto& h : cells) h = make_integer(0, 1);
  // The indexes include both sides of the border between areas 0 and 1 (255 and 256), the last
  // cell of area 1 (511), and cell 0. They are freed out of order, so the descending result comes
  // from the search and not from the order of release.
  const int freed[] = {5, 590, 300, 64, 63, 255, 256, 0, 511, 128, 400};
  for (int i : freed) value_release(cells[i]);
  EXPECT_EQ(store_get_stats().free_cells, 11u);
  for (int i : {590, 511, 400, 300, 256, 255, 128, 64, 63, 5, 0}) EXPECT_EQ(make_integer(0), cells[i]);
  EXPECT_EQ(store_get_stats().free_cells, 0u);
  value_release(cells[70]);
  value_release(cells[20]);
  EXPECT_EQ(make_integer(0), cells[70]);
  value_release(cells[90]);  // freed after a lower one: still the highest
  EXPECT_EQ(make_integer(0), cells[90]);
  EXPECT_EQ(make_integer(0), cells[20]);
}

TEST_F(ValueStore, FreeingAFreeCellAgainChangesNothing) {
  store_set_phase(store_phase::run);
  value_handle a = make_integer(1);
  value_handle b = make_integer(2);
  cell_free(b);
  // If the second call counted, free_cells would be 2 and b would be handed out twice, giving two
  // values the same cell.
  cell_free(b);
  EXPECT_EQ(store_get_stats().free_cells, 1u);
  EXPECT_EQ(make_integer(3), b);
  EXPECT_NE(make_integer(4), b);
  EXPECT_EQ(cell_as<integer_cell>(a)->value, 1);
}

TEST_F(ValueStore, SizeClassBoundaries) {
  // Each class ends one byte below a round size: 31 bytes are class 1 and 32 are class 2, 2047 are
  // class 14 and 2048 are class 15. A request of 0 bytes still gets a block of class 1, and
  // everything from 2048 up shares class 15.
  struct row {
    uint32_t bytes;
    int cls;
  } rows[] = {{0, 1}, {31, 1}, {32, 2}, {63, 2}, {95, 3}, {96, 4}, {127, 4}, {128, 5}, {191, 5},
              {255, 6}, {383, 7}, {384, 8}, {447, 8}, {511, 9}, {767, 10}, {1023, 11}, {1279, 12},
              {1535, 13}, {1536, 14}, {2047, 14}, {2048, 15}, {100000, 15}};
  // Size classes apply in the run phase; in the load phase blocks come from the arena, whose
  // handles carry no class.
  store_set_phase(store_phase::run);
  for (auto r : rows) {
    EXPECT_EQ(size_class_for(r.bytes), r.cls) << r.bytes;
    void* p;
    block_handle b = block_alloc(static_cast<int32_t>(r.bytes), &p);
    EXPECT_EQ(class_of(b), static_cast<uint32_t>(r.cls)) << r.bytes;
    std::memset(p, 0xAB, r.bytes);  // the whole request is usable (ASan checks)
    EXPECT_EQ(block_ptr(b), p);
  }
}

TEST_F(ValueStore, SlotsAreReusedHighestFirstAndChunksGrow) {
  store_set_phase(store_phase::run);
  void* p;
  block_handle slots[300];
  for (auto& b : slots) b = block_alloc(40, &p);  // class 2, 256 per chunk
  // A slot handle is the class times 0x100000, plus the chunk times 256, plus the slot: 0x2000FF
  // is class 2, chunk 0, slot 255.
  EXPECT_EQ(slots[255], 0x2000FFu);
  EXPECT_EQ(slots[256], 0x200100u);  // chunk 1
  block_free(slots[3]);
  block_free(slots[200]);
  block_free(slots[270]);
  EXPECT_EQ(block_alloc(40, &p), slots[270]);
  EXPECT_EQ(block_alloc(40, &p), slots[200]);
  EXPECT_EQ(block_alloc(40, &p), slots[3]);
  // The freed slots are used up, so this is slot 44 of chunk 1, the first one never taken:
  // 0x20012C.
  EXPECT_EQ(block_alloc(40, &p), 0x200100u + 300 - 256);
}

TEST_F(ValueStore, LiveSlotHoldingTheFreeSentinelIsNotTakenForFree) {
  store_set_phase(store_phase::run);
  void* p;
  block_handle low = block_alloc(40, &p);
  const char sentinel[] = "\xFF\x01\xEE\x02\xDD\x03\xCC\x04";
  // The low slot is live, but its bytes match the mark of a free slot. Whether a slot is free must
  // therefore not be decided from its contents alone, or live data would be handed out a second
  // time.
  std::memcpy(p, sentinel, sizeof sentinel);  // data that looks like a free slot
  block_handle mid = block_alloc(40, &p);
  block_handle top = block_alloc(40, &p);
  block_free(mid);
  block_free(top);
  EXPECT_EQ(block_alloc(40, &p), top);
  EXPECT_EQ(block_alloc(40, &p), mid);
  // Both freed slots are taken again by now, so a search that trusts the mark would return low
  // here.
  EXPECT_NE(block_alloc(40, &p), low);
  EXPECT_FALSE(block_slot_is_free(low));
}

TEST_F(ValueStore, BigBlocksAreExactHeapBlocksWithReusedEntries) {
  store_set_phase(store_phase::run);
  void* p;
  block_handle a = block_alloc(5000, &p);
  block_handle b = block_alloc(3000, &p);
  block_handle c = block_alloc(2048, &p);
  // Big blocks use class 15 in the handle, followed by the entry number: 0xF00000 is entry 0.
  EXPECT_EQ(a, 0xF00000u);
  EXPECT_EQ(c, 0xF00002u);
  block_free(a);
  block_free(b);
  // The entry of b, freed from 3000 bytes, now serves 9000. Only the entry number is reused,
  // highest first; the memory is allocated anew for each block.
  EXPECT_EQ(block_alloc(9000, &p), b);
  EXPECT_EQ(block_alloc(9000, &p), a);
  EXPECT_EQ(block_alloc(9000, &p), 0xF00003u);
}

TEST_F(ValueStore, ArenaBlocksAreZeroedFirstFitAndNeverFreed) {
  void* p;
  // An arena block takes bytes / 4 + 1 words: 10 bytes take 3, 0 bytes take 1 and 4090 bytes take
  // 1023. The handle is the page times 1024 plus the first word.
  block_handle a = block_alloc(10, &p);  // 3 words
  EXPECT_EQ(a, 0u);
  block_handle b = block_alloc(0, &p);  // 1 word
  EXPECT_EQ(b, 3u);
  // Page 0 has 1024 - 4 = 1020 words left, too few for 1023. The small block after it still goes
  // back to page 0, since the search starts from the first page.
  block_handle big = block_alloc(4090, &p);  // 1023 words: a new page
  EXPECT_EQ(big, 1u << 10);
  block_handle c = block_alloc(8, &p);  // fits on page 0 again
  EXPECT_EQ(c, 4u);
  for (int i = 0; i < 12; i++) EXPECT_EQ(static_cast<char*>(p)[i], 0);
  // Has no effect in either phase, which is why the same handle can be passed again below.
  block_free(a);  // arena blocks are never freed
  store_set_phase(store_phase::run);
  block_free(a);
  EXPECT_EQ(store_get_stats().arena_last_page, 1);
}

TEST_F(ValueStore, LargeArenaBlockSpansContiguousPages) {
  void* p;
  block_alloc(8, &p);
  // 4092 / 4 + 1 = 1024 words, as many as a page has, and such a block is already given two pages.
  // The next one therefore starts on page 3.
  block_handle b = block_alloc(4092, &p);  // 1024 words: pages 1 and 2
  EXPECT_EQ(b, 1u << 10);
  EXPECT_EQ(block_ptr(b), p);
  std::memset(p, 0x5A, 4092);
  EXPECT_EQ(store_get_stats().arena_last_page, 2);
  block_handle c = block_alloc(10000, &p);  // 2501 words over pages 3-5
  EXPECT_EQ(c, 3u << 10);
  std::memset(p, 0x11, 10000);
  EXPECT_EQ(store_get_stats().arena_last_page, 5);
  // The last byte of b is still intact after c was filled, so the two blocks do not overlap.
  EXPECT_EQ(static_cast<char*>(block_ptr(b))[4091], 0x5A);
}

TEST_F(ValueStore, CountsSaturateAtFifteen) {
  store_set_phase(store_phase::run);
  value_handle h = make_integer(7);
  // Fifteen is the highest count. Once it is reached the true number of holders is unknown, so
  // releases no longer lower it and the cell is never freed; 40 releases leave it at 15.
  for (int i = 0; i < 15; i++) value_retain(h);
  EXPECT_EQ(value_count(h), 15);
  for (int i = 0; i < 40; i++) value_release(h);
  EXPECT_EQ(value_count(h), 15);
  EXPECT_EQ(cell_as<integer_cell>(h)->value, 7);
  EXPECT_NE(make_integer(1), h);
}

TEST_F(ValueStore, ConstantsNamesAndKeysAreNeverCounted) {
  // None of these handles refers to a counted cell, so all four calls must leave them alone and
  // the count reads 0.
  for (value_handle h : {h_undefined, h_true, h_false, h_null, h_nan, 0x00000042u, integer_key(5),
                         h_no_value, 0xFF000001u, jump_break}) {
    value_retain(h);
    value_release(h);
    value_discard(h);
    value_unretain(h);
    EXPECT_EQ(value_count(h), 0);
  }
}

TEST_F(ValueStore, DiscardFreesOnlyTemporaries) {
  store_set_phase(store_phase::run);
  value_handle held = make_integer(1, 1);
  value_handle elements[] = {held, make_integer(2), h_true};
  value_handle array = make_array(elements, 3);
  // The test and the array both hold this value, so its count is 2 and the discard does nothing.
  value_discard(held);
  EXPECT_EQ(value_count(held), 2);
  value_discard(array);  // frees the array and the element nobody else holds
  EXPECT_EQ(cell_ptr(array)->header, free_cell_header);
  EXPECT_EQ(cell_ptr(elements[1])->header, free_cell_header);
  // Freeing the array gave up its hold, 2 to 1, and the hold of the test remains. The two free
  // cells are the array and the integer 2.
  EXPECT_EQ(value_count(held), 1);
  EXPECT_EQ(store_get_stats().free_cells, 2u);
}

TEST_F(ValueStore, UnretainHandsBackATemporaryWithoutFreeing) {
  value_handle h = make_integer(9, 1);
  value_unretain(h);
  EXPECT_EQ(value_count(h), 0);
  // At 0 the count stays at 0 instead of wrapping round, and the cell keeps its value.
  value_unretain(h);
  EXPECT_EQ(cell_as<integer_cell>(h)->value, 9);
}

TEST_F(ValueStore, DeeplyNestedValueIsFreedWithoutRecursion) {
  store_set_phase(store_phase::run);
  value_handle inner = make_integer(0);
  // Each array holds the previous one, giving a chain of 200000 arrays around one integer. Freeing
  // it with one call per level could exhaust the stack; the final figure of 200001 shows that the
  // whole chain was released.
  for (int i = 0; i < 200000; i++) inner = make_array(&inner, 1);
  value_discard(inner);
  EXPECT_EQ(store_get_stats().free_cells, 200001u);
}

TEST_F(ValueStore, LongBlockStatementKeepsItsCountAndReleasesAll) {
  store_set_phase(store_phase::run);
  std::vector<uint32_t> statements;
  for (int i = 0; i < 300; i++) statements.push_back(make_integer(i));
  value_handle block = node_create(opcode_block, 300, statements.data(), make_position(3, 4));
  auto* node = cell_as<op_node>(block);
  // 0xFF means that the real number does not fit here: 300 is kept in position instead, and the
  // line and column passed in are lost. Read the operands of such a node through
  // node_operand_count and node_operands, not from its fields.
  EXPECT_EQ(node->count, 0xFF);
  EXPECT_EQ(node->position, 300u);
  EXPECT_EQ(node->operand2, 0u);
  EXPECT_EQ(node_operand_count(node), 300u);
  EXPECT_EQ(node_operands(node)[299], statements[299]);
  EXPECT_EQ(value_count(statements[0]), 1);
  value_discard(block);
  // The 300 statements plus the block node itself.
  EXPECT_EQ(store_get_stats().free_cells, 301u);
}

TEST_F(ValueStore, NodeStepByteFollowsTheStepTable) {
  uint8_t table[128] = {};
  // The table is indexed by opcode minus 100. A nonzero entry makes the step byte the plain module
  // index, 5 here.
  table[opcode_block - 100] = 1;
  g_store.step_table = table;
  g_store.module_index = 5;
  uint32_t ops[3] = {h_true, h_false, h_null};
  EXPECT_EQ(cell_as<op_node>(node_create(opcode_block, 1, ops, 0))->step, 5);
  g_store.eval_text_flag = 0x80;
  EXPECT_EQ(cell_as<op_node>(node_create(opcode_block, 1, ops, 0))->step, 0x85);
  g_store.eval_text_flag = 0;
  auto* n = cell_as<op_node>(node_create(118, 3, ops, make_position(7, 2)));
  // Opcode 118 has a zero entry, so 0x80 is added to the module index although eval_text_flag is 0
  // again: 5 + 0x80 = 0x85.
  EXPECT_EQ(n->step, 0x85);
  EXPECT_EQ(n->count, 3);
  EXPECT_EQ(node_operands(n)[2], h_null);
  EXPECT_EQ(position_line(n->position), 7u);
  // The table is local to this test, so the global pointer to it must be cleared before the test
  // returns.
  g_store.step_table = nullptr;
}

TEST_F(ValueStore, HashCreateCopiesPairsAndRefusesTooMany) {
  value_handle v = make_integer(3, 1);
  value_pair pairs[] = {{60, v}, {61, h_true}};
  value_handle h = hash_create(pairs, 2);
  auto* hc = cell_as<hash_cell>(h);
  EXPECT_EQ(hc->count, 2);
  EXPECT_EQ(hc->capacity, 12);
  EXPECT_EQ(block_as<value_pair>(hc->pairs)[0].value, v);
  // The hash takes a hold of its own, 1 to 2, and the caller keeps the one it had.
  EXPECT_EQ(value_count(v), 2);
  // With ten spare places 65526 pairs would need a capacity of 65536, one more than 16 bits can
  // express. The null array shows that the number is refused before any pair is read.
  EXPECT_EQ(raised_code([] { hash_create(nullptr, 65526); }), 1435u);
}

TEST_F(ValueStore, GetSelfFindsTheCellHandle) {
  // These fill area 0 and 44 cells of area 1, so the handle is right only if the area is worked
  // out as well as the cell.
  for (int i = 0; i < 300; i++) make_integer(i);
  value_handle h;
  value_cell* c = cell_alloc(value_kind::string, &h, 0);
  EXPECT_EQ(get_self_16(c), h);
  EXPECT_EQ(raised_code([] {
              static int outside_every_area = 0;
              get_self_16(&outside_every_area);
            }),
            2495u);
}

TEST_F(ValueStore, AreasAndArenaPagesLieOneAfterTheOther) {
  value_handle first = make_integer(0);
  for (int i = 1; i < 600; i++) make_integer(i);
  value_handle last = make_integer(600);  // area 2
  // Cells are 16 bytes and areas follow each other without a gap, so cell 600, in area 2, lies
  // exactly 9600 bytes after cell 0. Finding a handle from a cell address relies on this.
  EXPECT_EQ(reinterpret_cast<char*>(cell_ptr(last)) - reinterpret_cast<char*>(cell_ptr(first)),
            600 * 16);
  void* p;
  block_handle a = block_alloc(8, &p);
  block_handle b = block_alloc(4092, &p);  // pages 1 and 2
  EXPECT_EQ(static_cast<char*>(block_ptr(b)) - static_cast<char*>(block_ptr(a)), 4096);
  // A cell's address in an area not opened yet (area 3).
  EXPECT_EQ(raised_code([] {
              value_handle h;
              // 601 cells exist, so the new string is cell 89 of area 2, and 256 cells further on
              // is cell 89 of area 3. The address follows on from the open areas but must still be
              // refused.
              get_self_16(cell_alloc(value_kind::string, &h, 0) + 256);
            }),
            2495u);
}

TEST_F(ValueStore, AResetStoreReadsAsZeros) {
  void* p;
  block_alloc(4092, &p);
  // Fills the blocks and cells with nonzero bytes, so that zeros found after the reset cannot be
  // mere leftovers.
  std::memset(p, 0x5A, 4092);
  for (int i = 0; i < 300; i++) std::memset(cell_ptr(make_integer(i)), 0x77, 16);
  store_reset();
  block_handle b = block_alloc(4, &p);
  EXPECT_EQ(b, 0u);
  auto* words = static_cast<uint32_t*>(p);
  // Reads the whole page, not just the four bytes asked for, because later arena blocks count on
  // finding zeros there.
  for (int i = 0; i < arena_page_words; i++) EXPECT_EQ(words[i], 0u) << i;
  value_handle h = make_integer(1);
  EXPECT_EQ(h, 0x02000000u);
  auto* next = reinterpret_cast<const uint8_t*>(cell_ptr(h) + 1);
  // Together with h these are the 300 cells overwritten above, including those in area 1, which is
  // not open again yet.
  for (int i = 0; i < 16 * 299; i++) EXPECT_EQ(next[i], 0) << i;
}

TEST_F(ValueStore, AreaLimitRaises) {
  EXPECT_EQ(raised_code([] {
              // 4096 areas of 256 cells are 1048576 cells; the error must come within that number,
              // and the loop ends without one if it does not.
              for (int i = 0; i < 4096 * 256; i++) make_integer(i);
            }),
            1435u);
}

// The error value of an exhausted store takes no block from it: the raised
// error names the cause. The message without its position.
std::string raised_message(void (*fn)()) {
  testing_harness::raised_jump r = testing_harness::raised_by(fn);
  if (!r.raised) return "no error";
  if (kind_of(r.value) != value_kind::error) return "not an error value";
  const std::string& m = r.message;
  // Cuts out the position between the first " (" and the first ") : ", keeping the " : " that
  // follows the bracket. Brackets later in the text, as in "(Area Free)", stay.
  return m.substr(0, m.find(" (")) + m.substr(m.find(") : ") + 1);
}

TEST_F(ValueStore, ExhaustedArenaAndSizeClassStillGiveTheirError) {
  EXPECT_EQ(raised_message([] {
              // The loop has no exit of its own; it ends only through the raised error. SetUp
              // leaves the store in the load phase, so these blocks come from the arena.
              for (;;) {
                void* p;
                block_alloc(13, &p);
              }
            }),
            "EVAL ERROR 1435 : Buffer Overflow(Area Free)");
  // The arena is full at this point, so the store is cleared before the run phase is tried. Blocks
  // of 60 bytes belong to class 2, the number named in the message.
  store_reset();
  store_set_phase(store_phase::run);
  EXPECT_EQ(raised_message([] {
              for (;;) {
                void* p;
                block_alloc(60, &p);
              }
            }),
            "EVAL ERROR 1435 : buffer Overflow(area 2)");
}

// The first chunk of a size class could not be had: the next block of the
// class makes it again instead of using the chunk that is not there.
TEST_F(ValueStore, AClassWhoseFirstChunkFailedMakesItAgain) {
  store_set_phase(store_phase::run);
  heap_fail_after(2);  // the chunk table is had, the chunk is not
  EXPECT_EQ(raised_code([] {
              void* p;
              block_alloc(40, &p);
            }),
            1400u);
  void* p = nullptr;
  block_handle b = block_alloc(40, &p);
  // Class 2, chunk 0, slot 0: the failed attempt used up no chunk or slot number.
  EXPECT_EQ(b, 2u << 20);
  EXPECT_EQ(block_ptr(b), p);
  std::memset(p, 0x33, 64);
}

TEST_F(ValueStore, HeapExhaustionRaises1400) {
  store_set_phase(store_phase::run);
  // The very next heap allocation fails. A request of 5000 bytes is a big block and takes its
  // memory straight from the heap.
  heap_fail_after(1);
  EXPECT_EQ(raised_code([] {
              void* p;
              block_alloc(5000, &p);
            }),
            1400u);
}

}  // namespace
