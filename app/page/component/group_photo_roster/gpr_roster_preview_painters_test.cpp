// The roster preview painters: small golden images of the labels and of
// half-drawn row lines, and pixel probes of what the rules decide.
#include <gtest/gtest.h>

#include <QDir>
#include <QImage>
#include <QPainter>

#include "page/component/group_photo_roster/gpr_face_overlay_painter.h"
#include "page/component/group_photo_roster/gpr_group_photo_preview.h"
#include "page/component/group_photo_roster/gpr_overlay_layer.h"
#include "page/component/group_photo_roster/gpr_row_connect_lines_painter.h"
#include "widget_probe.h"

namespace zv {
namespace {

const QSizeF kRosterPreviewPhoto(320, 200);

GprGroupFace rosterPreviewFace(qint64 id, double x, double y, std::optional<int> row, std::optional<QString> name = std::nullopt,
                  std::optional<qint64> person = std::nullopt) {
  GprGroupFace f;
  f.id = id;
  f.x = x;
  f.y = y;
  f.width = 30;
  f.height = 30;
  f.gridRow = row;
  f.matchedName = std::move(name);
  f.idImageId = person;
  return f;
}

QList<GprGroupFace> rosterOverlayFaces() {
  return {
      rosterPreviewFace(1, 5, 20, 2, QStringLiteral("张三")),           // near the left and top edges
      rosterPreviewFace(2, 120, 40, 2, std::nullopt, 7),                 // seat only, bound
      rosterPreviewFace(3, 60, 130, 1, QStringLiteral("李四")),
      rosterPreviewFace(4, 180, 130, 1, QStringLiteral("王五")),
      rosterPreviewFace(5, 260, 120, std::nullopt),                      // nothing: no box, no label
      rosterPreviewFace(6, 250, 40, std::nullopt, QStringLiteral("未入座")),  // name only
  };
}

QImage renderRosterPreview(const std::function<void(QPainter&)>& paint) {
  QImage image(kRosterPreviewPhoto.toSize(), QImage::Format_ARGB32);
  image.fill(QColor(0x40, 0x40, 0x40));
  QPainter p(&image);
  paint(p);
  return image;
}

// Compares with the reference under a per-channel fuzz and a budget of
// differing pixels; writes both images into the build folder on mismatch.
// ZV_UPDATE_GOLDEN=1 writes the reference instead.
void expectRosterPreviewGolden(const QImage& actual, const QString& name) {
  const QString reference = QStringLiteral(ZV_SOURCE_DIR "/app/page/component/group_photo_roster/testdata/") + name;
  if (qEnvironmentVariableIntValue("ZV_UPDATE_GOLDEN") == 1) {
    ASSERT_TRUE(actual.save(reference));
    return;
  }
  const QImage expected = QImage(reference).convertToFormat(QImage::Format_ARGB32);
  ASSERT_FALSE(expected.isNull()) << "missing reference " << reference.toStdString();
  ASSERT_EQ(expected.size(), actual.size());
  int differing = 0;
  for (int y = 0; y < actual.height(); ++y) {
    for (int x = 0; x < actual.width(); ++x) {
      const QColor a = actual.pixelColor(x, y), e = expected.pixelColor(x, y);
      if (std::abs(a.red() - e.red()) > 24 || std::abs(a.green() - e.green()) > 24 || std::abs(a.blue() - e.blue()) > 24)
        ++differing;
    }
  }
  const int budget = actual.width() * actual.height() / 200;  // 0.5 %
  if (differing > budget) {
    const QString dir = QStringLiteral(ZV_TEST_TMP_DIR "/golden");
    QDir().mkpath(dir);
    actual.save(dir + QStringLiteral("/actual_") + name);
    expected.save(dir + QStringLiteral("/expected_") + name);
  }
  EXPECT_LE(differing, budget) << name.toStdString();
}

TEST(GprFaceOverlayPainter, LabelsAndBoxesMatchTheGolden) {
  GprFaceOverlayInput in;
  in.faces = rosterOverlayFaces();
  in.matchColouring = true;
  in.boxStroke = 2;
  in.zoom = 1;
  in.photoSize = kRosterPreviewPhoto;
  in.hoveredFaceId = 4;
  const QImage image = renderRosterPreview([&](QPainter& p) { GprFaceOverlayPainter(in).paint(p, {}); });
  expectRosterPreviewGolden(image, QStringLiteral("face_overlay_labels.png"));

  // Probes on the squares' left edges (x − 15, centre height): unbound red,
  // bound green, hovered unbound light red, and no box for face 5.
  EXPECT_EQ(image.pixelColor(60 - 15, 145), QColor(0xFF, 0x44, 0x44));
  EXPECT_EQ(image.pixelColor(120 - 15, 55), QColor(0x2E, 0xCC, 0x71));
  EXPECT_EQ(image.pixelColor(180 - 15, 145), QColor(0xFF, 0x88, 0x88));
  EXPECT_EQ(image.pixelColor(260 - 15, 135), QColor(0x40, 0x40, 0x40));
  // The label of the face at the left edge starts at x = 0 and at the top.
  EXPECT_NE(image.pixelColor(2, 4), QColor(0x40, 0x40, 0x40));
}

TEST(GprFaceOverlayPainter, WithRowLinesOnlyTheHoveredFaceHasABox) {
  GprFaceOverlayInput in;
  in.faces = rosterOverlayFaces();
  in.matchColouring = false;
  in.boxStroke = 2;
  in.photoSize = kRosterPreviewPhoto;
  in.rowLinesActive = true;
  in.hoveredFaceId = 4;
  const QImage image = renderRosterPreview([&](QPainter& p) { GprFaceOverlayPainter(in).paint(p, {}); });
  EXPECT_EQ(image.pixelColor(60 - 15, 145), QColor(0x40, 0x40, 0x40));
  EXPECT_EQ(image.pixelColor(180 - 15, 145), QColor(0x00, 0xE6, 0x4B));
}

TEST(GprFaceOverlayPainter, SizesStayFixedOnScreenWithinTheirLimits) {
  struct Case {
    double zoom, stroke;
    double font, padX, gap, outline, boxRadius;
  } cases[] = {
      {1, 2, 11, 5, 3, 1, 4},
      {0.1, 20, 48, 36, 20, 6, 32},  // far out: the caps
      {4, 1, 7, 2, 1, 0.5, 2},       // close in: the floors
      {0, 2, 11, 5, 3, 1, 4},        // no zoom counts as 1
      {-3, 2, 11, 5, 3, 1, 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.zoom);
    const GprFaceOverlaySizes s = GprFaceOverlaySizes::forZoom(c.zoom, c.stroke);
    EXPECT_DOUBLE_EQ(s.fontPx, c.font);
    EXPECT_DOUBLE_EQ(s.padX, c.padX);
    EXPECT_DOUBLE_EQ(s.gapToSquare, c.gap);
    EXPECT_DOUBLE_EQ(s.outline, c.outline);
    EXPECT_DOUBLE_EQ(s.boxRadius, c.boxRadius);
    EXPECT_DOUBLE_EQ(s.labelRadius, std::clamp(0.22 * c.font, 2.0, 9.0));
  }
}

TEST(GprFaceOverlayPainter, RepaintsWhenAnInputChanges) {
  GprFaceOverlayInput base;
  base.faces = rosterOverlayFaces();
  base.photoSize = kRosterPreviewPhoto;
  const GprFaceOverlayPainter old(base);
  EXPECT_FALSE(GprFaceOverlayPainter(base).shouldRepaint(old));  // the same list shared
  GprFaceOverlayInput reloaded = base;
  reloaded.faces = rosterOverlayFaces();
  EXPECT_TRUE(GprFaceOverlayPainter(reloaded).shouldRepaint(old));
  GprFaceOverlayInput zoomed = base;
  zoomed.zoom = 2;
  EXPECT_TRUE(GprFaceOverlayPainter(zoomed).shouldRepaint(old));
  GprFaceOverlayInput hovered = base;
  hovered.hoveredFaceId = 1;
  EXPECT_TRUE(GprFaceOverlayPainter(hovered).shouldRepaint(old));
}

// Zoomed in on the last of a row of five, the preview draws what the
// whole photo's drawing shows there: its seat counts the faces off screen.
TEST(GprPreviewFrame, ZoomedInLabelsCountTheWholeRow) {
  QList<GprGroupFace> row;
  for (int i = 0; i < 5; ++i) row << rosterPreviewFace(i + 1, 200 + i * 1000, 300, 1, QStringLiteral("学生%1").arg(i + 1));
  const double zoom = 4;
  const QRectF around(4150, 200, 150, 150);
  auto render = [&](std::optional<QRectF> exposed) {
    QImage image(600, 600, QImage::Format_ARGB32_Premultiplied);
    image.fill(QColor(0x40, 0x40, 0x40));
    QPainter p(&image);
    p.scale(zoom, zoom);
    p.translate(-around.topLeft());
    GprPreviewFrame frame;
    frame.photoSize = QSizeF(6000, 1000);
    frame.faces = row;
    frame.exposed = exposed;
    paintGprPreviewFrame(p, frame, zoom);
    return image;
  };
  const QImage culled = render(around);
  EXPECT_EQ(culled, render(std::nullopt));
  QImage blank(culled.size(), culled.format());
  blank.fill(QColor(0x40, 0x40, 0x40));
  EXPECT_NE(culled, blank) << "the label and box are on screen";
  testing_support::saveImageShot(culled, QStringLiteral("gpr_roster/zoomed_last_seat"));
}

// A large roster's labels kept as a picture look as drawn straight, and
// are drawn again only when what they show changes.
TEST(GprOverlayLayer, KeepsLargeRostersLabelsAsDrawnUntilTheyChange) {
  GprFaceOverlayInput in;
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 15; ++c)
      in.faces << rosterPreviewFace(r * 15 + c + 1, 40 + c * 130, 60 + r * 160, r + 1, QStringLiteral("学生%1").arg(c));
  in.matchColouring = true;
  in.photoSize = QSizeF(2000, 700);
  in.zoom = 0.5;
  in.boxStroke = 4;
  GprOverlayLayer layer;
  auto render = [&](GprOverlayLayer* through, double dx) {
    QImage image(1100, 400, QImage::Format_ARGB32_Premultiplied);
    image.fill(QColor(0x40, 0x40, 0x40));
    QPainter p(&image);
    p.translate(dx, 20);
    p.scale(in.zoom, in.zoom);
    if (through) through->paint(p, in);
    else GprFaceOverlayPainter(in).paint(p, in.photoSize);
    return image;
  };
  const QImage straight = render(nullptr, 30);
  const QImage kept = render(&layer, 30);
  // Text edges blend a little differently over a transparent picture than
  // over the photo; nothing else may differ.
  int differing = 0, most = 0;
  for (int y = 0; y < kept.height(); ++y)
    for (int x = 0; x < kept.width(); ++x) {
      const QColor a = kept.pixelColor(x, y), b = straight.pixelColor(x, y);
      const int d = std::max({std::abs(a.red() - b.red()), std::abs(a.green() - b.green()), std::abs(a.blue() - b.blue())});
      differing += d > 2;
      most = std::max(most, d);
    }
  EXPECT_LE(most, 40);
  EXPECT_LT(differing, kept.width() * kept.height() * 3 / 100) << "largest channel difference " << most;
  testing_support::saveImageShot(kept, QStringLiteral("gpr_roster/overlay_layer"));
  testing_support::saveImageShot(straight, QStringLiteral("gpr_roster/overlay_straight"));
  EXPECT_EQ(layer.renders(), 1);
  render(&layer, 30);
  EXPECT_EQ(layer.renders(), 1) << "nothing changed";
  in.hoveredFaceId = 3;
  render(&layer, 30);
  EXPECT_EQ(layer.renders(), 2) << "hover";
  render(&layer, 31);
  EXPECT_EQ(layer.renders(), 3) << "panned";
  in.faces = QList<GprGroupFace>(in.faces.begin(), in.faces.end());
  render(&layer, 31);
  EXPECT_EQ(layer.renders(), 4) << "a new face list";
  // A few faces are drawn straight.
  in.faces = in.faces.mid(0, GprOverlayLayer::kMinFaces - 1);
  render(&layer, 31);
  EXPECT_EQ(layer.renders(), 4);
}

// Zoomed in on a large roster, the few faces on screen are drawn straight
// even when many more lie in the margin around it; zoomed out the same
// roster goes through the picture.
TEST(GprOverlayLayer, CountsOnlyTheFacesOnScreen) {
  GprFaceOverlayInput in;
  for (int r = 0; r < 6; ++r)
    for (int c = 0; c < 12; ++c)
      in.faces << rosterPreviewFace(r * 12 + c + 1, 100 + c * 150, 100 + r * 150, r + 1, QStringLiteral("学生%1").arg(c));
  in.photoSize = QSizeF(2000, 1000);
  in.boxStroke = 1;
  const struct {
    const char* view;
    double zoom;
    QPointF photoAt;  // the photo point at the image's top left
    int renders;
  } cases[] = {
      {"zoomed in on four faces, the rest within the margin", 4, QPointF(390, 240), 0},
      {"the whole roster on screen", 0.4, QPointF(0, 0), 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.view);
    in.zoom = c.zoom;
    in.visible = QRectF(0, 0, 2000, 1000);  // the margin reaches every face
    GprOverlayLayer layer;
    auto render = [&](GprOverlayLayer* through) {
      QImage image(900, 500, QImage::Format_ARGB32_Premultiplied);
      image.fill(QColor(0x40, 0x40, 0x40));
      QPainter p(&image);
      p.scale(c.zoom, c.zoom);
      p.translate(-c.photoAt);
      if (through) through->paint(p, in);
      else GprFaceOverlayPainter(in).paint(p, in.photoSize);
      return image;
    };
    const QImage kept = render(&layer);
    EXPECT_EQ(layer.renders(), c.renders);
    QImage blank(kept.size(), kept.format());
    blank.fill(QColor(0x40, 0x40, 0x40));
    EXPECT_NE(kept, blank) << "labels are on screen";
    if (c.renders == 0) {
      EXPECT_EQ(kept, render(nullptr));
    }
  }
}

// The photo is drawn without antialiasing (a plain scaled blit): inside it
// the pixels are those of the antialiased drawing, and only its border row
// and column may differ.
TEST(GprPreviewFrame, PhotoMatchesTheAntialiasedDrawingButAtItsBorder) {
  QImage photo(300, 200, QImage::Format_ARGB32_Premultiplied);
  for (int y = 0; y < photo.height(); ++y)
    for (int x = 0; x < photo.width(); ++x) photo.setPixel(x, y, qRgb((x * 7) % 256, (y * 5) % 256, (x + y) % 256));
  const QSizeF photoSize(600, 400);
  const QTransform view = QTransform::fromTranslate(20.5, 11.25).scale(0.55, 0.55);
  auto canvas = [] {
    QImage image(380, 250, QImage::Format_ARGB32_Premultiplied);
    image.fill(QColor(0x40, 0x40, 0x40));
    return image;
  };
  QImage before = canvas();
  {
    QPainter p(&before);
    p.setTransform(view);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.setRenderHint(QPainter::Antialiasing);
    p.drawImage(QRectF(QPointF(0, 0), photoSize), photo);
  }
  QImage now = canvas();
  {
    QPainter p(&now);
    p.setTransform(view);
    GprPreviewFrame frame;
    frame.image = &photo;
    frame.photoSize = photoSize;
    paintGprPreviewFrame(p, frame, 0.55);
  }
  const QRect outer = view.mapRect(QRectF(QPointF(0, 0), photoSize)).toAlignedRect();
  const QRect inner = outer.adjusted(1, 1, -1, -1);
  int innerDiff = 0, outsideDiff = 0;
  for (int y = 0; y < now.height(); ++y)
    for (int x = 0; x < now.width(); ++x) {
      const QRgb a = now.pixel(x, y), b = before.pixel(x, y);
      const int d = std::max({std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)), std::abs(qBlue(a) - qBlue(b))});
      if (inner.contains(x, y)) innerDiff = std::max(innerDiff, d);
      else if (!outer.contains(x, y)) outsideDiff = std::max(outsideDiff, d);
    }
  EXPECT_LE(innerDiff, 2);
  EXPECT_EQ(outsideDiff, 0) << "nothing drawn past the photo";
  EXPECT_NE(now, canvas()) << "the photo is drawn";
}

