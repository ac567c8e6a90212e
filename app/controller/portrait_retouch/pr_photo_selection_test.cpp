/*
 * Checks the selection functions with plain values: a table for the taps, then direct calls for
 * select-all and deletion. Since PrSelection compares by value, each expectation covers the
 * current photo and the whole set at once, whatever order the set was written in.
 */
#include "controller/portrait_retouch/pr_photo_selection.h"

#include <gtest/gtest.h>

namespace zv {
namespace {

TEST(PrPhotoSelection, TapsMoveTheCurrentPhotoAndTheSelection) {
  using M = PrTapMode;
  struct Case {
    const char* what;
    PrSelection before;
    int index;
    M mode;
    PrSelection after;
  };
  // Each row gives the selection before, the tapped index, the mode and the selection after.
  const Case cases[] = {
      {"shift on the current clears", {2, {4, 6}}, 2, M::range, {2, {}}},
      {"shift forward", {2, {7}}, 5, M::range, {2, {3, 4, 5}}},
      {"shift backward", {5, {}}, 2, M::range, {5, {2, 3, 4}}},
      {"ctrl on the current promotes the smallest", {5, {7, 3}}, 5, M::toggle, {3, {7}}},
      {"ctrl on the current alone", {5, {}}, 5, M::toggle, {5, {}}},
      {"ctrl adds", {1, {3}}, 4, M::toggle, {1, {3, 4}}},
      {"ctrl removes", {1, {3, 4}}, 3, M::toggle, {1, {4}}},
      {"plain on a selected one swaps", {1, {3, 4}}, 3, M::plain, {3, {1, 4}}},
      {"plain elsewhere clears", {1, {3, 4}}, 6, M::plain, {6, {}}},
      {"plain on the current keeps", {1, {3, 4}}, 1, M::plain, {1, {3, 4}}},
      {"outside the list", {1, {3}}, 9, M::plain, {1, {3}}},
      {"negative", {1, {3}}, -1, M::toggle, {1, {3}}},
  };
  for (const Case& c : cases) {
    // Names the failing row, as all rows share one expectation.
    SCOPED_TRACE(c.what);
    // The list has 8 photos here, so the rows with index 9 and -1 must return their input.
    EXPECT_EQ(prTapSelection(c.before, c.index, 8, c.mode), c.after);
  }
}

TEST(PrPhotoSelection, SelectAllFollowsTheVisibleStrip) {
  // Photos 4 and 7 visible while 1 is current: 4 becomes current, 7 selected.
  EXPECT_EQ(prSelectAll({1, {}}, 9, QList<int>{4, 7}), (PrSelection{4, {7}}));
  // Photo 7 is visible and stays current although 4 comes first in the strip.
  EXPECT_EQ(prSelectAll({7, {}}, 9, QList<int>{4, 7}), (PrSelection{7, {4}}));
  EXPECT_EQ(prSelectAll({0, {}}, 3, std::nullopt), (PrSelection{0, {1, 2}}));
  // An empty order means the strip shows nothing and keeps the old selection; a missing order, as
  // above, takes all photos.
  EXPECT_EQ(prSelectAll({0, {2}}, 3, QList<int>{}), (PrSelection{0, {2}}));
  EXPECT_EQ(prSelectAll({0, {}}, 0, std::nullopt), (PrSelection{0, {}}));
}

TEST(PrPhotoSelection, DeletionTargetsAndTheCurrentAfterwards) {
  // Index 3 is only selected, yet the current photo 4 goes with it and leads the list.
  EXPECT_EQ(prDeletionTargets({4, {3}}, 3), (QList<int>{4, 3}));
  EXPECT_EQ(prDeletionTargets({4, {3, 1}}, 4), (QList<int>{4, 1, 3}));
  // A photo outside the selection goes alone.
  EXPECT_EQ(prDeletionTargets({4, {3, 1}}, 0), QList<int>{0});
  // Deleting the last two of five while the fifth was current: the third.
  EXPECT_EQ(prCurrentAfterDeletion(4, 3), 2);
  // Position 1 still exists among three photos, so it is kept.
  EXPECT_EQ(prCurrentAfterDeletion(1, 3), 1);
  EXPECT_EQ(prCurrentAfterDeletion(3, 0), 0);
}

}  // namespace
}  // namespace zv
