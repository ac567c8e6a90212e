#include "optimal_group_photo/composition_cache_ops.hpp"

#include <gtest/gtest.h>

#include "live_portrait/appearance_cache.hpp"
#include "live_portrait/chain/expression_edit.hpp"
#include "live_portrait/chain/motion_run.hpp"
#include "optimal_group_photo/ogp_statics.hpp"

namespace zv::optimal_group_photo {
namespace {

// Closing the page gives back what its expression edits kept too: their
// results and the expression model's features of each face.
TEST(CompositionCaches, ClosingThePageEmptiesEveryCacheOfItsEdits) {
  init_layer_cache().put(1, CachedReplacement{});
  init_landmark_cache().put("face|1", LpLandmarks{});
  live_portrait::init_expression_edit_cache().put("edit|1", live_portrait::LpPasteResult{});
  live_portrait::init_appearance_cache().put(1, live_portrait::AppearanceFeature{{1}, {0.5f}});
  live_portrait::init_motion_cache().put(1, live_portrait::LpMotion{});
  clear_composition_caches();
  EXPECT_EQ(init_layer_cache().size(), 0u);
  EXPECT_EQ(init_landmark_cache().size(), 0u);
  EXPECT_EQ(live_portrait::init_expression_edit_cache().size(), 0u);
  EXPECT_EQ(live_portrait::init_appearance_cache().size(), 0u);
  EXPECT_EQ(live_portrait::init_motion_cache().size(), 0u);
}

}  // namespace
}  // namespace zv::optimal_group_photo
