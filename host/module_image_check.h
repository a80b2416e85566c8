// The check of a placed module image: one walk over every image cell by its
// kind and node form, after relocation and before any statement is handed
// out. A failed check raises EVAL 1425 "Bad module image(<word>)".
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

#include "engine/value_cells.h"

namespace zolk {

// Trees of an image nest at most this deep (cells holding cells).
constexpr uint32_t image_tree_depth_limit = 2048;

// Where an image was placed: its cells (first area cell_base) and its arena
// pages (first page page_base) with their used-word counts.
struct image_extent {
  value_cell* cells;
  uint32_t cell_base;
  uint32_t area_count;
  uint32_t cell_count;
  uint32_t* words;
  uint32_t* used;
  uint32_t page_base;
  uint32_t page_count;
};

// The statement sections of an image: each its words and their count.
using image_statements = std::vector<std::pair<const uint8_t*, uint32_t>>;

// Checks every image cell and every statement (relocated by the cell base).
void jo_check_image(const image_extent& image, const image_statements& statements);

// Checks an image's name table: entries, sorted index and pool.
void check_name_table(const uint8_t* entries, const uint8_t* pairs, uint32_t count, const char* pool,
                      uint32_t pool_size);

}  // namespace zolk
