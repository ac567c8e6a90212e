/*
 * Pins the thresholds of the duplicate rules and the order of the lists they produce. Pairs of
 * boxes go through is_duplicate_face in both orders, then the centre test and the choice of winner
 * are probed near their limits. The two list functions are run on small hand-made faces whose
 * score, position or yaw tells which one survived.
 */
#include "face_cluster/face_dedup.hpp"

#include <gtest/gtest.h>

#include <cmath>

namespace zv::face_cluster::service {
namespace {

FaceDetection face(float x, float y, float w, float h, float score) {
  FaceDetection f;
  f.box = {x, y, w, h};
  f.score = score;
  return f;
}

TEST(DuplicateRule, TableOfPairs) {
  struct Case {
    const char* what;
    FaceBox a, b;
    bool duplicate;
  };
  // Offset 50 covers 5000 of 10000, below 0.55, so it is refused before the centres are compared.
  // Offset 45 reaches cover 0.55 but has centres exactly 45 apart, and the distance limit excludes
  // equality.
  const Case cases[] = {
      {"identical", {0, 0, 100, 100}, {0, 0, 100, 100}, true},
      {"offset 30: IoU 0.54", {0, 0, 100, 100}, {30, 0, 100, 100}, true},
      {"offset 50: IoU 1/3, cover 0.5", {0, 0, 100, 100}, {50, 0, 100, 100}, false},
      {"shared edge only", {0, 0, 100, 100}, {100, 0, 100, 100}, false},
      {"small face inside a large one", {80, 80, 40, 40}, {0, 0, 200, 200}, true},
      {"small face 60 % covered at the large one's edge", {185, 50, 25, 25}, {0, 0, 200, 200}, true},
      {"close centres, IoU under 0.4", {0, 0, 100, 100}, {25, 25, 100, 100}, true},
      {"centres 0.45 sqrt(m) apart, IoU under 0.4", {0, 0, 100, 100}, {45, 0, 100, 100}, false},
      {"tiny overlap of tiny boxes", {0, 0, 1, 1}, {0, 0, 1, 1}, true},
      {"areas at most 1 beyond IoU", {0, 0, 1, 1}, {0.5f, 0, 1, 1}, false},
      {"NaN box", {NAN, 0, 100, 100}, {0, 0, 100, 100}, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(is_duplicate_face(c.a, c.b), c.duplicate) << c.what;
    // The swapped call checks that the verdict does not depend on which box comes first.
    EXPECT_EQ(is_duplicate_face(c.b, c.a), c.duplicate) << c.what << " (swapped)";
  }
}

TEST(DuplicateRule, CentreTestAndWinner) {
  // Bounds are inclusive: the centre exactly 8 % outside still counts.
  EXPECT_TRUE(box_center_within({103, 0, 10, 10}, {0, 0, 100, 100}));
  // The centre lies at 103.5 + 5 = 108.5, past the grown edge at 108.
  EXPECT_FALSE(box_center_within({103.5f, 0, 10, 10}, {0, 0, 100, 100}));
  EXPECT_FALSE(box_center_within({0, 0, 10, 10}, {0, 0, NAN, 100}));
  // Clearly larger wins on area whatever the score; close sizes on score; ties to the newcomer.
  EXPECT_TRUE(duplicate_replaces_kept(face(0, 0, 200, 200, 0.1f), face(80, 80, 40, 40, 0.99f)));
  EXPECT_FALSE(duplicate_replaces_kept(face(80, 80, 40, 40, 0.99f), face(0, 0, 200, 200, 0.1f)));
  // The areas are 10000 and 11025, a ratio of 1.10 and below 1.35, so the lower score loses.
  EXPECT_FALSE(duplicate_replaces_kept(face(0, 0, 100, 100, 0.8f), face(0, 0, 105, 105, 0.9f)));
  EXPECT_TRUE(duplicate_replaces_kept(face(0, 0, 100, 100, 0.9f), face(0, 0, 105, 105, 0.9f)));
}

TEST(TileMerge, KeepsHigherScoreAndStableOrder) {
  EXPECT_TRUE(merge_tile_detections({}).empty());
  auto kept = merge_tile_detections({face(0, 0, 100, 100, 0.8f), face(0, 0, 100, 100, 0.9f)});
  ASSERT_EQ(kept.size(), 1u);
  EXPECT_EQ(kept[0].score, 0.9f);
  // Equal scores keep their input order; separate faces all survive.
  kept = merge_tile_detections({face(0, 0, 10, 10, 0.5f), face(50, 0, 10, 10, 0.5f), face(100, 0, 10, 10, 0.7f)});
  ASSERT_EQ(kept.size(), 3u);
  // The 0.7 face moves to the front, and the two 0.5 faces follow in their input order.
  EXPECT_EQ(kept[0].box.x, 100.0f);
  EXPECT_EQ(kept[1].box.x, 0.0f);
  EXPECT_EQ(kept[2].box.x, 50.0f);
}

TEST(NestedDedup, WinnerTakesThePositionOfTheFaceItReplaces) {
  // The small face goes although it scores higher: area ratio 25.
  auto out = dedup_nested_faces({face(80, 80, 40, 40, 0.99f), face(500, 0, 50, 50, 0.9f), face(0, 0, 200, 200, 0.5f)});
  ASSERT_EQ(out.size(), 2u);
  EXPECT_EQ(out[0].box.width, 200.0f);
  EXPECT_EQ(out[1].box.x, 500.0f);
  // Identical boxes: the 0.9 one survives in either order; equal scores keep the later one.
  out = dedup_nested_faces({face(0, 0, 100, 100, 0.8f), face(0, 0, 100, 100, 0.9f)});
  ASSERT_EQ(out.size(), 1u);
  EXPECT_EQ(out[0].score, 0.9f);
  out = dedup_nested_faces({face(0, 0, 100, 100, 0.9f), face(0, 0, 100, 100, 0.8f)});
  EXPECT_EQ(out[0].score, 0.9f);
  FaceDetection later = face(0, 0, 100, 100, 0.9f);
  // Box and score are equal, so the yaw is the mark that tells the later record from the earlier
  // one; it also shows that the other fields move with the winner.
  later.headYawDeg = 12.0f;
  out = dedup_nested_faces({face(0, 0, 100, 100, 0.9f), later});
  ASSERT_EQ(out.size(), 1u);
  EXPECT_EQ(out[0].headYawDeg, 12.0f);
}

}  // namespace
}  // namespace zv::face_cluster::service
