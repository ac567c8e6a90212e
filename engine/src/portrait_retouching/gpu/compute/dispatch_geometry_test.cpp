/*
 * Checks dispatch_geometry against hand-worked sizes and at counts it must refuse.
 */
#include <gtest/gtest.h>

#include "portrait_retouching/gpu/compute/command_encoder.hpp"

namespace zv::gpu {
namespace {

// In the 2^30 row, 4194304 groups fill 64 rows of 65535 with 64 left over, so y is 65.
TEST(DispatchGeometry, GroupsOf256SplitAcrossXAndY) {
  struct Case {
    uint64_t count;
    DispatchSize expected;
  } cases[] = {
      {1, {1, 1, 1}},                      // 255 invocations dropped by the bound check
      {256, {1, 1, 1}},
      {257, {2, 1, 1}},
      {65535ull * 256, {65535, 1, 1}},
      {65535ull * 256 + 1, {65535, 2, 1}},
      {16777216, {65535, 2, 1}},           // 4096 x 4096: groups 65 536
      {uint64_t(1) << 30, {65535, 65, 1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.count);
    auto g = dispatch_geometry(c.count);
    ASSERT_TRUE(g.ok()) << g.message();
    EXPECT_EQ(*g, c.expected);
    // Every element gets an invocation, and the 32-bit index cannot wrap.
    const uint64_t invocations = uint64_t(g->x) * g->y * 256;
    EXPECT_GE(invocations, c.count);
    EXPECT_LE(invocations, uint64_t(1) << 32);
  }
}

TEST(DispatchGeometry, ZeroAndOverlongCountsAreRefused) {
  EXPECT_FALSE(dispatch_geometry(0).ok());
  // One above 2^32 needs 16777217 groups and 257 rows, so the full grid passes the 32-bit index
  // range.
  EXPECT_FALSE(dispatch_geometry((uint64_t(1) << 32) + 1).ok());
  EXPECT_FALSE(dispatch_geometry(uint64_t(1) << 40).ok());
}

}  // namespace
}  // namespace zv::gpu
