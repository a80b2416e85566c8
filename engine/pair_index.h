// The hidden index beside the ordered pairs of an associative array or Hash:
// an open-addressing table of pair positions by key, so that a member is
// found without scanning the pairs. Scripts never see it: the pairs, their
// order, count and capacity stay as they are.
//
// A container gets an index on its first look-up once it holds more than
// pair_index_threshold pairs; its record is found through a side table keyed
// by the cell (the cell's own bytes are not touched). Every writer of a container's pairs tells the index what
// changed (pairs_appended, pairs_last_removed) or drops it (pairs_changed);
// a record also notes the pair block and count it describes and is rebuilt
// when they no longer match, so a writer that changes the count unannounced
// costs a rebuild, never a wrong answer.
#pragma once

#include <cstdint>

#include "engine/value_cells.h"
#include "engine/value_store.h"

namespace zolk {

// Containers of at most this many pairs are scanned.
constexpr uint32_t pair_index_threshold = 8;

// The functions below take the cell of an associative array or Hash.
inline value_cell* pair_cell(value_handle c) { return cell_ptr(c); }
inline value_cell* pair_cell(assoc_cell* a) { return reinterpret_cast<value_cell*>(a); }
inline value_cell* pair_cell(hash_cell* h) { return reinterpret_cast<value_cell*>(h); }

bool has_pair_index(const value_cell* c);

// The position of the first pair with the key (flag bits ignored), -1 when
// there is none.
int32_t pairs_find(value_cell* c, uint32_t key);

// Pairs from position `first` to the count were appended (the count is
// already raised; the pair block may have moved).
void pairs_appended(value_cell* c, uint32_t first);
// The last pair, which had the key, was removed (the count already dropped).
void pairs_last_removed(value_cell* c, uint32_t key);
// Keys or positions changed in any other way: the index is dropped and
// rebuilt by the next look-up that needs it.
void pairs_changed(value_cell* c);

// The largest integer key among an associative array's pairs, -1 when none.
int64_t pairs_largest_integer_key(value_cell* c);

// The container is being freed.
void pair_index_free(value_cell* c);
// Drops every index record (the store was reset).
void pair_index_reset();

}  // namespace zolk