// Zoomed in, the veil over a photo that covers the whole canvas is drawn
// as the same pixels as where the photo lies wholly on a larger canvas
// (the antialiased fill), clipped or not.
TEST(GprPreviewFrame, VeilOverAPhotoCoveringTheCanvasMatchesTheAntialiasedFill) {
  QImage photo(300, 200, QImage::Format_ARGB32_Premultiplied);
  for (int y = 0; y < photo.height(); ++y)
    for (int x = 0; x < photo.width(); ++x) photo.setPixel(x, y, qRgb((x * 7) % 256, (y * 5) % 256, (x + y) % 256));
  const QSizeF photoSize(600, 400);
  const double zoom = 4;
  const QPointF smallCorner(-700.25, -430.5);  // the photo's corner, off the small canvas
  // Where the small canvas lies on the large one, by whole pixels, so that
  // both sample the photo alike.
  const QPoint shift(720, 450);
  const QPointF largeCorner = smallCorner + QPointF(shift);
  auto render = [&](QSize size, QPointF corner, double progress, std::optional<QRect> clip) {
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(QColor(0x40, 0x40, 0x40));
    QPainter p(&image);
    if (clip) p.setClipRect(*clip);
    p.translate(corner);
    p.scale(zoom, zoom);
    GprPreviewFrame frame;
    frame.image = &photo;
    frame.photoSize = photoSize;
    frame.linesOn = true;
    frame.linesProgress = progress;
    paintGprPreviewFrame(p, frame, zoom);
    return image;
  };
  const QSize small(380, 250);
  const QSize large = (photoSize * zoom).toSize() + QSize(40, 40);
  struct Case {
    const char* what;
    double progress;
    std::optional<QRect> clip;
  };
  const Case cases[] = {
      {"half grown", 0.5, std::nullopt},
      {"full", 1, std::nullopt},
      {"clipped", 0.8, QRect(30, 40, 200, 120)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::optional<QRect> largeClip;
    if (c.clip) largeClip = c.clip->translated(shift);
    const QImage reference = render(large, largeCorner, c.progress, largeClip).copy(QRect(shift, small));
    const QImage now = render(small, smallCorner, c.progress, c.clip);
    EXPECT_EQ(now, reference);
    EXPECT_NE(now, render(small, smallCorner, 0, c.clip)) << "the veil is drawn";
  }
}

QList<GprGroupFace> rosterLineFaces() {
  // Rows 1, 2 and 4 (no row 3); row 1 bends at its middle face, row 2 has
  // one face only.
  return {rosterPreviewFace(1, 10, 150, 1), rosterPreviewFace(2, 280, 150, 1), rosterPreviewFace(3, 145, 130, 1), rosterPreviewFace(4, 100, 90, 2),
          rosterPreviewFace(5, 10, 20, 4),  rosterPreviewFace(6, 280, 20, 4),  rosterPreviewFace(7, 150, 120, std::nullopt)};
}

TEST(GprRowConnectLinesPainter, HalfDrawnLinesMatchTheGoldenAndTheirColours) {
  const QImage half =
      renderRosterPreview([](QPainter& p) { GprRowConnectLinesPainter(rosterLineFaces(), kRosterPreviewPhoto, 6, 0.5).paint(p, {}); });
  expectRosterPreviewGolden(half, QStringLiteral("row_lines_half.png"));
  // Row 1 runs (25, 165) – (160, 145) – (295, 165), two legs of one length:
  // drawn to the bend, no further.
  EXPECT_EQ(half.pixelColor(80, 157), QColor(0xFF, 0x2D, 0x55));
  EXPECT_EQ(half.pixelColor(230, 155), QColor(0x40, 0x40, 0x40));
  // Row 4 is the third row present and takes the third colour.
  EXPECT_EQ(half.pixelColor(80, 35), QColor(0xFF, 0xE6, 0x00));
  // Row 2 has a single face: no line.
  EXPECT_EQ(half.pixelColor(115, 105), QColor(0x40, 0x40, 0x40));

  const QImage none = renderRosterPreview([](QPainter& p) { GprRowConnectLinesPainter(rosterLineFaces(), kRosterPreviewPhoto, 6, 0).paint(p, {}); });
  const QImage full = renderRosterPreview([](QPainter& p) { GprRowConnectLinesPainter(rosterLineFaces(), kRosterPreviewPhoto, 6, 1).paint(p, {}); });
  EXPECT_EQ(none.pixelColor(80, 157), QColor(0x40, 0x40, 0x40));
  EXPECT_EQ(full.pixelColor(230, 155), QColor(0xFF, 0x2D, 0x55));
}

TEST(GprRowConnectLinesPainter, PaletteRepeatsAfterSeven) {
  EXPECT_EQ(gprRowLineColour(0), QColor(0xFF, 0x2D, 0x55));
  EXPECT_EQ(gprRowLineColour(6), QColor(0xD9, 0x46, 0xEF));
  EXPECT_EQ(gprRowLineColour(7), gprRowLineColour(0));
}

}  // namespace
}  // namespace zv
