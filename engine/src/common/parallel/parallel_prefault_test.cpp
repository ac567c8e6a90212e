#include "common/parallel/parallel_prefault.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <vector>

namespace zv {
namespace {

// Sizes below, at and past the point where the pool takes over, and ones
// that end inside a page: every element is there and zero.
TEST(PrefaultedVector, HoldsZeroedElementsAtEverySize) {
  for (const std::size_t n : {std::size_t(0), std::size_t(1), std::size_t(4095), std::size_t(8) << 20,
                              (std::size_t(8) << 20) + 1, (std::size_t(37) << 20) + 4097}) {
    SCOPED_TRACE(n);
    const std::vector<std::uint8_t> v = prefaulted_vector<std::uint8_t>(n);
    ASSERT_EQ(v.size(), n);
    EXPECT_TRUE(std::all_of(v.begin(), v.end(), [](std::uint8_t b) { return b == 0; }));
  }
  const std::vector<float> f = prefaulted_vector<float>((std::size_t(3) << 20) + 3);
  EXPECT_TRUE(std::all_of(f.begin(), f.end(), [](float x) { return x == 0.0f; }));
}

// Memory that already holds data keeps it: the population touches pages,
// never their contents.
TEST(PrefaultInParallel, LeavesWrittenMemoryAsItIs) {
  std::vector<std::uint32_t> v(std::size_t(6) << 20);
  for (std::size_t i = 0; i < v.size(); ++i) v[i] = std::uint32_t(i * 2654435761u);
  prefault_in_parallel(v.data() + 3, (v.size() - 7) * sizeof(std::uint32_t));
  for (std::size_t i = 0; i < v.size(); ++i) ASSERT_EQ(v[i], std::uint32_t(i * 2654435761u)) << i;
}

}  // namespace
}  // namespace zv
