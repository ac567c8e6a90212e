// Stroke rendering on small generated pictures: brush stamps and dab masks
// against reference images, and the clone, eraser and blur effects by their
// properties (in-place clone, protected areas untouched, committed blur as
// strong as the live brush).
#include "page/optimal_group_photo/retouch/ogp_clone_render.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <QPainter>
#include <QPainterPath>

#include <cmath>
#include <functional>

#include "golden_image.h"
#include "page/optimal_group_photo/retouch/ogp_brush_tip_painter.h"
#include "page/optimal_group_photo/retouch/ogp_dashed_border_painter.h"
#include "service/optimal_group_photo/ogp_clone_stroke_geometry.h"

namespace zv::ogp {
namespace {

using testing_support::expectMatchesGolden;

// Passed to each golden comparison here as the place of its reference picture; the PNG name is
// given separately.
const QString kRetouchRenderGoldens = QStringLiteral("ogp_retouch");

// A smooth two-way ramp: every neighbour differs, so a wrong offset shows.
QImage retouchRenderRamp(int w, int h) {
  // Red restarts at x = 64 and green wraps at y = 52 (52 × 5 = 260, so 4). Up to 64 × 52 no two
  // pixels share a colour, which lets a pixel comparison tell exactly where a copied pixel came
  // from.
  QImage img(w, h, QImage::Format_ARGB32_Premultiplied);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) img.setPixel(x, y, qRgb((x * 4) % 256, (y * 5) % 256, 128));
  return img;
}

// 1-pixel stripes: any blur moves every pixel.
QImage retouchRenderStripes(int w, int h) {
  // Columns alternate with period 2, so two pixels whose x are both even, or both odd, start from
  // the same colour. The blur tests rely on this when they compare how far different pixels moved.
  QImage img(w, h, QImage::Format_ARGB32_Premultiplied);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) img.setPixel(x, y, x % 2 ? qRgb(230, 210, 40) : qRgb(20, 40, 200));
  return img;
}

QImage retouchRenderFlat(int w, int h, QRgb colour) {
  QImage img(w, h, QImage::Format_ARGB32_Premultiplied);
  img.fill(colour);
  return img;
}

// `base` with `draw` painted over it, as the preview shows it.
QImage retouchRenderOver(const QImage& base, const std::function<void(QPainter&)>& draw) {
  // Works on its own copy, so `base` stays unpainted and can serve as the reference in the same
  // test.
  QImage out = base.convertToFormat(QImage::Format_ARGB32_Premultiplied);
  QPainter p(&out);
  draw(p);
  return out;
}

QImage retouchMaskOfDabs(const QList<QPointF>& dabs, const QImage& stamp, QSize size) {
  // A new QImage holds undefined pixels. The transparent fill is needed so that the alpha read
  // back is the dabs' coverage and nothing else.
  QImage mask(size, QImage::Format_ARGB32_Premultiplied);
  mask.fill(Qt::transparent);
  QPainter p(&mask);
  ogpPaintBrushMask(p, dabs, stamp);
  return mask;
}

// Largest difference of the three colour channels; alpha is ignored. The two stripe colours are
// 210 apart: red 210, green 170, blue 160.
int retouchChannelGap(QRgb a, QRgb b) {
  return std::max({std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)), std::abs(qBlue(a) - qBlue(b))});
}

// `points` is a flat list x0, y0, x1, y1, so it needs an even length. Source position and
// protection regions keep their defaults; clone strokes and protected erasers must set them
// afterwards.
OgpCloneStampStroke retouchRenderStroke(int kind, QList<float> points, double radius, double opacity, double hardness) {
  OgpCloneStampStroke s;
  s.kind = kind;
  s.points = std::move(points);
  s.brushRadius = radius;
  s.opacity = opacity;
  s.hardness = hardness;
  return s;
}

