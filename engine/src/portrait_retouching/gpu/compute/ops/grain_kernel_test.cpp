// color_grade_grain against the CPU grain step. The kernel belongs to the
// colour set, which the context builds only as a whole, so it is built on
// its own here.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "portrait_retouching/color_grading/grain.hpp"
#include "portrait_retouching/gpu/compute/kernel_table.hpp"
#include "portrait_retouching/gpu/compute/readback.hpp"
#include "portrait_retouching/gpu/compute/testing/gpu_test_support.hpp"

namespace zv::gpu::ops {
namespace {

struct GrainParams {  // uniform block of color_grade_grain (std140)
  uint32_t width, height;
  float grain_amount;
  uint32_t row0;
};

std::vector<float> grain_on_gpu(GpuContext& ctx, const KernelPipeline& kernel, const std::vector<float>& rgb,
                                uint32_t w, uint32_t h, float amount) {
  GpuDevice& device = ctx.device;
  const uint64_t n = uint64_t(w) * h;
  GpuBuffer in = device.create_buffer(BufferKind::Input, n * 12, "grain_in");
  GpuBuffer out = device.create_buffer(BufferKind::Output, n * 12, "grain_out");
  GpuBuffer params = device.create_buffer(BufferKind::Params, sizeof(GrainParams), "grain_u");
  const GrainParams gp{w, h, amount, 0};
  device.write_buffer(in, std::span<const float>(rgb));
  device.write_buffer(params, &gp, sizeof gp);
  CommandEncoder encoder = device.create_encoder();
  encoder.dispatch(kernel, device.create_bind_group(kernel, {in, out, params}), *dispatch_geometry(n));
  auto got = read_back_f32(device, std::move(encoder), out, n * 12, ReadbackForm::Image, "grain_staging");
  EXPECT_TRUE(got.ok()) << got.message();
  return got.ok() ? *got : std::vector<float>{};
}

// Tolerance: the two twins group the amount's product differently
// (rounding only), so 1e-6 absolute on values up to 1.6.
TEST(GrainKernel, MatchesTheCpuStepOnARampAndRaisesNegativesToZero) {
  if (gpu::testing::vulkan_hidden()) GTEST_SKIP() << "needs a device";
  auto ctx = gpu::testing::shared_live_context();
  ASSERT_NE(ctx, nullptr);
  const KernelRow* row = find_kernel_row("color_grade_grain");
  ASSERT_NE(row, nullptr);
  auto kernel = build_compute_pipeline(ctx->device, row->label, embedded_kernel_spirv("color_grade_grain"),
                                       row->bindings());
  ASSERT_TRUE(kernel.has_value());

  for (auto [w, h] : {std::pair{1u, 1u}, std::pair{257u, 3u}, std::pair{300u, 200u}}) {
    std::vector<float> rgb(size_t(w) * h * 3);
    for (size_t i = 0; i < rgb.size(); ++i) rgb[i] = -0.1f + 1.7f * float((i * 7919) % 1000) / 1000.0f;
    for (float amount : {1.0f, 0.35f}) {
      SCOPED_TRACE(::testing::Message() << w << "x" << h << " amount " << amount);
      const std::vector<float> got = grain_on_gpu(*ctx, *kernel, rgb, w, h, amount);
      const std::vector<float> want = color_grading::apply_grain(color_grading::prepare_grain(amount), rgb, w, h);
      ASSERT_EQ(got.size(), want.size());
      float worst = 0;
      for (size_t i = 0; i < want.size(); ++i) worst = std::max(worst, std::abs(got[i] - want[i]));
      EXPECT_LT(worst, 1e-6f);
      EXPECT_GE(*std::min_element(got.begin(), got.end()), 0.0f);
    }
  }
  // The documented difference: at amount 0 the kernel, if run, copies with
  // negatives raised to 0; the CPU pipeline skips the step instead.
  const std::vector<float> rgb = {-0.5f, 0.3f, 1.7f};
  EXPECT_EQ(grain_on_gpu(*ctx, *kernel, rgb, 1, 1, 0.0f), (std::vector<float>{0.0f, 0.3f, 1.7f}));
  EXPECT_FALSE(color_grading::prepare_grain(0.0f).active);
}

}  // namespace
}  // namespace zv::gpu::ops
