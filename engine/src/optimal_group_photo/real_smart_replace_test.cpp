// 智能替换 on real faces: the faces the import finds in the group photos,
// the expression set the set-up makes (its appearance and generator from
// the model tool, the rest stand-ins), through the operation the page calls.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>

#include "common/image/packed_rgba.hpp"
#include "common/inference/testing/inference_fixtures.hpp"
#include "live_portrait/chain/testing/lp_chain_fixtures.hpp"
#include "live_portrait/paste/fusion_layer.hpp"
#include "optimal_group_photo/composition_records.hpp"
#include "optimal_group_photo/fusion_drivers.hpp"
#include "optimal_group_photo/fusion_layers.hpp"
#include "optimal_group_photo/ogp_statics.hpp"
#include "optimal_group_photo/smart_replace_ops.hpp"
#include "optimal_group_photo/testing/real_group_photos.hpp"

namespace zv::optimal_group_photo {
namespace {

namespace fs = std::filesystem;
namespace gt = group_photo_testing;

const fs::path kMadeSet = gt::kMadeModels / "live_portrait";

// The largest kept face of a photo's import.
bridge::FaceDetection largest_face(const PhotoFaceResult& r) {
  return *std::max_element(r.kept_faces.begin(), r.kept_faces.end(), [](const auto& a, const auto& b) {
    return a.box.width * a.box.height < b.box.width * b.box.height;
  });
}

// Square blocks of `side` inside the box whose grey varies by under 2 levels
// (standard deviation) and whose colour is grey (channels within 12 levels).
size_t flat_grey_blocks(const Rgb8Image& img, const bridge::FaceBox& box, uint32_t side) {
  size_t flat = 0;
  const uint32_t x0 = uint32_t(std::max(box.x, 0.0f)), y0 = uint32_t(std::max(box.y, 0.0f));
  const uint32_t x1 = std::min(img.width, uint32_t(box.x + box.width));
  const uint32_t y1 = std::min(img.height, uint32_t(box.y + box.height));
  for (uint32_t by = y0; by + side <= y1; by += side)
    for (uint32_t bx = x0; bx + side <= x1; bx += side) {
      double sum = 0, sq = 0, chroma = 0;
      for (uint32_t y = by; y < by + side; ++y)
        for (uint32_t x = bx; x < bx + side; ++x) {
          const uint8_t* p = &img.data[(size_t(y) * img.width + x) * 3];
          const double g = 0.299 * p[0] + 0.587 * p[1] + 0.114 * p[2];
          sum += g, sq += g * g;
          chroma += std::max({p[0], p[1], p[2]}) - std::min({p[0], p[1], p[2]});
        }
      const double n = double(side) * side, mean = sum / n;
      if (std::sqrt(std::max(sq / n - mean * mean, 0.0)) < 2.0 && chroma / n < 12) ++flat;
    }
  return flat;
}

// The import's models and the expression set loaded; the largest face of
// one group photo as the target, of another as the donor.
class RealSmartReplace : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!gt::have_import_models() || !fs::exists(kMadeSet / "generator_fix_grid.onnx") ||
        !fs::exists(kMadeSet / "appearance_feature_extractor.onnx"))
      GTEST_SKIP() << gt::kNoRealModels;
    inference_testing::reset_registry();
    init_landmark_cache().clear();
    ASSERT_TRUE(gt::load_import_models().ok());
    const Status set = live_portrait::chain_testing::load_set_with(
        "real_smart_replace", {{"appearance_feature_extractor.onnx", kMadeSet / "appearance_feature_extractor.onnx"},
                               {"generator_fix_grid.onnx", kMadeSet / "generator_fix_grid.onnx"}});
    ASSERT_TRUE(set.ok()) << set.message();
    auto base = gt::import_photo(base_path);
    auto donor = gt::import_photo(donor_path);
    ASSERT_TRUE(base.ok() && donor.ok()) << base.message() << donor.message();
    ASSERT_FALSE(base->kept_faces.empty() || donor->kept_faces.empty());
    target = largest_face(*base);
    donor_face = largest_face(*donor);
  }
  void TearDown() override {
    inference_testing::reset_registry();
    init_landmark_cache().clear();
  }

  const fs::path base_path = gt::group_photo_path(4), donor_path = gt::group_photo_path(3);
  bridge::FaceDetection target, donor_face;
};

