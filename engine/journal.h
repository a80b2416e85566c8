// The request's journal: a 32 KB buffer that overflows into heap chunks.
#pragma once

#include <cstdint>
#include <string>

namespace zolk {

constexpr uint32_t journal_buffer_size = 32768;

void journal_append(const char* text, int32_t length);
// Appends a formatted text (cut at 16 KB).
void journal_printf(const char* format, ...) __attribute__((format(printf, 1, 2)));
// Visits the journal's text in order: the chunks, then the buffer's bytes.
using journal_visit_fn = void (*)(const char* text, uint32_t length, void* context);
void journal_visit(journal_visit_fn fn, void* context);
// Frees every chunk as it has been visited (used when writing the log file).
void journal_drain(journal_visit_fn fn, void* context);
std::string journal_text();  // for tests
void journal_reset();
uint32_t journal_chunk_count();

}  // namespace zolk
