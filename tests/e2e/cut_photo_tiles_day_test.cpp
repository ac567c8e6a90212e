// A photo cut short among whole ones, imported into 人脸超清 and 图像超分
// from the rail on the real program: its header reads, so it is taken and
// named by the run, and its tile says it cannot be loaded, with its name,
// instead of a picture filled out with grey. Pictures in
// screenshots/face_restoration/day_cut_* and super_resolution/day_cut_*.
#include "page/face_restoration/face_restoration_page.h"
#include "page/face_restoration/face_restoration_strip.h"
#include "page/super_resolution/super_resolution_grid.h"
#include "page/super_resolution/super_resolution_page.h"
#include "restoration_day_steps.h"
#include "restoration_test_photos.h"

#include <QBuffer>

namespace zv {
namespace {

using namespace e2e::walk_names;

// Two whole photos and, between them, one cut in half; the folder's path.
QString writeCutShoot(const QString& folder) {
  QDir().mkpath(folder);
  for (int i : {1, 3}) {
    if (!testing_support::restorationPortrait(1, QSize(900, 600))
             .save(QDir(folder).filePath(QStringLiteral("DSC_000%1.jpg").arg(i)), "JPEG", 90))
      return {};
  }
  QByteArray bytes;
  QBuffer buffer(&bytes);
  if (!buffer.open(QIODevice::WriteOnly) || !testing_support::restorationPortrait(1, QSize(900, 600)).save(&buffer, "JPEG", 90))
    return {};
  QFile cut(QDir(folder).filePath(QStringLiteral("DSC_0002.jpg")));
  if (!cut.open(QIODevice::WriteOnly) || cut.write(bytes.left(bytes.size() / 2)) < 1) return {};
  return folder;
}

class CutTileFaceRestorationDay : public e2e::RestorationDay {
 protected:
  CutTileFaceRestorationDay() : RestorationDay(QStringLiteral("face_restoration"), 8) {}
};

class CutTileSuperResolutionDay : public e2e::RestorationDay {
 protected:
  CutTileSuperResolutionDay() : RestorationDay(QStringLiteral("super_resolution"), 9) {}
};

TEST_F(CutTileFaceRestorationDay, ACutPhotosStripTileIsNamedUnreadable) {
  const QString folder = writeCutShoot(work_.filePath(QStringLiteral("半张")));
  ASSERT_FALSE(folder.isEmpty());
  App* shell = startAndLogIn();
  ASSERT_NE(shell, nullptr);
  auto* page = openFromRailAndImport<FaceRestorationPage>(shell, folder);
  ASSERT_NE(page, nullptr);
  ASSERT_TRUE(awaitCondition([&] { return page->photos().size() == 3; }, "all three taken", kStepMs));
  FaceRestorationStrip* strip = page->strip();
  ASSERT_TRUE(awaitCondition(
      [&] { return strip->count() == 3 && strip->thumb(0)->pictureReady() && strip->thumb(1)->pictureReady() &&
                   strip->thumb(2)->pictureReady(); },
      "the strip's tiles", kStepMs));
  EXPECT_FALSE(strip->thumb(0)->unreadable());
  EXPECT_TRUE(strip->thumb(1)->unreadable());
  EXPECT_FALSE(strip->thumb(2)->unreadable());
  EXPECT_EQ(strip->thumb(1)->toolTip(), QStringLiteral("DSC_0002.jpg"));
  shot(QStringLiteral("cut_tile_in_strip"));
  clickCentre(strip->thumb(1));
  ASSERT_TRUE(awaitCondition([&] { return page->canvasText().contains(QStringLiteral("DSC_0002.jpg")); }, "its reason",
                             kStepMs));
  shot(QStringLiteral("cut_tile_selected"));
}

TEST_F(CutTileSuperResolutionDay, ACutPhotosGridCellIsNamedUnreadable) {
  const QString folder = writeCutShoot(work_.filePath(QStringLiteral("半张")));
  ASSERT_FALSE(folder.isEmpty());
  App* shell = startAndLogIn();
  ASSERT_NE(shell, nullptr);
  auto* page = openFromRailAndImport<SuperResolutionPage>(shell, folder);
  ASSERT_NE(page, nullptr);
  ASSERT_TRUE(awaitCondition([&] { return page->photos().size() == 3; }, "all three taken", kStepMs));
  SuperResolutionGrid* grid = page->grid();
  ASSERT_TRUE(awaitCondition(
      [&] { return grid->count() == 3 && grid->cell(0)->pictureReady() && grid->cell(1)->pictureReady() &&
                   grid->cell(2)->pictureReady(); },
      "the grid's cells", kStepMs));
  EXPECT_FALSE(grid->cell(0)->unreadable());
  EXPECT_TRUE(grid->cell(1)->unreadable());
  EXPECT_FALSE(grid->cell(2)->unreadable());
  EXPECT_EQ(grid->cell(1)->toolTip(), QStringLiteral("DSC_0002.jpg"));
  QTest::mouseMove(grid->cell(1));  // hovered, it grows and offers its remove button as the others do
  QTest::qWait(300);
  shot(QStringLiteral("cut_cell_in_grid"));
}

}  // namespace
}  // namespace zv
