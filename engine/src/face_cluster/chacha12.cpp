/*
 * Turns a 32-byte seed into a repeatable stream of 32-bit words. The seed fills the key words of a
 * 16-word state, refill runs the block function over that state and advances its counter, next_u32
 * hands out the block word by word, and below scales those words to a range.
 */
#include "face_cluster/chacha12.hpp"

namespace zv::face_cluster {

namespace {

// n must lie in 1..31, since shifting a 32-bit value by 32 is undefined.
inline uint32_t rotl(uint32_t v, int n) { return (v << n) | (v >> (32 - n)); }

inline void quarter(std::array<uint32_t, 16>& x, int a, int b, int c, int d) {
  x[a] += x[b]; x[d] = rotl(x[d] ^ x[a], 16);
  x[c] += x[d]; x[b] = rotl(x[b] ^ x[c], 12);
  x[a] += x[b]; x[d] = rotl(x[d] ^ x[a], 8);
  x[c] += x[d]; x[b] = rotl(x[b] ^ x[c], 7);
}

}  // namespace

ChaCha12::ChaCha12(const std::array<uint8_t, 32>& seed) {
  state_[0] = 0x61707865;  // "expand 32-byte k"
  state_[1] = 0x3320646e;
  state_[2] = 0x79622d32;
  state_[3] = 0x6b206574;
  for (size_t i = 0; i < 8; ++i) {
    state_[4 + i] = uint32_t(seed[i * 4]) | uint32_t(seed[i * 4 + 1]) << 8 | uint32_t(seed[i * 4 + 2]) << 16 |
                    uint32_t(seed[i * 4 + 3]) << 24;
  }
  // Words 12-13 count blocks, 14-15 select stream 0.
}

namespace chacha {

std::array<uint32_t, 16> block(const std::array<uint32_t, 16>& input, int rounds) {
  std::array<uint32_t, 16> x = input;
  for (int r = 0; r < rounds; r += 2) {
    // Four column mixes, then four diagonal ones: one pass is two rounds, so 12 rounds take six
    // passes.
    quarter(x, 0, 4, 8, 12);
    quarter(x, 1, 5, 9, 13);
    quarter(x, 2, 6, 10, 14);
    quarter(x, 3, 7, 11, 15);
    quarter(x, 0, 5, 10, 15);
    quarter(x, 1, 6, 11, 12);
    quarter(x, 2, 7, 8, 13);
    quarter(x, 3, 4, 9, 14);
  }
  for (size_t i = 0; i < 16; ++i) x[i] += input[i];
  return x;
}

}  // namespace chacha

void ChaCha12::refill() {
  block_ = chacha::block(state_, 12);
  // Words 12 and 13 form one 64-bit counter; the carry happens when word 12 wraps to 0.
  if (++state_[12] == 0) ++state_[13];
  used_ = 0;
}

uint32_t ChaCha12::next_u32() {
  if (used_ == 16) refill();
  return block_[used_++];
}

uint32_t ChaCha12::below(uint32_t bound) {
  // Lemire's multiply-and-reject.
  uint64_t m = uint64_t(next_u32()) * bound;
  uint32_t low = uint32_t(m);
  if (low < bound) {
    // This is 2^32 mod bound, for example 4 for bound 7. Redrawing low halves under it leaves each
    // result equally many accepted draws.
    const uint32_t floor = uint32_t(-bound) % bound;
    while (low < floor) {
      m = uint64_t(next_u32()) * bound;
      low = uint32_t(m);
    }
  }
  return uint32_t(m >> 32);
}

}  // namespace zv::face_cluster
