// The AI region edit's geometry: selections snapped between preview and
// full-resolution pixels, the aspect table, and the working rectangle.
#include "service/optimal_group_photo/ogp_ai_inpaint_working_rect.h"

#include <gtest/gtest.h>

#include <cmath>

#include "service/optimal_group_photo/ogp_ai_inpaint_defaults.h"

namespace zv::ogp {
namespace {

RectD ltrb(double l, double t, double r, double b) { return {l, t, r - l, b - t}; }

TEST(OgpAiInpaintSelection, SnapToPixelsGrowsOutwardAndKeepsOnePixel) {
  struct Row {
    RectD in;
    std::optional<double> maxW, maxH;
    RectD out;
  };
  const Row rows[] = {
      {ltrb(10.2, 5.7, 20.1, 5.9), {}, {}, ltrb(10, 5, 21, 6)},
      {ltrb(-3.5, -0.2, 7.1, 8), 100.0, 50.0, ltrb(0, 0, 8, 8)},
      // Wholly right of the limit: pinned to it, one pixel beyond.
      {ltrb(120, 5, 130, 9), 100.0, 50.0, ltrb(100, 5, 101, 9)},
      {ltrb(4, 4, 4, 4), {}, {}, ltrb(4, 4, 5, 5)},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(::testing::Message() << r.in.left << "," << r.in.top);
    EXPECT_EQ(ogpSnapRectToPixels(r.in, r.maxW, r.maxH), r.out);
  }
}

// 6000 × 4000 shown as 3000 × 2000: one preview pixel is two image pixels.
TEST(OgpAiInpaintSelection, NormalisedSelectionIsWholePreviewPixelsOnEvenImageEdges) {
  const double s = 0.5;
  const RectD inputs[] = {ltrb(10.3, 7.6, 110.5, 57.7), ltrb(0.4, 0.4, 48.6, 48.6), ltrb(2951.2, 1950.9, 2999.9, 1999.9),
                          ltrb(1234.49, 777.51, 1500.01, 1001.99)};
  for (const RectD& in : inputs) {
    SCOPED_TRACE(::testing::Message() << in.left << "," << in.top);
    const RectD n = ogpNormalizePreviewSelectionRect(in, s, s, 2000, 3000);
    for (double v : {n.left, n.top, n.width, n.height}) EXPECT_EQ(v, std::round(v));
    EXPECT_GE(n.left, 0);
    EXPECT_GE(n.top, 0);
    EXPECT_LE(n.right(), 3000);
    EXPECT_LE(n.bottom(), 2000);
    const RectD full = ogpFullResRectFromPreviewAxis(n, s, s);
    for (double v : {full.left, full.top, full.right(), full.bottom()}) EXPECT_EQ(std::fmod(v, 2.0), 0.0) << v;
    EXPECT_EQ(full, (RectD{n.left * 2, n.top * 2, n.width * 2, n.height * 2}));
    // Normalising again changes nothing.
    EXPECT_EQ(ogpNormalizePreviewSelectionRect(n, s, s, 2000, 3000), n);
  }
  // A worked case: (20.6, 15.2)+(200.4 × 100.2) in the image becomes 202 × 102 at (20, 16).
  EXPECT_EQ(ogpNormalizePreviewSelectionRect(RectD{10.3, 7.6, 100.2, 50.1}, s, s, 2000, 3000),
            (RectD{10, 8, 101, 51}));
}

TEST(OgpAiInpaintSelection, SelectionAcrossThePreviewEdgeIsPulledInside) {
  const RectD n = ogpNormalizePreviewSelectionRect(ltrb(2900, -40, 3100.4, 120), 0.5, 0.5, 2000, 3000);
  EXPECT_EQ(n.right(), 3000);
  EXPECT_EQ(n.top, 0);
  EXPECT_GE(n.left, 0);
  EXPECT_LE(n.width, 3000);
}

TEST(OgpAiInpaintSelection, AspectTableTakesTheNearestAndEarlierOnTies) {
  struct Row {
    double w, h;
    const char* label;
  };
  const Row rows[] = {{1000, 1000, "1:1"}, {1920, 1080, "16:9"}, {0, 500, "1:1"},   {500, -1, "1:1"},
                      {1400, 1000, "4:3"}, {3000, 1000, "21:9"}, {600, 1000, "9:16"}, {1000, 1500, "2:3"}};
  for (const Row& r : rows) {
    SCOPED_TRACE(r.label);
    EXPECT_EQ(ogpGeminiAspectForPatch(r.w, r.h).label, QString::fromLatin1(r.label));
  }
  // Every value is its label's quotient, so an exact ratio finds its own row.
  for (const char* label : {"1:1", "2:3", "3:2", "3:4", "4:3", "4:5", "5:4", "9:16", "16:9", "21:9"}) {
    const QStringList parts = QString::fromLatin1(label).split(QLatin1Char(':'));
    const double a = parts[0].toDouble(), b = parts[1].toDouble();
    const OgpGeminiAspect found = ogpGeminiAspectForPatch(a, b);
    EXPECT_EQ(found.label, QString::fromLatin1(label));
    EXPECT_EQ(found.ratio, a / b) << label;
  }
}

TEST(OgpAiInpaintWorkingRect, SelectionGrowsByTheMarginAndSwitchesToTheWholePhotoOnlyAboveTheShare) {
  // Preview equals the image here: 1000 × 1000.
  struct Row {
    RectD selection;
    RectD working;
  };
  const Row rows[] = {
      {ltrb(400, 400, 500, 450), ltrb(352, 352, 548, 498)},
      {ltrb(10, 20, 60, 70), ltrb(0, 0, 108, 118)},
      // Grown and clamped to 1000 × 800: exactly 0.8 of the photo stays.
      {ltrb(0, 0, 1000, 752), ltrb(0, 0, 1000, 800)},
      {ltrb(0, 0, 1000, 753), ltrb(0, 0, 1000, 1000)},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(::testing::Message() << r.selection.bottom());
    const OgpInpaintWorkingRectPlan plan = buildOgpInpaintWorkingRectPlan({}, 1000, 1000, {}, r.selection, {}, 1000, 1000);
    EXPECT_EQ(plan.workingRect, r.working);
  }
}

OgpFaceModel workingRectFace(double x, double y, double side) {
  OgpFaceModel f;
  f.id = qint64(x);
  f.x = x;
  f.y = y;
  f.width = side;
  f.height = side;
  return f;
}

OgpAiInpaintEdit workingRectPriorEdit(qint64 id, const RectD& crop) {
  OgpAiInpaintEdit e;
  e.id = id;
  e.cropLeft = crop.left;
  e.cropTop = crop.top;
  e.cropWidth = crop.width;
  e.cropHeight = crop.height;
  return e;
}

TEST(OgpAiInpaintWorkingRect, OnlyWhatReachesTheSelectionWidensButTheFinalRectangleDecidesTheMembers) {
  // 4000 × 3000 photo shown as 2000 × 1500: selection (500, 500)-(600, 600)
  // in the preview is (1000, 1000)-(1200, 1200) in the image.
  const RectD selection = ltrb(500, 500, 600, 600);
  OgpInpaintFaceReplaceContext near;
  near.pair.targetFaceId = 1;
  near.target = workingRectFace(2000, 1000, 100);
  const std::optional<OgpRoi> probe = ogpInpaintFacePasteRoiFull(near, 3000, 4000);
  ASSERT_TRUE(probe);
  // Moved by whole pixels so that its paste region starts 20 px right of the
  // selection: it does not widen the rectangle, but lies in the 48 px margin.
  near.target = workingRectFace(2000 + 1220 - probe->left, 1000, 100);
  ASSERT_EQ(ogpInpaintFacePasteRoiFull(near, 3000, 4000)->left, 1220);
  OgpInpaintFaceReplaceContext far;
  far.pair.targetFaceId = 2;
  far.target = workingRectFace(3500, 2500, 40);
  const OgpAiInpaintEdit overlapping = workingRectPriorEdit(7, ltrb(1150, 900, 1300, 1100));
  const OgpAiInpaintEdit elsewhere = workingRectPriorEdit(8, ltrb(100, 100, 200, 200));
  OgpCloneStampStroke clone;
  clone.points = {550, 550, 560, 550};
  clone.brushRadius = 5;
  clone.kind = 0;
  clone.sourceX = 300;  // copies from 250 preview px to the left
  clone.sourceY = 550;
  clone.commitSeq = 3;

  const OgpInpaintWorkingRectPlan plan = buildOgpInpaintWorkingRectPlan(
      {near, far}, 3000, 4000, {elsewhere, overlapping}, selection, {clone}, 1500, 2000);
  // Widened by the AI edit to (1000, 900)-(1300, 1200) and by the clone's
  // source to x = 1100 - 500 - 10, then the margin.
  EXPECT_EQ(plan.workingRect, ltrb(590 - 48, 900 - 48, 1300 + 48, 1200 + 48));
  ASSERT_EQ(plan.pairs.size(), 1);
  EXPECT_EQ(plan.pairs[0].targetFaceId, 1);
  ASSERT_EQ(plan.priorEdits.size(), 1);
  EXPECT_EQ(plan.priorEdits[0].id, 7);
  ASSERT_EQ(plan.strokes.size(), 1);
  EXPECT_EQ(plan.snappedSelection, ltrb(1000, 1000, 1200, 1200));
  EXPECT_EQ(plan.previewWidth, 2000);
  EXPECT_EQ(plan.previewHeight, 1500);
}

TEST(OgpAiInpaintWorkingRect, SnappedSelectionStartsFromTheUnclampedSelection) {
  // Half outside the preview to the right: the working rectangle uses the
  // clamped part, the snapped selection the grid snap of the whole.
  const OgpInpaintWorkingRectPlan plan =
      buildOgpInpaintWorkingRectPlan({}, 3000, 4000, {}, ltrb(1900, 100, 2100, 200), {}, 1500, 2000);
  EXPECT_EQ(plan.workingRect.right(), 4000);
  EXPECT_EQ(plan.workingRect.left, 3800 - 48);
  EXPECT_EQ(plan.snappedSelection, ltrb(3600, 200, 4000, 400));
}

TEST(OgpAiInpaintWorkingRect, StrokeInfluenceCoversDabsAndACloneSource) {
  OgpCloneStampStroke blur;
  blur.points = {100, 100};
  blur.brushRadius = 4;
  blur.kind = 2;
  blur.sourceX = 10;
  EXPECT_EQ(ogpInpaintStrokeInfluenceFull(blur, 0.5, 0.5), (OgpRoi{192, 192, 208, 208}));
  OgpCloneStampStroke clone = blur;
  clone.kind = 0;
  clone.sourceX = 110;
  clone.sourceY = 90;
  EXPECT_EQ(ogpInpaintStrokeInfluenceFull(clone, 0.5, 0.5), (OgpRoi{192, 172, 228, 208}));
  OgpCloneStampStroke empty;
  EXPECT_TRUE(ogpInpaintStrokeInfluenceFull(empty, 0.5, 0.5).isEmpty());
  EXPECT_FALSE(ogpInpaintRoisIntersect({0, 0, 10, 10}, {10, 0, 20, 10}));
  EXPECT_TRUE(ogpInpaintRoisIntersect({0, 0, 10, 10}, {9.5, 0, 20, 10}));
}

}  // namespace
}  // namespace zv::ogp