TEST(OgpCloneRender, StampSideKeyAndProfile) {
  // The radius is rounded up before doubling: 1.5 gives 2 × 2 + 1 = 5, the same as 2. The outer
  // cases hit the limits: 5000 would give 10001 and is held at 8191, while 0.4 and −3 both end at
  // 3.
  const std::pair<double, int> sides[] = {{0.4, 3}, {1, 3}, {1.5, 5}, {2, 5}, {20, 41}, {5000, 8191}, {-3, 3}};
  for (const auto& [radius, side] : sides) EXPECT_EQ(ogpBrushStampSide(radius), side) << radius;
  EXPECT_EQ(OgpBrushStampCache::keyFor(12.5, 0.35), QStringLiteral("12.50_0.3500"));

  // Hard brush: only 0 or 255, a disc of the radius; soft: full core, fading rim.
  const QByteArray hard = ogpBrushStampPixels(10, 1);
  const QByteArray soft = ogpBrushStampPixels(10, 0.5);
  ASSERT_EQ(hard.size(), 21 * 21 * 4);
  // Reads the fourth byte of a pixel in a 21-wide stamp. The uchar cast matters because a plain
  // char may be signed, and full coverage would then compare as −1 instead of 255.
  auto alpha = [](const QByteArray& px, int col, int row) { return uchar(px[(row * 21 + col) * 4 + 3]); };
  for (int i = 0; i < hard.size(); i += 4) {
    EXPECT_EQ(uchar(hard[i]), 255);
    EXPECT_TRUE(uchar(hard[i + 3]) == 0 || uchar(hard[i + 3]) == 255);
  }
  EXPECT_EQ(alpha(hard, 10, 10), 255);
  EXPECT_EQ(alpha(hard, 19, 10), 255);  // centre 9 from the middle
  EXPECT_EQ(alpha(hard, 20, 10), 0);    // at the radius
  EXPECT_EQ(alpha(soft, 14, 10), 255);  // distance 4, inside the core of 5
  EXPECT_EQ(alpha(soft, 17, 10), 153);  // distance 7: (10 − 7) / 5 of 255
  EXPECT_EQ(alpha(soft, 20, 10), 0);

  OgpBrushStampCache cache;
  const QImage first = cache.getNow(12.5, 0.35);
  // 12.504 and 0.35002 round to the key of the first request, 12.50_0.3500. Equal cacheKey values
  // show that the stored image itself came back, not a second one with the same pixels.
  EXPECT_EQ(cache.get(12.504, 0.35002).result().cacheKey(), first.cacheKey());
  EXPECT_EQ(first.size(), QSize(27, 27));
  cache.dispose();
  EXPECT_EQ(cache.size(), 0);
}

TEST(OgpCloneRender, DabMasksMatchTheirReferences) {
  // Spacing 4 from radius 8 along a straight drag, and a drag of short
  // segments whose spacing carries over from one to the next.
  const QImage stamp = ogpBrushStampImage(8, 0.5);
  const QList<QPointF> straight = cloneStrokeDabCenters({{10, 16}, {40, 16}}, 8);
  // Dabs sit at x = 10, 14, … 38. The next would be at 42, past the end of the drag, so the end
  // point 40 gets no dab of its own.
  ASSERT_EQ(straight.size(), 8);
  EXPECT_EQ(straight[1], QPointF(14, 16));
  expectMatchesGolden(retouchMaskOfDabs(straight, stamp, QSize(52, 32)), kRetouchRenderGoldens, QStringLiteral("dabs_spacing4.png"));
  // Each segment is 3 long, less than the spacing of 4. The dab at 14 lies 1 into the second
  // segment, and the 2 left over there count towards the dab at 18. Measuring afresh from each
  // point would never reach 4.
  const QList<QPointF> carried = cloneStrokeDabCenters({{10, 16}, {13, 16}, {16, 16}, {19, 16}, {22, 16}}, 8);
  EXPECT_EQ(carried, (QList<QPointF>{{10, 16}, {14, 16}, {18, 16}, {22, 16}}));
  expectMatchesGolden(retouchMaskOfDabs(carried, stamp, QSize(40, 32)), kRetouchRenderGoldens, QStringLiteral("dabs_carry.png"));
  // Overlapping soft dabs keep the larger coverage: never above the stamp's own peak.
  const QImage mask = retouchMaskOfDabs(straight, stamp, QSize(52, 32));
  // (12, 16) is 2 from the dabs at 10 and 14, inside their solid core of 0.5 × 8 = 4. (12, 2) is
  // 14 above the line, beyond the radius of 8.
  EXPECT_EQ(qAlpha(mask.pixel(12, 16)), 255);
  EXPECT_EQ(qAlpha(mask.pixel(12, 2)), 0);
}

