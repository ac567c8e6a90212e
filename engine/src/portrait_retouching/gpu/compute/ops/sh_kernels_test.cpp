// The shadows/highlights kernels against the CPU step's per-pixel parts:
// the luminance, the band gain of the smoothed plane, and its apply. They
// belong to the colour set, which the context builds only as a whole, so
// each is built on its own here.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "portrait_retouching/color_grading/tone_equalizer.hpp"
#include "portrait_retouching/gpu/compute/kernel_table.hpp"
#include "portrait_retouching/gpu/compute/ops/color_pipe_tone_steps.hpp"
#include "portrait_retouching/gpu/compute/readback.hpp"
#include "portrait_retouching/gpu/compute/testing/colour_frames.hpp"
#include "portrait_retouching/gpu/compute/testing/gpu_test_support.hpp"

namespace zv::gpu::ops {
namespace {

using ToneBlock = ToneGainBlock;

// Gives each test the same path: kernel builds one pipeline by name, upload and params fill input
// buffers, and run dispatches and reads one buffer back to compare with values computed on the
// CPU.
class ShKernels : public ::testing::Test {
 protected:
  // A hidden Vulkan skips the test, but a missing context without that is a failure, so a broken
  // device setup does not pass unnoticed.
  void SetUp() override {
    if (gpu::testing::vulkan_hidden()) GTEST_SKIP() << "needs a device";
    ctx_ = gpu::testing::shared_live_context();
    ASSERT_NE(ctx_, nullptr);
  }

  // The table row supplies the label and bindings, and the same name picks the embedded SPIR-V, so
  // the test runs with the layout the table declares.
  KernelPipeline kernel(const char* name) {
    const KernelRow* row = find_kernel_row(name);
    EXPECT_NE(row, nullptr);
    auto k = build_compute_pipeline(ctx_->device, row->label, embedded_kernel_spirv(name), row->bindings());
    EXPECT_TRUE(k.has_value()) << name;
    return *k;
  }

  GpuBuffer upload(const std::vector<float>& values) {
    GpuBuffer b = ctx_->device.create_buffer(BufferKind::Frame, values.size() * 4);
    ctx_->device.write_buffer(b, std::span<const float>(values));
    return b;
  }

  // bytes must be the full size of the block at data, since that many bytes are read from it.
  GpuBuffer params(const void* data, uint64_t bytes) {
    GpuBuffer b = ctx_->device.create_buffer(BufferKind::Params, bytes);
    ctx_->device.write_buffer(b, data, bytes);
    return b;
  }

  // Runs `k` over n elements with `buffers` bound in order; reads `out` back.
  std::vector<float> run(const KernelPipeline& k, std::initializer_list<GpuBuffer> buffers, const GpuBuffer& out,
                         uint64_t n) {
    // The order of buffers is the binding order, so the output appears both in that list and as
    // the buffer to read.
    CommandEncoder encoder = ctx_->device.create_encoder();
    encoder.dispatch(k, ctx_->device.create_bind_group(k, buffers), *dispatch_geometry(n));
    // Reads the whole of out, whatever n is. A failed read is reported here and yields an empty
    // vector, so callers that index the result must check its size first.
    auto got = read_back_f32(ctx_->device, std::move(encoder), out, out.size(), ReadbackForm::Plane, "sh_test");
    EXPECT_TRUE(got.ok()) << got.message();
    return got.ok() ? *got : std::vector<float>{};
  }

