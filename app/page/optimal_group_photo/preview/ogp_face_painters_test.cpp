// The face squares, labels and dimming of the group-photo preview, painted
// into generated canvases and read back pixel by pixel.
#include "page/optimal_group_photo/preview/ogp_closed_eye_dim_painter.h"
#include "page/optimal_group_photo/preview/ogp_dim_veil_cache.h"
#include "page/optimal_group_photo/preview/ogp_dimmed_photo.h"
#include "page/optimal_group_photo/preview/ogp_face_box_painter.h"

#include "ogp_pose_faces.h"
#include "utils/ogp_face_geometry.h"

#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <initializer_list>

namespace zv::ogp {
namespace {

using testing_support::ogpPoseFace;

// Sets only the id and the box, leaving the other fields at their defaults; the tests use it as a
// face without an issue mark.
OgpFaceModel paintersPlainFace(qint64 id, double x, double y, double w, double h) {
  OgpFaceModel f;
  f.id = id;
  f.x = x;
  f.y = y;
  f.width = w;
  f.height = h;
  return f;
}

// Closed-eyed faces at `origins` and one plain face, highlighted over a
// 400 × 400 photo: the veil fixture of the cached and darkened drawings.
OgpClosedEyeDimOverlayPainter paintersHighlightedDim(std::initializer_list<QPointF> origins) {
  OgpClosedEyeDimOverlayPainter dim;
  for (const QPointF origin : origins) {
    // Ids follow the list's length and so run 1, 2, 3 and on; the plain face's 9 stays unique for
    // up to eight origins.
    OgpFaceModel f = ogpPoseFace(dim.faces.size() + 1, {.originX = origin.x(), .originY = origin.y()});
    f.hasClosedEye = true;
    dim.faces << f;
  }
  // Kept last, so tests that shorten the list from its end drop this face first. It has no mark
  // and must not open a hole in the veil.
  dim.faces << paintersPlainFace(9, 60, 260, 60, 60);
  dim.logicalSize = QSizeF(400, 400);
  dim.previewSize = QSizeF(400, 400);
  dim.highlightActive = true;
  return dim;
}

// A 360 × 300 frame filled with `fill`, painted as the viewport paints:
// clipped to its rectangle, then offset and scaled.
QImage paintersViewFrame(QColor fill, const QTransform& view, const std::function<void(QPainter&)>& paint,
                         bool smooth = false) {
  QImage canvas(360, 300, QImage::Format_ARGB32_Premultiplied);
  canvas.fill(fill);
  QPainter painter(&canvas);
  // The clip is set before the transform, so it is measured in frame pixels. Set afterwards it
  // would be scaled and moved with the photo, and the painters' culling would see a different
  // view.
  painter.setClipRect(canvas.rect());
  painter.setTransform(view);
  if (smooth) painter.setRenderHint(QPainter::SmoothPixmapTransform);
  paint(painter);
  return canvas;
}

// The flag set here is what gives the face its mark: the same pose without it serves as the
// unmarked face in the style test.
OgpFaceModel paintersClosedEyeFace(qint64 id) {
  OgpFaceModel f = ogpPoseFace(id, {.originX = 200, .originY = 200});
  f.hasClosedEye = true;
  return f;
}

// Counts exact matches, so antialiased pixels blended with the background are left out.
int paintersCountPixels(const QImage& image, QRgb colour) {
  int n = 0;
  for (int y = 0; y < image.height(); ++y) {
    for (int x = 0; x < image.width(); ++x) n += image.pixel(x, y) == colour ? 1 : 0;
  }
  return n;
}

TEST(OgpFaceBoxPainter, BaseStrokeKeepsTwoScreenPixelsWithinItsClamp) {
  // Traced: 2 / 0.1 = 20 is inside the clamp, 2 / 0.01 = 200 is cut to 80, 2 / 4 = 0.5 is raised
  // to 1, and the scales 0 and -3 count as 1 and give 2.
  const struct {
    double scale, stroke;
  } cases[] = {{4, 1}, {0.1, 20}, {1, 2}, {0.01, 80}, {10, 1}, {0, 2}, {-3, 2}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.scale);
    EXPECT_DOUBLE_EQ(ogpFaceBoxBaseStroke(c.scale), c.stroke);
  }
}

// Asks styleFor directly, without painting. The rows cover both orders of precedence: replaced
// over issue, and highlight over boxesShown.
TEST(OgpFaceBoxPainter, ColourEmphasisAndLabelFollowTheMarksAndTheHighlight) {
  const OgpFaceModel plain = paintersPlainFace(1, 10, 10, 50, 50);
  const OgpFaceModel posed = ogpPoseFace(2, {.originX = 200, .originY = 200});  // frontal: no mark
  const OgpFaceModel closed = paintersClosedEyeFace(3);
  struct Case {
    const char* what;
    OgpFaceModel face;
    bool boxesShown, highlight, hovered, replaced;
    std::optional<QRgb> colour;  // none: not drawn
    bool emphasised;
    QString label;
  } cases[] = {
      {"plain face, boxes shown", plain, true, false, false, false, 0xFFFFFFFF, false, {}},
      {"hovered plain face", plain, true, false, true, false, 0xFF00E64B, false, {}},
      {"replaced, highlight off", plain, true, false, false, true, 0xFF00E64B, false, {}},
      {"boxes hidden, not hovered", plain, false, false, false, false, std::nullopt, false, {}},
      {"boxes hidden, hovered", plain, false, false, true, false, 0xFF00E64B, false, {}},
      {"highlight: closed eyes", closed, true, true, false, false, 0xFFFF4444, true, QStringLiteral("闭眼")},
      {"highlight: closed eyes hovered", closed, true, true, true, false, 0xFFFF8888, true, QStringLiteral("闭眼")},
      {"highlight: replaced beats the issue", closed, true, true, false, true, 0xFF00E64B, true, QStringLiteral("已换")},
      {"highlight: replaced hovered", plain, false, true, true, true, 0xFF66FF99, true, QStringLiteral("已换")},
      {"highlight: unmarked face is hidden", posed, true, true, false, false, std::nullopt, false, {}},
      {"highlight: unmarked hovered face", posed, true, true, true, false, 0xFF00E64B, false, {}},
  };
  // A new painter per row keeps the hover and the replaced set of one row from leaking into the
  // next.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    OgpFaceBoxPainter p;
    p.faces = {c.face};
    p.boxesShown = c.boxesShown;
    p.highlightActive = c.highlight;
    if (c.hovered) p.hoveredFaceId = c.face.id;
    if (c.replaced) p.replacedFaceIds = {c.face.id};
    const std::optional<OgpFaceBoxStyle> style = p.styleFor(c.face);
    // An assertion rather than an expectation, because the lines below dereference both optionals
    // once the style is present.
    ASSERT_EQ(style.has_value(), c.colour.has_value());
    if (!style) continue;
    EXPECT_EQ(style->color.rgba(), *c.colour);
    EXPECT_EQ(style->emphasised, c.emphasised);
    // A missing label and an empty one compare equal here, so rows without a label can leave the
    // string empty.
    EXPECT_EQ(style->label.value_or(QString()), c.label);
  }
}

