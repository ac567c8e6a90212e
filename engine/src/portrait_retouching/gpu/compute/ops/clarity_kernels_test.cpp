// extract_lum, the box blur pair and clarity_apply against the CPU clarity
// step: luminance, one box mean of radius r_c, the midtone-weighted scale.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "portrait_retouching/gpu/compute/ops/box_blur_pair.hpp"
#include "portrait_retouching/gpu/compute/readback.hpp"
#include "portrait_retouching/gpu/compute/testing/gpu_test_support.hpp"

namespace zv::gpu::ops {
namespace {

// Copied byte for byte into a 16-byte Params buffer, so field order and offsets must match what
// the kernel reads. amount arrives with the 0.8 factor already applied, and midtone_k carries the
// 0.35 that cpu_clarity has as a literal.
struct ClarityParams {  // uniform block of clarity_apply (std140)
  uint32_t width, height;
  float amount, midtone_k;
};
static_assert(sizeof(ClarityParams) == 16 && offsetof(ClarityParams, amount) == 8 &&
              offsetof(ClarityParams, midtone_k) == 12);

std::vector<float> cpu_clarity(const std::vector<float>& rgb, uint32_t w, uint32_t h, float clarity, uint32_t r) {
  const size_t n = size_t(w) * h;
  std::vector<float> lum(n), tmp(n), blur(n);
  for (size_t i = 0; i < n; ++i)
    lum[i] = (0.2880402f * rgb[3 * i] + 0.7118741f * rgb[3 * i + 1]) + 0.0000857f * rgb[3 * i + 2];
  // Averages along one axis. The window is cut at the image edge and divided by the samples it
  // really holds: with r = 12 and a width of 300, x = 0 averages 13 values and x = 150 averages
  // 25. in and out must be different vectors, since neighbours are still read after a pixel is
  // written.
  auto mean = [&](const std::vector<float>& in, std::vector<float>& out, bool horizontal) {
    for (uint32_t y = 0; y < h; ++y)
      for (uint32_t x = 0; x < w; ++x) {
        const uint32_t pos = horizontal ? x : y, len = horizontal ? w : h;
        // The positions are unsigned, so pos - r would wrap near the left or top edge without the
        // test.
        const uint32_t lo = pos >= r ? pos - r : 0, hi = std::min(pos + r, len - 1);
        float sum = 0;
        for (uint32_t i = lo; i <= hi; ++i) sum += horizontal ? in[y * w + i] : in[i * w + x];
        out[y * w + x] = sum / float(hi - lo + 1);
      }
  };
  mean(lum, tmp, true);
  mean(tmp, blur, false);
  const float a = clarity * 0.8f;
  std::vector<float> out(rgb.size());
  for (size_t i = 0; i < n; ++i) {
    const float l = lum[i], lc = std::max(l, 1e-9f);
    const float t = std::clamp(l / (l + 0.35f), 0.0f, 1.0f);
    // The weight peaks at 1 where l = 0.35 (t = 0.5) and falls to 0 at black; l = 1.05 gives t =
    // 0.75 and a weight of 0.75.
    const float wgt = 4 * t * (1 - t);
    float l2 = std::max(l + wgt * a * (l - blur[i]), 1e-6f);
    // Holds the gain between 1/1.55 and 1.55. With l = 0.35, a mean of 0.10 and a = 0.8, l2 would
    // be 0.55 but is cut to 0.5425.
    l2 = std::clamp(l2, lc / 1.55f, lc * 1.55f);
    const float s = l2 / lc;
    // One factor for all three channels keeps their ratios. A black pixel gets a finite factor
    // because lc is at least 1e-9, so it stays exactly 0.
    for (int c = 0; c < 3; ++c) out[3 * i + c] = std::max(rgb[3 * i + c] * s, 0.0f);
  }
  return out;
}

TEST(ClarityKernels, GpuChainMatchesTheCpuStepWithinFloatRounding) {
  // Hidden Vulkan skips the test, whereas a missing context after this point fails it.
  if (gpu::testing::vulkan_hidden()) GTEST_SKIP() << "needs a device";
  auto ctx = gpu::testing::shared_live_context();
  ASSERT_NE(ctx, nullptr);
  ASSERT_TRUE(ctx->clarity.has_value());
  const uint32_t w = 300, h = 200, r = 12;  // r_c of a 300 x 200 image
  std::vector<float> rgb(size_t(w) * h * 3);
  for (size_t i = 0; i < rgb.size(); ++i) rgb[i] = float((i * 7919) % 1000) / 700.0f;  // 0 .. 1.43
  std::fill(rgb.begin(), rgb.begin() + 30, 0.0f);                                    // black pixels

  for (float clarity : {1.0f, -1.0f, 0.4f}) {
    SCOPED_TRACE(clarity);
    GpuDevice& device = ctx->device;
    const uint64_t n = uint64_t(w) * h;
    GpuBuffer in = device.create_buffer(BufferKind::Input, n * 12, "cl_in");
    GpuBuffer lum = device.create_buffer(BufferKind::Frame, n * 4, "cl_lum");
    GpuBuffer blur = device.create_buffer(BufferKind::Frame, n * 4, "cl_blur");
    GpuBuffer scratch = device.create_buffer(BufferKind::Frame, n * 4, "cl_scratch");
    GpuBuffer out = device.create_buffer(BufferKind::Output, n * 12, "cl_out");
    GpuBuffer lum_params = device.create_buffer(BufferKind::Params, 16, "cl_lum_p");
    GpuBuffer blur_params = device.create_buffer(BufferKind::Params, 16, "cl_blur_p");
    GpuBuffer apply_params = device.create_buffer(BufferKind::Params, 16, "cl_apply_p");
    const uint32_t lp[4] = {w, h, 0, 0};
    const BoxBlurParams bp{w, h, r, 0};
    const ClarityParams cp{w, h, clarity * 0.8f, 0.35f};
    device.write_buffer(in, std::span<const float>(rgb));
    device.write_buffer(lum_params, lp, sizeof lp);
    device.write_buffer(blur_params, &bp, sizeof bp);
    device.write_buffer(apply_params, &cp, sizeof cp);

    const DispatchSize size = *dispatch_geometry(n);
    CommandEncoder encoder = device.create_encoder();
    encoder.dispatch(ctx->clarity->extract_lum,
                     device.create_bind_group(ctx->clarity->extract_lum, {in, lum, lum_params}), size);
    // Must be recorded between the other two passes: it reads lum and fills the blur that
    // clarity_apply binds. The count rounds up, so 60000 pixels give 235.
    encode_box_blur_pair(device, *ctx->clarity, encoder, lum, blur, scratch, blur_params,
                         static_cast<uint32_t>((n + 255) / 256));
    encoder.dispatch(ctx->clarity->clarity_apply,
                     device.create_bind_group(ctx->clarity->clarity_apply, {in, lum, blur, out, apply_params}), size);
    auto got = read_back_f32(device, std::move(encoder), out, n * 12, ReadbackForm::Image, "staging_linear");
    ASSERT_TRUE(got.ok()) << got.message();

    const std::vector<float> want = cpu_clarity(rgb, w, h, clarity, r);
    float worst = 0;
    // Relative error, with the divisor floored at 1e-3 so near-black samples don't inflate it;
    // below that the limit amounts to 2e-8 absolute.
    for (size_t i = 0; i < want.size(); ++i)
      worst = std::max(worst, std::abs((*got)[i] - want[i]) / std::max(1e-3f, std::abs(want[i])));
    EXPECT_LT(worst, 2e-5f);
    for (int c = 0; c < 30; ++c) EXPECT_EQ((*got)[c], 0.0f);  // black stays black
  }
}

}  // namespace
}  // namespace zv::gpu::ops
