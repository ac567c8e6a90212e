// The merge celebration over a page-like work area: it measures the tiles on
// show and the preview, draws its frames, lets every click through to the
// page, and finishes at once when no tile can be measured. Frames of a run
// with real-size photos go to the build folder.
#include "page/optimal_group_photo/celebration/ogp_auto_best_merge_celebration.h"
#include "page/optimal_group_photo/celebration/ogp_merge_celebration_geometry.h"
#include "service/optimal_group_photo/ogp_preview_cache.h"
#include "future_wait.h"
#include "widget_probe.h"

#include <QDir>
#include <QHBoxLayout>
#include <QPainter>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QVBoxLayout>
#include <QtConcurrent/QtConcurrentRun>

#include <gtest/gtest.h>

#include <numbers>

namespace zv::ogp {
namespace {

using testing_support::awaitCondition;

// Leading part of the screenshot names; the frame's time is appended to it.
const QString kCelebrationShots = QStringLiteral("ogp_celebration");

// A work area like the page's: a strip of tiles on the left and a preview
// with a button on it.
class CelebrationStage : public QWidget {
 public:
  // Builds both halves without outer margins, so the first visible tile lies at (10, 10) of the
  // stage. The tiles have a fixed size, which lets a test expect exact 80 × 80 rectangles.
  explicit CelebrationStage(int tiles) {
    setStyleSheet(QStringLiteral("background:#101012;"));
    resize(1100, 760);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    auto* strip = new QWidget;
    strip->setFixedWidth(100);
    auto* column = new QVBoxLayout(strip);
    column->setContentsMargins(10, 10, 10, 10);
    for (int i = 0; i < tiles; ++i) {
      auto* tile = new QWidget;
      tile->setFixedSize(80, 80);
      tile->setAttribute(Qt::WA_StyledBackground);
      tile->setStyleSheet(QStringLiteral("background:#333;"));
      column->addWidget(tile);
      // The parameter hides the member of the same name, so this-> is needed to reach the list.
      this->tiles << tile;
    }
    // Takes up the spare height so the tiles stay packed at the top.
    column->addStretch(1);
    row->addWidget(strip);
    preview = new QWidget;
    auto* pv = new QVBoxLayout(preview);
    button = new QPushButton(QStringLiteral("页面按钮"));
    button->setFixedSize(160, 60);
    pv->addWidget(button, 0, Qt::AlignCenter);
    row->addWidget(preview, 1);
    QObject::connect(button, &QPushButton::clicked, [this] { ++clicks; });
  }
  // The callbacks capture this stage and count into its fields, so the stage has to outlive
  // whatever calls them. The paths are passed on as given and may outnumber the tiles.
  OgpMergeCelebrationInputs inputs(const QStringList& paths, const QString& folder, qint64 base) {
    OgpMergeCelebrationInputs in;
    in.root = this;
    for (QWidget* t : tiles) in.thumbnails << QPointer<QWidget>(t);
    in.preview = preview;
    in.thumbnailPaths = paths;
    in.projectFolder = folder;
    in.baseImageId = base;
    in.onMeasured = [this] { ++measuredCalls; };
    in.onFinished = [this] { ++finishedCalls; };
    return in;
  }
  QList<QWidget*> tiles;
  QWidget* preview = nullptr;
  QPushButton* button = nullptr;
  // Counters rather than flags, so that a test can tell one call from two.
  int clicks = 0, measuredCalls = 0, finishedCalls = 0;
};

// Photos of a burst and the base's fused preview, written off this thread.
QStringList writeCelebrationPhotos(const QString& folder, int n, qint64 base) {
  QStringList paths;
  for (int i = 0; i < n; ++i) paths << QDir(folder).filePath(QStringLiteral("IMG_%1.jpg").arg(i));
  // Worked out before the task starts, so the task needs only its own copies of the two captured
  // values.
  const QString fused = ogpFusedPreviewPath(folder, base);
  auto writing = QtConcurrent::run([paths, fused] {
    // The fused preview may lie in a subfolder that does not exist yet, and saving an image does
    // not create one.
    QDir().mkpath(QFileInfo(fused).absolutePath());
    // Runs one step past the list: with 5 paths, passes 0 to 4 write the photos in hues 0, 60,
    // 120, 180 and 240, and pass 5 writes the green fused preview.
    for (int i = 0; i <= paths.size(); ++i) {
      QImage photo(3000, 2000, QImage::Format_RGB32);
      photo.fill(i == paths.size() ? QColor(40, 160, 90) : QColor::fromHsv(i * 60 % 360, 140, 210));
      QPainter p(&photo);
      p.setBrush(QColor(240, 220, 200));
      p.drawEllipse(QPointF(1500, 1000), 400, 500);
      // The painter has to finish with the image before it is saved.
      p.end();
      photo.save(i == paths.size() ? fused : paths[i], "JPEG", 85);
    }
  });
  // A fatal ASSERT cannot be used in a function that returns a value, so a timeout is recorded and
  // the paths are still returned.
  EXPECT_TRUE(testing_support::awaitFuture(writing, 60000));
  return paths;
}

TEST(OgpMergeCelebration, PointerInputReachesThePageUnderneath) {
  CelebrationStage stage(3);
  stage.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&stage));
  // The paths need not exist: this test is about measuring and input, not about pictures.
  auto* overlay = new OgpAutoBestMergeCelebration(stage.inputs({"a.jpg", "b.jpg", "c.jpg"}, "/nowhere", 1));
  // Measuring is not finished when the constructor returns, so the test waits before it sets a
  // time.
  ASSERT_TRUE(awaitCondition([overlay] { return overlay->measured(); }, "measured"));
  overlay->setTimeForTesting(0.3);
  // The overlay covers the whole stage, so the button under test does lie beneath it.
  EXPECT_EQ(overlay->geometry(), stage.rect());
  const QPoint centre = stage.button->mapTo(&stage, stage.button->rect().center());
  // childAt would return the overlay if it took part in mouse hit testing.
  EXPECT_EQ(stage.childAt(centre), stage.button);
  // Through the window, as a real click arrives.
  QTest::mouseClick(stage.windowHandle(), Qt::LeftButton, {}, centre);
  EXPECT_EQ(stage.clicks, 1);
  // Five pixels from the centre is still well inside the 160 × 60 button; the move checks that
  // hover passes through too, not just clicks.
  QTest::mouseMove(stage.windowHandle(), centre + QPoint(5, 0));
  EXPECT_TRUE(stage.button->underMouse());
}

