// Sets of small numbers kept as bits, for the store's "which area, chunk or
// entry has room" questions: the highest member below a bound is found in a
// few word reads, however far apart the members are.
#pragma once

#include <cstdint>

namespace zolk {

constexpr uint64_t bit_of(uint32_t i) { return uint64_t{1} << (i & 63); }

// The highest set bit of the words [0, count), or -1 when all are clear.
inline int32_t highest_bit(const uint64_t* words, uint32_t count) {
  for (uint32_t w = count; w-- > 0;)
    if (words[w] != 0) return static_cast<int32_t>(w * 64 + 63 - __builtin_clzll(words[w]));
  return -1;
}

// The numbers below N (a multiple of 64), one bit each, with one summary bit
// per word that has a member. Zero-initialised storage is the empty set.
template <uint32_t N>
class bit_set {
 public:
  void insert(uint32_t i) {
    words_[i >> 6] |= bit_of(i);
    summary_[i >> 12] |= bit_of(i >> 6);
  }
  void erase(uint32_t i) {
    uint64_t& word = words_[i >> 6];
    word &= ~bit_of(i);
    if (word == 0) summary_[i >> 12] &= ~bit_of(i >> 6);
  }
  bool contains(uint32_t i) const { return (words_[i >> 6] & bit_of(i)) != 0; }

  // The highest member below `bound`, or -1.
  int32_t highest_below(uint32_t bound) const {
    if (bound == 0) return -1;
    uint32_t last = bound - 1;
    uint64_t bits = words_[last >> 6] & (~uint64_t{0} >> (63 - (last & 63)));
    if (bits != 0) return static_cast<int32_t>((last & ~63u) + 63 - __builtin_clzll(bits));
    uint32_t below = last >> 6;  // words below this one
    if (below == 0) return -1;
    uint32_t top = below - 1;
    uint32_t s = top >> 6;
    uint64_t words = summary_[s] & (~uint64_t{0} >> (63 - (top & 63)));
    while (words == 0) {
      if (s == 0) return -1;
      words = summary_[--s];
    }
    uint32_t w = s * 64 + 63 - static_cast<uint32_t>(__builtin_clzll(words));
    return static_cast<int32_t>(w * 64 + 63 - __builtin_clzll(words_[w]));
  }

  // Empties the set, writing only the words that hold members.
  void clear() {
    for (uint32_t s = 0; s < summary_words; s++) {
      for (uint64_t words = summary_[s]; words != 0; words &= words - 1)
        words_[s * 64 + static_cast<uint32_t>(__builtin_ctzll(words))] = 0;
      summary_[s] = 0;
    }
  }

 private:
  static_assert(N % 64 == 0);
  static constexpr uint32_t word_count = N / 64;
  static constexpr uint32_t summary_words = (word_count + 63) / 64;
  uint64_t words_[word_count];
  uint64_t summary_[summary_words];
};

}  // namespace zolk