TEST(OgpCloneRender, CloneCopiesFromTheFirstDabsOffsetWithinTheContent) {
  const QImage image = retouchRenderRamp(64, 48);
  // Hardness 1 gives coverage of 0 or 255 only. With opacity 1 no pixel is a mix, so the tests
  // below can ask for exact equality.
  const QImage stamp = ogpBrushStampImage(6, 1);
  const QList<QPointF> line{{20, 20}, {30, 20}};
  // Source at the first point: the stroke redraws the picture in place.
  const QImage inPlace = retouchRenderOver(image, [&](QPainter& p) {
    ogpPaintCloneStroke(p, image, line, QPointF(20, 20), stamp, 64, 48, 6, 1);
  });
  EXPECT_EQ(inPlace, image);
  // Source 10 to the right: the pixels around (30, 20) appear at (20, 20).
  const QImage moved = retouchRenderOver(image, [&](QPainter& p) {
    ogpPaintCloneStroke(p, image, line, QPointF(30, 20), stamp, 64, 48, 6, 1);
  });
  EXPECT_EQ(moved.pixel(20, 20), image.pixel(30, 20));
  // The offset (10, 0) is set at the first dab and holds for the whole stroke: (28, 22) reads from
  // (38, 22). The next check is 10 below the line, outside the radius of 6, and must keep its old
  // pixel.
  EXPECT_EQ(moved.pixel(28, 22), image.pixel(38, 22));
  EXPECT_EQ(moved.pixel(20, 30), image.pixel(20, 30));
  // Opacity above 1 draws as 1.
  const QImage over = retouchRenderOver(image, [&](QPainter& p) {
    ogpPaintCloneStroke(p, image, line, QPointF(30, 20), stamp, 64, 48, 6, 1.5);
  });
  EXPECT_EQ(over, moved);
  // Entirely outside the content: nothing; half outside: cut at the border.
  QImage outside = retouchRenderOver(image, [&](QPainter& p) {
    ogpPaintCloneStroke(p, image, {{-30, -30}, {-20, -30}}, QPointF(10, 10), stamp, 64, 48, 6, 1);
  });
  EXPECT_EQ(outside, image);
  // The squares reach from 60 − 6 = 54 past the right border, so the width is cut to 64 − 54 = 10.
  // Vertically 10 ± 6 fits inside and gives 4 to 16.
  EXPECT_TRUE(ogpStrokeBounds(cloneStrokeDabCenters({{60, 10}, {70, 10}}, 6), 6, 64, 48) == QRect(54, 4, 10, 12));
  // No radius, no points: nothing.
  const QImage none = retouchRenderOver(image, [&](QPainter& p) {
    ogpPaintCloneStroke(p, image, line, QPointF(30, 20), stamp, 64, 48, 0, 1);
    ogpPaintCloneStroke(p, image, {}, QPointF(30, 20), stamp, 64, 48, 6, 1);
  });
  EXPECT_EQ(none, image);
}

