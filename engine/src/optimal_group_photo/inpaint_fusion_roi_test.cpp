/*
 * The tests check the region operation against references made from whole pictures: a picture is
 * decoded in full, treated in the expected way, cropped to the region and compared with the
 * operation's packed pixels. The stroke test demands equal bytes, while the face-replacement test
 * allows a small difference per byte. The rounding of the rectangle is checked separately, without
 * any image.
 */
#include "optimal_group_photo/inpaint_fusion_roi.hpp"

#include <gtest/gtest.h>

#include "common/image/image_decode.hpp"
#include "common/image/image_test_fixtures.hpp"
#include "common/image/packed_rgba.hpp"
#include "live_portrait/chain/testing/lp_chain_fixtures.hpp"
#include "optimal_group_photo/clone_stamp.hpp"
#include "optimal_group_photo/fusion_drivers.hpp"
#include "optimal_group_photo/ogp_statics.hpp"

namespace zv::optimal_group_photo {
namespace {

TEST(InpaintFusionRoi, RegionCornersFloorSizesCeilAndSaturate) {
  struct Case {
    bridge::OgpRectF roi;
    RoiRect want;
  };
  const float nan = std::numeric_limits<float>::quiet_NaN();
  // The first case covers each rule at once: −3.5 is held at 0, 2.7 goes down to 2, 0.2 goes up to
  // 1 and 10.1 up to 11. The others cover NaN and values beyond the 32-bit range.
  for (const Case& c : {Case{{-3.5f, 2.7f, 0.2f, 10.1f}, {0, 2, 1, 11}}, Case{{nan, nan, nan, 0}, {0, 0, 1, 1}},
                        Case{{1e20f, 5, 1e20f, 3}, {UINT32_MAX, 5, UINT32_MAX, 3}}}) {
    const RoiRect r = roi_pixels(c.roi);
    EXPECT_EQ(r.x, c.want.x);
    EXPECT_EQ(r.y, c.want.y);
    EXPECT_EQ(r.width, c.want.width);
    EXPECT_EQ(r.height, c.want.height);
  }
}

TEST(InpaintFusionRoi, ReturnsTheDecodedRegionWithStrokesInRegionPixels) {
  const std::string dir = testing_tmp::process_tmp_dir("inpaint_fusion_roi");
  const std::string base = dir + "/base.jpg";
  testing_image::write_file(base, testing_image::make_jpeg(testing_image::pattern(96, 64)));
  // The full decode is the reference for the byte comparisons below, so they also require the
  // region decoder to give the same pixels as a whole decode.
  const Rgb8Image whole = to_rgb8(*image_utils::open_image(base));

  // No ops, no strokes: the plain region; x −3.5 gives 0, width 0.2 one pixel.
  auto plain = prepare_inpaint_fusion_roi(base, "", 96, 64, 48, 32, {-3.5f, 8, 0.2f, 16}, {}, {});
  ASSERT_TRUE(plain.ok()) << plain.message();
  EXPECT_EQ(plain->originX, 0u);
  EXPECT_EQ(plain->width, 1u);
  EXPECT_EQ(plain->height, 16u);
  EXPECT_EQ(plain->roiPackedRgba, image_utils::pack_rgba(crop(whole, 0, 8, 1, 16)));

  // A clone drawn on a half-size preview lands in region pixels: preview
  // (20, 14) is picture (40, 28), region (24, 12); its source moves likewise.
  bridge::OgpCloneStampStroke clone;
  clone.points = {20, 14};
  clone.brushRadius = 2;
  clone.sourceX = 30;
  clone.sourceY = 20;
  clone.opacity = 1;
  clone.hardness = 1;
  auto painted = prepare_inpaint_fusion_roi(base, "", 96, 64, 48, 32, {16, 16, 48, 32}, {}, {clone});
  ASSERT_TRUE(painted.ok()) << painted.message();
  Rgb8Image want = crop(whole, 16, 16, 48, 32);
  bridge::OgpCloneStampStroke mapped = clone;
  // The picture is twice the preview and the region starts at (16, 16), so each coordinate is
  // doubled and reduced by 16: 20 becomes 24 and 14 becomes 12.
  mapped.points = {24, 12};
  // The radius is a length, so it is doubled but not shifted: 2 becomes 4. The source point is
  // doubled and shifted: 30 becomes 44 and 20 becomes 24.
  mapped.brushRadius = 4;
  mapped.sourceX = 44;
  mapped.sourceY = 24;
  clone_stamp::apply_clone_stamp_ops(want, nullptr, std::vector{mapped}, 2);
  // Proves that the stroke changes the region at all; otherwise the comparison below could pass
  // with nothing painted.
  EXPECT_NE(want.data, crop(whole, 16, 16, 48, 32).data);
  EXPECT_EQ(painted->roiPackedRgba, image_utils::pack_rgba(want));

  // An eraser with an unreadable original fails; with none it uses the base.
  bridge::OgpCloneStampStroke erase = clone;
  erase.kind = 1;
  // The base is readable, so only the missing original can make this call fail.
  EXPECT_FALSE(prepare_inpaint_fusion_roi(base, dir + "/missing.jpg", 96, 64, 48, 32, {16, 16, 48, 32}, {}, {erase}).ok());
  EXPECT_TRUE(prepare_inpaint_fusion_roi(base, "", 96, 64, 48, 32, {16, 16, 48, 32}, {}, {erase}).ok());
}

namespace ct = live_portrait::chain_testing;

// The region of a smart and an expression replacement is the same part of the
// whole picture fused at once, as long as each face's crop lies inside it.
TEST(InpaintFusionRoi, SmartAndExpressionRegionsMatchTheWholeFusion) {
  inference_testing::reset_registry();
  // The cache is emptied so that landmarks kept from earlier work cannot stand in for those
  // computed here.
  init_landmark_cache().clear();
  ASSERT_TRUE(ct::load_set("inpaint_fusion_roi").ok());
  const std::string dir = testing_tmp::process_tmp_dir("inpaint_fusion_roi_lp");
  const std::string base = dir + "/base.jpg";
  testing_image::write_file(base, testing_image::make_jpeg(ct::photo(1200, 560)));
  const std::string donor = dir + "/donor.jpg";
  testing_image::write_file(donor, testing_image::make_jpeg(ct::photo(640, 560, 60)));
  std::vector<bridge::OgpReplaceOp> ops;
  // The two ops are placed at 220 and 980, far enough apart for each to fall in a different one of
  // the two regions tested below.
  for (const auto& [mode, cx] : {std::pair{0, 220.0f}, {2, 980.0f}}) ops.push_back(ct::replace_op(donor, mode, cx));
  const Rgb8Image whole = to_rgb8(*image_utils::open_image(base));
  // The reference fuses both ops into the whole picture in one go, whereas each region below gets
  // only the op that belongs to it.
  auto fused = fuse_export(DecodedImage::from_rgb8(whole), ops, base, FusionProgress{});
  ASSERT_TRUE(fused.ok()) << fused.message();
  // Corners on the 16-pixel blocks of the JPEG, so the region decode is exact.
  for (const bridge::OgpRectF roi : {bridge::OgpRectF{0, 0, 512, 560}, bridge::OgpRectF{688, 0, 512, 560}}) {
    SCOPED_TRACE(roi.x);
    auto region = prepare_inpaint_fusion_roi(base, "", 1200, 560, 1200, 560, roi, {ops[roi.x > 0 ? 1 : 0]}, {});
    ASSERT_TRUE(region.ok()) << region.message();
    const uint32_t x0 = uint32_t(roi.x), w = uint32_t(roi.width);
    const std::vector<uint8_t> want = image_utils::pack_rgba(crop(*fused, x0, 0, w, 560));
    const std::vector<uint8_t> untouched = image_utils::pack_rgba(crop(whole, x0, 0, w, 560));
    // This has to stop the test on a mismatch, because the loop below indexes the region's bytes
    // by the size of the reference.
    ASSERT_EQ(region->roiPackedRgba.size(), want.size());
    int worst = 0, moved = 0;
    // The first 8 bytes are left out of both maxima.
    for (size_t i = 8; i < want.size(); ++i) {
      worst = std::max(worst, std::abs(int(region->roiPackedRgba[i]) - int(want[i])));
      moved = std::max(moved, std::abs(int(region->roiPackedRgba[i]) - int(untouched[i])));
    }
    // The largest difference from the reference may be 2, while the largest change from the
    // unfused picture must exceed 8. The gap between the limits keeps a region that was never
    // fused from passing as a close match.
    EXPECT_LE(worst, 2);
    EXPECT_GT(moved, 8) << "the replacement changed the region";
  }
  // Unloads the models this test put in the shared registry, so that later tests do not find them.
  inference_testing::reset_registry();
}

}  // namespace
}  // namespace zv::optimal_group_photo