TEST(OgpMergeCelebration, NoTileOnShowFinishesAtOnceWithoutHidingAnything) {
  CelebrationStage stage(3);
  // Hidden before the stage is shown, so there is no moment at which a tile could be measured.
  for (QWidget* t : stage.tiles) t->hide();  // none built
  stage.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&stage));
  auto* overlay = new OgpAutoBestMergeCelebration(stage.inputs({"a.jpg", "b.jpg", "c.jpg"}, "/nowhere", 1));
  ASSERT_TRUE(awaitCondition([&] { return stage.finishedCalls > 0; }, "finished"));
  // The overlay gives up after nine attempts; changing its retry limit changes this number.
  EXPECT_EQ(overlay->measureAttempts(), 9);
  // A run that measured nothing reports its end but never a measurement, so a page that hides
  // things on onMeasured leaves them visible.
  EXPECT_EQ(stage.measuredCalls, 0);
  EXPECT_FALSE(overlay->animation().state() == QAbstractAnimation::Running);
  // Lets queued work run, so that a second finish call would show up in the count below.
  testing_support::processPendingEvents();
  EXPECT_EQ(stage.finishedCalls, 1);
}

TEST(OgpMergeCelebration, OnlyTilesOnShowAreMeasuredAndTheRunEndsOnce) {
  CelebrationStage stage(4);
  // Hiding tiles 1 and 3 leaves gaps in the middle and at the end, which shows that results keep
  // their index instead of closing up.
  stage.tiles[1]->hide();
  stage.tiles[3]->hide();
  stage.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&stage));
  // Five paths against four tiles: the last path has no widget at all.
  auto* overlay = new OgpAutoBestMergeCelebration(stage.inputs({"a", "b", "c", "d", "e"}, "/nowhere", 1));
  ASSERT_TRUE(awaitCondition([overlay] { return overlay->measured(); }, "measured"));
  const QList<QRectF>& rects = overlay->thumbnailRects();
  ASSERT_EQ(rects.size(), 5);  // one per path, also beyond the tiles
  // Rectangles are expected in stage coordinates, hence the mapping from the tile's own origin.
  EXPECT_EQ(rects[0], QRectF(stage.tiles[0]->mapTo(&stage, QPoint(0, 0)), QSizeF(80, 80)));
  EXPECT_TRUE(rects[1].isEmpty());
  EXPECT_FALSE(rects[2].isEmpty());
  EXPECT_TRUE(rects[3].isEmpty());
  EXPECT_TRUE(rects[4].isEmpty());
  // The pane is the whole preview widget; the overlay has to take the toolbar strip off it just as
  // the geometry function does.
  const QRectF pane(stage.preview->mapTo(&stage, QPoint(0, 0)), stage.preview->size());
  EXPECT_EQ(*overlay->photoArea(), ogpCelebrationPhotoArea(pane));
  EXPECT_EQ(stage.measuredCalls, 1);
  // Shortens the run to 60 ms so that its natural end is reached quickly.
  overlay->animation().setDuration(60);
  ASSERT_TRUE(awaitCondition([&] { return stage.finishedCalls > 0; }, "finished"));
  // As above, gives a repeated callback the chance to arrive before the counts are checked.
  testing_support::processPendingEvents();
  EXPECT_EQ(stage.finishedCalls, 1);
  EXPECT_EQ(stage.measuredCalls, 1);
}

