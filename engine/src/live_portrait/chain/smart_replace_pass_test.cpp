/*
 * Checks the weight normalisation by table and the whole replacement pass on synthetic photos and
 * landmarks. The pass tests start from a reset registry and load their own model set, some with
 * faulty networks swapped in to reveal which ones ran. They cover the missing set, optional
 * retargeting, equality of region and full composites, and the reported pose distance.
 */
#include "live_portrait/chain/smart_replace_pass.hpp"

#include <algorithm>
#include <cmath>

#include <gtest/gtest.h>

#include "common/log/log_capture.hpp"
#include "live_portrait/chain/testing/lp_chain_fixtures.hpp"

namespace zv::live_portrait {
namespace {

using chain_testing::landmarks_of;
using chain_testing::load_set;
using chain_testing::photo;

TEST(SmartReplaceWeights, NormalisationTable) {
  struct Case {
    float in, crop;
  } crops[] = {{10, 2.8f}, {10.5f, 1.6365f}, {50, 2.15f}, {150, 2.8f}, {NAN, 2.3f}, {1.0f, 1.5f}};
  // Values above 10 are percentages of the range 1.5 to 2.8: 50 gives 1.5 + 0.5 × 1.3 = 2.15, and
  // 10.5 gives 1.6365. Exactly 10 is still a factor and is clamped to 2.8, as 150 percent is; 1.0
  // is raised to 1.5.
  for (const auto& c : crops) {
    LpPassWeights w;
    w.crop_scale = c.in;
    EXPECT_NEAR(normalise_pass_weights(w).crop_scale, c.crop, 1e-5) << c.in;
  }
  // The infinite lip weight must fall back to 0, not clamp to 1.
  LpPassWeights odd{NAN, 1.0f, INFINITY, NAN, 2.3f};
  const auto n = normalise_pass_weights(odd);
  EXPECT_EQ(n.expression, 1.0f);
  EXPECT_EQ(n.eye, 0.5f);  // halved
  EXPECT_EQ(n.lip, 0.0f);
  EXPECT_EQ(n.sharpen, 0.0f);
  // Finite values outside the range are clamped before the eye is halved, so an eye weight of 3
  // gives 0.5, not 1.5.
  const auto clamped = normalise_pass_weights(LpPassWeights{-1, 3, 0.4f, 2, 2.3f});
  EXPECT_EQ(clamped.expression, 0.0f);
  EXPECT_EQ(clamped.eye, 0.5f);
  EXPECT_FLOAT_EQ(clamped.lip, 0.4f);
  EXPECT_EQ(clamped.sharpen, 1.0f);
}

class SmartReplacePassTest : public ::testing::Test {
 protected:
  // The reset lets the missing-set test find nothing registered, whatever ran before it.
  void SetUp() override { inference_testing::reset_registry(); }
  void TearDown() override { model_registry::release_deferred("live_portrait"); }
  const Rgb8Image base_ = photo(320, 300);
  const Rgb8Image donor_ = photo(300, 320, 40);
  const optimal_group_photo::LpLandmarks base_face_ = landmarks_of(160, 150, 50);
  const optimal_group_photo::LpLandmarks donor_face_ = landmarks_of(150, 170, 45);
};

TEST_F(SmartReplacePassTest, NeedsTheLoadedSet) {
  auto pass = live_portrait_onnx_pass(base_, donor_, base_face_, donor_face_, LpPassWeights{});
  EXPECT_EQ(pass.message(), "LivePortrait 未加载：请先进入最佳合照并完成功能模型加载");
}

TEST_F(SmartReplacePassTest, PastesIntoTheBaseAndRunsRetargetingOnlyForPositiveWeights) {
  // Broken retargeting networks show whether they ran.
  ASSERT_TRUE(load_set("pass_bad_retarget", {{"stitching_eye.onnx", "stitching_eye_62.onnx"},
                                             {"stitching_lip.onnx", "stitching_lip_62.onnx"}})
                  .ok());
  // With eye and lip at 0 the pass must succeed although both of those networks are faulty, which
  // shows that they were skipped.
  auto pass = live_portrait_onnx_pass(base_, donor_, base_face_, donor_face_, LpPassWeights{1, 0, 0, 0.2f, 2.3f});
  ASSERT_TRUE(pass.ok()) << pass.message();
  EXPECT_EQ(pass->composite.width, base_.width);
  EXPECT_EQ(pass->composite.height, base_.height);
  EXPECT_EQ(pass->base_crop.image.width, 512u);
  EXPECT_EQ(pass->donor_crop.image.width, 512u);
  EXPECT_EQ(pass->paste_mask.width, pass->paste_roi.w);
  EXPECT_NE(pass->composite.data, base_.data);

  // One weight is positive at a time, so each network has to produce the failure by itself.
  for (auto weights : {LpPassWeights{1, 1, 0, 0, 2.3f}, LpPassWeights{1, 0, 0.5f, 0, 2.3f}}) {
    auto retargeted = live_portrait_onnx_pass(base_, donor_, base_face_, donor_face_, weights);
    ASSERT_FALSE(retargeted.ok());
    EXPECT_EQ(retargeted.message(), "眼/唇 stitching 输出维 62 期望 63");
  }
}

// On a camera-sized photo the region alone holds the whole paste's pixels
// of its rectangle, and the whole paste changes nothing outside it.
TEST_F(SmartReplacePassTest, TheRegionAloneHoldsTheWholePastesPixelsOnAFullSizePhoto) {
  ASSERT_TRUE(load_set("pass_region").ok());
  const Rgb8Image big = photo(6000, 4000);
  const optimal_group_photo::LpLandmarks face = landmarks_of(2400, 1700, 420);
  const LpPassWeights weights{1, 0, 0, 0.3f, 2.3f};
  auto whole = live_portrait_onnx_pass(big, donor_, face, donor_face_, weights);
  auto region = live_portrait_onnx_pass(big, donor_, face, donor_face_, weights, true);
  ASSERT_TRUE(whole.ok() && region.ok()) << whole.message() << region.message();
  const PasteRoi& r = region->paste_roi;
  ASSERT_EQ(r, whole->paste_roi);
  // Makes sure the region is big enough for the comparison to mean something.
  ASSERT_GT(r.w, 1000u);
  ASSERT_EQ(region->composite.width, r.w);
  ASSERT_EQ(region->composite.height, r.h);
  EXPECT_EQ(region->paste_mask.values, whole->paste_mask.values);
  // Laying the region row by row over a copy of the photo and comparing full images checks both
  // sides at once: equal pixels inside the rectangle and untouched ones outside. The last check
  // rules out a paste that changed nothing.
  Rgb8Image laid = big;
  for (uint32_t y = 0; y < r.h; ++y)
    std::copy_n(&region->composite.data[std::size_t(y) * r.w * 3], std::size_t(r.w) * 3,
                &laid.data[((std::size_t(r.y) + y) * big.width + r.x) * 3]);
  EXPECT_TRUE(laid.data == whole->composite.data);
  EXPECT_FALSE(laid.data == big.data);
}

TEST_F(SmartReplacePassTest, SameFaceAsDonorHasNoPoseDistance) {
  ASSERT_TRUE(load_set("pass").ok());
  log::testing::ScopedCapture capture;
  // The same photo and landmarks on both sides give identical crops, so the angles cancel to
  // exactly 0 even with retargeting on.
  auto pass = live_portrait_onnx_pass(base_, base_, base_face_, base_face_, LpPassWeights{1, 1, 1, 0, 2.3f});
  ASSERT_TRUE(pass.ok()) << pass.message();
  EXPECT_EQ(pass->head_pose_l1_deg, 0.0f);
  EXPECT_EQ(pass->base_crop.image.data, pass->donor_crop.image.data);
  // Counted before the second pass, which logs a summary line of its own.
  EXPECT_EQ(capture.count(log::Level::Info, "[ogp_perf] onnx_pass total_ms="), 1u);

  auto other = live_portrait_onnx_pass(base_, donor_, base_face_, donor_face_, LpPassWeights{1, 1, 1, 0, 2.3f});
  ASSERT_TRUE(other.ok()) << other.message();
  EXPECT_GT(other->head_pose_l1_deg, 0.0f);
}

}  // namespace
}  // namespace zv::live_portrait
