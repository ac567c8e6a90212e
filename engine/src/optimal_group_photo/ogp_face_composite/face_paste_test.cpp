#include <gtest/gtest.h>

#include <cmath>

#include "optimal_group_photo/ogp_face_composite/full_face_512.hpp"
#include "optimal_group_photo/ogp_face_composite/lab_d50.hpp"
#include "optimal_group_photo/ogp_face_composite/poisson_paste.hpp"

namespace zv::optimal_group_photo::ogp_face_composite {
namespace {

Rgb8Image flat(uint32_t w, uint32_t h, std::array<uint8_t, 3> rgb) {
  Rgb8Image img{w, h, std::vector<uint8_t>(std::size_t(w) * h * 3)};
  for (std::size_t i = 0; i < std::size_t(w) * h; ++i) std::copy(rgb.begin(), rgb.end(), img.data.begin() + i * 3);
  return img;
}

TEST(BlendFullFace, EndsCopyBytesAndTheMiddleMixesInLab) {
  const Rgb8Image base = flat(512, 2, {40, 90, 160}), over = flat(512, 2, {220, 180, 60});
  std::vector<float> mask(1024, 0.0f);
  const float alphas[] = {0.001f, 0.999f, 0.5f, 0.0f, 1.0f, 1.5f, -1.0f, NAN};
  for (int i = 0; i < 8; ++i) mask[std::size_t(i)] = alphas[i];
  auto out = full_face_512::blend_full_face(base, over, mask);
  ASSERT_TRUE(out.ok()) << out.message();
  const auto px = [&](int i) { return std::array<uint8_t, 3>{out->data[i * 3], out->data[i * 3 + 1], out->data[i * 3 + 2]}; };
  const std::array<uint8_t, 3> b = {40, 90, 160}, o = {220, 180, 60};
  EXPECT_EQ(px(0), b);
  EXPECT_EQ(px(1), o);
  EXPECT_EQ(px(3), b);
  EXPECT_EQ(px(4), o);
  EXPECT_EQ(px(5), o);
  EXPECT_EQ(px(6), b);
  EXPECT_EQ(px(7), b);
  // 0.5: the L*a*b* midpoint, within a byte's rounding.
  const Lab lb = srgb8_to_lab_d50(b.data()), lo = srgb8_to_lab_d50(o.data());
  const auto mid = px(2);
  const Lab got = srgb8_to_lab_d50(mid.data());
  EXPECT_NEAR(got.l, (lb.l + lo.l) / 2, 0.6);
  EXPECT_NEAR(got.a, (lb.a + lo.a) / 2, 1.0);
  EXPECT_NEAR(got.b, (lb.b + lo.b) / 2, 1.0);
  EXPECT_FALSE(full_face_512::blend_full_face(base, flat(512, 3, {0, 0, 0}), mask).ok());
  EXPECT_FALSE(full_face_512::blend_full_face(flat(256, 4, {0, 0, 0}), flat(256, 4, {0, 0, 0}), mask).ok());
  EXPECT_FALSE(full_face_512::blend_full_face(base, over, std::span(mask).first(1023)).ok());
}

// A face whose every other pixel is bright, so sharpening shows.
Rgb8Image checker_face() {
  Rgb8Image img = flat(512, 512, {60, 60, 60});
  for (uint32_t y = 0; y < 512; ++y)
    for (uint32_t x = (y % 2); x < 512; x += 2) std::fill_n(img.data.begin() + (y * 512 + x) * 3, 3, 190);
  return img;
}

live_portrait::FaceMask roi_mask(uint32_t w, uint32_t h, float v) {
  return {w, h, std::vector<float>(std::size_t(w) * h * 3, v)};
}

TEST(PasteFaceRoi, SharpenAmountsAndTheRectangleRule) {
  const Rgb8Image face = checker_face(), target = flat(64, 48, {10, 20, 30});
  const live_portrait::WarpRows id = {1, 0, 0, 0, 1, 0};
  const auto mask = roi_mask(24, 16, 1.0f);
  const auto paste = [&](float amount, uint32_t x = 40, uint32_t y = 32) {
    return poisson_paste::paste_face_roi(face, target, id, mask.view(), x, y, 24, 16, amount).value();
  };
  const Rgb8Image plain = paste(0.0f);
  EXPECT_EQ(plain.data[(32 * 64 + 40) * 3], face.data[(32 * 512 + 40) * 3]);
  for (float a : {NAN, INFINITY, -INFINITY, -2.0f}) EXPECT_EQ(paste(a).data, plain.data) << a;
  EXPECT_NE(paste(0.6f).data, plain.data);
  EXPECT_EQ(paste(3.0f).data, paste(1.0f).data);
  // x + w equal to the width is accepted; one more leaves the photo alone.
  EXPECT_NE(paste(0.0f, 40, 32).data, target.data);
  EXPECT_EQ(paste(0.0f, 41, 32).data, target.data);
  EXPECT_EQ(paste(0.0f, 40, 33).data, target.data);
  EXPECT_EQ(poisson_paste::paste_face_roi(face, target, id, mask.view(), 0, 0, 0, 16, 0)->data, target.data);
  EXPECT_FALSE(poisson_paste::paste_face_roi(face, target, id, roi_mask(23, 16, 1).view(), 0, 0, 24, 16, 0).ok());
}

TEST(PasteFaceRoi, MaskAboveAThousandthIsAPlainCopy) {
  const Rgb8Image face = checker_face(), target = flat(8, 1, {10, 20, 30});
  const live_portrait::WarpRows id = {1, 0, 0, 0, 1, 0};
  const float values[] = {0.001f, 0.0011f, 0.3f, 7.0f, 0.0f, -1.0f, NAN, 1.0f};
  live_portrait::FaceMask mask{8, 1, {}};
  for (float v : values) mask.values.insert(mask.values.end(), {v, v, v});
  auto out = poisson_paste::paste_face_roi(face, target, id, mask.view(), 0, 0, 8, 1, 0);
  ASSERT_TRUE(out.ok());
  const bool copied[] = {false, true, true, true, false, false, false, true};
  for (int i = 0; i < 8; ++i)
    EXPECT_EQ(out->data[std::size_t(i) * 3], copied[i] ? face.data[std::size_t(i) * 3] : 10) << values[i];
}

}  // namespace
}  // namespace zv::optimal_group_photo::ogp_face_composite