TEST(OgpFaceBoxPainter, DrawsTheSquareAtItsEdgeAndWidensTheHoveredFace) {
  // Canvas at the image's own size: the 100 × 60 box at (200, 300) has its
  // square at x 185..315, y 265..395.
  OgpFaceBoxPainter p;
  p.faces = {paintersPlainFace(7, 200, 300, 100, 60)};
  p.logicalSize = QSizeF(600, 500);
  p.previewSize = QSizeF(600, 500);
  p.baseStroke = 2;
  // Paints a copy of `p`, so the hovered id of one rendering does not carry over to the next.
  const auto render = [&](std::optional<qint64> hovered) {
    QImage canvas(600, 500, QImage::Format_ARGB32);
    canvas.fill(Qt::black);
    QPainter painter(&canvas);
    OgpFaceBoxPainter q = p;
    q.hoveredFaceId = hovered;
    q.paint(painter, QSizeF(600, 500));
    return canvas;
  };
  const QImage plain = render(std::nullopt);
  // The 2-pixel stroke is centred on x = 185 and spans 184 to 186, so pixel 185 is fully covered
  // and pure white. Row 330 is the middle of the square, far from the rounded corners.
  EXPECT_EQ(plain.pixel(185, 330), 0xFFFFFFFF);   // left edge, halfway down
  EXPECT_EQ(plain.pixel(315, 330) | 0xFF000000, 0xFFFFFFFF);
  EXPECT_EQ(plain.pixel(250, 330), 0xFF000000);   // inside stays untouched
  EXPECT_EQ(plain.pixel(175, 330), 0xFF000000);   // outside too
  const QImage hovered = render(7);
  // Only the green channel is checked, against the E6 of the hover colour; white would give FF.
  EXPECT_EQ(qGreen(hovered.pixel(185, 330)), 0xE6);
  // 1.4 times the width covers more of the canvas.
  int plainLit = 0, hoveredLit = 0;
  // The plain stroke touches two pixel columns, 184 and 185. The hovered one is 2.8 wide, spans
  // 183.6 to 186.4 and reaches into four. The hover green has no red, so each picture is counted
  // in a channel its own colour has.
  for (int x = 180; x < 191; ++x) {
    plainLit += qRed(plain.pixel(x, 330)) > 0 ? 1 : 0;
    hoveredLit += qGreen(hovered.pixel(x, 330)) > 0 ? 1 : 0;
  }
  EXPECT_GT(hoveredLit, plainLit);
}