TEST(OgpCloneRender, EraserLeavesItsProtectionRegionsUntouched) {
  const QImage edited = retouchRenderRamp(64, 48);
  const QImage unedited = retouchRenderFlat(64, 48, qRgb(250, 250, 250));
  const QImage stamp = ogpBrushStampImage(10, 1);
  const QList<QPointF> dab{{32, 24}, {32.5, 24}};
  // A dab entirely inside an ellipse changes nothing.
  const QList<OgpEraserProtectionRegion> around{{1, OgpEraserProtectionShape::ellipse, QRectF(12, 4, 40, 40)}};
  EXPECT_EQ(retouchRenderOver(edited, [&](QPainter& p) {
              ogpPaintEraserStroke(p, unedited, dab, stamp, around, 64, 48, 10, 1);
            }),
            edited);
  // Half inside: the right half keeps the edit, the left half shows the photo.
  const QList<OgpEraserProtectionRegion> half{{2, OgpEraserProtectionShape::ellipse, QRectF(32, 8, 32, 32)}};
  const QImage erased = retouchRenderOver(edited, [&](QPainter& p) {
    ogpPaintEraserStroke(p, unedited, dab, stamp, half, 64, 48, 10, 1);
  });
  // The points in both loops lie within the brush radius of 10. Pixels that keep the edit in the
  // second loop therefore do so because of the region, not because the brush misses them.
  for (const QPoint at : {QPoint(24, 24), QPoint(30, 24), QPoint(31, 20)})
    EXPECT_EQ(erased.pixel(at), unedited.pixel(at)) << at.x() << "," << at.y();
  for (const QPoint at : {QPoint(34, 24), QPoint(40, 24), QPoint(36, 20)})
    EXPECT_EQ(erased.pixel(at), edited.pixel(at)) << at.x() << "," << at.y();
  expectMatchesGolden(erased, kRetouchRenderGoldens, QStringLiteral("eraser_half_protected.png"));

  // A committed eraser stroke cuts out the regions it carries.
  OgpCloneStampStroke stroke = retouchRenderStroke(1, {32, 24, 32.5f, 24}, 10, 1, 1);
  stroke.protectionRegions = half;
  OgpBrushStampCache stamps;
  // The null blur source stands for the intermediate image. The result is a transparent layer, so
  // it has to be drawn over the edited picture before it can be compared with the live stroke.
  const QImage committed = ogpRenderCommittedStrokes({stroke}, {edited, {}, unedited}, stamps, 64, 48);
  EXPECT_EQ(retouchRenderOver(edited, [&](QPainter& p) { p.drawImage(0, 0, committed); }), erased);
  // Without the unedited photo an eraser draws nothing.
  const QImage without = ogpRenderCommittedStrokes({stroke}, {edited, {}, {}}, stamps, 64, 48);
  EXPECT_EQ(retouchRenderOver(edited, [&](QPainter& p) { p.drawImage(0, 0, without); }), edited);
}

TEST(OgpCloneRender, ACommittedBlurStrokeWeighsAsTheLiveBrushShowedIt) {
  const QImage image = retouchRenderStripes(48, 32);
  const QImage stamp = ogpBrushStampImage(8, 0.5);
  OgpBrushStampCache stamps;
  for (const double o : {0.2, 0.5, 0.8, 1.0}) {
    SCOPED_TRACE(o);
    const QImage live = retouchRenderOver(image, [&](QPainter& p) {
      ogpPaintBlurStroke(p, image, {{16, 16}, {32, 16}}, stamp, nullptr, 48, 32, 8, o);
    });
    // The committed path gets its stamp from the cache by the stroke's own radius and hardness, so
    // 8 and 0.5 must match the live stamp above. With a single stroke the mean opacity is `o`
    // itself.
    const QImage picture =
        ogpRenderCommittedStrokes({retouchRenderStroke(2, {16, 16, 32, 16}, 8, o, 0.5)}, {image, {}, {}}, stamps, 48, 32);
    const QImage committed = retouchRenderOver(image, [&](QPainter& p) { p.drawImage(0, 0, picture); });
    int worst = 0;
    int moved = 0;
    for (int y = 0; y < 32; ++y)
      for (int x = 0; x < 48; ++x) {
        worst = std::max(worst, retouchChannelGap(live.pixel(x, y), committed.pixel(x, y)));
        moved += live.pixel(x, y) != image.pixel(x, y);
      }
    // One step per channel is allowed for rounding, since the committed blur passes through an
    // 8-bit layer first. The count below keeps the test from passing when neither path blurs
    // anything.
    EXPECT_LE(worst, 1);
    EXPECT_GT(moved, 100);
  }
  // Strength 0 blurs with weight 0: nothing changes.
  EXPECT_EQ(retouchRenderOver(image, [&](QPainter& p) {
              ogpPaintBlurStroke(p, image, {{16, 16}, {32, 16}}, stamp, nullptr, 48, 32, 8, 0);
            }),
            image);
}

