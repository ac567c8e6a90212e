/*
 * Tests the teeth whitening kernel on a live device: against the CPU implementation on a synthetic
 * mouth, at the edges of its rectangle and thresholds, and in bands of rows against one pass over
 * the whole image. The fixture's helper cuts the mask to the rectangle, runs one pass that changes
 * the pixel buffer in place and reads that same buffer back. Its result also serves as the
 * reference for the banded runs, which go through the production function instead.
 */
#include "portrait_retouching/gpu/compute/ops/roi_post_pass.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "portrait_retouching/gpu/compute/kernel_table.hpp"
#include "portrait_retouching/gpu/compute/readback.hpp"
#include "portrait_retouching/gpu/compute/testing/gpu_test_support.hpp"
#include "portrait_retouching/skin/teeth_whitening.hpp"
#include "portrait_retouching/skin/testing/skin_fixtures.hpp"

namespace zv::gpu::ops {
namespace {

// As both ends count, {3, 2, 11, 9} holds 9 × 8 = 72 pixels, and the default value covers one
// pixel, not none.
struct Roi {
  uint32_t x0 = 0, y0 = 0, x1 = 0, y1 = 0;  // inclusive
};

class TeethWhitenKernel : public ::testing::Test {
 protected:
  void SetUp() override {
    if (gpu::testing::vulkan_hidden()) GTEST_SKIP() << "needs a device";
    ctx_ = gpu::testing::shared_live_context();
    ASSERT_NE(ctx_, nullptr) << "no Vulkan device; the set-up installs Mesa's software driver";
    // Built on its own: the teeth-and-eyes set also needs the eye kernels.
    pipeline_ = build_compute_pipeline(ctx_->device, "teeth_whiten_pp", embedded_kernel_spirv("teeth_whiten_pp"),
                                       find_kernel_row("teeth_whiten_pp")->bindings());
    ASSERT_TRUE(pipeline_.has_value());
  }

  // The image after one teeth pass over `mask` (image size, cut to the
  // rectangle for the upload), read back as working floats.
  std::vector<float> run(const WorkingRgb& image, const std::vector<float>& mask, const Roi& roi, float degree) {
    GpuDevice& device = ctx_->device;
    const uint64_t bytes = image.data.size() * 4;
    const RoiPostParams params{image.width, image.height, roi.x0, roi.y0, roi.x1, roi.y1, degree};
    // The upload holds the rectangle's values only, so tests can write their masks in image
    // coordinates.
    const std::vector<float> rect_mask = cut_to_roi(mask, params);
    GpuBuffer pixels = device.create_buffer(BufferKind::Frame, bytes, "teeth_test_pixels");
    GpuBuffer mask_buffer = device.create_buffer(BufferKind::Input, rect_mask.size() * 4, "teeth_test_mask");
    device.write_buffer(pixels, std::span<const float>(image.data));
    device.write_buffer(mask_buffer, std::span<const float>(rect_mask));
    CommandEncoder encoder = device.create_encoder();
    // Rounds up, so a remainder still gets a group: 48 × 40 = 1920 pixels give 8 and 6 pixels give
    // 1. The count covers the whole image, not just the rectangle.
    const uint32_t groups = uint32_t((uint64_t(image.width) * image.height + 255) / 256);
    auto block = encode_roi_pass(device, encoder, *pipeline_, pixels, mask_buffer, params, groups);
    EXPECT_TRUE(block.ok()) << block.message();
    // The encoder that recorded the pass is moved into the read-back, so the copy follows the pass
    // in the same recording.
    auto out = read_back_f32(device, std::move(encoder), pixels, bytes, ReadbackForm::Image, "teeth_test_staging");
    EXPECT_TRUE(out.ok());
    return out.ok() ? *out : std::vector<float>{};
  }

