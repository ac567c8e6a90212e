// The strip of 500 photos builds tile widgets only for the rows in reach of
// the view, more as it scrolls, on the scroll range of a full column; a
// tile shows a photo's new picture once its edits change.
#include "page/optimal_group_photo/ogp_thumb_strip.h"

#include <QApplication>
#include <QDir>
#include <QScrollArea>
#include <QScrollBar>
#include <QTemporaryDir>

#include "widget_probe.h"
#include "service/optimal_group_photo/ogp_preview_cache.h"

#include <gtest/gtest.h>

namespace zv::ogp {
namespace {

OgpStripState ogpStripOfPhotos(int count) {
  OgpStripState state;
  for (qint64 id = 1; id <= count; ++id) {
    OgpImageModel image;
    image.id = id;
    image.path = QStringLiteral("/shots/IMG_%1.jpg").arg(id);
    state.images << image;
  }
  return state;
}

TEST(OgpThumbStripTest, BuildsTilesInReachOfTheViewAsItScrolls) {
  OgpThumbStrip strip({});
  strip.resize(100, 600);
  OgpStripState state = ogpStripOfPhotos(500);
  strip.setState(state);
  strip.show();
  QApplication::processEvents();
  const auto built = [&] { return int(strip.findChildren<OgpThumbTile*>().size()); };
  QScrollArea* scroll = strip.scrollArea();
  QScrollBar* bar = scroll->verticalScrollBar();
  const int screen = scroll->viewport()->height();
  ASSERT_GT(screen, 300);
  const int pitch = 100 + 12;
  // 8 px margins, 100 px tiles, 12 px gaps: unbuilt tiles keep their space.
  EXPECT_EQ(bar->maximum(), 8 + 500 * 100 + 499 * 12 + 8 - screen);
  EXPECT_EQ(strip.tileCount(), 500);
  const int screenful = screen / pitch + 1;
  EXPECT_GE(built(), screenful);
  EXPECT_LE(built(), 3 * screenful + 2);
  ASSERT_NE(strip.builtTile(0), nullptr);
  EXPECT_EQ(strip.builtTile(0)->geometry(), QRect(8, 8, 84, 100));
  EXPECT_EQ(strip.builtTile(0)->border(), 1);
  ASSERT_EQ(strip.builtTile(499), nullptr);

  // Set while the last tiles are not built; the first tile, built, follows.
  state.current = 499;
  state.others = {497};
  state.bestBaseId = 498;
  state.fewestIssuesId = 496;
  state.images[499].starRating = 4;
  strip.setState(state);
  EXPECT_EQ(strip.builtTile(0)->border(), 0);
  ASSERT_EQ(strip.builtTile(499), nullptr);
  const int before = built();
  bar->setValue(bar->maximum());
  QApplication::processEvents();
  EXPECT_GT(built(), before);
  EXPECT_LE(built(), before + 3 * screenful + 2);
  for (int i = 500 - screenful; i < 500; ++i) {
    ASSERT_NE(strip.builtTile(i), nullptr) << i;
    EXPECT_FALSE(strip.builtTile(i)->visibleRegion().isEmpty()) << i;
  }
  EXPECT_EQ(strip.builtTile(250), nullptr);
  OgpThumbTile* last = strip.builtTile(499);
  EXPECT_EQ(last->geometry(), QRect(8, 8 + 499 * pitch, 84, 100));
  EXPECT_EQ(last->border(), 1);
  EXPECT_EQ(last->image().starRating, 4);
  EXPECT_EQ(strip.builtTile(497)->border(), 2);
  EXPECT_EQ(strip.builtTile(497)->badgeText(), QStringLiteral("最佳"));
  EXPECT_EQ(strip.builtTile(495)->badgeText(), QStringLiteral("瑕疵最少"));
  // Asked for by index, a far tile is built with its state.
  ASSERT_NE(strip.tile(250), nullptr);
  EXPECT_EQ(strip.builtTile(250)->geometry().top(), 8 + 250 * pitch);
  EXPECT_EQ(strip.builtTile(250)->image().id, 251);

  // Removed photos take their tiles along, and the range shrinks with them.
  strip.setState(ogpStripOfPhotos(3));
  QApplication::processEvents();
  EXPECT_EQ(strip.tileCount(), 3);
  EXPECT_EQ(built(), 3);
  EXPECT_EQ(bar->maximum(), 0);
}

TEST(OgpThumbStripTest, ATileShowsThePhotosNewPictureOnceItsEditsChange) {
  QTemporaryDir folder;
  ASSERT_TRUE(folder.isValid());
  const QString photo = folder.filePath(QStringLiteral("IMG_1.jpg"));
  QImage red(600, 400, QImage::Format_RGB32);
  red.fill(QColor(220, 30, 30));
  ASSERT_TRUE(red.save(photo, "JPEG", 95));
  OgpStripState state;
  state.projectFolder = folder.path();
  OgpImageModel image;
  image.id = 7;
  image.path = photo;
  state.images << image;
  state.editSession = QStringLiteral("page-1");
  auto shownRed = [](const QImage& shown) { return !shown.isNull() && qRed(shown.pixel(shown.width() / 2, shown.height() / 2)) > 150; };
  auto shown = [](OgpThumbStrip& strip) {
    strip.grab();
    return strip.builtTile(0) ? strip.builtTile(0)->shownPicture() : QImage();
  };

  OgpThumbStrip strip({});
  strip.resize(100, 300);
  strip.setState(state);
  strip.show();
  ASSERT_TRUE(testing_support::awaitCondition([&] { return shownRed(shown(strip)); }, "the photo"));
  // An edit writes the fused preview; until the page says so the tile keeps
  // what it shows, then it decodes the new file.
  const QString fused = ogpFusedPreviewPath(folder.path(), 7);
  QDir().mkpath(QFileInfo(fused).path());
  QImage blue(600, 400, QImage::Format_RGB32);
  blue.fill(QColor(30, 40, 220));
  ASSERT_TRUE(blue.save(fused, "JPEG", 95));
  strip.setState(state);
  EXPECT_TRUE(shownRed(shown(strip)));
  state.editEpochs.insert(7, 1);
  strip.setState(state);
  ASSERT_TRUE(testing_support::awaitCondition([&] {
    const QImage now = shown(strip);
    return !now.isNull() && qBlue(now.pixel(now.width() / 2, now.height() / 2)) > 150;
  }, "the edited picture"));

  // Another page over the same project counts its epochs from 0 again: its
  // tiles never take the first page's cached picture of epoch 0.
  state.editEpochs.clear();
  state.editSession = QStringLiteral("page-2");
  OgpThumbStrip again({});
  again.resize(100, 300);
  again.setState(state);
  again.show();
  ASSERT_TRUE(testing_support::awaitCondition([&] {
    const QImage now = shown(again);
    return !now.isNull() && qBlue(now.pixel(now.width() / 2, now.height() / 2)) > 150;
  }, "the edited picture on the second page"));
}

}  // namespace
}  // namespace zv::ogp