TEST(OgpFaceBoxPainter, PartialStrokeDrawsThatShareOfTheOutline) {
  OgpFaceBoxPainter p;
  p.faces = {paintersClosedEyeFace(3)};
  p.logicalSize = QSizeF(500, 500);
  p.previewSize = QSizeF(500, 500);
  p.baseStroke = 2;
  // Stroke progress applies to emphasised faces only, so without the highlight the outline would
  // come out whole at any progress.
  p.highlightActive = true;
  // Keeps the label out of the full rendering, so what changes between the pictures is the outline
  // alone.
  p.labelProgress = 0;
  const auto litAt = [&](double progress) {
    QImage canvas(500, 500, QImage::Format_ARGB32);
    canvas.fill(Qt::black);
    QPainter painter(&canvas);
    OgpFaceBoxPainter q = p;
    q.strokeProgress = progress;
    q.paint(painter, QSizeF(500, 500));
    // Painting is finished before the canvas is read.
    painter.end();
    return paintersCountPixels(canvas, 0xFFFF4444);
  };
  const int full = litAt(1);
  // Makes sure that the outline is really there: a count of zero would make the ratio below
  // meaningless.
  ASSERT_GT(full, 200);
  EXPECT_EQ(litAt(0), 0);
  const double half = double(litAt(0.5)) / full;
  // The band around 0.5 is wide because exact colour matches depend on how the edges fall on the
  // pixel grid, and straight sides and round corners differ in that.
  EXPECT_GT(half, 0.35);
  EXPECT_LT(half, 0.65);
}

