/*
 * Checks the CPU flow warp against cv::remap, hand-computed pixels and the one-pixel sampler, then
 * the fallback around it. The fallback tests cover three states: no GPU context, a working one,
 * and one made to fail. Where the GPU does not deliver, the result has to equal the CPU warp byte
 * for byte, and the captured log tells which path ran.
 */
#include "portrait_retouching/warp/flow_warp.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "common/log/log_capture.hpp"
#include "portrait_retouching/gpu/compute/gpu_context_testing.hpp"
#include "portrait_retouching/gpu/compute/gpu_fault_injection.hpp"
#include "portrait_retouching/gpu/compute/testing/gpu_test_support.hpp"
#include "portrait_retouching/warp/bilinear_rgb8.hpp"
#include "portrait_retouching/warp/testing/warp_fixtures.hpp"

namespace zv::pipeline {
namespace {

using warp::testing::pattern_rgb8;

// Interleaved (dx, dy) pairs between -3.5 and 3.5. Swapped arguments and another salt make dy
// differ from dx, so mixing up the two would show.
std::vector<float> grid_flow(std::uint32_t w, std::uint32_t h) {
  std::vector<float> flow(std::size_t(w) * h * 2);
  for (std::uint32_t y = 0; y < h; ++y)
    for (std::uint32_t x = 0; x < w; ++x) {
      flow[(std::size_t(y) * w + x) * 2] = warp::testing::grid_step(x, y, 1);
      flow[(std::size_t(y) * w + x) * 2 + 1] = warp::testing::grid_step(y, x, 2);
    }
  return flow;
}

TEST(FlowWarpCpu, MatchesRemapWithReplicatedBorderWithinOneLevel) {
  const Rgb8Image src = pattern_rgb8(23, 17);
  const std::vector<float> flow = grid_flow(23, 17);
  std::vector<float> dx, dy;
  // Splits the interleaved pairs into the two separate planes that the reference takes.
  for (std::size_t i = 0; i < flow.size(); i += 2) dx.push_back(flow[i]), dy.push_back(flow[i + 1]);
  EXPECT_LE(warp::testing::max_level_difference(fbbr::warp_image_by_flow(src, flow),
                                                warp::testing::remap_reference(src, dx, dy)),
            1);
}

TEST(FlowWarpCpu, PixelCases) {
  // One row: 0, 127, 128, 255 in every channel.
  Rgb8Image row{4, 1, {0, 0, 0, 127, 127, 127, 128, 128, 128, 255, 255, 255}};
  struct Case {
    const char* name;
    std::uint32_t x;
    float dx;
    std::uint8_t expected;
  } cases[] = {
      {"127.9 truncates to 127", 1, 0.9f, 127},
      {"integer displacement copies", 0, 2.0f, 128},
      {"past the left edge repeats column 0", 2, -4.5f, 0},
      {"last column samples itself", 3, 0.5f, 255},
      {"NaN lands on column 0", 2, std::nanf(""), 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Four pixels take eight values. Only the tested pixel's dx is set, so its dy stays 0.
    std::vector<float> flow(8, 0.0f);
    flow[c.x * 2] = c.dx;
    const Rgb8Image out = fbbr::warp_image_by_flow(row, flow);
    for (int ch = 0; ch < 3; ++ch) EXPECT_EQ(out.data[c.x * 3 + ch], c.expected);
  }
}

// The row sampler takes four pixels at a time; it must give the bytes of
// the one-pixel sampler for every offset, the awkward ones included, and
// for row lengths that leave a tail.
TEST(FlowWarpCpu, RowSamplerMatchesThePixelSamplerBitForBit) {
  const float inf = std::numeric_limits<float>::infinity();
  // Signed zeros, values just below a whole step, offsets far outside the image, infinities and
  // NaN: the inputs where a four-at-a-time clamp or float-to-int conversion could part from the
  // scalar one.
  const float awkward[] = {0.0f, -0.0f, 0.25f, -0.75f, 0.999999f, 1.5f, -3.2f, 7.49f, 1e6f, -1e6f,
                           inf,  -inf,  std::nanf(""), 1e-30f, -1e-30f, 2.0f / 3.0f, 12.0f, -12.0f};
  constexpr std::size_t kAwkward = sizeof awkward / sizeof awkward[0];
  // Widths 1 and 3 never fill a group of four, 4 and 16 fill groups exactly, and 5 and 13 leave
  // one pixel over.
  for (const std::uint32_t w : {1u, 3u, 4u, 5u, 13u, 16u}) {
    for (const std::uint32_t h : {1u, 2u, 9u}) {
      SCOPED_TRACE(std::to_string(w) + "x" + std::to_string(h));
      const Rgb8Image src = pattern_rgb8(w, h);
      std::vector<float> flow(std::size_t(w) * h * 2);
      // Every third value is awkward. As pairs are two long, these fall on dx and dy in turn (i =
      // 0 is a dx, i = 3 a dy). The others are ordinary offsets within about ±4.07.
      for (std::size_t i = 0; i < flow.size(); ++i)
        flow[i] = i % 3 == 0 ? awkward[(i / 3) % kAwkward] : float(int(i * 7 % 23) - 11) * 0.37f;
      const Rgb8Image out = fbbr::warp_image_by_flow(src, flow);
      std::vector<std::uint8_t> expected(out.data.size());
      for (std::uint32_t y = 0; y < h; ++y)
        for (std::uint32_t x = 0; x < w; ++x) {
          const std::size_t i = std::size_t(y) * w + x;
          warp::sample_rgb8(src.data.data(), w, w, h, float(x), float(y), flow[2 * i], flow[2 * i + 1],
                            expected.data() + 3 * i);
        }
      // Exact equality, as a tolerance would hide a difference in rounding between the two
      // samplers.
      EXPECT_EQ(out.data, expected);
    }
  }
}

TEST(FlowWarpWithFallback, WithoutAContextTheCpuRunsSilently) {
  // Empties the context slot so that a context left by an earlier test cannot send this one to the
  // GPU.
  gpu::testing::reset_gpu_context_slot();
  const Rgb8Image src = pattern_rgb8(9, 7);
  const WorkingRgb image = working_rgb::from_srgb8(src);
  // The byte comparisons below mean something only if the picture survives the trip to the working
  // image and back, so this is asserted first.
  ASSERT_EQ(working_rgb::to_srgb8(image).data, src.data);
  const std::vector<float> flow = grid_flow(9, 7);
  log::testing::ScopedCapture logs;
  auto out = flow_warp_with_fallback(image, flow, 9, 7);
  ASSERT_TRUE(out.ok());
  EXPECT_EQ(working_rgb::to_srgb8(*out).data, fbbr::warp_image_by_flow(src, flow).data);
  EXPECT_FALSE(logs.contains("[flow_warp]"));

  auto zero = flow_warp_with_fallback(image, std::vector<float>(9 * 7 * 2, 0.0f), 9, 7);
  ASSERT_TRUE(zero.ok());
  EXPECT_EQ(working_rgb::to_srgb8(*zero).data, src.data);
  // The first case has the wrong height with more than enough flow; the second has the right size
  // but 125 flow values where 126 are needed.
  for (auto [w, h, n] : {std::tuple{9u, 6u, 9 * 7 * 2}, std::tuple{9u, 7u, 9 * 7 * 2 - 1}}) {
    auto refused = flow_warp_with_fallback(image, std::vector<float>(std::size_t(n), 0.0f), w, h);
    ASSERT_FALSE(refused.ok());
    EXPECT_EQ(refused.message(), "flow 尺寸与图像不一致");
  }
}

class FlowWarpGpuTwin : public gpu::testing::InstalledLiveContextTest {};

// The GPU keeps the float result that the CPU truncates: per channel,
// 255 × GPU − CPU lies in [0, 1), give or take float rounding.
TEST_F(FlowWarpGpuTwin, GpuAndCpuAgreeWithinTheTruncation) {
  const Rgb8Image src = pattern_rgb8(31, 19);
  const WorkingRgb image = working_rgb::from_srgb8(src);
  const std::vector<float> flow = grid_flow(31, 19);
  log::testing::ScopedCapture logs;
  auto gpu = flow_warp_with_fallback(image, flow, 31, 19);
  ASSERT_TRUE(gpu.ok());
  // Without this check a silent fall back to the CPU would compare the CPU with itself and pass.
  EXPECT_FALSE(logs.contains("GPU 失败"));
  const std::vector<float> encoded = working_rgb::to_srgb01_f32(gpu->data);
  const Rgb8Image cpu = fbbr::warp_image_by_flow(src, flow);
  for (std::size_t i = 0; i < encoded.size(); ++i) {
    // Where the CPU cuts 127.9 to 127, the GPU keeps 127.9 and the difference is 0.9. The bounds
    // widen [0, 1) by 0.01 on each side for float error.
    const float diff = encoded[i] * 255.0f - float(cpu.data[i]);
    ASSERT_GT(diff, -0.01f) << i;
    ASSERT_LT(diff, 1.01f) << i;
  }
}

TEST_F(FlowWarpGpuTwin, AFailedGpuStepReturnsTheCpuResultWithOneWarning) {
  const Rgb8Image src = pattern_rgb8(12, 10);
  const std::vector<float> flow = grid_flow(12, 10);
  log::testing::ScopedCapture logs;
  gpu::testing::inject_fault(gpu::testing::FaultPoint::Map);
  auto out = flow_warp_with_fallback(working_rgb::from_srgb8(src), flow, 12, 10);
  // Cleared before the second half, so that the failure there comes from the lowered limit alone.
  gpu::testing::clear_injected_faults();
  ASSERT_TRUE(out.ok());
  EXPECT_EQ(working_rgb::to_srgb8(*out).data, fbbr::warp_image_by_flow(src, flow).data);
  // Exactly one warning: the fallback must neither stay silent nor repeat itself.
  EXPECT_EQ(logs.count(log::Level::Warn, "[flow_warp] GPU 失败，回退 CPU: GPU readback 映射失败: "), 1u);

  // Over the storage limit: the warning names the byte counts.
  const uint32_t saved = context_->max_storage_buffer_binding_size;
  // The 120 pixels take 1440 bytes and their flow 960, so with a limit of 1000 only the pixel
  // buffer is too large.
  context_->max_storage_buffer_binding_size = 1000;
  out = flow_warp_with_fallback(working_rgb::from_srgb8(src), flow, 12, 10);
  context_->max_storage_buffer_binding_size = saved;
  ASSERT_TRUE(out.ok());
  EXPECT_EQ(working_rgb::to_srgb8(*out).data, fbbr::warp_image_by_flow(src, flow).data);
  EXPECT_TRUE(logs.contains("像素与 flow 超过 GPU 限制 (pixels=1440B, flow=960B, limit=1000B)"));
}

}  // namespace
}  // namespace zv::pipeline
