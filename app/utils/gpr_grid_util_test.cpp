/*
 * Checks the seat grid in two ways: single steps on a few hand-placed points with answers worked
 * out by hand, and the whole layout on generated photos whose true rows are known. Small builders
 * make face centres, landmark sets and photos; each generated photo carries its faces, landmarks
 * and true rows in matching order. Results come back in input order, so they are compared index by
 * index. Since y grows downwards and row 1 is the front row, the faces with the largest cy are
 * expected in row 1.
 */
#include "utils/gpr_grid_util.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <random>
#include <set>

#include "utils/gpr_landmark_blob.h"

namespace zv {
namespace {

using namespace gpr_grid_detail;

// A box of side `h` centred on (cx, cy).
GprFaceCentre gprFace(double cx, double cy, double h = 100) { return {cx, cy, h}; }

std::vector<int> gprRowsOf(const std::vector<GprSeat>& seats) {
  std::vector<int> rows;
  for (const auto& s : seats) rows.push_back(s.row);
  return rows;
}
std::vector<int> gprColsOf(const std::vector<GprSeat>& seats) {
  std::vector<int> cols;
  for (const auto& s : seats) cols.push_back(s.col);
  return cols;
}

// A frontal face's five points around (cx, cy), turned by `angle`.
FaceLandmark gprFrontal(double cx, double cy, double angle, double h = 100) {
  // Turns an offset from the face centre by `angle`. With y growing downwards a positive angle
  // lowers the right-hand side, the same sense in which the photo builders below turn their rows,
  // so eye lines and rows tilt together.
  const auto at = [&](double dx, double dy) {
    return FaceLandmark::Point{cx + std::cos(angle) * dx - std::sin(angle) * dy,
                               cy + std::sin(angle) * dx + std::cos(angle) * dy};
  };
  // For h of 100 the eyes are 40 pixels apart and the nose sits 15 below them on the centre line.
  // The eye line has exactly the slope of `angle`, which lets the tilt tests compare with tiny
  // tolerances.
  return {at(-0.2 * h, -0.1 * h), at(0.2 * h, -0.1 * h), at(0, 0.05 * h), at(-0.15 * h, 0.25 * h),
          at(0.15 * h, 0.25 * h)};
}

TEST(gpr_grid_Rows, SmallInputsAndSingleRows) {
  EXPECT_TRUE(computeGprGridLayout({}, 1000, 800, {}).empty());
  EXPECT_EQ(computeGprGridLayout({gprFace(50, 50)}, 1000, 800, {}), (std::vector<GprSeat>{{1, 1}}));

  // Two faces in automatic mode stay in one row whatever their heights.
  for (double dy : {0.0, 150.0, 400.0, 2000.0}) {
    SCOPED_TRACE(dy);
    // The right-hand face is given first, so its column 2 also comes first in the result: seats
    // follow the input, not the reading order. At dy of 2000 the faces are 20 box heights apart
    // and still share a row.
    const auto seats = computeGprGridLayout({gprFace(900, 100 + dy), gprFace(100, 100)}, 3000, 3000, {});
    EXPECT_EQ(seats, (std::vector<GprSeat>{{2, 1}, {1, 1}}));
  }

  // Within 1.82 H vertically: one row, columns left to right.
  std::vector<GprFaceCentre> line{gprFace(500, 300), gprFace(100, 400), gprFace(300, 481), gprFace(700, 320),
                                  gprFace(900, 350)};
  // The heights run from 300 to 481, a spread of 181 against the limit of 182 for boxes of 100.
  // One pixel of slack makes this case sensitive to a change of the factor.
  const auto seats = computeGprGridLayout(line, 2000, 1500, {});
  EXPECT_EQ(gprRowsOf(seats), (std::vector<int>{1, 1, 1, 1, 1}));
  EXPECT_EQ(gprColsOf(seats), (std::vector<int>{3, 1, 2, 4, 5}));
}

TEST(gpr_grid_Rows, KMeansEdgeCases) {
  EXPECT_TRUE(assignRowsKMeansCy({}, std::nullopt, 100).empty());
  EXPECT_EQ(assignRowsKMeansCy({gprFace(0, 0)}, 3, 100), GprRowLabels{1});
  const std::vector<GprFaceCentre> spread{gprFace(0, 0), gprFace(100, 1000), gprFace(200, 2000), gprFace(300, 3000)};
  // A fixed count of one overrides the geometry, even for faces 1000 pixels apart.
  EXPECT_EQ(assignRowsKMeansCy(spread, 1, 100), (GprRowLabels{1, 1, 1, 1}));

  // A fixed count splits faces of nearly one height; the automatic mode does not.
  const std::vector<GprFaceCentre> flat{gprFace(0, 100), gprFace(100, 101), gprFace(200, 140), gprFace(300, 141)};
  EXPECT_EQ(assignRowsKMeansCy(flat, std::nullopt, 100), (GprRowLabels{1, 1, 1, 1}));
  // The raw cluster labels carry no agreed order, so they are renumbered before the comparison.
  // The pair at 140 and 141 lies lower in the photo and becomes row 1.
  EXPECT_EQ(renumberRowsByMeanCy(flat, assignRowsKMeansCy(flat, 2, 100)), (GprRowLabels{2, 2, 1, 1}));
  // Asked for more rows than there are distinct heights: the empty clusters are dropped.
  const std::vector<GprFaceCentre> twoLevels{gprFace(0, 100), gprFace(100, 100), gprFace(200, 500), gprFace(300, 500)};
  const auto fourAsked = assignRowsKMeansCy(twoLevels, 4, 100);
  EXPECT_EQ(std::set<int>(fourAsked.begin(), fourAsked.end()).size(), 2u);

  // A top row of two faces over two full rows joins the row in front of it.
  std::vector<GprFaceCentre> rows;
  // Rows of 8, 8 and 2 faces at heights 1000, 800 and 600. The top pair is expected in row 2,
  // which gives the counts 8 and 10, and the first face, at height 1000, stays in row 1.
  for (int i = 0; i < 8; ++i) rows.push_back(gprFace(i * 120, 1000));
  for (int i = 0; i < 8; ++i) rows.push_back(gprFace(i * 120, 800));
  rows.push_back(gprFace(300, 600));
  rows.push_back(gprFace(500, 600));
  const auto labels = renumberRowsByMeanCy(rows, assignRowsKMeansCy(rows, std::nullopt, 100));
  EXPECT_EQ(perRowCountsSortedByRowLabel(labels), (std::vector<int>{8, 10}));
  EXPECT_EQ(labels.front(), 1);
}

TEST(gpr_grid_Rows, RowStatistics) {
  const struct {
    GprRowLabels labels;
    double score;
  } cases[] = {{{}, 1.0},
               {{4, 4, 4}, 1.0},
               {{1, 1, 1, 1, 1, 2, 2, 2, 2, 2, 3, 3, 3, 3, 3, 3, 3, 3, 3}, 1.8},
               {{1, 2, 2, 2, 3}, 3.0},
               {{1, 2, 2, 2}, 1.0}};  // the upper middle count is the median
  // The expected scores equal the largest row count over the median one: rows of 5, 5 and 9 give 9
  // / 5 = 1.8, and rows of 1, 3 and 1 give 3 / 1 = 3. No faces, or a single row, score 1.
  for (const auto& c : cases) EXPECT_DOUBLE_EQ(rowCountImbalanceScore(c.labels), c.score);
  EXPECT_EQ(perRowCountsSortedByRowLabel({3, 1, 3, 2}), (std::vector<int>{1, 1, 2}));
  // A single labelling comes back as it was, even when not numbered from 1.
  EXPECT_EQ(renumberRowsByMeanCy({gprFace(0, 0), gprFace(1, 500)}, {7, 7}), (GprRowLabels{7, 7}));
  // Rows are numbered from the largest mean cy upwards through the photo, so the face at 900
  // becomes row 1 and the labels come out reversed.
  EXPECT_EQ(renumberRowsByMeanCy({gprFace(0, 0), gprFace(1, 500), gprFace(2, 900)}, {1, 2, 3}),
            (GprRowLabels{3, 2, 1}));

  EXPECT_EQ(kUpperFromGeometry({gprFace(0, 0), gprFace(1, 150)}, 2, 100), 1);
  // The bound on the row count grows with the vertical spread: at H of 100 a spread of 1000 gives
  // 4, which is also the number of faces, and a spread of 200 gives 3.
  EXPECT_EQ(kUpperFromGeometry({gprFace(0, 0), gprFace(1, 1000), gprFace(2, 10), gprFace(3, 20)}, 4, 100), 4);
  EXPECT_EQ(kUpperFromGeometry({gprFace(0, 0), gprFace(1, 200), gprFace(2, 10), gprFace(3, 20)}, 4, 100), 3);
}

TEST(gpr_grid_Rows, RowCountEstimates) {
  // Fullest bin below the minimum peak height: estimate 1.
  std::vector<GprFaceCentre> sparse;
  // Each face stands 200 pixels from the next in height, so no height gathers several faces as a
  // row would.
  for (int i = 0; i < 6; ++i) sparse.push_back(gprFace(i * 100, i * 200));
  EXPECT_EQ(estimateRowCountCyHistogram(sparse, 100), 1);
  EXPECT_EQ(estimateRowCountCyHistogram({gprFace(0, 0), gprFace(1, 100)}, 100), 1);

  std::vector<GprFaceCentre> three;
  // Three rows of ten at heights 200, 370 and 540. Both estimators should count 3, and the cluster
  // centres lie 170 apart.
  for (int r = 0; r < 3; ++r)
    for (int i = 0; i < 10; ++i) three.push_back(gprFace(i * 110, 200 + r * 170));
  EXPECT_EQ(estimateRowCountCyHistogram(three, 100), 3);
  EXPECT_EQ(estimateWideRowCount(three, 30, 100), 3);
  EXPECT_NEAR(kMeansMinAdjacentCenterGap(three, 3), 170, 1e-9);
  // A single cluster has no neighbour, and the gap is reported as 0.
  EXPECT_EQ(kMeansMinAdjacentCenterGap(three, 1), 0);
}

TEST(gpr_grid_Rows, StripMergeFoldsOverlappingAdjacentRows) {
  const struct {
    const char* name;
    std::vector<GprFaceCentre> faces;
    GprRowLabels labels;
    GprRowLabels merged;
  } cases[] = {
      // v 144 and 154: the group takes the label of the higher face.
      {"pair", {gprFace(0, 100), gprFace(500, 110), gprFace(900, 600)}, {2, 1, 3}, {2, 2, 3}},
      {"equal v takes the larger label", {gprFace(0, 100), gprFace(500, 100)}, {1, 2}, {2, 2}},
      {"labels two apart", {gprFace(0, 100), gprFace(500, 110)}, {1, 3}, {1, 3}},
      {"too far apart in v", {gprFace(0, 100), gprFace(500, 125)}, {1, 2}, {1, 2}},
      // A chain over three rows folds into one.
      {"chain", {gprFace(0, 100), gprFace(300, 115), gprFace(600, 130)}, {3, 2, 1}, {3, 3, 3}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The labels are not renumbered after a merge: the chain ends as all 3 with no rows 1 or 2. In
    // the chain the neighbours are 15 apart and its ends 30, more than the 25 that keeps a lone
    // pair separate, so merging passes from row to row.
    EXPECT_EQ(mergeAdjacentRowsWhenStripOverlaps(c.faces, c.labels, 100), c.merged);
  }
}

TEST(gpr_grid_Rows, GapFillingTakesAFaceFromTheNeighbourRow) {
  // Front row with a gap of three seats at 200..500; the back row's rightmost
  // face stands in it, half-way down.
  const auto rowsWith = [](double standInCy) {
    // The front row stands at height 500 in steps of 100, except for the gap of 300, and cx 350 is
    // the middle of that gap. At 440 the last face is 60 pixels from either row; at 380 it is
    // level with the back row.
    return std::vector<GprFaceCentre>{gprFace(0, 500),   gprFace(100, 500), gprFace(200, 500), gprFace(500, 500),
                                      gprFace(600, 500), gprFace(50, 380),  gprFace(150, 380), gprFace(350, standInCy)};
  };
  const GprRowLabels before{1, 1, 1, 1, 1, 2, 2, 2};
  EXPECT_EQ(refineRowsByHorizontalGaps(rowsWith(440), before, 100), (GprRowLabels{1, 1, 1, 1, 1, 2, 2, 1}));
  // Level with its own row it stays there.
  EXPECT_EQ(refineRowsByHorizontalGaps(rowsWith(380), before, 100), before);
}

TEST(gpr_grid_Rows, ShouldTryMoreRows) {
  // Ends as rows of 12, 4 and 4 faces, whose largest count is three times the median. With an
  // upper bound of 5 there is room for more rows; with 3 the bound is already reached.
  GprRowLabels uneven(20, 1);
  for (int i = 0; i < 4; ++i) uneven[i] = 2;
  for (int i = 4; i < 8; ++i) uneven[i] = 3;
  EXPECT_TRUE(shouldTryMoreRows(uneven, 20, 5));
  EXPECT_FALSE(shouldTryMoreRows(uneven, 20, 3));
  // Rows of 12 and 1. With two rows the upper middle count serves as the median, so this split
  // scores 12 / 12 = 1 however lopsided it looks.
  GprRowLabels small(13, 1);
  small[0] = 2;
  EXPECT_FALSE(shouldTryMoreRows(small, 13, 5));
  GprRowLabels even(20, 1);
  for (int i = 10; i < 20; ++i) even[i] = 2;
  EXPECT_FALSE(shouldTryMoreRows(even, 20, 5));
}

TEST(gpr_grid_Wide, WideTest) {
  const auto lineOf = [](int n, double dx, double dy) {
    std::vector<GprFaceCentre> out;
    // The heights alternate between 0 and dy, so the spread is exactly (n - 1) * dx by dy. For 30
    // faces that is 2900 by about 967, the 3:1 of the case below.
    for (int i = 0; i < n; ++i) out.push_back(gprFace(i * dx, (i % 2) * dy));
    return out;
  };
  const struct {
    int n;
    std::optional<int> a, b;
    double dx, dy;
    bool wide;
  } cases[] = {
      {11, 4000, 1000, 100, 50, false},
      {12, 4000, 1000, 100, 50, true},
      {12, 1000, 4000, 100, 50, true},  // tall counts too: only the ratio matters
      {12, 1600, 900, 100, 50, false},
      // 30 faces spread 3:1 with no photo size: not wide; 80 faces: wide.
      {30, std::nullopt, std::nullopt, 100.0, 29 * 100.0 / 3, false},
      {80, std::nullopt, std::nullopt, 100.0, 79 * 100.0 / 3, true},
      {30, std::nullopt, std::nullopt, 100.0, 29 * 100.0 / 3.9, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.n << " faces");
    // When both sides are given, the photo outweighs the spread: 12 faces spread 1100 by 50 are
    // not wide in a 1600 by 900 photo. Without sides the spread decides, and larger groups count
    // as wide at a lower ratio.
    EXPECT_EQ(gprInferWideGroupLayout(lineOf(c.n, c.dx, c.dy), c.a, c.b), c.wide);
  }
}

TEST(gpr_grid_Tilt, EstimateAndCompensation) {
  const double t = 0.05;
  GprLandmarkList four, five, steep, withGaps;
  // Four frontal faces are one too few for an estimate, and five are enough.
  for (int i = 0; i < 4; ++i) four.push_back(gprFrontal(i * 200, 500, t));
  for (int i = 0; i < 5; ++i) five.push_back(gprFrontal(i * 200, 500, t));
  // 0.3 radians is about 17 degrees, which is refused as a photo tilt and reported as 0 instead of
  // being cut down to a limit.
  for (int i = 0; i < 6; ++i) steep.push_back(gprFrontal(i * 200, 500, 0.3));
  withGaps = five;
  // An empty entry is skipped and does not spoil the estimate, as five usable faces remain.
  withGaps.insert(withGaps.begin() + 2, std::nullopt);
  EXPECT_EQ(gprEstimatePhotoTiltRadians(four), 0);
  EXPECT_NEAR(gprEstimatePhotoTiltRadians(five), t, 1e-9);
  EXPECT_EQ(gprEstimatePhotoTiltRadians(steep), 0);
  EXPECT_NEAR(gprEstimatePhotoTiltRadians(withGaps), t, 1e-9);
  // Under half a degree is no tilt.
  GprLandmarkList level;
  for (int i = 0; i < 6; ++i) level.push_back(gprFrontal(i * 200, 500, 0.005));
  EXPECT_EQ(gprEstimatePhotoTiltRadians(level), 0);

  // Profile and tiny faces are not used.
  FaceLandmark profile = gprFrontal(0, 0, 0);
  // Moves the nose from midway between the eyes to directly below the right eye, as in a head
  // turned sideways.
  profile.nose.x = profile.rightEye.x;
  EXPECT_FALSE(gprLandmarkLooksFrontalForPhotoTilt(profile));
  EXPECT_FALSE(gprLandmarkLooksFrontalForPhotoTilt(gprFrontal(0, 0, 0, 10)));
  EXPECT_TRUE(gprLandmarkLooksFrontalForPhotoTilt(gprFrontal(0, 0, 0)));

  std::vector<GprFaceCentre> faces;
  // The centres lie on a line falling by tan(t) * 200, about 10 pixels, per face, so turning them
  // back by t must bring all of them to one height.
  for (int i = 0; i < 5; ++i) faces.push_back(gprFace(i * 200, 500 + std::tan(t) * i * 200));
  const auto levelled = gprCompensateGridPointsForPhotoTilt(faces, five);
  for (const auto& f : levelled) EXPECT_NEAR(f.cy, levelled.front().cy, 1e-6);
  EXPECT_EQ(levelled[3].height, faces[3].height);
  // A landmark list of another length leaves the points as they are.
  auto shorter = five;
  shorter.pop_back();
  const auto same = gprCompensateGridPointsForPhotoTilt(faces, shorter);
  for (size_t i = 0; i < faces.size(); ++i) EXPECT_EQ(same[i].cy, faces[i].cy);
}

TEST(gpr_grid_Columns, AlignedToTheFullestRow) {
  EXPECT_EQ(assignColsOrdered({150, 390}, {100, 200, 300, 400}), (std::vector<int>{2, 4}));
  EXPECT_EQ(assignColsOrdered({150}, {100, 200}), (std::vector<int>{2}));  // halfway takes the right slot
  // With more faces than slots there is no room to match by distance, and the columns simply count
  // up from 1, past the last slot.
  EXPECT_EQ(assignColsOrdered({1, 2, 3}, {100, 200}), (std::vector<int>{1, 2, 3}));
  EXPECT_EQ(assignColsOrdered({5, 6}, {}), (std::vector<int>{1, 1}));
  EXPECT_TRUE(assignColsOrdered({}, {1.0}).empty());

  // Front row at 100..400, back row at 150 and 390, given in scrambled order.
  const std::vector<GprFaceCentre> faces{gprFace(390, 300), gprFace(300, 500), gprFace(100, 500),
                                         gprFace(150, 300), gprFace(400, 500), gprFace(200, 500)};
  const GprRowLabels labels{2, 1, 1, 2, 1, 1};
  // Row 1 has the most faces and sets the slots 100, 200, 300 and 400. In the back row 390 is
  // nearest to 400 and gets column 4, while 150 lies halfway between two slots and gets column 2.
  EXPECT_EQ(colAssignmentForRows(faces, labels), (std::vector<int>{4, 3, 1, 2, 4, 2}));
  EXPECT_EQ(gprColAssignmentForRows(faces, labels, 1000, 800, {}), (std::vector<int>{4, 3, 1, 2, 4, 2}));
  // Rows of equal size: the more frontal one is the reference.
  const std::vector<GprFaceCentre> equal{gprFace(100, 300), gprFace(400, 300), gprFace(120, 500), gprFace(200, 500)};
  // The front row sets the slots 120 and 200, so the back row's 100 falls to the first and its 400
  // to the second.
  EXPECT_EQ(colAssignmentForRows(equal, {2, 2, 1, 1}), (std::vector<int>{1, 2, 1, 2}));
}

TEST(gpr_grid_Helpers, FarOffAndLoneRowFaces) {
  std::vector<GprFaceCentre> six{gprFace(0, 0),   gprFace(100, 0),     gprFace(200, 0),
                                 gprFace(300, 0), gprFace(5000, 5000), gprFace(-5000, 5000)};
  EXPECT_EQ(gprLocalIndicesOfExtremeSpatialOutlierFaces(six), (std::vector<int>{4, 5}));
  std::vector<GprFaceCentre> threeFar{gprFace(0, 0),       gprFace(100, 0),      gprFace(200, 0),
                                      gprFace(5000, 5000), gprFace(-5000, 5000), gprFace(0, -9000)};
  // With half of the faces far off, nothing is reported: there is no longer a clear main group to
  // measure from.
  EXPECT_TRUE(gprLocalIndicesOfExtremeSpatialOutlierFaces(threeFar).empty());
  EXPECT_TRUE(gprLocalIndicesOfExtremeSpatialOutlierFaces({gprFace(0, 0), gprFace(9000, 0)}).empty());

  const struct {
    std::vector<GprSeat> seats;
    std::vector<int> lone;
  } cases[] = {
      {{{1, 1}, {1, 2}, {1, 3}}, {}},                              // every row single
      {{{1, 1}, {2, 1}, {3, 1}, {4, 1}, {1, 2}}, {4}},             // one lone face
      {{{1, 1}, {2, 1}, {3, 1}, {1, 2}, {1, 3}}, {}},              // two of five: too many
      {{{1, 1}, {2, 1}, {3, 1}, {4, 1}, {1, 2}, {1, 3}}, {4, 5}},  // two of six
  };
  // The result holds positions in the seat list, counted from 0. Two lone faces of six are
  // reported and two of five are not, so the accepted share ends somewhere between 1/3 and 2/5.
  for (const auto& c : cases) EXPECT_EQ(gprLocalIndicesOnSingletonGridRows(c.seats), c.lone);
}

TEST(gpr_grid_Helpers, BoxSuppression) {
  const std::vector<GprFaceRect> boxes{{0, 0, 100, 100}};
  const struct {
    GprFaceRect box;
    bool suppressed;
  } cases[] = {
      {{0, 0, 100, 100}, true},  {{50, 0, 100, 100}, false},  // IoU 1/3
      {{20, 0, 100, 100}, true},                              // IoU 80/120
      {{0, 0, 0, 100}, false},   {{300, 300, 100, 100}, false},
  };
  for (const auto& c : cases) {
    // A shift of 20 leaves 8000 of 12000 square pixels shared and suppresses the box; a shift of
    // 50 leaves 5000 of 15000 and does not. A box without width has no area to share and is kept.
    EXPECT_EQ(gprGroupFaceBoxSuppressedByList(boxes, c.box.x, c.box.y, c.box.width, c.box.height), c.suppressed);
  }
  EXPECT_FALSE(gprGroupFaceBoxSuppressedByList({}, 0, 0, 100, 100));
  EXPECT_FALSE(gprGroupFaceBoxSuppressedByList({{0, 0, 0, 0}}, 0, 0, 100, 100));
}

TEST(gpr_grid_Helpers, ChineseOrdinals) {
  const struct {
    int n;
    const char* text;
  } cases[] = {{1, "第一排"},    {9, "第九排"},      {10, "第十排"},     {11, "第十一排"}, {19, "第十九排"},
               {20, "第二十排"}, {21, "第二十一排"}, {99, "第九十九排"}, {100, "第100排"}, {250, "第250排"}};
  // From 10 to 19 the leading one is left out, and from 100 on decimal digits take over. The
  // expected texts are plain char literals and need fromUtf8 to compare as QString.
  for (const auto& c : cases) EXPECT_EQ(gprChineseOrdinal(c.n, QStringLiteral("排")), QString::fromUtf8(c.text));
  EXPECT_EQ(gprChineseOrdinal(21, QStringLiteral("个")), QStringLiteral("第二十一个"));
  EXPECT_TRUE(gprChineseOrdinal(0, QStringLiteral("排")).isEmpty());
  EXPECT_TRUE(gprChineseOrdinal(-3, QStringLiteral("排")).isEmpty());
}

TEST(gpr_grid_Helpers, SeatLabelsAndSeatOrder) {
  const auto gf = [](qint64 id, double x, std::optional<int> row) {
    GprGridFace f;
    f.id = id;
    f.x = x;
    f.width = 40;
    f.height = 40;
    f.gridRow = row;
    return f;
  };
  // Ids 4 and 2 share a centre: the smaller id is further left.
  const std::vector<GprGridFace> faces{gf(1, 500, 2), gf(4, 100, 2), gf(2, 100, 2), gf(3, 50, 1), gf(5, 0, {})};
  // Row 2 holds ids 2 and 4 at x 100 and id 1 at 500, so id 1 is third. The row is named before
  // the position.
  EXPECT_EQ(gprFormatGridRowSlotLabel(faces, 1), QStringLiteral("第二排、第三个"));
  EXPECT_EQ(gprSlotOrdinalLeftToRight(faces, 2), 1);
  EXPECT_EQ(gprSlotOrdinalLeftToRight(faces, 4), 2);
  EXPECT_EQ(gprFormatGridRowSlotLabel(faces, 3), QStringLiteral("第一排、第一个"));
  EXPECT_FALSE(gprFormatGridRowSlotLabel(faces, 5).has_value());
  EXPECT_FALSE(gprFormatGridRowSlotLabel(faces, 99).has_value());

  std::vector<qint64> order;
  for (const auto& f : gprSortedPlacedFacesByRowSlot(faces)) order.push_back(f.id);
  // Row 1 comes first, then row 2 from left to right with the tie at x 100 settled by id. Face 5
  // has no row and is left out.
  EXPECT_EQ(order, (std::vector<qint64>{3, 2, 4, 1}));
  // All at once, the same positions; the unplaced face has none.
  const QHash<qint64, int> seatSlots = gprSlotOrdinalsLeftToRight(faces);
  EXPECT_EQ(seatSlots.size(), 4);
  // The contains check matters: value() gives 0 for an absent id, which would differ from the
  // empty optional of the single lookup.
  for (const auto& f : faces) EXPECT_EQ(seatSlots.contains(f.id) ? std::optional<int>(seatSlots.value(f.id)) : std::nullopt,
                                        gprSlotOrdinalLeftToRight(faces, f.id))
      << f.id;

  GprGridFace withBlob = gf(6, 0, 1);
  withBlob.landmarkBlob = gprEncodeLandmarkBlob(gprFrontal(10, 10, 0));
  GprGridFace shortBlob = gf(7, 0, 1);
  // Five points of two doubles take 80 bytes, so 79 cannot hold them all. Such a blob must give no
  // landmarks, not partial ones.
  shortBlob.landmarkBlob = withBlob.landmarkBlob.left(79);
  const auto landmarks = gprLandmarksFromGroupFaces({withBlob, shortBlob, gf(8, 0, 1)});
  // Faces without usable landmarks keep an empty entry, so the list stays aligned with the faces.
  // Asserts are used here because the next lines index and dereference the entries.
  ASSERT_EQ(landmarks.size(), 3u);
  ASSERT_TRUE(landmarks[0].has_value());
  EXPECT_DOUBLE_EQ(landmarks[0]->rightMouth.x, gprFrontal(10, 10, 0).rightMouth.x);
  EXPECT_FALSE(landmarks[1].has_value());
  EXPECT_FALSE(landmarks[2].has_value());
}

// A class photo: `rows` rows of `perRow` faces, front row lowest, turned by `tilt`.
struct GprClassPhoto {
  // The three lists run in parallel, one entry per face, row by row from the front and left to
  // right within a row. The checks rely on that order.
  std::vector<GprFaceCentre> faces;
  GprLandmarkList landmarks;
  std::vector<int> trueRow;
};
GprClassPhoto gprClassPhoto(int rows, int perRow, double dx, double dy, double tilt, double h = 100) {
  GprClassPhoto p;
  const double midX = perRow * dx / 2;
  const double midY = 1500;
  for (int r = 0; r < rows; ++r) {
    for (int i = 0; i < perRow; ++i) {
      // Alternate rows are offset half a seat, as on stands.
      const double x = 200 + i * dx + (r % 2) * dx / 2;
      // The last term shifts each face by -8 to 8 pixels in a fixed pattern, so rows are uneven
      // but repeatable: in the front row the first three faces get -8, 0 and 8.
      const double y = 2500 - r * dy + ((i * 7 + r * 3) % 5 - 2) * 4.0;
      const double rx = midX + std::cos(tilt) * (x - midX) - std::sin(tilt) * (y - midY);
      const double ry = midY + std::sin(tilt) * (x - midX) + std::cos(tilt) * (y - midY);
      p.faces.push_back(gprFace(rx, ry, h));
      p.landmarks.push_back(gprFrontal(rx, ry, tilt, h));
      p.trueRow.push_back(r + 1);
    }
  }
  return p;
}

void gprExpectRowsRecovered(const GprClassPhoto& p, const std::vector<GprSeat>& seats) {
  // A failed assert leaves only this helper, which must therefore return void; the calling test
  // goes on.
  ASSERT_EQ(seats.size(), p.faces.size());
  EXPECT_EQ(gprRowsOf(seats), p.trueRow);
  // Within every row the columns run left to right along the row.
  std::map<int, std::vector<int>> colsByRow;
  // Faces were generated left to right, so collecting columns in input order should give a sorted
  // list for each row. Equal columns would pass the check.
  for (size_t i = 0; i < seats.size(); ++i) colsByRow[seats[i].row].push_back(seats[i].col);
  for (const auto& [row, cols] : colsByRow) EXPECT_TRUE(std::is_sorted(cols.begin(), cols.end())) << row;
}

TEST(gpr_grid_Layout, ClassPhotosComeOutInTheirRows) {
  const struct {
    const char* name;
    int rows, perRow;
    double dx, dy, tilt, h;
    int sideA, sideB;
  } cases[] = {
      {"120 faces, five rows, 3 degrees", 5, 24, 70, 150, 3 * M_PI / 180, 60, 3000, 4000},
      {"120 faces, five rows, -3 degrees", 5, 24, 70, 150, -3 * M_PI / 180, 60, 3000, 4000},
      {"120 faces, five rows, wide, level", 5, 24, 120, 150, 0, 100, 3000, 4500},
      {"120 faces, five rows, wide, 1 degree", 5, 24, 120, 150, M_PI / 180, 100, 3000, 4500},
      {"40 faces, four rows, 3 degrees", 4, 10, 130, 160, 3 * M_PI / 180, 100, 2000, 2000},
      {"30 faces, three rows, wide photo", 3, 10, 140, 150, 0, 100, 6000, 1500},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto p = gprClassPhoto(c.rows, c.perRow, c.dx, c.dy, c.tilt, c.h);
    // The expected width class is read from the case name, so the word "wide" in a name is test
    // data and renaming a case can change what is expected. Crowds count as wide sooner: 120 faces
    // do at 3000 by 4500.
    EXPECT_EQ(gprInferWideGroupLayout(p.faces, c.sideA, c.sideB),
              std::string(c.name).find("wide") != std::string::npos);
    gprExpectRowsRecovered(p, computeGprGridLayout(p.faces, c.sideA, c.sideB, p.landmarks));
    // A fixed count of the true rows gives the same rows.
    EXPECT_EQ(gprRowsOf(computeGprGridLayout(p.faces, c.sideA, c.sideB, p.landmarks, c.rows)), p.trueRow);
  }
}

TEST(gpr_grid_Layout, TiltIsLevelledOnlyWithOneLandmarkPerFace) {
  const auto p = gprClassPhoto(5, 24, 70, 150, 3 * M_PI / 180, 60);
  EXPECT_EQ(gprRowsOf(computeGprGridLayout(p.faces, 3000, 4000, p.landmarks)), p.trueRow);
  // At 3 degrees a row 1610 pixels long drops by about 84 pixels from end to end, more than half
  // of the 150 between rows. Without landmarks that drop stays in the heights and the rows come
  // out wrong.
  EXPECT_NE(gprRowsOf(computeGprGridLayout(p.faces, 3000, 4000, {})), p.trueRow);
  auto missingOne = p.landmarks;
  // With 119 landmarks for 120 faces it is unclear which belongs to whom, so the list cannot be
  // used. A face without landmarks needs an empty entry instead.
  missingOne.pop_back();
  EXPECT_NE(gprRowsOf(computeGprGridLayout(p.faces, 3000, 4000, missingOne)), p.trueRow);
}

// A panorama of `rows` rows of `perRow` faces on a 6000 by 1800 photo
// turned by `tilt`, each face's eye line rolled by up to 2.5 degrees of its
// own and its centre jittered by up to 6 pixels (a seed per photo).
GprClassPhoto gprPanorama(int rows, int perRow, double tilt, unsigned seed, double dy = 150, double h = 90) {
  // The generator's sequence is fixed for a seed, but the standard leaves the distributions' exact
  // values to the library. The order of the draws below also shapes each photo, so moving a call
  // gives different faces.
  std::mt19937 rng(seed);
  std::uniform_real_distribution<double> roll(-2.5 * M_PI / 180, 2.5 * M_PI / 180);
  std::uniform_real_distribution<double> jitter(-6, 6);
  GprClassPhoto p;
  const double dx = 5600.0 / perRow;
  const double midX = 3000, midY = 900;
  for (int r = 0; r < rows; ++r) {
    for (int i = 0; i < perRow; ++i) {
      const double x = 200 + i * dx + (r % 2) * dx / 2 + jitter(rng);
      // Centres the rows on the middle of the photo: three rows 150 apart stand at 1050, 900 and
      // 750 before jitter.
      const double y = midY + (rows - 1) * dy / 2 - r * dy + jitter(rng);
      const double rx = midX + std::cos(tilt) * (x - midX) - std::sin(tilt) * (y - midY);
      const double ry = midY + std::sin(tilt) * (x - midX) + std::cos(tilt) * (y - midY);
      p.faces.push_back(gprFace(rx, ry, h));
      // The roll turns only the eye line and leaves the centre alone, so single faces mislead
      // while their median stays close to the photo's tilt.
      p.landmarks.push_back(gprFrontal(rx, ry, tilt + roll(rng), h));
      p.trueRow.push_back(r + 1);
    }
  }
  return p;
}

TEST(gpr_grid_Layout, TiltedWidePhotosAreLevelledWhenTheFacesAgreeOnTheTilt) {
  for (double degrees : {1.0, 2.0, 3.0, -2.0}) {
    for (unsigned seed : {1u, 2u, 3u, 4u}) {
      SCOPED_TRACE(::testing::Message() << degrees << " degrees, seed " << seed);
      const auto p = gprPanorama(3, 40, degrees * M_PI / 180, seed);
      // Makes sure the wide path is the one under test. At 3 degrees a row of 40 faces drops by
      // about 286 pixels, nearly two row steps, so heights alone cannot separate the rows.
      ASSERT_TRUE(gprInferWideGroupLayout(p.faces, 6000, 1800));
      EXPECT_NEAR(gprReliablePhotoTiltRadians(p.landmarks), degrees * M_PI / 180, 0.5 * M_PI / 180);
      gprExpectRowsRecovered(p, computeGprGridLayout(p.faces, 6000, 1800, p.landmarks));
      EXPECT_EQ(gprRowsOf(computeGprGridLayout(p.faces, 6000, 1800, p.landmarks, 3)), p.trueRow);
    }
  }
  // The wide class photo of five rows of 24, at 2 and 3 degrees.
  for (double degrees : {2.0, 3.0}) {
    SCOPED_TRACE(::testing::Message() << "five rows, " << degrees << " degrees");
    const auto p = gprClassPhoto(5, 24, 120, 150, degrees * M_PI / 180, 100);
    ASSERT_TRUE(gprInferWideGroupLayout(p.faces, 3000, 4500));
    gprExpectRowsRecovered(p, computeGprGridLayout(p.faces, 3000, 4500, p.landmarks));
  }
}

TEST(gpr_grid_Layout, WidePhotosKeepTheirPointsWithoutAnAgreedTilt) {
  // Eye lines spread over 40 degrees around a 2-degree median: head roll,
  // not the camera.
  std::mt19937 rng(7);
  std::uniform_real_distribution<double> roll(-20 * M_PI / 180, 20 * M_PI / 180);
  auto p = gprPanorama(3, 40, 0, 7);
  for (size_t i = 0; i < p.faces.size(); ++i)
    p.landmarks[i] = gprFrontal(p.faces[i].cx, p.faces[i].cy, 2 * M_PI / 180 + roll(rng), 90);
  // The plain estimate accepts these eye lines, while the reliable one must refuse them. The faces
  // themselves stand level, so turning them would tilt straight rows.
  EXPECT_NE(gprEstimatePhotoTiltRadians(p.landmarks), 0);
  EXPECT_EQ(gprReliablePhotoTiltRadians(p.landmarks), 0);
  // Seven frontal faces of 120 are too few to level by.
  auto few = gprPanorama(3, 40, 2 * M_PI / 180, 8);
  // Entries are emptied, not removed, so the list keeps its length and the result depends on the
  // number of frontal faces. Seven satisfy the plain estimate, which needs five, but not the
  // reliable one, which needs eight.
  for (size_t i = 7; i < few.landmarks.size(); ++i) few.landmarks[i].reset();
  EXPECT_NE(gprEstimatePhotoTiltRadians(few.landmarks), 0);
  EXPECT_EQ(gprReliablePhotoTiltRadians(few.landmarks), 0);
  // The last argument is `notWide`, so false selects the wide path. The first face must keep its
  // exact height, as no turn is applied.
  EXPECT_EQ(layoutPointsForSeatAlgorithm(few.faces, few.landmarks, false).front().cy, few.faces.front().cy);
}

TEST(gpr_grid_Layout, FixedCounts) {
  const auto p = gprClassPhoto(3, 8, 130, 160, 0);
  // All 24 faces go into row 1 although the photo has three clear rows 160 apart: the asked count
  // wins.
  EXPECT_EQ(gprRowsOf(computeGprGridLayout(p.faces, 2000, 1500, {}, 1)), std::vector<int>(24, 1));
  // The wide photo is band-refined but keeps the asked count here.
  const auto wide = gprClassPhoto(3, 12, 130, 160, 0);
  EXPECT_EQ(gprRowsOf(computeGprGridLayout(wide.faces, 8000, 1500, {}, 3)), wide.trueRow);
}

TEST(gpr_grid_Layout, Deterministic) {
  const auto p = gprClassPhoto(5, 24, 120, 150, 0.04);
  // The tilt of 0.04 radians, about 2.3 degrees, brings the levelling step into the comparison
  // along with the clustering. Seats are compared by both column and row.
  EXPECT_EQ(computeGprGridLayout(p.faces, 3000, 4500, p.landmarks),
            computeGprGridLayout(p.faces, 3000, 4500, p.landmarks));
}

}  // namespace
}  // namespace zv
