#include "portrait_retouching/gpu/compute/buffer_pool.hpp"

#include <gtest/gtest.h>

#include "common/log/log_capture.hpp"

namespace zv::gpu {
namespace {

// The pool only moves handles around, so buffers without a device do.
GpuBuffer fake(uint64_t size, const char* label) {
  auto obj = std::make_shared<BufferObject>();
  obj->size = size;
  obj->label = label;
  return GpuBuffer(obj);
}

class BufferPool : public ::testing::Test {
 protected:
  void SetUp() override { clear_buffer_pool(); }
  void TearDown() override { clear_buffer_pool(); }
};

TEST_F(BufferPool, KeepsThreeFrameBuffersPerKeyAndReleasesTheFourth) {
  const uint64_t key = 1000 * 600;
  std::vector<GpuBuffer> four = {fake(key * 12, "a"), fake(key * 12, "b"), fake(key * 12, "c"),
                                 fake(key * 12, "d")};
  std::weak_ptr<BufferObject> fourth = four[3].object();
  store_pooled_buffers(key, std::move(four), std::nullopt);
  EXPECT_TRUE(fourth.expired());

  // 600 x 1000 has the same pixel count and shares the entry.
  PooledBuffers taken = take_pooled_buffers(600 * 1000);
  ASSERT_EQ(taken.frame_buffers.size(), 3u);
  EXPECT_EQ(taken.frame_buffers[0].label(), "a");
  EXPECT_EQ(taken.frame_buffers[2].label(), "c");
  EXPECT_FALSE(taken.staging.has_value());
  EXPECT_TRUE(take_pooled_buffers(key).frame_buffers.empty());  // taking removes
}

TEST_F(BufferPool, NewStagingBufferReplacesAndReleasesTheOld) {
  GpuBuffer first = fake(48, "old");
  std::weak_ptr<BufferObject> old = first.object();
  store_pooled_buffers(4, {}, std::move(first));
  store_pooled_buffers(4, {}, fake(48, "new"));
  EXPECT_TRUE(old.expired());
  PooledBuffers taken = take_pooled_buffers(4);
  ASSERT_TRUE(taken.staging.has_value());
  EXPECT_EQ(taken.staging->label(), "new");
}

TEST_F(BufferPool, UnknownKeyGivesNothingAndClearReleasesEverything) {
  PooledBuffers none = take_pooled_buffers(777);
  EXPECT_TRUE(none.frame_buffers.empty());
  EXPECT_FALSE(none.staging.has_value());

  GpuBuffer frame = fake(12, "f");
  GpuBuffer staging = fake(12, "s");
  std::weak_ptr<BufferObject> f = frame.object(), s = staging.object();
  store_pooled_buffers(1, {frame}, staging);
  frame = {};
  staging = {};
  log::testing::ScopedCapture capture;
  clear_buffer_pool();
  EXPECT_TRUE(f.expired());
  EXPECT_TRUE(s.expired());
  EXPECT_EQ(capture.count(log::Level::Info, "[gpu] buffer pool 已清空"), 1u);
}

TEST(FrameBufferBytes, ComputedIn64Bits) {
  // 20000 x 20000 pixels would wrap a 32-bit byte count.
  EXPECT_EQ(frame_buffer_bytes(uint64_t(20000) * 20000), 4800000000ull);
}

}  // namespace
}  // namespace zv::gpu
