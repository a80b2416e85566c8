// Compiled module images (.jo files): the stored form, its decompression,
// and placing an image's cells, block words, names, globals and statements
// into the value store.
//
// File: i32 image size, u32 stored size, then the stored bytes: the section
// stream itself when both sizes are equal, else a compressed stream that
// expands to it. Sections follow one another as {i32 tag, i32 count,
// payload} until tag -1 or the image size. Every part of an image is outside
// input: each check that fails raises EVAL 1425 "Bad module image(<word>)".
#pragma once

#include <cstdint>

#include "engine/parser.h"

namespace zolk {

constexpr uint32_t jo_tag_cells = 0x1000100;
constexpr uint32_t jo_tag_arena_words = 0x1000200;
constexpr uint32_t jo_tag_names = 0x1000300;
constexpr uint32_t jo_tag_globals = 0x1000400;
constexpr uint32_t jo_tag_cell_atoms = 0x1000500;
constexpr uint32_t jo_tag_cell_cells = 0x1000600;
constexpr uint32_t jo_tag_cell_blocks = 0x1000700;
constexpr uint32_t jo_tag_block_atoms = 0x1000800;
constexpr uint32_t jo_tag_block_cells = 0x1000900;
constexpr uint32_t jo_tag_block_blocks = 0x1000a00;
constexpr uint32_t jo_tag_statements = 0x1000b00;
constexpr int32_t jo_tag_end = -1;

constexpr uint32_t jo_header_size = 8;
// No coding expands one stored byte to more than this many.
constexpr uint32_t jo_expansion_limit = 256;
constexpr uint32_t jo_buffer_spare = 512;
constexpr uint32_t bad_image_code = 1425;

// Raises EVAL 1425 "Bad module image(word)".
[[noreturn]] void raise_bad_image(const char* word);

// Expands the compressed stream of stored_size bytes (its header first) into
// out, which has room for image_size + jo_buffer_spare bytes (the spare may
// be written); the expansion must be exactly image_size bytes long. Returns
// the length.
uint32_t jo_decompress(const uint8_t* stored, uint32_t stored_size, uint8_t* out, uint32_t image_size);

// Places and relocates the image of `length` bytes read from a .jo file,
// appending its top-level statements to the list.
void jo_load(const uint8_t* file, uint32_t length, statement_list* list);

}  // namespace zolk