// The squares near the edges force the clamps: centred at x = -10 the label is pushed right to 0,
// centred at x = 1000 it is pushed left until it ends at 1000, and with its top at 2 there is no
// room above, so it stops at 0.
TEST(OgpFaceBoxPainter, LabelStaysInsideTheCanvasAndAtElevenScreenPixels) {
  const QSizeF canvas(1000, 800);
  struct Case {
    const char* what;
    QRectF square;
    double scale;
  } cases[] = {
      {"middle", {400, 400, 100, 100}, 1},
      {"near the left edge", {-30, 400, 40, 40}, 1},
      {"near the right edge", {980, 400, 40, 40}, 1},
      {"near the top", {400, 2, 100, 100}, 1},
      {"zoomed in", {400, 400, 100, 100}, 1.5},
      {"zoomed out", {400, 400, 100, 100}, 0.25},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const OgpFaceLabelGeometry g = ogpFaceLabelGeometry(c.square, QStringLiteral("闭眼"), canvas, c.scale, 0);
    EXPECT_GE(g.box.left(), 0);
    // The right edge is left plus width, which can miss the canvas width by a rounding error when
    // the label is pushed against it.
    EXPECT_LE(g.box.right(), canvas.width() + 1e-9);
    EXPECT_GE(g.box.top(), 0);
    // Between zooms 11/48 and 11/7 the font stays 11 screen pixels.
    EXPECT_NEAR(g.fontSize * c.scale, 11, 1e-9);
  }
  // Below 11/48 the font stops growing in canvas pixels.
  EXPECT_DOUBLE_EQ(ogpFaceLabelGeometry({400, 400, 100, 100}, QStringLiteral("闭眼"), canvas, 0.1, 0).fontSize, 48);
  // At the top the label sits on the edge over its face square.
  EXPECT_DOUBLE_EQ(ogpFaceLabelGeometry({400, 2, 100, 100}, QStringLiteral("闭眼"), canvas, 1, 0).box.top(), 0);
}

// The expected radii follow clamp(2 × inset, 2, 32) minus the inset, the corner rule of the face
// square with the inset as the stroke width. In the last row an inset of 6 on both sides would
// leave 10 - 12 = -2, so the square stays whole and keeps its full radius of 12.
TEST(OgpClosedEyeDimPainter, CutoutShrinksByTheInsetUnlessNothingWouldRemain) {
  const struct {
    QRectF rect;
    double inset;
    QRectF expected;
    double radius;
  } cases[] = {
      {{0, 0, 100, 100}, 3, {3, 3, 94, 94}, 3},      // r = 6, minus the inset
      {{0, 0, 100, 100}, 0.5, {0.5, 0.5, 99, 99}, 1.5},  // r clamped up to 2
      {{0, 0, 100, 100}, 30, {30, 30, 40, 40}, 2},   // r = 32 minus 30
      {{0, 0, 10, 10}, 6, {0, 0, 10, 10}, 12},       // larger than half: the whole square
  };
  for (const auto& c : cases) {
    const OgpRoundedRect r = ogpClosedEyeHighlightCutoutRRect(c.rect, c.inset);
    EXPECT_EQ(r.rect, c.expected);
    EXPECT_DOUBLE_EQ(r.radius, c.radius);
  }
}

