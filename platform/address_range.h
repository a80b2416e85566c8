// Address space taken without memory behind it, and memory put behind parts
// of it as they are needed: for stores whose addresses must stay contiguous
// and fixed while they grow.
#pragma once

#include <cstddef>

namespace zolk {

// Reserves bytes (a multiple of the page size) of address space with no
// access and no memory charged; nullptr when the system refuses.
void* address_range_reserve(size_t bytes);
// Makes [start, start + bytes) of a reserved range readable and writable
// (zero-filled when first touched); false when the memory cannot be had.
bool address_range_commit(void* start, size_t bytes);
// Gives the memory of [start, start + bytes) back: the part is reserved
// again, with no access, and reads as zeros once committed anew.
bool address_range_decommit(void* start, size_t bytes);

}  // namespace zolk
