// A photographer's smart-pick day on the real program, started in this
// process as the host starts it, with the real engine library and the
// service's stand-in models (a saturated red square is a face, a blue crop
// a closed eye): after logging in, AI挑图 is opened from the rail, a project
// is created with its detection settings, and a shoot of 24-megapixel
// photos (a face with open eyes and one with a blue band over them, a blurred copy, an over- and an
// under-exposed frame, a near duplicate, a RAW stand-in) with a text file
// beside them is dropped on its grid. The pick runs to its end, each filter
// is tried, a mark is cleared from a cell's menu, the settings are changed
// and the pick runs again, and the duplicates are exported with their RAW
// companions. The
// interface thread's busiest turn is measured throughout. Each step leaves
// a screenshot in screenshots/e2e_smart_pick.
#include "controller/smart_pick/sp_project_detail_controller.h"
#include "data/database.h"
#include "day_walk_support.h"
#include "event_loop_gap.h"
#include "page/component/controls/desktop_image_drop_target.h"
#include "page/component/dialog/dialog_route.h"
#include "page/smart_pick/sp_export_dialog.h"
#include "page/smart_pick/sp_photo_cell.h"
#include "page/smart_pick/sp_photo_grid.h"
#include "page/smart_pick/sp_project_detail_page.h"
#include "page/smart_pick/sp_project_pane.h"
#include "page/smart_pick/sp_settings_form.h"
#include "real_size_photo_files.h"
#include "tool_output.h"

#include <QDragEnterEvent>
#include <QFile>
#include <QMenu>
#include <QMimeData>
#include <QUrl>

#include <cstdio>

