// Reserved address ranges on POSIX: an inaccessible private mapping that
// charges no memory, opened part by part with mprotect.
#include "platform/address_range.h"

#include <sys/mman.h>

namespace zolk {

void* address_range_reserve(size_t bytes) {
  void* p = mmap(nullptr, bytes, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
  return p == MAP_FAILED ? nullptr : p;
}

bool address_range_commit(void* start, size_t bytes) {
  return mprotect(start, bytes, PROT_READ | PROT_WRITE) == 0;
}

bool address_range_decommit(void* start, size_t bytes) {
  void* p = mmap(start, bytes, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE | MAP_FIXED, -1, 0);
  return p != MAP_FAILED;
}

}  // namespace zolk