TEST(OgpMergeCelebrationGeometry, LayersStartAndEndWhereTheAnimationSays) {
  const QRectF pane(101, 0, 999, 707);
  const QRectF area = ogpCelebrationPhotoArea(pane);
  EXPECT_EQ(area, QRectF(101, 47, 999, 660));
  struct SlotCase {
    QRectF area;
    double side;
  };
  // One case inside the limits and one at either end: 0.1 × 660 = 66, 0.1 × 100 = 10 raised to 36,
  // 0.1 × 2000 = 200 lowered to 72.
  for (const SlotCase& k : {SlotCase{area, 66}, SlotCase{QRectF(0, 0, 200, 100), 36}, SlotCase{QRectF(0, 0, 3000, 2000), 72}}) {
    const QRectF slot = ogpCelebrationLandingSlot(k.area);
    EXPECT_DOUBLE_EQ(slot.width(), k.side);
    EXPECT_EQ(slot.center(), k.area.center());
  }
  // 20 − 47 would be negative, so the lower limit of 1 applies.
  EXPECT_DOUBLE_EQ(ogpCelebrationPhotoArea(QRectF(0, 0, 10, 20)).height(), 1);
  const QRectF slot = ogpCelebrationLandingSlot(area);
  const QRectF tile(10, 10, 80, 80);
  // A copy leaves its tile, lands on the slot, and is gone by t = 0.44.
  EXPECT_FALSE(ogpCelebrationFlyingCopy(0, tile, slot, 0.02).has_value());
  // Index 3 sets off at 0.02 + 3 × 0.022 = 0.086, just after this moment.
  EXPECT_FALSE(ogpCelebrationFlyingCopy(3, tile, slot, 0.08).has_value());  // starts 0.066 later
  EXPECT_FALSE(ogpCelebrationFlyingCopy(0, QRectF(), slot, 0.2).has_value());
  // (0.30 − 0.02) / 0.28 = 1: index 0 has just landed, and the fade is at one half, so the copy
  // still exists.
  const std::optional<OgpFlyingCopy> landed = ogpCelebrationFlyingCopy(0, tile, slot, 0.30);
  ASSERT_TRUE(landed.has_value());
  EXPECT_NEAR(landed->centre.x(), slot.center().x(), 1e-6);
  // The landing point lies below the slot's centre by the remaining sag. Here the flight is about
  // 640 pixels long, which gives roughly 67 pixels.
  EXPECT_NEAR(landed->centre.y(), slot.center().y() + 18 + 52 * std::min(QLineF(tile.center(), slot.center()).length() / 680, 1.0), 1e-6);
  EXPECT_FALSE(ogpCelebrationFlyingCopy(0, tile, slot, 0.44).has_value());
  // The whirl divides the full circle by every image, built or not.
  const OgpClusterTile first = ogpCelebrationClusterTile(0, 4, area, slot, 0.22);
  // The whirl has not begun to turn at 0.22, so the tiles stand at angles 0 and a quarter circle
  // and the atan2 difference does not wrap round.
  const OgpClusterTile second = ogpCelebrationClusterTile(1, 4, area, slot, 0.22);
  const QPointF a = first.centre - area.center(), b = second.centre - area.center();
  EXPECT_NEAR(std::atan2(b.y(), b.x()) - std::atan2(a.y(), a.x()), std::numbers::pi / 2, 1e-9);
  EXPECT_DOUBLE_EQ(ogpCelebrationClusterOpacity(0.21), 0);
  EXPECT_DOUBLE_EQ(ogpCelebrationClusterOpacity(0.56), 0);
  // The flash peaks at t = 0.5; the merged preview settles on the area at 0.88.
  EXPECT_NEAR(ogpCelebrationFlashStrength(0.5), 1.0, 1e-6);
  EXPECT_DOUBLE_EQ(ogpCelebrationFlashStrength(0.45), 0);
  EXPECT_FALSE(ogpCelebrationMergedRect(area, 0.47).has_value());
  const QRectF settled = *ogpCelebrationMergedRect(area, 0.88);
  EXPECT_NEAR(settled.left(), area.left(), 1e-9);
  EXPECT_NEAR(settled.width(), area.width(), 1e-9);
  // Halfway through settling the box may dip slightly below its final size; the bound allows less
  // than one percent.
  EXPECT_GT(ogpCelebrationMergedRect(area, 0.8)->width(), area.width() * 0.99);  // overshoot on the way
  EXPECT_DOUBLE_EQ(ogpCelebrationCaptionOpacity(0.04), 0);
  EXPECT_DOUBLE_EQ(ogpCelebrationCaptionOpacity(0.3), 1);
  EXPECT_DOUBLE_EQ(ogpCelebrationCaptionOpacity(0.4), 0.5);
}