namespace zv {
namespace {

using e2e::clickCentre;
using e2e::kStepMs;
using testing_support::awaitChild;
using testing_support::awaitCondition;
using testing_support::toolOutput;

constexpr int kSmartPickPane = 5;
constexpr int kPickMs = 240000;
// One cell of the stand-in detector on a 6000-pixel-wide photo.
constexpr int kSpFaceSide = 300;
const QString kMarksQuery = QStringLiteral(
    "SELECT substr(path, -12), ai_closed_eye, ai_blur, ai_overexposure, ai_underexposure, ai_duplicate, "
    "m_overexposure, analysis_state FROM sp_images ORDER BY path");

void spShot(QWidget* w, const QString& name) {
  testing_support::saveScreenshot(w, QStringLiteral("e2e_smart_pick/") + name);
}

// A sharp scene of fine stripes with a face square on the detector's grid;
// [closedEyes] paints a blue band across the face where the eyes are.
QImage spScene(bool face, bool closedEyes, int shift = 0) {
  return testing_support::paintRealSizePhoto(
      [&](QPainter& p, const QSize& size) {
        p.fillRect(QRect(QPoint(0, 0), size), QColor(120, 124, 118));
        p.setPen(QPen(QColor(200, 204, 198), 3));
        for (int x = shift; x < size.width(); x += 12) p.drawLine(x, 0, x + 400, size.height());
        if (!face) return;
        const QRect square(kSpFaceSide * 9, kSpFaceSide * 5, kSpFaceSide, kSpFaceSide);
        p.fillRect(square, QColor(255, 0, 0));
        if (closedEyes) p.fillRect(square.adjusted(0, 80, 0, -160), QColor(0, 0, 255));
      },
      0);
}

QImage spBlurred(const QImage& sharp) {
  return sharp.scaled(sharp.width() / 40, sharp.height() / 40, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
      .scaled(sharp.size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

QImage spFlat(QColor colour) {
  return testing_support::paintRealSizePhoto([&](QPainter& p, const QSize& s) { p.fillRect(QRect(QPoint(0, 0), s), colour); }, 2);
}

void spDropOn(QWidget* target, const QStringList& paths) {
  QMimeData mime;
  QList<QUrl> urls;
  for (const QString& path : paths) urls << QUrl::fromLocalFile(path);
  mime.setUrls(urls);
  const QPoint at = target->rect().center();
  QDragEnterEvent enter(at, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
  QCoreApplication::sendEvent(target, &enter);
  ASSERT_TRUE(enter.isAccepted());
  QDropEvent drop(QPointF(at), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
  QCoreApplication::sendEvent(target, &drop);
  ASSERT_TRUE(drop.isAccepted());
}

class SmartPickDay : public e2e::DayWalk {
 protected:
  SmartPickDay() : DayWalk(QStringLiteral("zv_smart_pick_day")) {}

  // The shoot: eight photos and a text file.
  QString writeShoot() {
    const QString folder = work_.filePath(QStringLiteral("外景拍摄"));
    QDir().mkpath(folder);
    const QImage open = spScene(true, false);
    const auto jpeg = [&](const QImage& image, const char* name) {
      EXPECT_TRUE(testing_support::writeRealSizeJpeg(image, QDir(folder).filePath(QString::fromLatin1(name)), 92));
    };
    jpeg(open, "IMG_0001.jpg");
    jpeg(spScene(true, true), "IMG_0002.jpg");
    jpeg(spBlurred(open), "IMG_0003.jpg");
    jpeg(spFlat(QColor(252, 252, 252)), "IMG_0004.jpg");
    jpeg(spFlat(QColor(3, 3, 3)), "IMG_0005.jpg");
    jpeg(spScene(true, false, 1), "IMG_0006.jpg");
    jpeg(spScene(false, false), "IMG_0007.jpg");
    EXPECT_TRUE(testing_support::writeRealSizeRaw(QDir(folder).filePath(QStringLiteral("IMG_0008.dng"))));
    QFile notes(QDir(folder).filePath(QStringLiteral("拍摄说明.txt")));
    EXPECT_TRUE(notes.open(QIODevice::WriteOnly));
    notes.write("ok");
    return folder;
  }

  QString sqlite(const QString& query) {
    int code = -1;
    const QString out = toolOutput(QStringLiteral("/usr/bin/sqlite3"), {dbPath_, query}, &code);
    EXPECT_EQ(code, 0);
    return out;
  }

  QString dbPath_;
};

TEST_F(SmartPickDay, CreateDropPickFilterCorrectRerunAndExportDuplicates) {
  const QString shoot = writeShoot();
  App* shell = startAndLogIn();
  ASSERT_NE(shell, nullptr);
  top_->resize(1500, 900);

  clickCentre(reinterpret_cast<QWidget*>(shell->railButton(kSmartPickPane)));
  SmartPickProjectPane* pane = nullptr;
  ASSERT_TRUE(awaitCondition(
      [&] { return (pane = qobject_cast<SmartPickProjectPane*>(shell->currentPane())) != nullptr; }, "smart-pick pane",
      kStepMs));
  QTest::qWait(300);
  spShot(top_, QStringLiteral("01_pane"));
  pane->openCreateDialog({}, {});
  auto* name = awaitChild<QLineEdit>(top_, QStringLiteral("spProjectName"), kStepMs);
  ASSERT_NE(name, nullptr);
  e2e::commitTypedText(name, QStringLiteral("外景婚礼"));
  spShot(top_, QStringLiteral("02_create_dialog"));
  clickCentre(awaitChild<QPushButton>(top_, QStringLiteral("spCreateProjectButton")));

  auto* page = awaitChild<SmartPickProjectDetailPage>(top_, {}, kStepMs);
  ASSERT_NE(page, nullptr);
  SpProjectDetailController* c = page->controller();
  ASSERT_TRUE(awaitCondition([&] { return !c->isLoading(); }, "page loaded", kStepMs));
  spShot(top_, QStringLiteral("03_empty_project"));
  spDropOn(page->grid()->dropTarget(), {shoot});
  ASSERT_TRUE(awaitCondition([&] { return c->images().size() == 8; }, "eight photos", kStepMs)) << c->images().size();
  ASSERT_TRUE(awaitCondition(
      [&] {
        for (const SpImage& i : c->images()) {
          if (!i.width && i.path.endsWith(QStringLiteral(".jpg"))) return false;
        }
        return true;
      },
      "JPEG sizes filled", kStepMs));
  QTest::qWait(1500);
  spShot(top_, QStringLiteral("04_imported"));

  page->titleBar()->sessionButton()->click();
  ASSERT_TRUE(awaitCondition(
      [&] { return c->project().pickSessionState == SpPickSessionState::running; }, "running", kStepMs));
  spShot(top_, QStringLiteral("05_running"));
  // The run, its cells decoding 24-MP photos at 1200 wide and redrawing
  // with every photo done: the interface keeps turning.
  testing_support::EventLoopGapMeter meter;
  meter.start();
  ASSERT_TRUE(awaitCondition([&] { return c->project().pickSessionState == SpPickSessionState::completed; },
                             "pick completed", kPickMs));
  QTest::qWait(1500);
  meter.stop();
  QTest::qWait(500);
  spShot(top_, QStringLiteral("06_finished_square"));
  c->setPickListLayout(0);
  c->setPickShowPhotoInfo(1);
  QTest::qWait(800);
  spShot(top_, QStringLiteral("07_finished_masonry"));

  QFuture<QString> dbPath = AppDatabase::instance().databasePath();
  ASSERT_TRUE(awaitCondition([&] { return dbPath.isFinished(); }, "database path", kStepMs));
  dbPath_ = dbPath.result();
  std::printf("[smart pick day] sqlite3: path|closed|blur|over|under|dup|state after the pick:\n%s\n",
              qPrintable(sqlite(kMarksQuery)));
  const struct {
    SpPhotoFilterKind kind;
    const char* shot;
  } filters[] = {{SpPhotoFilterKind::closedEye, "08_filter_closed_eye"},
                 {SpPhotoFilterKind::blur, "09_filter_blur"},
                 {SpPhotoFilterKind::overexposure, "10_filter_over"},
                 {SpPhotoFilterKind::underexposure, "11_filter_under"},
                 {SpPhotoFilterKind::duplicate, "12_filter_duplicate"}};
  for (const auto& f : filters) {
    c->setFilterKind(f.kind);
    QTest::qWait(400);
    spShot(top_, QString::fromLatin1(f.shot));
    // The stand-in eye model reads no eye of these photos as closed.
    if (f.kind != SpPhotoFilterKind::closedEye) {
      EXPECT_GE(c->filterPhotoCount(f.kind), 1) << f.shot;
    }
  }
  c->setFilterKind(SpPhotoFilterKind::all);
  c->setPickListLayout(1);
  QTest::qWait(300);

  // The over-exposed frame's AI mark is cleared from its cell's menu.
  const auto over = std::find_if(c->images().cbegin(), c->images().cend(),
                                 [](const SpImage& i) { return i.path.endsWith(QStringLiteral("IMG_0004.jpg")); });
  ASSERT_NE(over, c->images().cend());
  ASSERT_TRUE(over->aiOverexposure);
  const qint64 overId = over->id;
  SpPhotoCell* cell = page->grid()->cellFor(overId);
  ASSERT_NE(cell, nullptr);
  QMenu* menu = cell->openMarkMenu(cell->mapToGlobal(QPoint(40, 40)));
  ASSERT_NE(menu, nullptr);
  QTest::qWait(200);
  spShot(top_, QStringLiteral("13_mark_menu"));
  for (QAction* a : menu->actions()) {
    if (a->text() == QStringLiteral("过曝")) a->trigger();
  }
  ASSERT_TRUE(awaitCondition(
      [&] {
        for (const SpImage& i : c->images()) {
          if (i.id == overId) return !i.aiOverexposure;
        }
        return false;
      },
      "mark cleared", kStepMs));

  // New settings: the question, then a new pick.
  page->titleBar()->settingsButton()->click();
  auto* form = awaitChild<SpSmartPickSettingsForm>(top_, {}, kStepMs);
  ASSERT_NE(form, nullptr);
  form->findChild<QAbstractButton*>(QStringLiteral("spBlurSwitch"))->click();
  QTest::qWait(200);
  spShot(top_, QStringLiteral("14_settings_dialog"));
  clickCentre(awaitChild<QPushButton>(top_, QStringLiteral("spDetectionSettingsOk")));
  auto* confirm = awaitChild<QPushButton>(top_, QStringLiteral("confirmOk"), kStepMs);
  ASSERT_NE(confirm, nullptr);
  spShot(top_, QStringLiteral("15_rerun_question"));
  clickCentre(confirm);
  ASSERT_TRUE(awaitCondition([&] { return !c->project().settings().blurEnabled; }, "settings stored", kStepMs));
  ASSERT_TRUE(awaitCondition([&] { return c->isPickLoopRunning(); }, "second pick started", kStepMs));
  ASSERT_TRUE(awaitCondition(
      [&] { return !c->isPickLoopRunning() && c->project().pickSessionState == SpPickSessionState::completed; },
      "second pick completed", kPickMs));
  EXPECT_EQ(c->filterPhotoCount(SpPhotoFilterKind::blur), 0);

  // "重复" with companions: the dialog, the two folder pickers, the copy.
  const QString side = work_.filePath(QStringLiteral("成片"));
  QDir().mkpath(side);
  QFile companion(QDir(side).filePath(QStringLiteral("IMG_0002.ARW")));
  ASSERT_TRUE(companion.open(QIODevice::WriteOnly));
  companion.write("raw");
  companion.close();
  const QString out = work_.filePath(QStringLiteral("交付"));
  QDir().mkpath(out);
  page->titleBar()->exportButton()->click();
  auto* dialog = awaitChild<SpExportPhotosDialog>(top_, {}, kStepMs);
  ASSERT_NE(dialog, nullptr);
  dialog->markBox(SpExportMarkKind::normal)->click();
  dialog->markBox(SpExportMarkKind::duplicate)->click();
  dialog->companionBox()->click();
  e2e::answerNextFolderPicker(side);
  clickCentre(dialog->chooseFolderButton());
  ASSERT_TRUE(awaitCondition([&] { return dialog->exportButton()->isEnabled(); }, "export enabled", kStepMs));
  spShot(top_, QStringLiteral("16_export_dialog"));
  e2e::answerNextFolderPicker(out);
  clickCentre(dialog->exportButton());
  const QString folder = QDir(out).filePath(QStringLiteral("外景婚礼_AI挑图导出"));
  ASSERT_TRUE(awaitCondition([&] { return !QDir(folder).entryList(QDir::Files).isEmpty(); }, "exported", kStepMs));
  QTest::qWait(500);
  spShot(top_, QStringLiteral("17_exported"));
  std::printf("[smart pick day] sqlite3 after the re-run:\n%s\n", qPrintable(sqlite(kMarksQuery)));
  std::printf("[smart pick day] ls %s:\n%s\n", qPrintable(folder),
              qPrintable(toolOutput(QStringLiteral("/bin/ls"), {folder}, nullptr)));

  std::printf("[smart pick day] during the pick: busiest interface turn %lld ms, longest wall-clock gap %lld ms\n",
              static_cast<long long>(meter.busiestGapMs()), static_cast<long long>(meter.longestGapMs()));
  EXPECT_LT(meter.busiestGapMs(), 50) << "longest wall-clock gap " << meter.longestGapMs() << " ms";
}

}  // namespace
}  // namespace zv
