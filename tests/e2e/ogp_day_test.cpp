// A photographer's best-group-photo day on the real program, started in this
// process as the host starts it, with the real engine library and the
// service's stand-in models: after logging in, 最佳合照 is opened from the
// rail, "婚礼合照" is created, a burst of six photos (five 24-megapixel
// frames and one camera RAW file) is imported through the folder picker
// while the progress rows fill in, and on the project page the strip shows
// the six photos; a range is selected with Shift and a tile's menu opened.
// Each step leaves a screenshot in screenshots/e2e_ogp.
#include "controller/optimal_group_photo/ogp_project_detail_controller.h"
#include "day_walk_support.h"
#include "event_loop_gap.h"
#include "future_wait.h"
#include "ogp_test_photos.h"
#include "page/optimal_group_photo/components/ogp_import_progress_dialog.h"
#include "page/optimal_group_photo/ogp_project_detail_page.h"
#include "page/optimal_group_photo/ogp_thumb_strip.h"
#include "page/optimal_group_photo/pane/ogp_project_pane.h"

#include <QDir>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QtConcurrent/QtConcurrentRun>

namespace zv {
namespace {

using testing_support::awaitChild;
using testing_support::awaitCondition;

using e2e::kStepMs;
constexpr int kOgpPane = 3;

void shootOgp(QWidget* w, const QString& name) { testing_support::saveScreenshot(w, QStringLiteral("e2e_ogp/") + name); }

// A 24-megapixel burst frame with two red squares, the stand-in detector's faces.
void writeBurstFrame(const QString& path, int shift) {
  QImage image(6000, 4000, QImage::Format_RGB32);
  image.fill(QColor(36, 38, 44));
  QPainter p(&image);
  p.fillRect(900 + shift * 300, 1500, 320, 320, QColor(255, 0, 0));
  p.fillRect(4200, 2400, 320, 320, QColor(255, 0, 0));
  p.end();
  if (!image.save(path, "JPEG", 90)) std::abort();
}

class OgpDay : public e2e::DayWalk {
 protected:
  OgpDay() : DayWalk(QStringLiteral("zv_ogp_day")) {}

  QString writeBurst() {
    const QString folder = work_.filePath(QStringLiteral("burst"));
    QDir().mkpath(folder);
    QStringList paths;
    for (int i = 0; i < 5; ++i) paths << QDir(folder).filePath(QStringLiteral("DSC_%1.jpg").arg(i + 1, 4, 10, QLatin1Char('0')));
    auto writing = QtConcurrent::run([paths] {
      for (int i = 0; i < paths.size(); ++i) writeBurstFrame(paths[i], i);
    });
    EXPECT_TRUE(testing_support::awaitFuture(writing, 120000));
    testing_support::writeDng(folder, QStringLiteral("DSC_0006.dng"));
    return folder;
  }
};

TEST_F(OgpDay, CreateImportSixPhotosAndWorkTheStrip) {
  const QString burst = writeBurst();
  App* shell = startAndLogIn();
  ASSERT_NE(shell, nullptr);
  top_->resize(1400, 860);

  QTest::mouseClick(reinterpret_cast<QWidget*>(shell->railButton(kOgpPane)), Qt::LeftButton);
  ogp::OgpProjectPane* pane = nullptr;
  ASSERT_TRUE(awaitCondition(
      [&] {
        pane = qobject_cast<ogp::OgpProjectPane*>(shell->currentPane());
        return pane && !pane->controller()->isLoading();
      },
      "group-photo pane", kStepMs));
  shootOgp(top_, QStringLiteral("01_pane"));

  auto* tile = pane->findChild<QWidget*>(QStringLiteral("ogpEmptyCreateTile"));
  ASSERT_NE(tile, nullptr);
  QTest::mouseClick(tile, Qt::LeftButton, Qt::NoModifier, tile->rect().center());
  auto* name = awaitChild<QLineEdit>(top_, QStringLiteral("ogpProjectName"));
  ASSERT_NE(name, nullptr);
  name->insert(QStringLiteral("婚礼合照"));
  shootOgp(top_, QStringLiteral("02_create_dialog"));
  QTest::keyClick(name, Qt::Key_Return);
  auto* page = awaitChild<ogp::OgpProjectDetailPage>(top_, {}, kStepMs);
  ASSERT_NE(page, nullptr);
  auto* pick = awaitChild<QWidget>(page, QStringLiteral("ogpPickImageButton"), kStepMs);
  ASSERT_NE(pick, nullptr);
  ASSERT_TRUE(awaitCondition([&] { return pick->isVisible(); }, "pick button", kStepMs));
  shootOgp(top_, QStringLiteral("03_empty_page"));

  // The pick button's menu, "选择文件夹", and the system's folder picker.
  QTest::mouseClick(pick, Qt::LeftButton, Qt::NoModifier, QPoint(99, 99));
  auto* menu = awaitChild<QMenu>(page, QStringLiteral("ogpPickMenu"));
  ASSERT_NE(menu, nullptr);
  shootOgp(top_, QStringLiteral("04_pick_menu"));
  e2e::answerNextFolderPicker(burst);
  testing_support::EventLoopGapMeter meter;
  meter.start();
  menu->actions()[0]->trigger();
  menu->close();
  QPointer<ogp::OgpImportProgressDialog> dialog = awaitChild<ogp::OgpImportProgressDialog>(top_, {}, 60000);
  ASSERT_TRUE(dialog);
  bool rowsShot = false;
  ASSERT_TRUE(awaitCondition(
      [&] {
        if (dialog && !rowsShot && dialog->shownRows().size() == 6) {
          int moving = 0;
          for (const ogp::OgpImportRowText& row : dialog->shownRows()) moving += row.waiting ? 0 : 1;
          if (moving >= 2) {
            shootOgp(top_, QStringLiteral("05_import_rows"));
            rowsShot = true;
          }
        }
        return !dialog && page->strip()->tileCount() == 6;
      },
      "six photos in the strip", 300000));
  EXPECT_TRUE(rowsShot);
  ASSERT_TRUE(awaitCondition(
      [&] {
        page->strip()->grab();
        for (int i = 0; i < 6; ++i) {
          if (!page->strip()->tile(i)->pictureRequested()) return false;
        }
        return true;
      },
      "thumbnails", kStepMs));
  meter.stop();
  EXPECT_LT(meter.busiestGapMs(), 150) << "longest wall-clock gap " << meter.longestGapMs() << " ms";
  QTest::qWait(400);  // the thumbnails fade in
  shootOgp(top_, QStringLiteral("06_page_six_tiles"));

  ogp::OgpThumbStrip* strip = page->strip();
  const int current = page->controller()->selectedIndex();
  const int far = current < 3 ? 5 : 0;
  QTest::mouseClick(strip->tile(far), Qt::LeftButton, Qt::ShiftModifier, strip->tile(far)->rect().center());
  EXPECT_EQ(page->controller()->multiSelectedIndices().size(), std::abs(far - current));
  shootOgp(top_, QStringLiteral("07_shift_range"));

  QTest::mouseClick(strip->tile(2), Qt::RightButton, Qt::NoModifier, strip->tile(2)->rect().center());
  auto* thumbMenu = awaitChild<QMenu>(page, QStringLiteral("ogpThumbMenu"));
  ASSERT_NE(thumbMenu, nullptr);
  shootOgp(top_, QStringLiteral("08_thumb_menu"));
  thumbMenu->close();
}

}  // namespace
}  // namespace zv