TEST(OgpMergeCelebration, FramesOfARunWithRealPhotos) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  // The base id 7 has to match the one given to the stage below, since the fused preview's path is
  // derived from it.
  const QStringList paths = writeCelebrationPhotos(dir.path(), 5, 7);
  CelebrationStage stage(5);
  stage.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&stage));
  auto* overlay = new OgpAutoBestMergeCelebration(stage.inputs(paths, dir.path(), 7));
  ASSERT_TRUE(awaitCondition([overlay] { return overlay->measured(); }, "measured"));
  // Decoding six 3000 × 2000 JPEGs takes time, and frames taken earlier could lack the pictures.
  ASSERT_TRUE(awaitCondition([overlay] { return overlay->picturesReady(); }, "pictures decoded", 20000));
  // One moment for each stage of the run: flight, landing, flash, growth and the settled picture.
  // The names become frame_12, frame_30 and so on.
  for (double t : {0.12, 0.3, 0.5, 0.7, 0.95}) {
    overlay->setTimeForTesting(t);
    const QImage frame = testing_support::saveScreenshot(&stage, kCelebrationShots + QStringLiteral("/frame_%1").arg(qRound(t * 100), 2, 10, QLatin1Char('0')));
    EXPECT_FALSE(frame.isNull());
  }
  // Late in the run the merged base (green) fills the photo area's centre.
  const QImage late = stage.grab().toImage();
  // The grabbed image is in device pixels while photoArea is in logical ones. The overlay still
  // stands at the loop's last time, 0.95, when the merged box has settled.
  const QPoint mid = overlay->photoArea()->center().toPoint() * stage.devicePixelRatio();
  // The centre itself is covered by the pale ellipse. That reaches a quarter of the photo's height
  // from the middle, under 200 pixels on this stage, so 250 further down lies on the green.
  const QColor c = late.pixelColor(mid + QPoint(0, 250));
  // The painted colour has green 160 against red 40; asking for a lead of 40 leaves room for JPEG
  // loss and blending.
  EXPECT_GT(c.green(), c.red() + 40) << c.name().toStdString();
}

}  // namespace
}  // namespace zv::ogp