TEST(OgpCloneRender, CommittedBlurStrokesShareOneSigmaAndComeLast) {
  const QImage image = retouchRenderStripes(64, 32);
  OgpBrushStampCache stamps;
  // The strokes reach x = 4 to 32 and 32 to 60, so neither blurs the other's pixels. Their shared
  // sigma comes from the mean opacity (0.2 + 0.8) / 2 = 0.5.
  const OgpCloneStampStroke faint = retouchRenderStroke(2, {12, 16, 24, 16}, 8, 0.2, 0.5);
  const OgpCloneStampStroke strong = retouchRenderStroke(2, {40, 16, 52, 16}, 8, 0.8, 0.5);
  const QImage picture = ogpRenderCommittedStrokes({faint, strong}, {image, {}, {}}, stamps, 64, 32);
  const QImage shown = retouchRenderOver(image, [&](QPainter& p) { p.drawImage(0, 0, picture); });
  expectMatchesGolden(shown, kRetouchRenderGoldens, QStringLiteral("blur_two_strokes.png"));
  // The 0.2 stroke moves its pixels a quarter as far as the 0.8 one.
  const double faintMove = retouchChannelGap(shown.pixel(18, 16), image.pixel(18, 16));
  const double strongMove = retouchChannelGap(shown.pixel(46, 16), image.pixel(46, 16));
  EXPECT_NEAR(faintMove / strongMove, 0.25, 0.05);

  // A blur listed before a clone still blurs the cloned pixels.
  OgpCloneStampStroke clone = retouchRenderStroke(0, {18, 16, 24, 16}, 6, 1, 1);
  clone.sourceX = 40;
  clone.sourceY = 16;
  // Same two strokes in both orders. The pictures must be equal because blur strokes are held back
  // until the others are drawn, wherever they stand in the list.
  const QImage blurFirst = ogpRenderCommittedStrokes({faint, clone}, {image, {}, {}}, stamps, 64, 32);
  const QImage cloneFirst = ogpRenderCommittedStrokes({clone, faint}, {image, {}, {}}, stamps, 64, 32);
  EXPECT_EQ(blurFirst, cloneFirst);
}

TEST(OgpRetouchPainters, BrushTipAndDashedOutline) {
  // The expected values are half the shorter side times the second argument, held within 0.1 to 1:
  // 18 × 0.1 = 1.8, 10 × 1 = 10 and 9 × 0.9 = 8.1.
  EXPECT_DOUBLE_EQ(ogpBrushTipRadius(QSizeF(36, 36), 0), 1.8);
  EXPECT_DOUBLE_EQ(ogpBrushTipRadius(QSizeF(36, 20), 2), 10);
  EXPECT_DOUBLE_EQ(ogpBrushTipRadius(QSizeF(18, 18), 0.9), 8.1);
  auto tip = [](double hardness) {
    QImage img(40, 40, QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::transparent);
    QPainter p(&img);
    ogpPaintBrushTip(p, QPointF(20, 20), 16, hardness);
    return img;
  };
  // 1.2 draws as 1, a solid disc; 0 fades from the centre outward.
  EXPECT_EQ(tip(1.2), tip(1));
  EXPECT_EQ(qAlpha(tip(1).pixel(30, 20)), 255);
  const QImage soft = tip(0);
  // The three pixels lie 2, 8 and 14 from the centre, all within the radius of 16, so coverage
  // must fall at each step.
  EXPECT_GT(qAlpha(soft.pixel(22, 20)), qAlpha(soft.pixel(28, 20)));
  EXPECT_GT(qAlpha(soft.pixel(28, 20)), qAlpha(soft.pixel(34, 20)));

  // A 40 × 31 box: dashes start every 7 along the outline and none runs past it.
  const QList<QPolygonF> dashes = ogpDashedOutline(QRectF(0, 0, 40, 31), 4);
  QPainterPath outline;
  outline.addRoundedRect(QRectF(0, 0, 40, 31), 4, 4);
  const double length = outline.length();
  // The outline is about 142 − 32 + 8π ≈ 135.1 long, and 135.1 / 7 ≈ 19.3 gives 20 dashes. The
  // last starts at 133 and is cut short at the end of the outline.
  EXPECT_EQ(dashes.size(), int(std::ceil(length / 7)));
  for (const QPolygonF& dash : dashes) {
    double along = 0;
    // A dash that rounds a corner is a polyline, so its length is the sum of its pieces, not the
    // distance between its ends.
    for (int i = 1; i < dash.size(); ++i) along += QLineF(dash[i - 1], dash[i]).length();
    EXPECT_LE(along, 4.01);
    for (const QPointF& p : dash) EXPECT_TRUE(QRectF(-0.01, -0.01, 40.02, 31.02).contains(p));
  }
}

