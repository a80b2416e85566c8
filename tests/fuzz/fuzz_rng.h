// A small deterministic generator for the bounded fuzz runs: the same
// sequence on every platform for a seed.
#pragma once

#include <cstdint>

namespace zolk {
namespace fuzz {

class rng {
 public:
  explicit rng(uint64_t seed) : state_(seed) {}
  uint32_t next() {
    state_ ^= state_ << 13;
    state_ ^= state_ >> 7;
    state_ ^= state_ << 17;
    return static_cast<uint32_t>(state_ >> 11);
  }
  uint32_t below(uint32_t n) { return n == 0 ? 0 : next() % n; }

 private:
  uint64_t state_;
};

}  // namespace fuzz
}  // namespace zolk
