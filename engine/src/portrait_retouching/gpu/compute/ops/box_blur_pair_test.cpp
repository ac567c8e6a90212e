/*
 * Compares the GPU box blur with a CPU version that does the same arithmetic in the same order,
 * bit for bit. The fixture installs the shared live context, or leaves the slot empty when Vulkan
 * is hidden, in which case the GPU call must fail and the CPU result stands in. Tests that change
 * a context take a fresh one, and the last test runs the binary again with the drivers hidden to
 * cover that second path.
 */
#include "portrait_retouching/gpu/compute/ops/box_blur_pair.hpp"

#include <gtest/gtest.h>

#include <cstring>

#include "common/log/log_capture.hpp"
#include "portrait_retouching/gpu/compute/gpu_context_testing.hpp"
#include "portrait_retouching/gpu/compute/testing/gpu_test_support.hpp"

namespace zv::gpu::ops {
namespace {

using gpu::testing::vulkan_hidden;

// Box mean with the kernels' arithmetic: each window summed in increasing
// order, divided by its length; rows first, then columns.
std::vector<float> cpu_box_mean(const std::vector<float>& plane, uint32_t w, uint32_t h, uint32_t r) {
  auto pass = [&](const std::vector<float>& in, bool horizontal) {
    std::vector<float> out(in.size());
    for (uint32_t y = 0; y < h; ++y) {
      for (uint32_t x = 0; x < w; ++x) {
        const uint32_t pos = horizontal ? x : y;
        const uint32_t len = horizontal ? w : h;
        // The positions are unsigned, so the window is cut at 0 before subtracting; pos - r would
        // wrap for pos < r.
        const uint32_t lo = pos >= r ? pos - r : 0;
        // The sum is taken in 64 bits so that a huge radius cannot wrap before it is cut to the
        // last index.
        const uint32_t hi = std::min<uint64_t>(uint64_t(pos) + r, len - 1);
        float sum = 0.0f;
        // Float addition depends on order, so summing in any other way, such as with a running
        // window, could change the last bits and break the exact comparison.
        for (uint32_t i = lo; i <= hi; ++i) sum += horizontal ? in[y * w + i] : in[i * w + x];
        out[y * w + x] = sum / float(hi - lo + 1);
      }
    }
    return out;
  };
  return pass(pass(plane, true), false);
}

// Mixes a repeating ramp with a fixed-seed generator, so the values look irregular but are the
// same on every run.
std::vector<float> test_plane(uint32_t w, uint32_t h) {
  std::vector<float> v(size_t(w) * h);
  uint32_t state = 12345;
  for (size_t i = 0; i < v.size(); ++i) {
    state = state * 1664525u + 1013904223u;
    // The shift leaves 24 bits, which a float holds exactly, so the second term lies in [0, 1).
    v[i] = float(i % 97) * 0.37f + float(state >> 8) / float(1 << 24);
  }
  return v;
}

class BoxBlurGpu : public ::testing::Test {
 protected:
  void SetUp() override {
    // Starts from an empty slot, so with Vulkan hidden the blur really finds no context.
    gpu::testing::reset_gpu_context_slot();
    if (vulkan_hidden()) return;
    auto ctx = gpu::testing::shared_live_context();
    ASSERT_NE(ctx, nullptr) << "no Vulkan device; the set-up installs Mesa's software driver";
    ASSERT_TRUE(ctx->clarity.has_value());
    gpu::testing::install_gpu_context(ctx);
  }
  void TearDown() override { gpu::testing::reset_gpu_context_slot(); }

