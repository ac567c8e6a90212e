#include "common/parallel/frame_recycler.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <vector>

namespace zv {
namespace {

bool all_zero(const std::vector<std::uint8_t>& v) {
  return std::all_of(v.begin(), v.end(), [](std::uint8_t b) { return b == 0; });
}

constexpr std::size_t kHalvedFrame = std::size_t(20) << 20;

// Hands back a frame the last photo wrote and a smaller one shrank to half;
// the memory it lent.
const std::uint8_t* recycle_written_halved_frame() {
  std::vector<std::uint8_t> v = take_frame_bytes(kHalvedFrame);
  std::fill(v.begin(), v.end(), std::uint8_t(7));
  v.resize(kHalvedFrame / 2);
  const std::uint8_t* memory = v.data();
  recycle_frame_bytes(std::move(v));
  return memory;
}

// A recycled frame comes back cleared whether the next photo is smaller or
// the same size, and a larger one than any pooled gets fresh memory.
TEST(FrameRecycler, TakenBytesAreZeroWhateverTheLastPhotoLeft) {
  const FrameRecyclingScope scope;
  constexpr std::size_t kFrame = std::size_t(24) << 20;
  std::vector<std::uint8_t> used = take_frame_bytes(kFrame);
  ASSERT_EQ(used.size(), kFrame);
  ASSERT_TRUE(all_zero(used));
  std::fill(used.begin(), used.end(), std::uint8_t(0xA5));
  const std::uint8_t* memory = used.data();
  recycle_frame_bytes(std::move(used));

  const std::vector<std::uint8_t> smaller = take_frame_bytes(kFrame - 12345);
  EXPECT_EQ(smaller.data(), memory);
  EXPECT_EQ(smaller.size(), kFrame - 12345);
  EXPECT_TRUE(all_zero(smaller));

  for (const std::size_t n : {std::size_t(0), std::size_t(3), kFrame + 4097}) {
    SCOPED_TRACE(n);
    const std::vector<std::uint8_t> v = take_frame_bytes(n);
    EXPECT_EQ(v.size(), n);
    EXPECT_TRUE(all_zero(v));
  }
}

// A frame handed back after a smaller photo shrank it grows again to the
// full size with the tail cleared too.
TEST(FrameRecycler, ShrunkFrameGrowsBackCleared) {
  const FrameRecyclingScope scope;
  constexpr std::size_t kFrame = kHalvedFrame;
  recycle_written_halved_frame();
  const std::vector<std::uint8_t> again = take_frame_bytes(kFrame);
  EXPECT_EQ(again.size(), kFrame);
  EXPECT_TRUE(all_zero(again));
}

// For a decode that writes every byte: the recycled memory as it is, at the
// new size, and a tail beyond what the last photo used cleared.
TEST(FrameRecycler, TakenForOverwriteReusesTheMemoryAndClearsOnlyANewTail) {
  const FrameRecyclingScope scope;
  constexpr std::size_t kFrame = kHalvedFrame;
  const std::uint8_t* memory = recycle_written_halved_frame();
  const std::vector<std::uint8_t> again = take_frame_bytes_for_overwrite(kFrame);
  EXPECT_EQ(again.data(), memory);
  ASSERT_EQ(again.size(), kFrame);
  EXPECT_TRUE(std::all_of(again.begin() + kFrame / 2, again.end(), [](std::uint8_t b) { return b == 0; }));
  for (const std::size_t n : {std::size_t(5), kFrame + 4097}) {
    SCOPED_TRACE(n);
    EXPECT_EQ(take_frame_bytes_for_overwrite(n).size(), n);
  }
}

// Frames are kept only while a user runs: the last scope to end frees them,
// and a frame handed back with no scope open is freed at once.
TEST(FrameRecycler, NothingStaysPooledOnceTheLastUserEnds) {
  constexpr std::size_t kFrame = std::size_t(18) << 20;
  recycle_frame_bytes(std::vector<std::uint8_t>(kFrame));
  EXPECT_EQ(pooled_frame_bytes(), 0u);
  {
    const FrameRecyclingScope outer;
    {
      const FrameRecyclingScope inner;
      recycle_frame_bytes(std::vector<std::uint8_t>(kFrame));
    }
    EXPECT_GE(pooled_frame_bytes(), kFrame) << "another user still runs";
  }
  EXPECT_EQ(pooled_frame_bytes(), 0u);
}

}  // namespace
}  // namespace zv