  std::shared_ptr<GpuContext> ctx_;
};

TEST_F(ShKernels, LuminanceIsTheProPhotoWeightingHeldAtZero) {
  const uint32_t w = 257, h = 3;
  const WorkingRgb img = gpu::testing::noisy_frame(w, h);
  // Width and height, then two zero words that fill the block to 16 bytes.
  const uint32_t block[4] = {w, h, 0, 0};
  GpuBuffer out = ctx_->device.create_buffer(BufferKind::Frame, uint64_t(w) * h * 4);
  const auto got = run(kernel("extract_sh_lum"), {upload(img.data), out, params(block, 16)}, out, uint64_t(w) * h);
  std::vector<float> want(size_t(w) * h);
  // The sum is grouped as red plus green, then blue, since the order of float additions can change
  // the last bits.
  for (size_t i = 0; i < want.size(); ++i)
    want[i] = std::max((0.2880402f * img.data[3 * i] + 0.7118741f * img.data[3 * i + 1]) +
                           0.0000857f * img.data[3 * i + 2],
                       0.0f);
  EXPECT_LT(gpu::testing::worst_difference(got, want), 1e-6f);
  // A pixel with a negative luminance reads 0.
  const std::vector<float> dark = {-0.2f, -0.1f, 0.3f};
  // The weighted sum is about -0.0576 - 0.0712 + 0.00003 = -0.129, so the expected value is
  // exactly 0 and can be compared without a tolerance.
  const uint32_t one[4] = {1, 1, 0, 0};
  GpuBuffer out1 = ctx_->device.create_buffer(BufferKind::Frame, 4);
  EXPECT_EQ(run(kernel("extract_sh_lum"), {upload(dark), out1, params(one, 16)}, out1, 1), std::vector<float>{0.0f});
}

// Tolerance: the kernel's band divisor is 2σ² from σ in f32 where the CPU
// uses the constant 3.9999998, and the two exp()s differ in the last bits:
// 1e-5 relative on gains of 0.25 .. 4.
TEST_F(ShKernels, ToneGainMatchesTheCpuBandSumOrIsOneWithoutGains) {
  const uint32_t w = 400, h = 2;
  std::vector<float> smooth(size_t(w) * h);
  // The ramp runs from 2^-12 to just under 2^2 in 800 steps of 0.0175 stops, so it passes both
  // ends of the -8 to 0 range that the expected value clamps to.
  for (size_t i = 0; i < smooth.size(); ++i) smooth[i] = std::exp2(-12.0f + 14.0f * float(i) / float(smooth.size()));
  smooth[0] = 0.0f;  // log2 of 0 is held at 1e-10
  const KernelPipeline k = kernel("sh_tone_delta");
  // Covers gains of opposite sign both ways round, and one side left at zero.
  for (auto [s, hl] : {std::pair{1.0f, -1.0f}, std::pair{-0.6f, 0.4f}, std::pair{0.3f, 0.0f}}) {
    SCOPED_TRACE(::testing::Message() << s << " " << hl);
    const auto gains = color_grading::band_weights(s, hl);
    ASSERT_TRUE(gains.has_value());
    ToneBlock block{w, h};
    std::copy(gains->begin(), gains->end(), block.factors);
    block.use_factors = 1;
    GpuBuffer out = ctx_->device.create_buffer(BufferKind::Frame, smooth.size() * 4);
    const auto got = run(k, {upload(smooth), out, params(&block, sizeof block)}, out, smooth.size());
    // An assertion rather than an expectation, because the loop below indexes got and a failed run
    // returns it empty.
    ASSERT_EQ(got.size(), smooth.size());
    float worst = 0;
    for (size_t i = 0; i < smooth.size(); ++i) {
      // The exposure is clamped before the band sum and the gain after it, so the zero sample is
      // evaluated at -8 like other very dark ones.
      const float ev = std::clamp(std::log2(std::max(smooth[i], 1e-10f)), -8.0f, 0.0f);
      const float want = std::clamp(color_grading::band_gain(*gains, ev), 0.25f, 4.0f);
      // The error is relative; want is at least 0.25, so the division is well defined.
      worst = std::max(worst, std::abs(got[i] - want) / want);
    }
    EXPECT_LT(worst, 1e-5f);
  }
  // With use_factors at 0 the gain must be exactly 1 for every input, including the zero sample,
  // even though all factors are 0.
  ToneBlock none{w, h};
  std::fill(std::begin(none.factors), std::end(none.factors), 0.0f);
  none.use_factors = 0;
  GpuBuffer out = ctx_->device.create_buffer(BufferKind::Frame, smooth.size() * 4);
  const auto got = run(k, {upload(smooth), out, params(&none, sizeof none)}, out, smooth.size());
  EXPECT_EQ(got, std::vector<float>(smooth.size(), 1.0f));
}

// The second pixel shows the floor: -0.3 × 0.5 = -0.15 is expected as 0. The first shows there is
// no ceiling at 1, as 1.4 × 2 stays 2.8. Gains of 2, 0.5 and 0 scale floats without rounding here,
// so exact equality holds.
TEST_F(ShKernels, ApplyScalesEveryChannelAndAZeroGainGivesBlack) {
  const std::vector<float> rgb = {0.2f, 0.5f, 1.4f, -0.3f, 0.1f, 0.6f, 0.7f, 0.8f, 0.9f};
  const std::vector<float> gain = {2.0f, 0.5f, 0.0f};
  const uint32_t block[4] = {3, 1, 0, 0};
  GpuBuffer out = ctx_->device.create_buffer(BufferKind::Frame, rgb.size() * 4);
  const auto got = run(kernel("sh_apply"), {upload(rgb), upload(gain), out, params(block, 16)}, out, 3);
  EXPECT_EQ(got, (std::vector<float>{0.4f, 1.0f, 2.8f, 0.0f, 0.05f, 0.3f, 0.0f, 0.0f, 0.0f}));
}

}  // namespace
}  // namespace zv::gpu::ops
