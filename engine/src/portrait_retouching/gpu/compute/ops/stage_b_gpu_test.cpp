/*
 * Runs the kernel on a live Vulkan device and holds the floats it returns against hand-worked
 * numbers, the CPU implementation or, for bands, the whole-image pass. The value tests build a
 * one-row image in which each column is a separate case, send it through the fixture's helper and
 * look at single columns. The context comes from a shared source, so a test that lowers its
 * storage limit puts the old value back before any assertion that could leave the test early.
 */
#include "portrait_retouching/gpu/compute/ops/stage_b_gpu.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "common/image/retouch/retouch_kernels.hpp"
#include "portrait_retouching/gpu/compute/readback.hpp"
#include "portrait_retouching/gpu/compute/testing/gpu_test_support.hpp"
#include "portrait_retouching/skin/skin_adjust.hpp"
#include "portrait_retouching/skin/testing/skin_fixtures.hpp"

namespace zv::gpu::ops {
namespace {

using skin_adjustment::SkinUnifyParams;

// One pixel a column, from sRGB-encoded values (each round-trips through
// the working image within float rounding while its luminance stays below
// the display roll-off).
WorkingRgb encoded_row(const std::vector<std::array<float, 3>>& pixels) {
  std::vector<float> flat;
  for (const auto& p : pixels) flat.insert(flat.end(), p.begin(), p.end());
  return *working_rgb::from_srgb01_f32(flat, uint32_t(pixels.size()), 1);
}

class StageBGpu : public ::testing::Test {
 protected:
  void SetUp() override {
    // A deliberately hidden device skips the test, while a device that is merely absent fails it
    // below, so a missing driver cannot pass unnoticed.
    if (gpu::testing::vulkan_hidden()) GTEST_SKIP() << "needs a device";
    ctx_ = gpu::testing::shared_live_context();
    ASSERT_NE(ctx_, nullptr) << "no Vulkan device; the set-up installs Mesa's software driver";
    ASSERT_TRUE(ctx_->stage_b.has_value());
  }

  // The encoded result floats, or an empty list on an error (reported).
  std::vector<float> run(const WorkingRgb& image, const std::vector<float>& skin, const std::vector<float>& body,
                         float brightness, float whitening, float temperature, float tint,
                         const std::optional<SkinUnifyParams>& unify) {
    auto out = stage_b_gpu(*ctx_, image, skin, body, brightness, whitening, temperature, tint, unify);
    // ASSERT macros return without a value and do not compile in a function that returns a vector.
    // The failure is recorded here instead, and the callers' size assertions stop on the empty
    // list.
    EXPECT_TRUE(out.ok()) << (out.ok() ? "" : out.message());
    if (!out.ok()) return {};
    auto floats = read_back_f32(ctx_->device, ctx_->device.create_encoder(), out->buffer, out->byte_length,
                                ReadbackForm::Image, "sb_test_staging");
    EXPECT_TRUE(floats.ok());
    return floats.ok() ? *floats : std::vector<float>{};
  }

