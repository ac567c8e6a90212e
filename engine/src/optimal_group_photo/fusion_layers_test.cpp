#include "optimal_group_photo/fusion_layers.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace zv::optimal_group_photo {
namespace {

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
  Rgb8Image c{2000, 300, a.data};
  EXPECT_NE(base_pixels_digest(c), d);
}

}  // namespace
}  // namespace zv::optimal_group_photo
