/*
 * Compares the two parsing-map kernels with their CPU twins pixel by pixel, then checks that the
 * dispatching functions fall back to the CPU and log the reason. Positions close to a half cell
 * are left out of the comparisons, because the two sides round them differently; one test pins
 * down that difference by itself. The fixture installs a live context for each test and clears the
 * slot afterwards. The case without a device is covered by running the fallback test again with
 * Vulkan hidden, so that test has a branch for each situation.
 */
#include "portrait_retouching/gpu/compute/ops/parsing_masks_gpu.hpp"

#include <gtest/gtest.h>

#include <cmath>

#include "common/image/masks/face_parsing_batch.hpp"
#include "common/image/masks/face_parsing_masks.hpp"
#include "common/log/log_capture.hpp"
#include "portrait_retouching/gpu/compute/gpu_context_testing.hpp"
#include "portrait_retouching/gpu/compute/testing/gpu_test_support.hpp"
#include "portrait_retouching/masks/face_protect_region.hpp"
#include "portrait_retouching/masks/testing/parsing_fixtures.hpp"

namespace zv::gpu::ops {
namespace {

using gpu::testing::vulkan_hidden;
using zv::testing::parsing_plane;

// Smooth values within 0..1; a different phase per plane makes a mixed-up class or offset visible.
bridge::FloatArray2D pattern(float phase) {
  return parsing_plane([phase](std::size_t v, std::size_t u) {
    return 0.5f + 0.5f * std::sin(0.07f * float(u) + phase) * std::cos(0.05f * float(v) - phase);
  });
}

// The affine is a row-major 2 × 3 matrix from map to image coordinates; the lookups use its
// inverse.
bridge::FaceParsingData face(std::vector<std::pair<uint64_t, bridge::FloatArray2D>> planes,
                             std::vector<float> affine) {
  auto d = zv::testing::parsing_record(std::move(planes));
  d.affine = std::move(affine);
  return d;
}

// True where the CPU's map position lies within 1e-3 of a half: there the
// two roundings (halves to even on the GPU, away from zero on the CPU) or a
// last-bit difference in the matrix product may pick neighbouring cells.
bool near_half(const bridge::FaceParsingData& f, float x, float y) {
  // The inverse is used unchecked, so only faces with a usable affine may be passed in.
  const auto inv = models::parsing_inverse(f.affine);
  const float u = inv->i00 * x + inv->i01 * y + inv->i02, v = inv->i10 * x + inv->i11 * y + inv->i12;
  auto near = [](float t) { return std::fabs(t - std::floor(t) - 0.5f) < 1e-3f; };
  return near(u) || near(v);
}

class ParsingMasksGpu : public ::testing::Test {
 protected:
  // The slot is cleared first so that no context from an earlier test remains. With Vulkan hidden
  // it stays empty, which is the state the fallback test needs there.
  void SetUp() override {
    gpu::testing::reset_gpu_context_slot();
    if (vulkan_hidden()) return;
    auto ctx = gpu::testing::shared_live_context();
    ASSERT_NE(ctx, nullptr) << "no Vulkan device; the set-up installs Mesa's software driver";
    ASSERT_TRUE(ctx->expand_mask.has_value());
    ASSERT_TRUE(ctx->expand_combine.has_value());
    gpu::testing::install_gpu_context(ctx);
  }
  // Needed because one test installs a context whose kernels have been removed.
  void TearDown() override { gpu::testing::reset_gpu_context_slot(); }
};

TEST_F(ParsingMasksGpu, ExpandMaskMatchesTheCpuTwinAwayFromHalfCells) {
  if (vulkan_hidden()) GTEST_SKIP() << "GPU comparison";
  const std::vector<std::vector<float>> affines = {
      {0.15f, 0.0f, -3.3f, 0.0f, 0.15f, 2.1f},      // scaled and shifted partly off the image
      {0.1f, -0.05f, 30.7f, 0.05f, 0.1f, -4.9f},    // rotated
      {-0.13f, 0.0f, 70.2f, 0.0f, 0.11f, 0.4f},     // mirrored
  };
  // Class 99 is absent and the planes are stored as 10, 1, so the expected {1, 10} shows that the
  // order follows the request and missing ids drop out.
  const uint64_t ids[] = {1, 99, 10};
  for (const auto& affine : affines) {
    SCOPED_TRACE(affine[0]);
    const auto f = face({{10, pattern(0.3f)}, {1, pattern(1.1f)}}, affine);
    const auto present = models::present_classes(f, ids);
    ASSERT_EQ(present, (std::vector<uint64_t>{1, 10}));
    auto gpu = expand_mask_gpu(f, present, 71, 53);
    ASSERT_TRUE(gpu.ok()) << gpu.message();
    const auto cpu = models::expand_mask_batch_cpu(f, ids, 71, 53);
    ASSERT_EQ(gpu->size(), 2u * 71 * 53);
    std::size_t compared = 0;
    for (std::size_t plane = 0; plane < 2; ++plane) {
      for (std::size_t y = 0; y < 53; ++y) {
        for (std::size_t x = 0; x < 71; ++x) {
          if (near_half(f, float(x), float(y))) continue;
          ++compared;
          // Planes lie back to back, each 71 × 53 floats. Exact equality is fair because a
          // nearest-cell lookup copies a stored value and interpolates nothing.
          ASSERT_EQ((*gpu)[plane * 71 * 53 + y * 71 + x], cpu[plane].second.at(y, x)) << plane << ":" << y << "," << x;
        }
      }
    }
    // At least nine tenths of the 7526 positions must really be compared; otherwise near_half
    // could skip so many that the test proves little.
    EXPECT_GT(compared, 2u * 71 * 53 * 9 / 10);
  }
}

TEST_F(ParsingMasksGpu, HalfCellsRoundToEvenOnTheGpuAndAwayFromZeroOnTheCpu) {
  if (vulkan_hidden()) GTEST_SKIP() << "GPU comparison";
  // Image x maps to u = x − 0.5: x = 0 → −0.5, 3 → 2.5, 4 → 3.5, 512 → 511.5.
  const auto f = face({{1, parsing_plane([](std::size_t, std::size_t u) { return float(u) + 1.0f; })}},
                      {1.0f, 0.0f, 0.5f, 0.0f, 1.0f, 0.0f});
  const uint64_t ids[] = {1};
  auto gpu = expand_mask_gpu(f, ids, 514, 1);
  ASSERT_TRUE(gpu.ok()) << gpu.message();
  const auto cpu = *models::expand_mask_to_image(f, 1, 514, 1);
  // A cell holds its column plus one, so a result names the cell it came from and 0 means outside
  // the map. At x = 3, u is 2.5: the GPU takes cell 2 (value 3), the CPU cell 3 (value 4). At x =
  // 0, u is -0.5: the GPU takes cell 0, the CPU lands on -1, outside. At x = 512 both round to
  // 512, past the last cell.
  struct Case {
    std::size_t x;
    float gpu, cpu;
  } cases[] = {{0, 1.0f, 0.0f}, {3, 3.0f, 4.0f}, {4, 5.0f, 5.0f}, {512, 0.0f, 0.0f}};
  for (const Case& c : cases) {
    EXPECT_EQ((*gpu)[c.x], c.gpu) << c.x;
    EXPECT_EQ(cpu.at(0, c.x), c.cpu) << c.x;
  }
}

TEST_F(ParsingMasksGpu, ExpandCombineKeepsTheLargestValueLikeItsCpuTwin) {
  if (vulkan_hidden()) GTEST_SKIP() << "GPU comparison";
  std::vector<bridge::FaceParsingData> faces;
  // Class 17 is present but not requested, so it must not affect the maximum.
  faces.push_back(face({{1, pattern(0.0f)}, {2, pattern(2.0f)}, {17, pattern(0.5f)}}, {0.1f, 0.0f, 5.3f, 0.0f, 0.1f, 3.7f}));
  faces.push_back(face({{2, pattern(1.0f)}}, {0.12f, 0.01f, 20.6f, -0.01f, 0.12f, 10.2f}));
  faces.push_back(face({{1, pattern(4.0f)}}, {1e-4f, 0.0f, 0.0f, 0.0f, 1e-3f, 0.0f}));  // degenerate
  const uint64_t ids[] = {1, 2};
  // The origin is not zero, so a kernel that ignored the region offset would sample the wrong
  // pixels.
  const Region region{4, 2, 67, 61};
  auto gpu = expand_combine_gpu(faces, ids, 90, 80, region);
  ASSERT_TRUE(gpu.ok()) << gpu.message();
  const FloatMask cpu = mask_utils::face_protect_region_cpu(faces, ids, region);
  std::size_t compared = 0, overlapping = 0;
  for (std::size_t y = 0; y < region.height; ++y) {
    for (std::size_t x = 0; x < region.width; ++x) {
      const float ix = float(x + region.x), iy = float(y + region.y);
      if (near_half(faces[0], ix, iy) || near_half(faces[1], ix, iy)) continue;
      ++compared;
      // The expected maximum is rebuilt from single lookups in the two usable faces, so a
      // contribution from the degenerate third face would show as well.
      const float a = models::mask_value_at(faces[0], 1, ix, iy), b = models::mask_value_at(faces[0], 2, ix, iy),
                  c = models::mask_value_at(faces[1], 2, ix, iy);
      if (a > 0 && c > 0) ++overlapping;
      ASSERT_EQ((*gpu)[y * region.width + x], cpu.at(y, x)) << y << "," << x;
      ASSERT_EQ(cpu.at(y, x), std::max({a, b, c, 0.0f})) << "the maximum, never the sum";
    }
  }
  EXPECT_GT(compared, std::size_t(region.width) * region.height * 9 / 10);
  // Without pixels where both faces are positive, a maximum and a sum across faces could not be
  // told apart.
  EXPECT_GT(overlapping, 100u);

  // Capturing starts after the direct kernel call, so the one completion line counted below
  // belongs to the dispatcher.
  log::testing::ScopedCapture capture;
  EXPECT_EQ(mask_utils::face_protect_region(faces, ids, 90, 80, region).values, *gpu);
  EXPECT_EQ(capture.count(log::Level::Info, "[face_protect_mask] GPU expand_combine 完成"), 1u);

  // No faces still gives a full region of zeros, not an empty vector.
  auto none = expand_combine_gpu({}, ids, 90, 80, region);
  ASSERT_TRUE(none.ok()) << none.message();
  EXPECT_EQ(*none, std::vector<float>(std::size_t(region.width) * region.height, 0.0f));
}

TEST_F(ParsingMasksGpu, DispatchersFallBackToTheCpuAndSayWhy) {
  const auto f = face({{1, pattern(0.0f)}, {3, pattern(1.0f)}}, {0.2f, 0.0f, 1.3f, 0.0f, 0.2f, 0.7f});
  const uint64_t ids[] = {3, 1};
  log::testing::ScopedCapture capture;
  const auto batch = models::expand_mask_batch(f, ids, 40, 30);
  const auto cpu = models::expand_mask_batch_cpu(f, ids, 40, 30);
  ASSERT_EQ(batch.size(), 2u);
  EXPECT_EQ(batch[0].first, 3u);
  EXPECT_EQ(batch[1].first, 1u);
  // Equality with the CPU result is asserted only without a GPU; with one, half-cell positions may
  // differ.
  if (vulkan_hidden()) {
    EXPECT_EQ(batch, cpu);
    EXPECT_EQ(capture.count("GPU 失败"), 0u) << "no GPU is not a failure";
    return;
  }
  EXPECT_EQ(capture.count("GPU 失败"), 0u);
  // An output past the storage limit is refused before any buffer exists.
  auto big = expand_mask_gpu(f, ids, 65535, 65535);
  // Two planes of 65535 × 65535 floats make 34358689800 bytes. Only the start of the message is
  // compared, since the limit after it depends on the device.
  ASSERT_FALSE(big.ok());
  EXPECT_EQ(big.message().rfind("expand_mask 输出超过 GPU 限制 (34358689800B > ", 0), 0u) << big.message();
  // A context without the kernel: the dispatcher logs and answers from the CPU.
  auto ctx = gpu::testing::fresh_live_context();
  ASSERT_NE(ctx, nullptr);
  // The kernels are removed from a fresh context, because resetting them in the shared one would
  // break the tests that use it later.
  ctx->expand_mask.reset();
  ctx->expand_combine.reset();
  gpu::testing::install_gpu_context(ctx);
  EXPECT_EQ(models::expand_mask_batch(f, ids, 40, 30), cpu);
  EXPECT_EQ(capture.count(log::Level::Warn, "[expand_mask_batch] GPU 失败，回退 CPU: expand_mask 不可用"), 1u);
  const gpu::ops::Region region{0, 0, 40, 30};
  EXPECT_EQ(mask_utils::face_protect_region({&f, 1}, ids, 40, 30, region),
            mask_utils::face_protect_region_cpu({&f, 1}, ids, region));
  EXPECT_EQ(capture.count(log::Level::Warn, "[face_protect_mask] GPU 失败，回退 CPU: expand_combine 不可用"), 1u);
}

TEST_F(ParsingMasksGpu, WithoutVulkanTheDispatchersAnswerFromTheCpu) {
  if (vulkan_hidden()) GTEST_SKIP() << "runs in the parent";
  // A result of 0 means the named test passed with Vulkan hidden. The skip above keeps this test
  // from launching itself again in that state.
  EXPECT_EQ(gpu::testing::run_with_vulkan_hidden("ParsingMasksGpu.DispatchersFallBackToTheCpuAndSayWhy"), 0);
}

}  // namespace
}  // namespace zv::gpu::ops
