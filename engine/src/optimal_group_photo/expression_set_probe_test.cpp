// What operation 90 reports of the loaded expression set: the set the set-up
// makes (appearance and generator that give the crop back) keeps every
// face's pixels; the stand-in networks whose output follows the keypoints
// change faces; no set is no answer.

#include <gtest/gtest.h>

#include <filesystem>

#include "common/log/log_capture.hpp"
#include "live_portrait/chain/chain_probe.hpp"
#include "live_portrait/chain/testing/lp_chain_fixtures.hpp"
#include "optimal_group_photo/expression_preview_ops.hpp"
#include "optimal_group_photo/testing/real_group_photos.hpp"

namespace zv::optimal_group_photo {
namespace {

namespace fs = std::filesystem;
namespace chain = live_portrait::chain_testing;
namespace gt = group_photo_testing;

TEST(ExpressionSetProbe, TellsASetThatGivesFacesBackFromOneThatMovesThem) {
  model_registry::release_deferred("live_portrait");
  EXPECT_FALSE(expression_set_keeps_pixels()) << "no set loaded: nothing known";

  ASSERT_TRUE(chain::load_set("probe_moving").ok());
  EXPECT_FALSE(expression_set_keeps_pixels());

  if (!fs::exists(gt::kMadeExpressionSet / "generator_fix_grid.onnx")) GTEST_SKIP() << gt::kNoRealModels;
  ASSERT_TRUE(chain::load_set_with("probe_made",
                                   {{"appearance_feature_extractor.onnx", gt::kMadeExpressionSet / "appearance_feature_extractor.onnx"},
                                    {"generator_fix_grid.onnx", gt::kMadeExpressionSet / "generator_fix_grid.onnx"},
                                    {"landmark.onnx", fs::path()}})
                  .ok());
  log::testing::ScopedCapture capture;
  EXPECT_TRUE(expression_set_keeps_pixels());
  // The answer stays with the set: the chain runs once.
  EXPECT_TRUE(expression_set_keeps_pixels());
  EXPECT_EQ(capture.count("(路径=keep_pixels)"), 1u);

  // A set loaded anew is asked anew.
  ASSERT_TRUE(chain::load_set("probe_moving_again").ok());
  EXPECT_FALSE(expression_set_keeps_pixels());
  model_registry::release_deferred("live_portrait");
}

}  // namespace
}  // namespace zv::optimal_group_photo