// Paints on white, so the veil's strength can be read straight from one channel: white under black
// of opacity a becomes 255 × (1 - a).
TEST(OgpClosedEyeDimPainter, DimsAroundHighlightedFacesOrTheWholePhotoWithoutAny) {
  const auto render = [](QList<OgpFaceModel> faces, double progress, bool active) {
    OgpClosedEyeDimOverlayPainter p;
    p.faces = std::move(faces);
    p.logicalSize = QSizeF(400, 400);
    p.previewSize = QSizeF(400, 400);
    p.baseStroke = 2;
    p.highlightActive = active;
    p.dimProgress = progress;
    QImage canvas(400, 400, QImage::Format_ARGB32);
    canvas.fill(Qt::white);
    QPainter painter(&canvas);
    p.paint(painter, QSizeF(400, 400));
    return canvas;
  };
  const OgpFaceModel closed = paintersClosedEyeFace(3);  // square centred near (232, 228)
  const QImage dimmed = render({closed}, 1, true);
  // 255 × 0.26 = 66.3, so 66. The checks allow a difference of 1 because the veil's alpha is
  // itself rounded to a whole number.
  const int darkened = qRound(255 * (1 - 0.74));
  EXPECT_NEAR(qRed(dimmed.pixel(20, 20)), darkened, 1);
  EXPECT_EQ(dimmed.pixel(232, 228), 0xFFFFFFFF);  // the face stays bright
  // An unmarked face gets no hole.
  const QImage noMarks = render({paintersPlainFace(1, 200, 200, 60, 60)}, 1, true);
  EXPECT_NEAR(qRed(noMarks.pixel(230, 230)), darkened, 1);
  // With no faces at all the veil still covers the whole photo.
  EXPECT_NEAR(qRed(render({}, 1, true).pixel(200, 200)), darkened, 1);
  // Half the progress gives half the opacity, 0.37, and so 255 × 0.63 = 160.65, rounded to 161.
  EXPECT_NEAR(qRed(render({}, 0.5, true).pixel(200, 200)), qRound(255 * (1 - 0.37)), 1);
  EXPECT_EQ(render({closed}, 0, true).pixel(20, 20), 0xFFFFFFFF);
  // Zoomed in, a face reaching out of the view keeps its hole inside it.
  {
    OgpClosedEyeDimOverlayPainter p;
    p.faces = {closed};
    p.logicalSize = p.previewSize = QSizeF(400, 400);
    p.highlightActive = true;
    p.dimProgress = 1;
    QImage canvas(400, 400, QImage::Format_ARGB32);
    canvas.fill(Qt::white);
    QPainter painter(&canvas);
    // The clip stands for the visible part of the photo. Both the face's centre (232, 228) and the
    // dimmed pixel (155, 155) lie inside it, while (20, 20) lies outside and must stay white.
    painter.setClipRect(QRectF(150, 150, 100, 100));
    p.paint(painter, QSizeF(400, 400));
    painter.end();
    EXPECT_EQ(canvas.pixel(232, 228), 0xFFFFFFFF);
    EXPECT_NEAR(qRed(canvas.pixel(155, 155)), darkened, 1);
    EXPECT_EQ(canvas.pixel(20, 20), 0xFFFFFFFF) << "outside the clip";
  }
  // With the highlight off, full progress draws no veil either.
  EXPECT_EQ(render({closed}, 1, false).pixel(20, 20), 0xFFFFFFFF);
}

