// The eye post kernels against their CPU twins on the Vulkan device: each
// pass alone over a rectangle with masks at and just below the threshold,
// and the three passes of one eye recorded together.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>

#include "common/image/working_rgb_kernels.hpp"
#include "common/image/working_rgb_masked.hpp"
#include "portrait_retouching/gpu/compute/kernel_pipeline.hpp"
#include "portrait_retouching/gpu/compute/kernel_table.hpp"
#include "portrait_retouching/gpu/compute/ops/roi_post_pass.hpp"
#include "portrait_retouching/gpu/compute/readback.hpp"
#include "portrait_retouching/gpu/compute/testing/gpu_test_support.hpp"

namespace zv::gpu::ops {
namespace {

// A kernel that fails to build aborts the whole test binary. The helper returns a pipeline by
// value, so it has no empty result to hand back, and a gtest ASSERT cannot be used in a function
// that returns a value.
KernelPipeline pipeline(GpuContext& ctx, const char* label) {
  auto p = build_compute_pipeline(ctx.device, label, embedded_kernel_spirv(label), find_kernel_row(label)->bindings());
  if (!p) std::abort();
  return *p;
}

// Colours inside the sRGB gamut, where the twins agree (linear sRGB in
// 0.02 .. 0.98 taken to the working space).
WorkingRgb gamut_image(uint32_t w, uint32_t h) {
  // The generator is created anew with a fixed seed on each call, so the same size gives the same
  // pixels on each run and a failure can be repeated.
  std::mt19937 rng(5);
  std::uniform_real_distribution<float> d(0.02f, 0.98f);
  WorkingRgb img{std::vector<float>(std::size_t(w) * h * 3), w, h};
  for (std::size_t i = 0; i < std::size_t(w) * h; ++i) {
    // A braced list is evaluated left to right, so the three draws go to the channels in a fixed
    // order.
    const float lin[3] = {d(rng), d(rng), d(rng)};
    working_rgb::mul(working_rgb::linear_srgb_to_working(), lin, img.data.data() + i * 3);
  }
  return img;
}

// Mask values: a ramp with exact threshold probes at known pixels.
std::vector<float> probe_mask(uint32_t w, uint32_t h) {
  std::vector<float> m(std::size_t(w) * h);
  // The ramp repeats after 97 pixels and includes both ends: pixel 0 gets 0, pixel 96 gets 96/96 =
  // 1 and pixel 97 starts again at 0. The two probes are written after it and replace the ramp
  // values at columns 10 and 11 of row 5, so the mask must be at least 12 wide and 6 high.
  for (std::size_t i = 0; i < m.size(); ++i) m[i] = float(i % 97) / 96.0f;
  m[5 * w + 10] = 0.01f;
  m[5 * w + 11] = 0.0099f;
  return m;
}

// One pass over `mask` (image size; the upload holds its rectangle only).
struct PassRunner {
  std::shared_ptr<GpuContext> ctx;
  std::vector<float> operator()(const WorkingRgb& img, const std::vector<float>& mask, const char* label,
                                RoiPostParams params) {
    GpuDevice& device = ctx->device;
    const uint64_t n = uint64_t(img.width) * img.height;
    // A pixel is three 4-byte floats, hence 12 bytes. The kernels change this buffer in place, so
    // it is both the upload target and the buffer read back.
    GpuBuffer image = device.create_buffer(BufferKind::Frame, n * 12, "pp_image");
    const std::vector<float> rect_mask = cut_to_roi(mask, params);
    GpuBuffer m = device.create_buffer(BufferKind::Input, rect_mask.size() * 4, "pp_mask");
    // Only the sharpen pass is given the scratch buffer; the other two work on the image alone.
    GpuBuffer scratch = device.create_buffer(BufferKind::Frame, n * 12, "pp_scratch");
    device.write_buffer(image, std::span<const float>(img.data));
    device.write_buffer(m, std::span<const float>(rect_mask));
    CommandEncoder encoder = device.create_encoder();
    const KernelPipeline p = pipeline(*ctx, label);
    const uint32_t groups = roi_post_workgroups(img.width, img.height);
    // The encode result stays in `keep` until the function returns, so whatever it owns outlives
    // the read-back that consumes the encoder. Dropping it right after encoding would shorten that
    // lifetime.
    auto keep = std::string_view(label) == "eye_sharpen_pp"
                    ? encode_sharpen_pass(device, encoder, p, image, m, scratch, params, groups)
                    : encode_roi_pass(device, encoder, p, image, m, params, groups);
    // ADD_FAILURE records the error without returning, because a function with a return value
    // cannot use ASSERT. A failed read-back then gives an empty vector.
    if (!keep.ok()) ADD_FAILURE() << keep.message();
    auto got = read_back_f32(device, std::move(encoder), image, n * 12, ReadbackForm::Image, "pp_staging");
    if (!got.ok()) ADD_FAILURE() << got.message();
    return got.ok() ? *got : std::vector<float>{};
  }
};

// The kernels carry the working-space matrices as fixed seven-digit
// constants; the CPU derives them through Bradford adaptation. The two
// differ by about 3.5e-4 on a channel, a tenth of an 8-bit step.
constexpr float kTwinTolerance = 1e-3f;

// Returns the largest absolute difference over all channels. An empty `a` skips the loop and gives
// 1e9 against a filled `b`, so a read-back that failed cannot pass as a perfect match.
float worst_difference(const std::vector<float>& a, const std::vector<float>& b) {
  float worst = 0;
  for (std::size_t i = 0; i < a.size(); ++i) worst = std::max(worst, std::abs(a[i] - b[i]));
  return a.size() == b.size() ? worst : 1e9f;
}

// Runs each kernel separately on the same input and compares it with its CPU function, then probes
// single pixels on both sides of the mask threshold and of the rectangle edge. The comparison
// alone would accept a shared error at an edge; the probes pin the edges themselves.
TEST(EyePostKernels, EachPassMatchesItsCpuTwinInsideTheRectangle) {
  if (testing::vulkan_hidden()) GTEST_SKIP() << "needs a device";
  PassRunner run{testing::shared_live_context()};
  ASSERT_NE(run.ctx, nullptr);
  const uint32_t w = 64, h = 40;
  const WorkingRgb img = gamut_image(w, h);
  const std::vector<float> mask = probe_mask(w, h);
  // The view takes height before width, then the row stride and the column stride in values.
  const FloatMaskView view{mask.data(), h, w, std::ptrdiff_t(w), 1};
  // Left 10, top 3, right 50 and bottom 30, with both ends included, so the uploaded mask holds 41
  // × 28 = 1148 values. The CPU rectangle below names the same area with the row range first; the
  // two must be changed together.
  const RoiPostParams roi{w, h, 10, 3, 50, 30, 0.7f};
  const MaskSearchRect rect{3, 30, 10, 50};
  struct Case {
    const char* label;
    WorkingRgb (*cpu)(const WorkingRgb&, const FloatMaskView&, float, const std::optional<MaskSearchRect>&);
  };
  for (const Case& c : {Case{"eye_white_pp", working_rgb::whiten_in_mask},
                        Case{"eye_iris_pp", working_rgb::boost_chroma_in_mask},
                        Case{"eye_sharpen_pp", working_rgb::sharpen_in_mask}}) {
    SCOPED_TRACE(c.label);
    const std::vector<float> gpu = run(img, mask, c.label, roi);
    const WorkingRgb cpu = c.cpu(img, view, roi.degree, rect);
    EXPECT_LT(worst_difference(gpu, cpu.data), kTwinTolerance);
    // Compares the first channel only, which is enough to tell whether a pixel was touched.
    auto px = [&](const std::vector<float>& v, uint32_t x, uint32_t y) { return v[(std::size_t(y) * w + x) * 3]; };
    // Threshold probes: 0.01 is processed, 0.0099 is not.
    EXPECT_NE(px(gpu, 10, 5), px(img.data, 10, 5));
    // Exact equality is meant here: a skipped pixel must keep its bits, not just stay within the
    // tolerance.
    EXPECT_EQ(px(gpu, 11, 5), px(img.data, 11, 5));
    // The last column of the rectangle is processed, the next one is not.
    EXPECT_NE(px(gpu, 50, 20), px(img.data, 50, 20));
    // The ramp at this pixel is 70/96, about 0.73 and far above the threshold, so only the
    // rectangle can keep it unchanged.
    EXPECT_EQ(px(gpu, 51, 20), px(img.data, 51, 20));
    // Row 31 lies just below the last row, and its mask value of 74/96 is again high enough that
    // the rectangle alone excludes it.
    EXPECT_EQ(px(gpu, 30, 31), px(img.data, 30, 31));
  }
}

TEST(EyePostKernels, SharpenWorkedExampleAndCopyCases) {
  if (testing::vulkan_hidden()) GTEST_SKIP() << "needs a device";
  PassRunner run{testing::shared_live_context()};
  ASSERT_NE(run.ctx, nullptr);
  // 3 × 3 of linear sRGB 0.4 with a centre of 0.5; amount × mask = 0.5.
  WorkingRgb img{std::vector<float>(27), 3, 3};
  for (std::size_t i = 0; i < 9; ++i) {
    const float v = i == 4 ? 0.5f : 0.4f;
    const float lin[3] = {v, v, v};
    working_rgb::mul(working_rgb::linear_srgb_to_working(), lin, img.data.data() + i * 3);
  }
  const std::vector<float> ones(9, 1.0f);
  // The rectangle 0..2 × 0..2 covers the full image and the mask is 1 everywhere, so any pixel
  // left alone is left alone by the kernel's treatment of the border.
  const std::vector<float> got = run(img, ones, "eye_sharpen_pp", {3, 3, 0, 0, 2, 2, 0.5f});
  ASSERT_EQ(got.size(), 27u);
  float lin[3];
  // The centre is pixel 4, so its channels start at float 4 × 3 = 12.
  working_rgb::mul(working_rgb::working_to_linear_srgb(), got.data() + 12, lin);
  // The expected 0.7 equals the centre plus 0.5 times its summed differences from the four direct
  // neighbours: 0.5 + 0.5 × (4 × 0.1) = 0.7.
  for (float c : lin) EXPECT_NEAR(c, 0.7f, 2e-5f);
  // The first 12 floats are pixels 0 to 3, all on the border, and they must come back bit for bit.
  EXPECT_EQ(std::vector<float>(got.begin(), got.begin() + 12), std::vector<float>(img.data.begin(), img.data.begin() + 12));

  // Amount 0, and an image one pixel wide: every pixel copied.
  EXPECT_EQ(run(img, ones, "eye_sharpen_pp", {3, 3, 0, 0, 2, 2, 0.0f}), img.data);
  const WorkingRgb column = gamut_image(1, 6);
  // Amount and mask are both 1 here, so the copy can come only from the missing neighbours to the
  // left and right.
  EXPECT_EQ(run(column, std::vector<float>(6, 1.0f), "eye_sharpen_pp", {1, 6, 0, 0, 0, 5, 1.0f}), column.data);
}

// Records all three passes in one encoder and compares the result with the CPU functions chained
// in the same order. It covers what the single-pass test cannot: each pass seeing the output of
// the one before, and the amounts derived from one strength.
TEST(EyePostKernels, EyePassesTogetherMatchTheCpuSequence) {
  if (testing::vulkan_hidden()) GTEST_SKIP() << "needs a device";
  auto ctx = testing::shared_live_context();
  ASSERT_NE(ctx, nullptr);
  // All four members are pipelines, so a swapped order would still compile and run the wrong
  // kernel.
  const TeethEyesPipelines set{pipeline(*ctx, "teeth_whiten_pp"), pipeline(*ctx, "eye_white_pp"), pipeline(*ctx, "eye_iris_pp"),
                               pipeline(*ctx, "eye_sharpen_pp")};
  const uint32_t w = 48, h = 32;
  const WorkingRgb img = gamut_image(w, h);
  std::vector<float> white(std::size_t(w) * h), iris(white.size()), opening(white.size());
  for (uint32_t y = 8; y < 24; ++y)
    for (uint32_t x = 10; x < 38; ++x) {
      // True for columns 20 to 28. Iris and white therefore never overlap, while the opening
      // covers both, columns 10 to 37.
      const bool centre = std::abs(int(x) - 24) < 5;
      opening[y * w + x] = 0.9f;
      (centre ? iris : white)[y * w + x] = 0.8f;
    }
  GpuDevice& device = ctx->device;
  const uint64_t n = uint64_t(w) * h;
  GpuBuffer image = device.create_buffer(BufferKind::Frame, n * 12, "pp_image");
  GpuBuffer scratch = device.create_buffer(BufferKind::Frame, n * 12, "pp_scratch");
  // The degree is 0 here because the strength is passed to encode_eye_passes separately, as `e`.
  const RoiPostParams roi{w, h, 5, 5, 42, 28, 0};
  auto upload = [&](const std::vector<float>& m, const char* label) {
    const std::vector<float> rect = cut_to_roi(m, roi);
    GpuBuffer b = device.create_buffer(BufferKind::Input, rect.size() * 4, label);
    device.write_buffer(b, std::span<const float>(rect));
    return b;
  };
  const EyeMaskBuffers masks{upload(white, "pp_white"), upload(iris, "pp_iris"), upload(opening, "pp_opening")};
  device.write_buffer(image, std::span<const float>(img.data));
  CommandEncoder encoder = device.create_encoder();
  const float e = 0.8f;
  const auto keep = encode_eye_passes(device, encoder, set, image, masks, scratch, roi, e);
  ASSERT_TRUE(keep.ok()) << keep.message();
  // One kept entry for each recorded pass.
  EXPECT_EQ(keep->size(), 3u);
  auto got = read_back_f32(device, std::move(encoder), image, n * 12, ReadbackForm::Image, "pp_staging");
  ASSERT_TRUE(got.ok()) << got.message();

  const MaskSearchRect rect{5, 28, 5, 42};
  auto v = [&](const std::vector<float>& m) { return FloatMaskView{m.data(), h, w, std::ptrdiff_t(w), 1}; };
  // Each step takes the previous result, so sharpening works on pixels already whitened and
  // boosted. With e = 0.8 the amounts are 0.28, 0.14 and 0.525 × 0.8 × 0.1 = 0.042.
  WorkingRgb cpu = working_rgb::whiten_in_mask(img, v(white), 0.35f * e, rect);
  cpu = working_rgb::boost_chroma_in_mask(cpu, v(iris), 0.175f * e, rect);
  cpu = working_rgb::sharpen_in_mask(cpu, v(opening), (0.35f + 0.175f) * e * 0.1f, rect);
  EXPECT_LT(worst_difference(*got, cpu.data), kTwinTolerance);
  // Guards against an empty success: if neither side changed anything, the comparison above would
  // still pass.
  EXPECT_GT(worst_difference(*got, img.data), 0.01f);
}

}  // namespace
}  // namespace zv::gpu::ops