  // GPU first, CPU twin when the GPU step fails, as the colour pipe does.
  std::vector<float> blur(const std::vector<float>& plane, uint32_t w, uint32_t h, uint32_t r) {
    auto gpu = box_blur_plane_gpu(plane, w, h, r);
    if (vulkan_hidden()) {
      EXPECT_FALSE(gpu_available());
      EXPECT_FALSE(gpu.ok());
      if (!gpu.ok()) {
        EXPECT_EQ(gpu.message(), "GPU 未初始化");
      }
    } else {
      EXPECT_TRUE(gpu.ok()) << gpu.message();
    }
    return gpu.ok() ? *gpu : cpu_box_mean(plane, w, h, r);
  }
};

TEST_F(BoxBlurGpu, UploadBlurReadBackMatchesCpuBitForBit) {
  // The sizes cover a single pixel, radii larger than the plane, 257 columns (one more than a
  // workgroup), a single column, and planes that need many groups.
  struct Case {
    uint32_t w, h, r;
  } cases[] = {{1, 1, 0}, {1, 1, 5}, {7, 3, 0}, {7, 3, 100}, {257, 3, 2}, {1, 300, 4}, {300, 200, 12}, {640, 480, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.w << "x" << c.h << " r=" << c.r);
    const std::vector<float> plane = test_plane(c.w, c.h);
    const std::vector<float> got = blur(plane, c.w, c.h, c.r);
    const std::vector<float> want = cpu_box_mean(plane, c.w, c.h, c.r);
    ASSERT_EQ(got.size(), want.size());
    size_t mismatches = 0;
    // memcmp compares the bits, so 0.0 and -0.0 count as different, which == would let pass.
    for (size_t i = 0; i < got.size(); ++i) mismatches += std::memcmp(&got[i], &want[i], sizeof(float)) != 0;
    EXPECT_EQ(mismatches, 0u);
  }
}

TEST_F(BoxBlurGpu, BordersAverageFewerSamples) {
  const std::vector<float> row = {1, 2, 3, 4, 5};
  // With radius 1 the ends average two samples, (1 + 2) / 2 = 1.5 and (4 + 5) / 2 = 4.5, and the
  // inner ones three.
  EXPECT_EQ(blur(row, 5, 1, 1), (std::vector<float>{1.5f, 2, 3, 4, 4.5f}));
  // Radius 9 reaches past both ends from every position, so each value is the mean of the whole
  // row, 15 / 5 = 3.
  EXPECT_EQ(blur(row, 5, 1, 9), std::vector<float>(5, 3.0f));
}

TEST_F(BoxBlurGpu, EmptyOrMisshapenPlanesAreRefusedBeforeAnyGpuWork) {
  const std::vector<float> six(6, 1.0f);
  struct Case {
    uint32_t w, h;
    size_t len;
    const char* says;
  } cases[] = {{0, 3, 0, "图像尺寸为 0"}, {3, 0, 0, "图像尺寸为 0"}, {2, 2, 6, "数据长度 6 不等于 4"},
               {4, 2, 6, "数据长度 6 不等于 8"}};
  // The shape is checked before the context is locked, so these messages are the same with and
  // without a device.
  for (const Case& c : cases) {
    auto r = box_blur_plane_gpu(std::span<const float>(six.data(), c.len), c.w, c.h, 1);
    ASSERT_FALSE(r.ok());
    EXPECT_NE(r.message().find(c.says), std::string::npos) << r.message();
  }
}

TEST_F(BoxBlurGpu, PlaneOfExactlyTheStorageLimitPassesOneByteMoreFails) {
  if (vulkan_hidden()) GTEST_SKIP() << "needs a device";
  // The limit is changed below, so the test needs a context of its own; the shared one would carry
  // the small limit into later tests.
  auto ctx = gpu::testing::fresh_live_context();
  ASSERT_NE(ctx, nullptr);
  gpu::testing::install_gpu_context(ctx);
  const std::vector<float> plane = test_plane(16, 8);
  // 16 x 8 floats take 512 bytes: a limit of 512 is accepted and 511 is refused.
  ctx->max_storage_buffer_binding_size = 16 * 8 * 4;
  EXPECT_TRUE(box_blur_plane_gpu(plane, 16, 8, 2).ok());
  ctx->max_storage_buffer_binding_size = 16 * 8 * 4 - 1;
  auto over = box_blur_plane_gpu(plane, 16, 8, 2);
  ASSERT_FALSE(over.ok());
  EXPECT_EQ(over.message(), "平面缓冲超过 GPU 存储限制");
  EXPECT_TRUE(gpu_available());  // a size refusal is not a fault
}

TEST_F(BoxBlurGpu, MissingClaritySetIsReportedByName) {
  if (vulkan_hidden()) GTEST_SKIP() << "needs a device";
  auto ctx = gpu::testing::fresh_live_context();
  ASSERT_NE(ctx, nullptr);
  // The set is removed before installing, so the blur finds a working device but no clarity
  // pipelines.
  ctx->clarity.reset();
  gpu::testing::install_gpu_context(ctx);
  auto r = box_blur_plane_gpu(test_plane(4, 4), 4, 4, 1);
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.message(), "clarity 不可用");
}

// With every Vulkan driver hidden, initialisation reports no adapter and the
// same round-trip tests pass on the CPU path (this test re-runs the binary).
TEST(GpuWithoutVulkan, InitFindsNoAdapterAndTheRoundTripTakesTheCpuPath) {
  // The filter includes this test too. In the second process vulkan_hidden() is true, so it takes
  // the part below instead of starting another process.
  if (!vulkan_hidden()) {
    EXPECT_EQ(gpu::testing::run_with_vulkan_hidden(
                  "GpuWithoutVulkan.*:BoxBlurGpu.UploadBlurReadBackMatchesCpuBitForBit:"
                  "BoxBlurGpu.BordersAverageFewerSamples:BoxBlurGpu.EmptyOrMisshapenPlanesAreRefusedBeforeAnyGpuWork"),
              0);
    return;
  }
  gpu::testing::reset_gpu_context_slot();
  log::testing::ScopedCapture capture;
  EXPECT_FALSE(init_gpu_context());
  EXPECT_FALSE(gpu_available());
  EXPECT_FALSE(gpu_adapter_description().has_value());
  // Both warnings are expected once: the first reports the fallback to Vulkan, the second that
  // Vulkan found no adapter either.
  EXPECT_EQ(capture.count(log::Level::Warn, "[gpu] DirectX 12 不可用: 未找到可用的 GPU 适配器，回退 Vulkan"), 1u);
  EXPECT_EQ(capture.count(log::Level::Warn, "[gpu] GPU 计算初始化失败: 未找到可用的 GPU 适配器"), 1u);
}

}  // namespace
}  // namespace zv::gpu::ops