  std::shared_ptr<GpuContext> ctx_;
  std::optional<KernelPipeline> pipeline_;
};

TEST_F(TeethWhitenKernel, MatchesTheCpuTwinOnAMouth) {
  // In-gamut colours varying over the image, a mouth with lips, strength 0.8.
  WorkingRgb img = zv::testing::display_image(48, 40, 0.5f, 0.5f, 0.5f);
  for (uint32_t y = 0; y < img.height; ++y)
    for (uint32_t x = 0; x < img.width; ++x) {
      // Red stays below 0.9, green below 0.75 and blue below 0.5, which keeps every colour in
      // gamut.
      const float d[3] = {0.3f + 0.6f * float(x) / 48.0f, 0.25f + 0.5f * float(y) / 40.0f,
                          0.2f + 0.3f * float((x + y) % 7) / 7.0f};
      skin_colour::from_display(d, &img.data[(std::size_t(y) * img.width + x) * 3]);
    }
  const std::vector<bridge::FaceDetection> faces = {
      zv::testing::face_with_classes({{11, 10, 12, 37, 30}, {12, 10, 12, 37, 15}, {13, 10, 28, 37, 30}})};
  auto teeth = teeth_adjustment::build_teeth_mask(faces, img);
  ASSERT_TRUE(teeth.ok() && teeth->has_value());
  const auto& core = (*teeth)->core;
  auto cpu = teeth_adjustment::whiten_teeth_cpu(faces, img, 0.8f);
  ASSERT_TRUE(cpu.ok());
  // The mask and its rectangle come from the CPU builder, so a difference points to the kernel and
  // not to how the mask was made.
  const auto gpu = run(img, (*teeth)->mask.values,
                       Roi{uint32_t(core.first_col), uint32_t(core.first_row), uint32_t(core.last_col),
                              uint32_t(core.last_row)},
                       0.8f);
  ASSERT_EQ(gpu.size(), cpu->data.size());
  std::size_t changed = 0;
  for (std::size_t i = 0; i < gpu.size(); ++i) {
    EXPECT_NEAR(gpu[i], cpu->data[i], 2e-4) << i;
    // Counts floats that moved by more than five times the tolerance; without this, a mask that
    // selects nothing would let both sides agree on an untouched image.
    if (std::fabs(cpu->data[i] - img.data[i]) > 1e-3f) ++changed;
  }
  EXPECT_GT(changed, 100u);
}

TEST_F(TeethWhitenKernel, RoiAndThresholdEdges) {
  // Row of six equal pixels; the ROI ends at column 2, rows 0..0.
  const WorkingRgb img = zv::testing::display_image(6, 1, 0.8f, 0.7f, 0.5f);
  // Column 1 lies exactly on the mask threshold and column 4 just below it; column 3 has a full
  // mask but lies outside the first rectangle.
  const std::vector<float> mask = {1.0f, 0.01f, 1.0f, 1.0f, 0.0099f, 0.02f};
  const auto out = run(img, mask, Roi{0, 0, 2, 0}, 1.0f);
  ASSERT_EQ(out.size(), 18u);
  // Looks at blue, the channel that moves furthest for this colour: 0.5 to 0.63, against 0.8 to
  // 0.83 for red.
  auto moved = [&](int x) { return std::fabs(out[x * 3 + 2] - img.data[x * 3 + 2]) > 1e-5f; };
  EXPECT_TRUE(moved(0));
  EXPECT_FALSE(moved(1));  // passes the threshold, but k = 0.0072 is below 0.01
  EXPECT_TRUE(moved(2));   // on roi_x1: processed
  EXPECT_FALSE(moved(3));  // one column past it
  // Mask 0.01 with degree 1.5 gives k = 0.0108: passes both tests.
  const auto strong = run(img, mask, Roi{0, 0, 5, 0}, 1.5f);
  EXPECT_GT(std::fabs(strong[1 * 3 + 2] - img.data[1 * 3 + 2]), 1e-6f);
  // The rectangle now spans all six columns, so it is the mask value that keeps this pixel out.
  // Exact equality holds because a skipped pixel is never rewritten.
  EXPECT_EQ(strong[4 * 3 + 2], img.data[4 * 3 + 2]);  // 0.0099 below the threshold
  // The worked example: encoded (0.8, 0.7, 0.5) at mask 1, degree 1 → (0.8288, 0.7625, 0.6299).
  const auto d = zv::testing::display_of(WorkingRgb{std::vector<float>(out.begin(), out.begin() + 3), 1, 1}, 0, 0);
  // Whitening lifts the low channels more than the high ones: the gap between red and blue shrinks
  // from 0.3 to about 0.2.
  EXPECT_NEAR(d[0], 0.8288f, 2e-4);
  EXPECT_NEAR(d[1], 0.7625f, 2e-4);
  EXPECT_NEAR(d[2], 0.6299f, 2e-4);
}

// The pass over the rectangle's rows in bands equals the pass over the
// whole resident image, float for float, also for a rectangle reaching past
// the image and for bands made by a limit below the image.
TEST_F(TeethWhitenKernel, BandsOfTheRectanglesRowsEqualTheWholeImagePass) {
  const uint32_t w = 17, h = 13;
  WorkingRgb img = zv::testing::display_image(w, h, 0.8f, 0.7f, 0.5f);
  // Scales each float by 0.6 to 0.996, so the pixels differ but none exceeds the base colour.
  for (size_t i = 0; i < img.data.size(); ++i) img.data[i] *= 0.6f + 0.4f * float((i * 7919) % 100) / 100.0f;
  std::vector<float> mask(w * h);
  for (size_t i = 0; i < mask.size(); ++i) mask[i] = float((i * 37) % 23) / 22.0f;
  const uint32_t saved = ctx_->max_storage_buffer_binding_size;
  // In turn: inside the image, past its right and bottom edges (the last column is 16, the last
  // row 12), the last row alone and the first row alone.
  for (const Roi& roi : {Roi{3, 2, 11, 9}, Roi{5, 4, 30, 20}, Roi{0, 12, 16, 12}, Roi{2, 0, 8, 0}}) {
    const std::vector<float> whole = run(img, mask, roi, 0.9f);
    ASSERT_FALSE(whole.empty());
    const RoiPostParams params{w, h, roi.x0, roi.y0, roi.x1, roi.y1, 0.9f};
    const std::vector<float> rect_mask = cut_to_roi(mask, params);
    struct Case {
      uint32_t limit, max_rows;
    } cases[] = {{saved, 1}, {saved, 2}, {saved, 5}, {saved, 0}, {w * 12 * 3, 0}};
    for (const Case& c : cases) {
      SCOPED_TRACE(::testing::Message() << "roi " << roi.y0 << ".." << roi.y1 << ", limit " << c.limit << ", rows "
                                        << c.max_rows);
      ctx_->max_storage_buffer_binding_size = c.limit;
      auto banded = roi_pass_in_bands(*ctx_, *pipeline_, img, rect_mask, params, c.max_rows);
      // Restored before the assertions, since a failing one leaves the test and would keep the
      // small limit in the shared context.
      ctx_->max_storage_buffer_binding_size = saved;
      ASSERT_TRUE(banded.ok()) << banded.message();
      ASSERT_EQ(banded->data.size(), whole.size());
      EXPECT_EQ(std::memcmp(banded->data.data(), whole.data(), whole.size() * 4), 0);
    }
  }
  const RoiPostParams params{w, h, 3, 2, 11, 9, 0.9f};
  EXPECT_EQ(roi_pass_in_bands(*ctx_, *pipeline_, img, std::vector<float>(10), params).message(),
            "ROI 蒙版长度 10 少于矩形的 72");
  // A row takes 17 × 12 = 204 bytes, so a limit of 203 refuses even a single row.
  ctx_->max_storage_buffer_binding_size = w * 12 - 1;
  auto refused = roi_pass_in_bands(*ctx_, *pipeline_, img, cut_to_roi(mask, params), params);
  ctx_->max_storage_buffer_binding_size = saved;
  EXPECT_EQ(refused.message(), "像素缓冲超过 GPU 存储限制 (一行 204B > 203B)");
}

}  // namespace
}  // namespace zv::gpu::ops