  std::shared_ptr<GpuContext> ctx_;
};

TEST_F(StageBGpu, NeutralSettingsReturnTheClampedEncodedInput) {
  const WorkingRgb img = encoded_row({{0.2f, 0.5f, 0.9f}, {0.0f, 0.0f, 0.0f}, {0.7f, 0.3f, 0.1f}});
  const std::vector<float> ones(3, 1.0f);
  // Temperature and tint are tiny but not zero, so the test also covers values that an exact
  // comparison with 0 would miss.
  const auto out = run(img, ones, ones, 0, 0, 0.00001f, -0.00001f, std::nullopt);
  // Taken from the stored image and not from the literals above, so rounding in the trip through
  // the working image does not count against the kernel.
  const std::vector<float> expected = working_rgb::to_srgb01_f32(img.data);
  ASSERT_EQ(out.size(), expected.size());
  for (std::size_t i = 0; i < out.size(); ++i) EXPECT_NEAR(out[i], expected[i], 1e-6) << i;
}

TEST_F(StageBGpu, BrighteningAndWhiteningCases) {
  // Greys of HSV value 0.6, 0.95 and 0.1 under a full skin mask, and 0.6 outside it.
  const WorkingRgb img = encoded_row({{0.6f, 0.6f, 0.6f}, {0.95f, 0.95f, 0.95f}, {0.1f, 0.1f, 0.1f}, {0.6f, 0.6f, 0.6f}});
  const std::vector<float> skin = {1, 1, 1, 0};
  const auto bright = run(img, skin, skin, 1.0f, 0, 0, 0, std::nullopt);
  // Four pixels of three floats; index 3 × column is that pixel's red value.
  ASSERT_EQ(bright.size(), 12u);
  EXPECT_NEAR(bright[0], 0.7697f, 2e-4);
  EXPECT_EQ(bright[3], 1.0f);  // 1.0045 before the output clamp
  // Unchanged although its mask is 1, because the value is so dark; the last column is unchanged
  // because its mask is 0.
  EXPECT_NEAR(bright[6], 0.1f, 1e-5);
  EXPECT_NEAR(bright[9], 0.6f, 1e-5);
  // Whitening of encoded luminance 0.5 at strength 0.2: 16 % of the way to 1.
  const WorkingRgb half = encoded_row({{0.5f, 0.5f, 0.5f}});
  const auto white = run(half, {1.0f}, {1.0f}, 0, 0.2f, 0, 0, std::nullopt);
  ASSERT_EQ(white.size(), 3u);
  // 0.5 + 0.16 × (1 − 0.5) = 0.58, the same in all three channels because the input is grey.
  for (float v : white) EXPECT_NEAR(v, 0.58f, 1e-4);
}

TEST_F(StageBGpu, LevellingFollowsTheWorkedExample) {
  // Luminance 100 of 255 toward 150 with alpha 0.8: 108.6 with a face
  // reference, 125.8 without; the blend weight is green × body mask.
  const float g = 100.0f / 255.0f;
  const WorkingRgb img = encoded_row({{g, g, g}, {g, g, g}, {g, g, g}, {0.7f, 0.7f, 0.7f}});
  // With the skin mask at 0 and the other strengths at 0, any change comes from levelling under
  // the body mask. The two middle values lie on either side of its gate.
  const std::vector<float> skin(4, 0.0f), body = {1.0f, 0.0196f, 0.0195f, 1.0f};
  SkinUnifyParams u{150, 0.8f, 1.4f, 0, 150, 1.0f, true};
  for (auto [face, lifted] : {std::pair{true, 108.6f}, {false, 125.8f}}) {
    SCOPED_TRACE(face);
    u.use_face_ref = face;
    const auto out = run(img, skin, body, 0, 0, 0, 0, u);
    ASSERT_EQ(out.size(), 12u);
    const float sc = lifted / 100.0f;
    // The lifted and the original value are mixed by weight g, as the mask is 1 here. With a face
    // reference that is 0.4259 × 0.3922 + 0.3922 × 0.6078 ≈ 0.4054; without one it is about
    // 0.4318.
    const float expected = g * sc * g + g * (1.0f - g);
    EXPECT_NEAR(out[0], expected, 2e-4);
    // With a face reference the expected shift is only about 0.00026, hence a tolerance well below
    // it: a pixel left alone would fail.
    EXPECT_NEAR(out[3], g + (g * sc - g) * g * 0.0196f, 2e-5);  // 0.0196 is processed
    EXPECT_NEAR(out[6], g, 1e-6);                              // below it is not
    EXPECT_NEAR(out[9], 0.7f, 1e-5);                           // at or above the target: not lifted
  }
}

TEST_F(StageBGpu, HueAlignsAcrossZeroWithinThirtyDegrees) {
  auto coloured = [](float hue) {
    float rgb[3];
    retouch_kernels::from_hsv({hue, 0.5f, 0.8f}, rgb);
    return std::array<float, 3>{rgb[0], rgb[1], rgb[2]};
  };
  // Saturation and value are equal in all four, so the columns differ in hue alone: 20 and 31
  // degrees below the mean of 10, counted through zero, then 31 and 30 above it.
  const WorkingRgb img = encoded_row({coloured(350), coloured(339), coloured(41), coloured(40)});
  const std::vector<float> skin(4, 0.0f), body(4, 1.0f);
  // The target luminance of 0 lies below these pixels, so nothing is lifted and only the hue step
  // shows.
  const SkinUnifyParams u{0, 0, 1.4f, 10, 0, 1.0f, false};
  const auto out = run(img, skin, body, 0, 0, 0, 0, u);
  ASSERT_EQ(out.size(), 12u);
  auto hue_at = [&](int i) { return retouch_kernels::to_hsv(&out[3 * i], 1e-5f).h; };
  // The hue lands on the mean itself, not part of the way there, so the green-weighted mix of the
  // levelling test does not apply to it.
  EXPECT_NEAR(hue_at(0), 10.0f, 0.05f);   // +20, not −340
  EXPECT_NEAR(hue_at(1), 339.0f, 0.05f);  // 31 away: kept
  EXPECT_NEAR(hue_at(2), 41.0f, 0.05f);   // 31 away: kept
  EXPECT_NEAR(hue_at(3), 10.0f, 0.05f);   // 30 away: turned
}

TEST_F(StageBGpu, TemperatureMatchesTheCpuTwinUnderAFullMask) {
  const WorkingRgb img = encoded_row({{0.62f, 0.48f, 0.4f}, {0.3f, 0.5f, 0.7f}, {0.62f, 0.48f, 0.4f}, {0.9f, 0.85f, 0.8f}});
  FloatMask mask(1, 4, 1.0f);
  // Column 2 has the same colour as column 0, so the pair shows one colour both under the full
  // mask and at the gate.
  mask.at(0, 2) = 0.0196f;  // not above the kernel's gate; below the twin's 5/255
  for (auto [t, s] : {std::pair{0.6f, 0.0f}, {-0.4f, 0.3f}}) {
    SCOPED_TRACE(t);
    const auto gpu = run(img, mask.values, mask.values, 0, 0, t, s, std::nullopt);
    skin_adjustment::SkinToneSettings settings;
    settings.temperature = t;
    settings.tint = s;
    auto cpu = skin_adjustment::adjust_skin_working_rgb(zv::testing::fixed_mask_inputs(mask), img, settings);
    ASSERT_TRUE(cpu.ok());
    // Plain encoding: the GPU result carries no display roll-off.
    std::vector<float> cpu_encoded(cpu->data.size());
    for (std::size_t i = 0; i < cpu->data.size(); i += 3) skin_colour::to_display(&cpu->data[i], &cpu_encoded[i]);
    ASSERT_EQ(gpu.size(), cpu_encoded.size());
    for (std::size_t i = 0; i < gpu.size(); ++i) EXPECT_NEAR(gpu[i], cpu_encoded[i], 2e-3) << i;
    // The required shift is five times the tolerance above, so an output equal to the input could
    // not pass both.
    EXPECT_GT(std::fabs(gpu[0] - working_rgb::to_srgb01_f32(img.data)[0]), 0.01f);  // it did move
  }
}

TEST_F(StageBGpu, RefusesBadShapesMissingPipelineAndOversizedBuffers) {
  const WorkingRgb img = encoded_row({{0.5f, 0.5f, 0.5f}, {0.5f, 0.5f, 0.5f}});
  const std::vector<float> two(2, 1.0f), three(3, 1.0f);
  // The body mask is one value too long for two pixels: lengths have to be equal, so a longer mask
  // is refused just as a shorter one is.
  auto short_mask = stage_b_gpu(*ctx_, img, two, three, 0, 0, 0, 0, std::nullopt);
  ASSERT_FALSE(short_mask.ok());
  EXPECT_EQ(short_mask.message(), "stage_b: 蒙版长度与图像不一致");
  // Empty masks do match zero pixels, so the refusal has to come from the image check.
  auto empty = stage_b_gpu(*ctx_, WorkingRgb{}, {}, {}, 0, 0, 0, 0, std::nullopt);
  ASSERT_FALSE(empty.ok());
  EXPECT_EQ(empty.message(), "stage_b: 图像为空");

  // Has the live device and its limit but no pipeline, so valid shapes get as far as the pipeline
  // check and stop there.
  GpuContext bare;
  bare.device = ctx_->device;
  bare.max_storage_buffer_binding_size = ctx_->max_storage_buffer_binding_size;
  auto missing = stage_b_gpu(bare, img, two, two, 0, 0, 0, 0, std::nullopt);
  ASSERT_FALSE(missing.ok());
  EXPECT_EQ(missing.message(), "stage_b 不可用");

  const uint32_t saved = ctx_->max_storage_buffer_binding_size;
  // Two pixels take 24 bytes, so 23 is one byte short. The saved limit is restored before the
  // first ASSERT, which would otherwise leave the lowered one in the shared context.
  ctx_->max_storage_buffer_binding_size = 23;
  auto too_big = stage_b_gpu(*ctx_, img, two, two, 0, 0, 0, 0, std::nullopt);
  ctx_->max_storage_buffer_binding_size = 24;  // exactly the image: allowed
  auto exact = stage_b_gpu(*ctx_, img, two, two, 0, 0, 0, 0, std::nullopt);
  ctx_->max_storage_buffer_binding_size = saved;
  ASSERT_FALSE(too_big.ok());
  EXPECT_EQ(too_big.message(), "缓冲 24 字节超过 GPU 上限 23 字节");
  EXPECT_TRUE(exact.ok());
}

// Bands of rows read back the values of the whole-image pass, float for
// float, whether forced small or made by a limit below the image.
TEST_F(StageBGpu, BandsReadBackWhatTheWholeImagePassReadsBack) {
  const uint32_t w = 13, h = 11;
  WorkingRgb img{std::vector<float>(w * h * 3), w, h};
  std::vector<float> skin(w * h), body(w * h);
  // A fixed, scattered pattern in 0..0.999, so neighbouring rows differ and a band stored at the
  // wrong rows would show.
  for (size_t i = 0; i < img.data.size(); ++i) img.data[i] = float((i * 7919) % 1000) / 1000.0f;
  for (size_t i = 0; i < skin.size(); ++i) skin[i] = float((i * 37) % 11) / 10.0f, body[i] = float(i % 3) / 2.0f;
  const SkinUnifyParams unify{150, 0.4f, 1.4f, 20, 150, 0.6f, true};
  for (const std::optional<SkinUnifyParams>& u : {std::optional<SkinUnifyParams>{}, std::optional{unify}}) {
    auto whole = stage_b_gpu(*ctx_, img, skin, body, 0.5f, 0.3f, 0.2f, -0.1f, u);
    ASSERT_TRUE(whole.ok()) << whole.message();
    // The reference goes through the same read-back conversion as the bands, which is what makes a
    // bitwise comparison possible.
    auto expected = read_back_working_rgb(ctx_->device, ctx_->device.create_encoder(), whole->buffer,
                                          whole->byte_length, w, h, ImageEncoding::Srgb01, "sb_test_staging");
    ASSERT_TRUE(expected.ok());
    const uint32_t saved = ctx_->max_storage_buffer_binding_size;
    struct Case {
      uint32_t limit, max_rows;
    } cases[] = {{saved, 1}, {saved, 4}, {saved, 0}, {w * 12 * 3, 0}, {w * 12, 0}};
    for (const Case& c : cases) {
      SCOPED_TRACE(::testing::Message() << "limit " << c.limit << ", rows " << c.max_rows << ", unify " << !!u);
      ctx_->max_storage_buffer_binding_size = c.limit;
      auto banded = stage_b_gpu_in_bands(*ctx_, img, skin, body, 0.5f, 0.3f, 0.2f, -0.1f, u, c.max_rows);
      ctx_->max_storage_buffer_binding_size = saved;
      ASSERT_TRUE(banded.ok()) << banded.message();
      ASSERT_EQ(banded->data.size(), expected->data.size());
      // Compares bits, so even a −0.0 in place of 0.0 would fail.
      EXPECT_EQ(std::memcmp(banded->data.data(), expected->data.data(), expected->data.size() * 4), 0);
    }
  }
  const uint32_t saved = ctx_->max_storage_buffer_binding_size;
  // One byte less than a row of 13 × 12 = 156, so no band can be planned.
  ctx_->max_storage_buffer_binding_size = w * 12 - 1;
  auto refused = stage_b_gpu_in_bands(*ctx_, img, skin, body, 0.5f, 0, 0, 0, std::nullopt);
  ctx_->max_storage_buffer_binding_size = saved;
  EXPECT_EQ(refused.message(), "缓冲 156 字节超过 GPU 上限 155 字节");
  EXPECT_EQ(stage_b_gpu_in_bands(*ctx_, img, skin, std::vector<float>(3), 0, 0, 0, 0, std::nullopt).message(),
            "stage_b: 蒙版长度与图像不一致");
}

}  // namespace
}  // namespace zv::gpu::ops
