/*
 * Tests what tells two fusion layers apart in the layer cache and which face boxes a build
 * refuses. The key tests change one input at a time and compare the hashes, then pin the exact key
 * text so a change of rounding or field order shows. The digest test covers pixels and size, and
 * the box tests run real builds that must fail before any replacement is made.
 */
#include "optimal_group_photo/fusion_layers.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "common/image/image_test_fixtures.hpp"

namespace zv::optimal_group_photo {
namespace {

// Fixes the base path, size and stamp, so two keys can differ only through the operation, the
// donor stamp or the digest.
uint64_t key_of(const bridge::OgpReplaceOp& op, FileStamp donor = {10, 20}, uint64_t digest = 7) {
  return fusion_layer_cache_key("/照片/base.jpg", 3000, 2000, {100, 200}, donor, op, digest);
}

TEST(FusionLayerCacheKey, RoundingDecidesWhatCountsAsTheSameLayer) {
  bridge::OgpReplaceOp op;
  op.donorImagePath = "/照片/donor.jpg";
  op.faceSharpenAmount = 0.2f;
  op.replaceRange = 2.3f;
  const uint64_t base = key_of(op);
  struct Case {
    const char* what;
    std::function<void(bridge::OgpReplaceOp&)> change;
    bool same;
  };
  const Case cases[] = {
      {"sharpen 0.2000001", [](auto& o) { o.faceSharpenAmount = 0.2000001f; }, true},
      {"range 2.30001", [](auto& o) { o.replaceRange = 2.30001f; }, true},
      {"range 2.3001", [](auto& o) { o.replaceRange = 2.3001f; }, false},
      {"eyes only", [](auto& o) { o.replaceEyesOnly = true; }, false},
      {"mode", [](auto& o) { o.fusionMode = 1; }, false},
      {"controls", [](auto& o) { o.expressionControls.emplace(); }, false},
      {"target box", [](auto& o) { o.targetFace.box.x = 0.1f; }, false},
      {"target box below a tenth", [](auto& o) { o.targetFace.box.x = 0.04f; }, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    bridge::OgpReplaceOp changed = op;
    c.change(changed);
    EXPECT_EQ(key_of(changed) == base, c.same);
  }
  // A rewritten donor file has another stamp; another canvas another digest.
  EXPECT_NE(key_of(op, {10, 21}), base);
  EXPECT_NE(key_of(op, {10, 20}, 8), base);

  // The digest ends the text as 16 hex digits padded with zeros, so 0xab becomes 00000000000000ab.
  const std::string text = fusion_layer_cache_key_text("/b.jpg", 4, 3, {1, 2}, {3, 4}, op, 0xab);
  EXPECT_EQ(text,
            "/b.jpg|4x3|(1, 2)|(3, 4)|/照片/donor.jpg|0.0,0.0,0.0,0.0,0.000|0.0,0.0,0.0,0.0,0.000|0|false|false|"
            "0.000000|0.000000|0.000000|0.200000|2.3000||00000000000000ab");
}

TEST(FusionLayerCacheKey, BaseDigestFollowsEveryPixelAndTheSize) {
  Rgb8Image a{300, 2000, std::vector<uint8_t>(300 * 2000 * 3, 50)};
  const uint64_t d = base_pixels_digest(a);
  EXPECT_EQ(base_pixels_digest(a), d);
  Rgb8Image b = a;
  b.data[b.data.size() - 1] = 51;  // the last byte, in the last chunk
  EXPECT_NE(base_pixels_digest(b), d);
  // The same 1,800,000 bytes with width and height swapped: only the size can make this digest
  // differ.
  Rgb8Image c{2000, 300, a.data};
  EXPECT_NE(base_pixels_digest(c), d);
}

}  // namespace
}  // namespace zv::optimal_group_photo

namespace zv::optimal_group_photo {
namespace {

TEST(FusionLayerBoxes, BoxesThatAreNotFiniteOrMissThePhotoAreRefused) {
  const Rgb8Image base{200, 100, std::vector<uint8_t>(200 * 100 * 3, 90)};
  LayerBase on;
  on.rgb = &base;
  const float inf = std::numeric_limits<float>::infinity(), nan = std::numeric_limits<float>::quiet_NaN();
  // Besides the values that are not finite, these boxes are far outside, start exactly at the
  // right edge (x 200 of 200), end at x -10, and have no width.
  for (const bridge::FaceBox& box : {bridge::FaceBox{1e30f, 1e30f, 50, 50}, bridge::FaceBox{nan, 10, 50, 50},
                                     bridge::FaceBox{10, 10, inf, 50}, bridge::FaceBox{200, 10, 50, 50},
                                     bridge::FaceBox{-60, 10, 50, 50}, bridge::FaceBox{10, 10, 0, 50}}) {
    bridge::OgpReplaceOp op;
    op.targetFace.box = box;
    // The donor cannot be read, so an error naming the target box also shows that this check is
    // reported ahead of the donor's decoding.
    op.donorImagePath = "/nonexistent/donor.png";
    const auto layer = build_fusion_layers(op, on, false);
    ASSERT_FALSE(layer.ok());
    EXPECT_EQ(layer.message().rfind("目标人脸框 (", 0), 0u) << layer.message();
    EXPECT_NE(layer.message().find("不在照片 200x100 内"), std::string::npos) << layer.message();
  }
  // A face partly outside the photo is still a face of it; the donor's box
  // is checked against the donor photo once that is decoded.
  const std::string donor = testing_tmp::process_tmp_dir("fusion_layer_boxes") + "/donor.png";
  testing_image::write_file(donor, testing_image::make_png(80, 60, false, 8, std::vector<uint8_t>(80 * 60 * 3, 120)));
  bridge::OgpReplaceOp op;
  // Spans -20 to 40 on both axes, so it reaches into the photo and passes; the build goes on to
  // the donor.
  op.targetFace.box = {-20, -20, 60, 60};
  op.donorImagePath = donor;
  op.donorFace.box = {10, 1e30f, 20, 20};
  const auto layer = build_fusion_layers(op, on, false);
  ASSERT_FALSE(layer.ok());
  EXPECT_EQ(layer.message().rfind("供体人脸框 (", 0), 0u) << layer.message();
  EXPECT_NE(layer.message().find("不在照片 80x60 内"), std::string::npos) << layer.message();
}

}  // namespace
}  // namespace zv::optimal_group_photo