TEST_F(RealSmartReplace, LeavesNoFlatGreyRegionOnTheFace) {
  auto packed = prepare_smart_replace_crop(base_path.string(), donor_path.string(), target, donor_face);
  ASSERT_TRUE(packed.ok()) << packed.message();
  auto replaced = image_utils::unpack_rgba(*packed);
  ASSERT_TRUE(replaced.ok()) << replaced.message();
  auto original = image_utils::open_image(base_path.string());
  ASSERT_TRUE(original.ok());
  const Rgb8Image before = to_rgb8(*original);
  ASSERT_EQ(replaced->width, before.width);

  const uint32_t side = std::max(8u, uint32_t(target.box.width / 10));
  const size_t flat_before = flat_grey_blocks(before, target.box, side);
  const size_t flat_after = flat_grey_blocks(*replaced, target.box, side);
  EXPECT_LE(flat_after, flat_before) << "flat grey blocks of " << side << " px on the replaced face";
  double changed = 0;
  for (size_t i = 0; i < before.data.size(); ++i) changed += std::abs(int(before.data[i]) - int(replaced->data[i]));
  EXPECT_GT(changed / double(target.box.width * target.box.height * 3), 2.0) << "the face was not replaced";
  std::printf("smart replace: %zu flat grey blocks of %u px on the face (%zu before)\n", flat_after, side, flat_before);
}

// With a real detector the identity stage finds the new face and pastes the
// donor's over it; an export, which keeps each smart layer's face until it
// lays it, lays the very layer an eager build makes.
TEST_F(RealSmartReplace, TheExportLaysTheIdentityStagesLayerByteForByte) {
  bridge::OgpReplaceOp op;
  op.donorImagePath = donor_path.string();
  op.targetFace = target;
  op.donorFace = donor_face;
  op.fusionMode = 0;
  op.identityEnhance = true;
  op.expressionWeight = 1.0f;
  op.faceSharpenAmount = 0.2f;
  op.replaceRange = 2.3f;
  auto decoded = image_utils::open_image(base_path.string());
  ASSERT_TRUE(decoded.ok());
  const Rgb8Image photo = to_rgb8(*decoded);
  LayerBase base;
  base.rgb = &photo;
  base.path = base_path.string();
  base.stamp = file_stamp(base.path);
  const auto layer_of = [&](bool defer) {
    base.defer_paste = defer;
    return build_fusion_layers(op, base, false);
  };
  auto eager = layer_of(false);
  ASSERT_TRUE(eager.ok()) << eager.message();
  auto deferred = layer_of(true);
  ASSERT_TRUE(deferred.ok()) << deferred.message();
  // A deferred build keeps the pass's face only when the stage found none.
  ASSERT_FALSE(deferred->paste.has_value()) << "the identity stage did not find the face again";
  EXPECT_TRUE(deferred->patch.data == eager->patch.data);
  EXPECT_TRUE(deferred->mask.values() == eager->mask.values());

  Rgb8Image expected = photo;
  const std::vector<float> mask = eager->mask.values();
  ASSERT_TRUE(live_portrait::apply_fusion_layer(expected, eager->patch, photo, eager->x, eager->y, eager->width,
                                                eager->height, {mask, eager->width, eager->height, 1})
                  .ok());
  ASSERT_FALSE(expected.data == photo.data);
  auto fused = fuse_export(DecodedImage::from_rgb8(photo), {op}, base.path, FusionProgress{});
  ASSERT_TRUE(fused.ok()) << fused.message();
  EXPECT_TRUE(fused->data == expected.data);
}

}  // namespace
}  // namespace zv::optimal_group_photo