// Guards the live brush's partial redraw: painting only the changed area must give exactly the
// pixels a full redraw would put there, and touch nothing else.
TEST(OgpCloneRender, ToolDabsDrawnInsideAnAreaMatchTheWholeStrokeThere) {
  const QImage image = retouchRenderStripes(96, 64);
  const QImage unedited = retouchRenderRamp(96, 64);
  const OgpStrokeRasters rasters{image, {}, unedited};
  const QImage stamp = ogpBrushStampImage(9, 0.5);
  const QList<QPointF> dabs = cloneStrokeDabCenters({QPointF(12, 30), QPointF(80, 36)}, 9);
  // The region spans x 40 to 54 and y 22 to 36, inside the area below, so the eraser case also
  // compares protected pixels.
  const QList<OgpEraserProtectionRegion> regions{{1, OgpEraserProtectionShape::ellipse, QRectF(40, 22, 14, 14)}};
  const QRect area(31, 18, 23, 27);
  const struct {
    const char* name;
    int kind;
  } kinds[] = {{"clone", 0}, {"eraser", 1}, {"blur", 2}};
  for (const auto& k : kinds) {
    SCOPED_TRACE(k.name);
    const auto paint = [&](const QRect& within) {
      QImage layer(96, 64, QImage::Format_ARGB32_Premultiplied);
      layer.fill(Qt::transparent);
      QPainter p(&layer);
      // The clone offset is fractional on purpose of the check: a partial draw that rounded its
      // origin to the area's corner would sample the source differently from the whole stroke.
      ogpPaintToolDabs(p, k.kind, rasters, nullptr, dabs, QPointF(-6.5, 3.25), stamp, regions, 96, 64, 9, 0.8, within);
      return layer;
    };
    const QImage whole = paint(QRect(0, 0, 96, 64));
    const QImage part = paint(area);
    int inside = 0;
    for (int y = 0; y < 64; ++y) {
      for (int x = 0; x < 96; ++x) {
        if (area.contains(x, y)) {
          // No tolerance here, even for blur. Pixels at the area's edge must still be blurred with
          // neighbours outside it, or they would differ from the whole stroke.
          ASSERT_EQ(part.pixel(x, y), whole.pixel(x, y)) << x << "," << y;
          inside += qAlpha(whole.pixel(x, y)) > 0 ? 1 : 0;
        } else {
          ASSERT_EQ(part.pixel(x, y), 0u) << "nothing outside the area, at " << x << "," << y;
        }
      }
    }
    // Two empty layers would also be equal, so enough painted pixels are required inside the area.
    EXPECT_GT(inside, 100) << "the stroke crosses the area";
  }
}

TEST(OgpCloneRender, OverlappingDabsKeepTheLargerCoverageAsTheEnginesReplayDoes) {
  // With hardness 0 the coverage fades from the centre outward, so dabs 7 apart with radius 10
  // overlap where both are partly transparent.
  const QImage stamp = ogpBrushStampImage(10, 0);
  const QImage one = retouchMaskOfDabs({QPointF(20, 20)}, stamp, QSize(48, 40));
  const QImage other = retouchMaskOfDabs({QPointF(27, 20)}, stamp, QSize(48, 40));
  const QImage both = retouchMaskOfDabs({QPointF(20, 20), QPointF(27, 20)}, stamp, QSize(48, 40));
  int overlapping = 0;
  for (int y = 10; y < 30; ++y) {
    for (int x = 12; x < 36; ++x) {
      const int a = qAlpha(one.pixel(x, y)), b = qAlpha(other.pixel(x, y));
      // Ordinary source-over would add up instead: two coverages of 128 would give about 192,
      // where the larger one stays at 128.
      const int expected = std::max(a, b);
      EXPECT_NEAR(qAlpha(both.pixel(x, y)), expected, 1) << x << "," << y;
      EXPECT_EQ(qRed(both.pixel(x, y)), qAlpha(both.pixel(x, y))) << "white, premultiplied";
      // Where one dab has no coverage, adding and taking the larger give the same value. Only
      // pixels where both are clearly above 0 tell the two apart, so the test asks for more than
      // 30 of them.
      overlapping += a > 20 && b > 20 ? 1 : 0;
    }
  }
  EXPECT_GT(overlapping, 30) << "the dabs overlap where both are soft";
}

}  // namespace
}  // namespace zv::ogp
