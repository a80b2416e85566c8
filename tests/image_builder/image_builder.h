// Test-only writer of compiled module images: parses a source module with
// the system's own parser in a fresh store and writes what that store holds
// as an image (cells, arena words, names, globals, the six fix-up lists and
// the statements), plain or compressed. Tests edit the sections to make
// corrupt images. Never part of the programs.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace zolk {
namespace image_builder {

struct section {
  int32_t tag;
  uint32_t count;
  std::vector<uint8_t> payload;
};

struct image {
  std::vector<section> sections;
  bool end_tag = true;  // a -1 tag after the last section
};

// The engine as a request starts: store, names, variables, parser, journal
// and the step points; one catch frame; no source position recorded.
void fresh_engine();

// Parses a source module text (comments stripped) in a fresh engine; its
// top-level statements. Parse errors are raised.
std::vector<uint32_t> parse_module(const std::string& source);

// The image of a source module text. Resets the engine (store, names,
// variables, parser) first; the engine holds the parsed module afterwards.
image build(const std::string& source);

// The section stream: each {tag, count, payload}, then -1 when asked.
std::vector<uint8_t> stream_of(const image& im);

// The coding of a stream: escapes Z, A, B, C; m codes with their zero
// counts in the header, then n - m codes that take an inline count.
struct coding {
  uint8_t z, a, b, c;
  std::vector<uint8_t> codes;
  std::vector<uint8_t> values;
  std::vector<uint8_t> header_counts;  // of the first m codes
};

// A coding chosen for the stream so that every rule occurs: escapes among
// bytes the stream holds (doubled when met), up to two header codes (counts
// 3 and 6) among bytes it lacks, the other codes inline among bytes it holds
// (254 when met as themselves).
coding coding_for(const std::vector<uint8_t>& stream);
// The compressed stream: the coding's header and the coded bytes.
std::vector<uint8_t> compress(const std::vector<uint8_t>& stream, const coding& k);

// A whole .jo file: the two sizes and the stored bytes.
std::vector<uint8_t> file_of(const std::vector<uint8_t>& stream);  // plain
std::vector<uint8_t> file_of(const std::vector<uint8_t>& stream, const std::vector<uint8_t>& compressed);

// Little-endian words for hand-laid payloads.
void put_u32(std::vector<uint8_t>* out, uint32_t v);
uint32_t get_u32(const std::vector<uint8_t>& in, size_t at);
void set_u32(std::vector<uint8_t>* out, size_t at, uint32_t v);

// A names section of these texts, entry i being atom i, its index sorted.
section names_section(const std::vector<std::string>& texts);
// The texts of the name table as it stands.
std::vector<std::string> name_texts();

// A cells section of raw 16-byte cells.
section cells_section(const std::vector<std::array<uint32_t, 4>>& cells);

// The section of a tag (nullptr when none).
section* find(image* im, uint32_t tag);

}  // namespace image_builder
}  // namespace zolk
