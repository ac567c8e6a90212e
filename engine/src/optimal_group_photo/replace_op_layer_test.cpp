#include "optimal_group_photo/replace_op_layer.hpp"

#include <gtest/gtest.h>

#include <cmath>

#include "common/image/image_test_fixtures.hpp"

namespace zv::optimal_group_photo {
namespace {

Rgb8Image textured(uint32_t w, uint32_t h) {
  return testing_image::painted_rgb(
      w, h, [](uint32_t x, uint32_t y) { return std::array<uint8_t, 3>{uint8_t(x * 3), uint8_t(y * 5), uint8_t(x ^ y)}; });
}

TEST(ReplaceOpLayer, DonorCropIsReadBackWithHardCoverage) {
  // Same unit-scale crop on both sides: the patch is the donor itself, and
  // the crop reaches x = 100 − 256 .. 100 + 255 of the photo.
  const Rgb8Image donor = textured(600, 300);
  const live_portrait::Mat3 m = live_portrait::crop_matrix(100, 150, 512, 0, 512);
  const auto layer = paste_donor_crop(donor, m, m, 330, 20, 40, 10);
  ASSERT_TRUE(layer.ok()) << layer.message();
  ASSERT_EQ(layer->patch.width, 40u);
  ASSERT_EQ(layer->coverage.size(), 400u);
  for (uint32_t j = 0; j < 10; ++j) {
    for (uint32_t i = 0; i < 40; ++i) {
      const uint32_t x = 330 + i, y = 20 + j;
      const bool inside = x <= 355;
      const float cov = layer->coverage[size_t(j) * 40 + i];
      EXPECT_EQ(cov, inside ? 1.0f : 0.0f) << x;
      const uint8_t* got = &layer->patch.data[(size_t(j) * 40 + i) * 3];
      const uint8_t* want = &donor.data[(size_t(y) * 600 + x) * 3];
      for (int c = 0; c < 3; ++c) EXPECT_EQ(got[c], inside ? want[c] : 0) << x << "," << y;
    }
  }
  // A rectangle reaching left of the photo still maps pixel i to x = roi_x + i.
  const auto left = paste_donor_crop(donor, m, m, -4, 0, 8, 1);
  ASSERT_TRUE(left.ok());
  EXPECT_EQ(left->patch.data[4 * 3], donor.data[0]);
  EXPECT_EQ(left->patch.data[7 * 3], donor.data[3 * 3]);

  const live_portrait::Mat3 flat = {0, 0, 0, 0, 0, 0, 0, 0, 1};
  EXPECT_EQ(paste_donor_crop(donor, m, flat, 0, 0, 4, 4).message(), "无法创建投影矩阵");
  EXPECT_EQ(paste_donor_crop(donor, flat, m, 0, 0, 4, 4).message(), "无法创建投影矩阵");
}

TEST(ReplaceOpLayer, CropFactorAndAMissingDonorComeFirst) {
  bridge::OgpReplaceOp op;
  struct Case {
    int32_t mode;
    float range;
    float want;
  };
  for (const Case& c : {Case{1, 60, 2.3f}, Case{0, 60, 2.28f}, Case{2, 150, 2.8f}, Case{0, 2.0f, 2.0f},
                        Case{0, 1.2f, 1.5f}, Case{0, 3.5f, 2.8f}, Case{0, NAN, 2.3f}}) {
    op.fusionMode = c.mode;
    op.replaceRange = c.range;
    EXPECT_NEAR(reference_crop_factor(op), c.want, 1e-5f) << c.mode << " " << c.range;
  }
  // No landmark work is tried: the target face has no landmarks at all.
  op.donorImagePath = testing_tmp::process_tmp_dir("replace_op_layer") + "/gone.jpg";
  const auto r = render_replace_op_layer(op, textured(64, 64), 1, 1, 0, 0, 8, 8);
  ASSERT_FALSE(r.ok());
  EXPECT_NE(r.message().find("gone.jpg"), std::string::npos) << r.message();
}

}  // namespace
}  // namespace zv::optimal_group_photo
