// The request's journal: a fixed 32 KB buffer overflowing into heap chunks.
#include "engine/journal.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "engine/value_store.h"

namespace zolk {

namespace {

// Collects text in append order in a fixed buffer and, when a piece no longer fits, moves the
// buffered text and that piece together into one new heap chunk. The chunks are therefore always
// older than the buffer, and readers take the list first and the buffer last. All functions share
// the file-level state, and emptying the journal has to reset the list, the count and the fill
// level together.
struct journal_chunk {
  journal_chunk* previous;
  journal_chunk* next;
  uint32_t length;
  char text[1];
};

char buffer[journal_buffer_size];
uint32_t used = 0;
journal_chunk* first_chunk = nullptr;
journal_chunk* last_chunk = nullptr;
uint32_t chunk_count = 0;

}  // namespace

void journal_append(const char* text, int32_t length) {
  if (length <= 0) return;
  // Text ends at its first NUL even if length says more: "ab\0cd" with length 5 appends two bytes.
  const void* nul = std::memchr(text, '\0', static_cast<size_t>(length));
  uint32_t n = nul ? static_cast<uint32_t>(static_cast<const char*>(nul) - text) : static_cast<uint32_t>(length);
  if (n == 0) return;
  // With 32700 bytes used, 63 more still fit; 64 more make a chunk of 32764.
  if (used + n + 4 < journal_buffer_size) {
    std::memcpy(buffer + used, text, n);
    used += n;
    buffer[used] = '\0';
    return;
  }
  auto* chunk = static_cast<journal_chunk*>(heap_alloc(offsetof(journal_chunk, text) + used + n + 1));
  std::memcpy(chunk->text, buffer, used);
  std::memcpy(chunk->text + used, text, n);
  chunk->length = used + n;
  chunk->text[chunk->length] = '\0';
  chunk->previous = last_chunk;
  chunk->next = nullptr;
  if (last_chunk)
    last_chunk->next = chunk;
  else
    first_chunk = chunk;
  last_chunk = chunk;
  chunk_count++;
  used = 0;
  buffer[0] = '\0';
}

void journal_printf(const char* format, ...) {
  char text[16384];
  va_list args;
  va_start(args, format);
  int n = std::vsnprintf(text, sizeof text, format, args);
  va_end(args);
  if (n <= 0) return;
  // vsnprintf returns the untruncated length, so it is capped at the 16383 bytes really written.
  journal_append(text, n < static_cast<int>(sizeof text) ? n : static_cast<int>(sizeof text) - 1);
}

void journal_visit(journal_visit_fn fn, void* context) {
  for (journal_chunk* c = first_chunk; c; c = c->next) fn(c->text, c->length, context);
  if (used) fn(buffer, used, context);
}

void journal_drain(journal_visit_fn fn, void* context) {
  while (first_chunk) {
    journal_chunk* c = first_chunk;
    fn(c->text, c->length, context);
    // Unlinked only after fn has seen it, and next is read before the chunk is freed.
    first_chunk = c->next;
    heap_free(c);
  }
  // A stale pointer here would make the next overflow link into freed memory.
  last_chunk = nullptr;
  chunk_count = 0;
  if (used) fn(buffer, used, context);
  used = 0;
}

std::string journal_text() {
  std::string out;
  journal_visit([](const char* t, uint32_t n, void* ctx) { static_cast<std::string*>(ctx)->append(t, n); }, &out);
  return out;
}

void journal_reset() {
  while (first_chunk) {
    journal_chunk* c = first_chunk;
    first_chunk = c->next;
    heap_free(c);
  }
  last_chunk = nullptr;
  chunk_count = 0;
  used = 0;
}

uint32_t journal_chunk_count() { return chunk_count; }

}  // namespace zolk
