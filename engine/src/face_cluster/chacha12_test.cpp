/*
 * Checks the block function against a published vector, and the seeded generator for repeatable
 * shuffles and for draws that stay in range.
 */
#include "face_cluster/chacha12.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>

namespace zv::face_cluster {
namespace {

// The block function test vector of RFC 7539 (section 2.3.2), 20 rounds:
// key 00..1f, block counter 1, nonce 00000009 0000004a 00000000.
TEST(ChaCha, BlockFunctionMatchesThePublishedVector) {
  std::array<uint32_t, 16> in = {0x61707865, 0x3320646e, 0x79622d32, 0x6b206574};
  for (uint32_t i = 0; i < 8; ++i) {
    // Key bytes are packed little-endian: i = 0 gives 0x03020100.
    in[4 + i] = (4 * i) | (4 * i + 1) << 8 | (4 * i + 2) << 16 | (4 * i + 3) << 24;
  }
  in[12] = 1;
  // The nonce bytes 00 00 00 09 read as a little-endian word. Here words 13 to 15 are all nonce,
  // unlike in the generator's state; block treats its 16 input words alike, so both layouts work.
  in[13] = 0x09000000;
  in[14] = 0x4a000000;
  in[15] = 0;
  const std::array<uint32_t, 16> expected = {0xe4e7f110, 0x15593bd1, 0x1fdd0f50, 0xc47120a3, 0xc7f4d1c7, 0x0368c033,
                                             0x9aaa2204, 0x4e6cd4c3, 0x466482d2, 0x09aa9f07, 0x05d7c214, 0xa2028bd9,
                                             0xd19c12b5, 0xb94e16de, 0xe883d0cb, 0x4e3c50a2};
  EXPECT_EQ(chacha::block(in, 20), expected);
}

TEST(ChaCha, SeededShuffleIsAReproduciblePermutation) {
  std::array<uint8_t, 32> seed{};
  seed[0] = 42;
  std::vector<int> a(1000), b(1000);
  std::iota(a.begin(), a.end(), 0);
  std::iota(b.begin(), b.end(), 0);
  ChaCha12 r1(seed), r2(seed);
  r1.shuffle(a);
  r2.shuffle(b);
  EXPECT_EQ(a, b);
  EXPECT_FALSE(std::is_sorted(a.begin(), a.end()));
  std::sort(a.begin(), a.end());
  // After sorting, value i at place i proves that the shuffle neither lost nor repeated an
  // element.
  for (int i = 0; i < 1000; ++i) ASSERT_EQ(a[size_t(i)], i);
  // Draws stay below the bound and reach both ends.
  ChaCha12 r3(seed);
  bool low = false, high = false;
  // The seed is fixed, so these 2000 draws are the same on every run.
  for (int i = 0; i < 2000; ++i) {
    const uint32_t v = r3.below(7);
    ASSERT_LT(v, 7u);
    low |= v == 0;
    high |= v == 6;
  }
  EXPECT_TRUE(low && high);
}

}  // namespace
}  // namespace zv::face_cluster