TEST(OgpDimVeilCache, DrawsTheDirectPixelsAndRebuildsOnlyWhenTheViewOrTheHolesChange) {
  OgpClosedEyeDimOverlayPainter dim = paintersHighlightedDim({QPointF(40, 40), QPointF(200, 200), QPointF(250, 70)});
  const auto frame = [](QTransform view, const std::function<void(QPainter&)>& paint) {
    return paintersViewFrame(QColor(200, 150, 100), view, paint, true);
  };
  // The largest difference in one colour channel over the whole frame, so a single wrong pixel is
  // enough to fail. Alpha is not compared.
  const auto largestDifference = [](const QImage& a, const QImage& b) {
    int most = 0;
    for (int y = 0; y < a.height(); ++y) {
      for (int x = 0; x < a.width(); ++x) {
        const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
        most = std::max({most, std::abs(qRed(p) - qRed(q)), std::abs(qGreen(p) - qGreen(q)),
                         std::abs(qBlue(p) - qBlue(q))});
      }
    }
    return most;
  };
  // The half and quarter pixels in the offsets put edges between device pixels, where a cached
  // veil drawn slightly off would show.
  const QTransform fitted = QTransform::fromTranslate(30.5, 12).scale(0.7, 0.7);
  // At scale 2 the frame shows 180 × 150 photo units: here x from about 75 to 255, and after the
  // pan from about 95 to 275. Both lie inside the 400 × 400 photo, so the veil fills the frame and
  // only the holes move.
  const QTransform zoomed = QTransform::fromTranslate(-150.25, -140).scale(2, 2);
  // Panned while zoomed: the veil covers the same part of the view.
  const QTransform panned = QTransform::fromTranslate(-190.5, -175).scale(2, 2);
  // One cache serves the whole sequence, so the build counts in the table add up and depend on the
  // order of the steps.
  OgpDimVeilCache cache;
  const struct {
    const char* step;
    QTransform view;
    double progress;
    int dropFaces;
    int builds;
  } steps[] = {
      {"first frame", fitted, 1, 0, 1},
      {"the dimming fades", fitted, 0.45, 0, 1},
      {"zoomed in", zoomed, 0.8, 0, 2},
      {"the same view again", zoomed, 0.8, 0, 2},
      {"panned", panned, 0.8, 0, 3},
      {"a face left the set", panned, 0.8, 3, 4},
      {"back to the fitted view", fitted, 1, 3, 5},
  };
  // Each step shortens this full list anew, because dim.faces is overwritten in the loop.
  const QList<OgpFaceModel> all = dim.faces;
  for (const auto& s : steps) {
    SCOPED_TRACE(s.step);
    // Drops from the end: 3 of the 4 faces leaves the first closed-eyed one, so holes disappear
    // while the view stays the same.
    dim.faces = all.mid(0, all.size() - s.dropFaces);
    dim.dimProgress = s.progress;
    const QImage direct = frame(s.view, [&dim](QPainter& p) { dim.paint(p, QSizeF(400, 400)); });
    const QImage cached = frame(s.view, [&](QPainter& p) { cache.paint(p, dim, QSizeF(400, 400)); });
    // The count stays at 1 when only the progress changes, so a fade must not cost a rebuild.
    EXPECT_EQ(cache.builds(), s.builds);
    // The veil is there, so matching the direct pixels means something.
    EXPECT_GT(largestDifference(direct, frame(s.view, [](QPainter&) {})), 60);
    // Blending the cached veil may round differently from painting it directly, hence the 2 levels
    // of leeway.
    EXPECT_LE(largestDifference(direct, cached), 2);
  }
  // The highlight off draws nothing.
  dim.highlightActive = false;
  const QImage off = frame(fitted, [&](QPainter& p) { cache.paint(p, dim, QSizeF(400, 400)); });
  EXPECT_EQ(largestDifference(off, frame(fitted, [](QPainter&) {})), 0);
}