namespace zv::gpu::ops {
namespace {

TEST(RoiPostMasks, MasksHoldTheRectangleAndShorterOnesAreRefused) {
  // A 6 × 4 mask numbered by pixel; the rectangle is columns 1..3 of rows 2..3
  // and may reach past the image, where the cut holds 0.
  std::vector<float> mask(24);
  for (std::size_t i = 0; i < mask.size(); ++i) mask[i] = float(i);
  // Row 2 starts at 2 × 6 = 12, so columns 1..3 hold 13, 14, 15; row 3 starts at 18 and gives 19,
  // 20, 21.
  EXPECT_EQ(cut_to_roi(mask, {6, 4, 1, 2, 3, 3, 0}), (std::vector<float>{13, 14, 15, 19, 20, 21}));
  // Only column 5 of row 3 lies in the image, value 3 × 6 + 5 = 23. Column 6 and row 4 are outside
  // and become 0, so the cut keeps its full 2 × 2 size.
  EXPECT_EQ(cut_to_roi(mask, {6, 4, 5, 3, 6, 4, 0}), (std::vector<float>{23, 0, 0, 0}));
  EXPECT_EQ(roi_mask_length({6, 4, 3, 0, 2, 0, 0}), 0u);  // empty rectangle

  // The checks above are plain CPU work and come before the skip, so they also run on a machine
  // without a device.
  if (testing::vulkan_hidden()) GTEST_SKIP() << "needs a device";
  auto ctx = testing::shared_live_context();
  ASSERT_NE(ctx, nullptr);
  const TeethEyesPipelines set{pipeline(*ctx, "teeth_whiten_pp"), pipeline(*ctx, "eye_white_pp"),
                               pipeline(*ctx, "eye_iris_pp"), pipeline(*ctx, "eye_sharpen_pp")};
  GpuDevice& device = ctx->device;
  const RoiPostParams roi{6, 4, 1, 2, 3, 3, 0.5f};  // 6 values
  GpuBuffer image = device.create_buffer(BufferKind::Frame, 24 * 12, "pp_image");
  GpuBuffer fits = device.create_buffer(BufferKind::Input, 6 * 4, "pp_fits");
  GpuBuffer short_mask = device.create_buffer(BufferKind::Input, 5 * 4, "pp_short");
  CommandEncoder encoder = device.create_encoder();
  auto refused = encode_roi_pass(device, encoder, set.eye_white_pp, image, short_mask, roi, 1);
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.message(), "ROI 蒙版长度 5 少于矩形的 6");
  EXPECT_FALSE(encode_sharpen_pass(device, encoder, set.eye_sharpen_pp, image, short_mask, image, roi, 1).ok());
  // One short mask of three refuses the whole eye.
  EXPECT_FALSE(encode_eye_passes(device, encoder, set, image, {fits, fits, short_mask}, image, roi, 1.0f).ok());
  // A mask of exactly the needed length is accepted, and the encoder is still usable after the
  // refusals.
  EXPECT_TRUE(encode_roi_pass(device, encoder, set.eye_white_pp, image, fits, roi, 1).ok());
}

}  // namespace
}  // namespace zv::gpu::ops
