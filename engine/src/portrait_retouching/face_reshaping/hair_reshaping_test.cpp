#include "portrait_retouching/face_reshaping/hair_reshaping.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "common/image/masks/face_parsing_masks.hpp"
#include "portrait_retouching/face_reshaping/geometry_helpers.hpp"
#include "portrait_retouching/face_reshaping/testing/field_probe.hpp"
#include "portrait_retouching/face_reshaping/testing/parsing_record.hpp"
#include "portrait_retouching/gpu/compute/gpu_context_testing.hpp"

namespace zv::hair_reshaping {
namespace {

using face_slimming::testing::at;

struct HairReshaping : ::testing::Test {
  void SetUp() override { gpu::testing::reset_gpu_context_slot(); }
  std::vector<bridge::F32Pair> lm = face_slimming::testing::make_face().landmarks;
  bridge::FaceParsingData face = face_slimming::testing::face_parsing_record();
};

TEST_F(HairReshaping, NothingToDoGivesNoField) {
  EXPECT_FALSE(hair_reshaping_field(400, 400, lm, &face, nullptr, 0.0009f, -0.0009f, 0, 0));
  EXPECT_FALSE(hair_reshaping_field(400, 400, lm, nullptr, nullptr, 1, 1, 1, 1));
  EXPECT_FALSE(hair_reshaping_field(400, 400, std::span(lm).first(105), &face, nullptr, 1, 1, 1, 1));
  const auto bald = face_slimming::testing::face_parsing_record(false);
  EXPECT_FALSE(hair_reshaping_field(400, 400, lm, &bald, nullptr, 1, 1, 1, 1));
  auto five = face;
  five.affine.pop_back();  // no samples at all
  EXPECT_FALSE(hair_reshaping_field(400, 400, lm, &five, nullptr, 1, 1, 1, 1));
}

TEST_F(HairReshaping, HairlineAloneRaisesTheHairInsideItsBand) {
  const auto f = hair_reshaping_field(400, 400, lm, &face, nullptr, 0, 0, 0, 1);
  ASSERT_TRUE(f);
  // A band 1.1 eye spans (88 px) to each side of the face axis plus 2 px.
  EXPECT_GE(f->x0, 200 - 88 - 3);
  EXPECT_LE(f->x0 + int(f->width), 200 + 88 + 3);
  float up = 0.0f;
  for (std::size_t k = 0; k < f->dx.size(); ++k) {
    EXPECT_EQ(f->dx[k], 0.0f);  // upright face: the axis is vertical
    up = std::max(up, f->dy[k]);
  }
  EXPECT_GT(up, 1.0f);  // content taken from below: the hairline rises
  // Nothing beyond 0.9 eye spans (72 px) from the axis.
  for (int y = f->y0; y < f->y0 + int(f->height); ++y) EXPECT_EQ(at(*f, 200 + 73, y).second, 0.0f);
}

TEST_F(HairReshaping, HairParsingIsTheHairSourceWhenPresent) {
  const auto bald = face_slimming::testing::face_parsing_record(false);
  const auto with_hair_record = hair_reshaping_field(400, 400, lm, &bald, &face, 1, 0, 0, 0);
  const auto from_face = hair_reshaping_field(400, 400, lm, &face, nullptr, 1, 0, 0, 0);
  ASSERT_TRUE(with_hair_record);
  ASSERT_TRUE(from_face);
  EXPECT_EQ(with_hair_record->dy, from_face->dy);
}

TEST_F(HairReshaping, CrownPushesTheTopOfTheHairUp) {
  const auto f = hair_reshaping_field(400, 400, lm, &face, nullptr, 1, 0, 0, 0);
  ASSERT_TRUE(f);
  // The top of the cap on the axis is at y 40; content there moves up.
  EXPECT_GT(at(*f, 200, 42).second, 0.3f);
}

// The reduced-size protect planes are drawn over the whole image, so the
// weight is low over the brows where they are, not at half their position.
TEST_F(HairReshaping, FeatureWeightLiesOverTheFeaturesThemselves) {
  const auto w = feature_protect_weight(face, 400, 400, 0, 0, 400, 400);
  ASSERT_TRUE(w);
  EXPECT_LT((*w)[160 * 400 + 158], 0.2f);  // class 3 brow
  EXPECT_LT((*w)[190 * 400 + 240], 0.2f);  // class 4 eye
  EXPECT_FLOAT_EQ((*w)[80 * 400 + 79], 1.0f);  // where a corner-drawn plane would put the brow
  EXPECT_FLOAT_EQ((*w)[380 * 400 + 20], 1.0f);
  const auto none = feature_protect_weight(face_slimming::testing::face_parsing_record(false), 400, 400, 0, 0, 10, 10);
  ASSERT_TRUE(none);  // brows are still there
  bridge::FaceParsingData skin_only = zv::testing::parsing_record({{1, zv::testing::flat_plane(1.0f)}});
  EXPECT_FALSE(feature_protect_weight(skin_only, 400, 400, 0, 0, 10, 10));
}

// The weight comes from the features' own window, yet equals the weight
// of the features drawn and softened over the whole half-size image, in
// an image larger than the face and over ROIs reaching past its edges.
TEST_F(HairReshaping, FeatureWeightOverTheFeaturesWindowEqualsTheWholePlanes) {
  const std::uint32_t W = 901, H = 760, hw = (W + 1) / 2, hh = (H + 1) / 2;
  bridge::FaceParsingData half = face;
  for (float& a : half.affine) a *= 0.5f;
  const std::uint64_t ids[] = {2, 3, 4, 5, 10};
  FloatMask plane(hh, hw);
  for (const auto& [id, m] : models::expand_mask_batch_cpu(half, ids, hw, hh))
    for (std::size_t k = 0; k < m.values.size(); ++k) plane.values[k] = std::max(plane.values[k], m.values[k]);
  const FloatMask soft = face_slimming::gaussian_smooth(face_slimming::dilate_disc(plane, 7), 11);
  struct Roi {
    std::int32_t left, top;
    std::uint32_t width, height;
  };
  for (const Roi roi : {Roi{0, 0, W, H}, Roi{120, 130, 200, 150}, Roi{-7, -5, 300, 260}, Roi{600, 500, 301, 260}}) {
    SCOPED_TRACE(roi.left);
    const auto w = feature_protect_weight(face, W, H, roi.left, roi.top, roi.width, roi.height);
    ASSERT_TRUE(w);
    float worst = 0.0f, lowest = 1.0f;
    for (std::uint32_t row = 0; row < roi.height; ++row)
      for (std::uint32_t col = 0; col < roi.width; ++col) {
        const std::size_t x = std::size_t(std::max(0, roi.left + int(col))) / 2;
        const std::size_t y = std::size_t(std::max(0, roi.top + int(row))) / 2;
        const float expect = std::max(0.0f, 1.0f - ((y < hh && x < hw) ? soft.at(y, x) : 0.0f));
        const float got = (*w)[std::size_t(row) * roi.width + col];
        worst = std::max(worst, std::fabs(got - expect));
        lowest = std::min(lowest, got);
      }
    EXPECT_LE(worst, 1e-6f);
    if (roi.left < 400) {
      EXPECT_LT(lowest, 0.2f);  // over the features
    }
  }
}

}  // namespace
}  // namespace zv::hair_reshaping