// The photo drawn already dimmed looks as the photo with the veil over it,
// in the fitted view and zoomed in on holes that reach out of the view,
// two of them overlapping; where it cannot look the same it draws nothing.
TEST(OgpDimmedPhoto, MatchesThePhotoUnderTheVeilOrDeclines) {
  // The format has an alpha channel, so the opacity has to be found by scanning the pixels. The
  // photo is half the target's size, which makes a photo pixel cover 2 × 2 target units, and its
  // pattern varies from pixel to pixel so that a shifted hole shows.
  QImage photo(200, 200, QImage::Format_RGBA8888);
  for (int y = 0; y < photo.height(); ++y)
    for (int x = 0; x < photo.width(); ++x) photo.setPixel(x, y, qRgb((x * 9) % 256, (y * 7) % 256, (x * y) % 256));
  OgpClosedEyeDimOverlayPainter dim =
      paintersHighlightedDim({QPointF(40, 40), QPointF(200, 200), QPointF(230, 220), QPointF(250, 70)});
  // Anything below full strength would be declined.
  dim.dimProgress = 1;
  const QRectF target(0, 0, 400, 400);
  // Painted without smooth scaling, so undimmed pixels can equal the photo's own exactly.
  const auto frame = [](QTransform view, const std::function<void(QPainter&)>& paint) {
    return paintersViewFrame(QColor(30, 60, 90), view, paint);
  };
  const struct {
    const char* view;
    QTransform transform;
  } views[] = {
      {"fitted", QTransform::fromTranslate(30.5, 12).scale(0.7, 0.7)},
      {"zoomed in", QTransform::fromTranslate(-650.25, -640).scale(4, 4)},
      {"zoomed in on the overlap", QTransform::fromTranslate(-790.5, -760).scale(4, 4)},
  };
  for (const auto& v : views) {
    SCOPED_TRACE(v.view);
    const QImage veiled = frame(v.transform, [&](QPainter& p) {
      // The reference: photo first, veil over it, in two passes.
      p.drawImage(target, photo);
      dim.paint(p, target.size());
    });
    // Made anew for each view, so one build is expected every time.
    OgpDimmedPhoto dimmed;
    bool drawn = false;
    const QImage fused = frame(v.transform, [&](QPainter& p) { drawn = dimmed.paint(p, photo, target, dim); });
    EXPECT_TRUE(drawn);
    EXPECT_EQ(dimmed.builds(), 1);
    int most = 0, differing = 0, bright = 0;
    for (int y = 0; y < fused.height(); ++y)
      for (int x = 0; x < fused.width(); ++x) {
        const QRgb a = fused.pixel(x, y), b = veiled.pixel(x, y);
        const int d = std::max({std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)), std::abs(qBlue(a) - qBlue(b))});
        most = std::max(most, d);
        // Differences of up to 2 levels pass as rounding. Larger ones, as can occur along the
        // antialiased hole edges, may affect 0.5 % of the frame: 360 × 300 / 200 = 540 pixels.
        differing += d > 2;
        // Maps the pixel's centre back into target units; halving that gives the photo pixel shown
        // there. The contains check comes first, so background pixels are not looked up in the
        // photo.
        const QPointF at = v.transform.inverted().map(QPointF(x + 0.5, y + 0.5));
        bright += target.contains(at) && a == photo.pixel(int(at.x() / 2), int(at.y() / 2)) ? 1 : 0;
      }
    EXPECT_LE(differing, fused.width() * fused.height() / 200) << "largest channel difference " << most;
    EXPECT_GT(bright, 100) << "the holes show the photo undimmed";
  }
  // Declined: nothing is drawn and the caller draws photo and veil itself.
  const QImage untouched = frame(QTransform(), [](QPainter&) {});
  // Declining takes both a false result and an unchanged frame. `drawn` starts out true, so the
  // result must really come from the call.
  const auto declines = [&](const QImage& preview, const QRectF& into, OgpClosedEyeDimOverlayPainter d) {
    OgpDimmedPhoto dimmed;
    bool drawn = true;
    const QImage out = frame(QTransform(), [&](QPainter& p) { drawn = dimmed.paint(p, preview, into, d); });
    return !drawn && out == untouched;
  };
  OgpClosedEyeDimOverlayPainter fading = dim;
  fading.dimProgress = 0.6;
  EXPECT_TRUE(declines(photo, target, fading)) << "the dimming still fades in";
  QImage translucent = photo;
  // Writing to the copy detaches it from `photo`, which stays opaque. One pixel with alpha 0 is
  // enough for the scan to reject the image.
  translucent.setPixel(10, 10, qRgba(0, 0, 0, 0));
  EXPECT_TRUE(declines(translucent, target, dim)) << "a transparent pixel";
  OgpClosedEyeDimOverlayPainter wider = dim;
  // A logical size twice as wide as high no longer matches the square target, so the edges of the
  // veil's rectangle differ from the target's.
  wider.logicalSize = QSizeF(800, 400);
  EXPECT_TRUE(declines(photo, target, wider)) << "the veil covers only part of the preview";
  // The copy is kept while the highlight stands and made again after it was off.
  OgpDimmedPhoto kept;
  OgpClosedEyeDimOverlayPainter off = dim;
  off.highlightActive = false;
  // The first paint builds the copy and the second reuses it. The one with the highlight off
  // releases it without building, and as the count is not reset, the last paint brings it to 2.
  for (const auto& [d, builds] : {std::pair{dim, 1}, std::pair{dim, 1}, std::pair{off, 1}, std::pair{dim, 2}}) {
    frame(QTransform(), [&](QPainter& p) { kept.paint(p, photo, target, d); });
    EXPECT_EQ(kept.builds(), builds);
  }
}

}  // namespace
}  // namespace zv::ogp
