#include "portrait_retouching/face_reshaping/hair_reshaping.hpp"

#include <gtest/gtest.h>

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

}  // namespace
}  // namespace zv::hair_reshaping
