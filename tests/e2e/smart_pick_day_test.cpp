// A photographer's smart-pick day on the real program, started in this
// process as the host starts it, with the real engine library and the
// service's stand-in models (a saturated red square is a face, a blue crop
// a closed eye): after logging in, AI挑图 is opened from the rail, a project
// is created with its detection settings, and a shoot of 24-megapixel
// photos (a face with open eyes and one with blue over its eyes, a blurred
// copy, an over- and an under-exposed frame, a near duplicate, a RAW
// stand-in) with a text file beside them is dropped on its grid. A start
// without the eye model says why it cannot start; then the pick runs to its
// end, the display flyout lays it as a masonry, each filter is chosen from
// the title bar's drop-down, a mark is cleared from a cell's menu, the
// settings are changed and the pick runs again, and the closed-eyed photos
// are exported with their RAW companions. The interface thread's busiest
// turn is measured throughout, apart from the screenshots, the program's
// database read by sqlite3 and the toolkit's folder pickers; it stays
// within 50 ms in every step, those where a dialog or menu opens or closes
// (printed apart) too, the re-run behind the settings dialog's closing
// among them. Each step leaves a screenshot in screenshots/e2e_smart_pick.
#include "controller/smart_pick/sp_project_detail_controller.h"
#include "data/database.h"
#include "day_walk_support.h"
#include "event_loop_gap.h"
#include "freeze_bounds.h"
#include "page/component/controls/desktop_image_drop_target.h"
#include "page/component/dialog/dialog_route.h"
#include "page/component/controls/app_flyout_controller.h"
#include "page/component/controls/my_drop_down_button.h"
#include "page/component/project_pane/pick_list_flyout_rows.h"
#include "page/smart_pick/sp_export_dialog.h"
#include "page/smart_pick/sp_list_display_flyout.h"
#include "page/smart_pick/sp_photo_cell.h"
#include "page/smart_pick/sp_photo_grid.h"
#include "page/smart_pick/sp_project_detail_page.h"
#include "page/smart_pick/sp_project_pane.h"
#include "page/smart_pick/sp_settings_form.h"
#include "info_bar_texts.h"
#include "real_size_photo_files.h"
#include "service/model/model_init_manager.h"
#include "service/model/model_paths.h"
#include "service/native/eye_detection_service.h"
#include "service/native/system_operations.h"
#include "desktop_drop.h"
#include "tool_output.h"

#include <QAction>
#include <QDragEnterEvent>
#include <QFile>
#include <QFileInfo>
#include <QMenu>
#include <QMimeData>
#include <QUrl>

#include <algorithm>
#include <cstdio>

namespace zv {
namespace {

using namespace e2e::walk_names;
using testing_support::toolOutput;

constexpr int kSmartPickPane = 5;
constexpr int kPickMs = 240000;
// One cell of the stand-in detector on a 6000-pixel-wide photo.
constexpr int kSpFaceSide = 300;
// The 6000 × 4000 frame is letterboxed into the detector's 640 with 106.7
// rows above it, so the face is found in the cell whose top lies at 1400
// in the photo, and its eyes 120 rows above that top.
constexpr int kSpEyesTop = 1180, kSpFaceCellTop = 1400;
const QString kMarksQuery = QStringLiteral(
    "SELECT substr(path, -12), ai_closed_eye, ai_blur, ai_overexposure, ai_underexposure, ai_duplicate, "
    "m_overexposure, analysis_state FROM sp_images ORDER BY path");

void spShot(QWidget* w, const QString& name) {
  testing_support::saveScreenshot(w, QStringLiteral("e2e_smart_pick/") + name);
}

// A sharp scene of fine stripes with a face square on the detector's grid;
// [closedEyes] paints both eyes blue, on a scene of its own (a dark left
// third), so that it is no near duplicate of the open-eyed one.
QImage spScene(bool face, bool closedEyes, int shift = 0) {
  return testing_support::paintRealSizePhoto(
      [&](QPainter& p, const QSize& size) {
        p.fillRect(QRect(QPoint(0, 0), size), QColor(120, 124, 118));
        if (closedEyes) p.fillRect(QRect(0, 0, size.width() / 3, size.height()), QColor(60, 62, 58));
        p.setPen(QPen(QColor(200, 204, 198), 3));
        for (int x = shift; x < size.width(); x += 12) p.drawLine(x, 0, x + 400, size.height());
        if (!face) return;
        const QRect square(kSpFaceSide * 9, kSpFaceSide * 5, kSpFaceSide, kSpFaceSide);
        p.fillRect(square, QColor(255, 0, 0));
        // Over both eyes, clear of the cell the detector scores; between
        // them a red bar, since the stand-in's salient subject is what is
        // red and only a face whose eyes' midpoint lies on it counts.
        if (closedEyes) {
          const QRect eyes(square.left() - kSpFaceSide - 20, kSpEyesTop, kSpFaceSide * 2 + 40,
                           kSpFaceCellTop - 5 - kSpEyesTop);
          p.fillRect(eyes, QColor(0, 0, 255));
          p.fillRect(QRect(square.left() - 16, eyes.top(), 32, eyes.height()), QColor(255, 0, 0));
        }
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
  ASSERT_TRUE(testing_support::dropLocalFiles(target, paths));
}

// A click as a hand makes it: the press and the release arrive as two
// events some turns apart, not in one turn of the loop.
void spHandClick(QWidget* w) {
  ASSERT_NE(w, nullptr);
  QTest::mousePress(w, Qt::LeftButton, {}, w->rect().center());
  QTest::qWait(60);
  QTest::mouseRelease(w, Qt::LeftButton, {}, w->rect().center());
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

  // The busiest turn of the interface thread over every step; the test's
  // own pauses (screenshots, sqlite3, the toolkit's pickers) are left out.
  // Steps that open or close a dialog or menu over the page are kept
  // apart: their turns build or uncover a whole window.
  void measure() { meter_.start(); }
  // [step] names what was measured since the last pause, in the log.
  void pause(const QString& step, bool window = false) {
    meter_.stop();
    std::printf("[smart pick day] up to %s: busiest interface turn %lld ms%s\n", qPrintable(step),
                static_cast<long long>(meter_.busiestGapMs()), window ? " (a window opened or closed)" : "");
    (window ? windows_ : steps_).add(meter_.worstTurns());
  }
  void shot(const QString& name, bool window = false) {
    pause(name, window);
    spShot(top_, name);
    measure();
  }

  QString dbPath_;
  testing_support::EventLoopGapMeter meter_;
  testing_support::WorstTurns steps_, windows_;
};

TEST_F(SmartPickDay, CreateDropPickFilterCorrectRerunAndExportClosedEyes) {
  const QString shoot = writeShoot();
  App* shell = startAndLogIn();
  ASSERT_NE(shell, nullptr);
  top_->resize(1500, 900);

  // Measured from the pane on: the rail's switch of panes is the shell's.
  auto* pane = e2e::openRailPane<SmartPickProjectPane>(shell, kSmartPickPane, "smart-pick pane");
  ASSERT_NE(pane, nullptr);
  auto* tile = pane->findChild<QWidget*>(QStringLiteral("spEmptyCreateTile"));
  ASSERT_TRUE(awaitCondition([&] { return tile && tile->isVisible(); }, "create tile", kStepMs));
  QTest::qWait(300);
  spShot(top_, QStringLiteral("01_pane"));
  measure();
  clickCentre(tile);
  auto* name = awaitChild<QLineEdit>(top_, QStringLiteral("spProjectName"), kStepMs);
  ASSERT_NE(name, nullptr);
  e2e::commitTypedText(name, QStringLiteral("外景婚礼"));
  QTest::qWait(200);
  shot(QStringLiteral("02_create_dialog"), true);
  spHandClick(awaitChild<QPushButton>(top_, QStringLiteral("spCreateProjectButton")));

  auto* page = awaitChild<SmartPickProjectDetailPage>(top_, {}, kStepMs);
  ASSERT_NE(page, nullptr);
  SpProjectDetailController* c = page->controller();
  ASSERT_TRUE(awaitCondition([&] { return !c->isLoading(); }, "page loaded", kStepMs));
  shot(QStringLiteral("03_empty_project"), true);
  // A folder of nothing the pick takes imports nothing and asks nothing.
  const QString notes = work_.filePath(QStringLiteral("说明"));
  QDir().mkpath(notes);
  QFile text(QDir(notes).filePath(QStringLiteral("客户要求.txt")));
  ASSERT_TRUE(text.open(QIODevice::WriteOnly));
  text.write("ok");
  text.close();
  spDropOn(page->grid()->dropTarget(), {notes});
  QTest::qWait(1000);
  EXPECT_TRUE(c->images().isEmpty());
  EXPECT_TRUE(page->grid()->importButton()->isVisible());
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
  shot(QStringLiteral("04_imported"));

  // Without the eye model the pick cannot start, and says why in Chinese:
  // the engine's models are emptied and the model's file is put aside;
  // then the file comes back and the start-up preparation runs again.
  pause(QStringLiteral("the models emptied"));
  const QString eyeModel =
      ModelPaths::resolveModelFileBlocking(QString::fromLatin1(EyeDetectionService::kModelFile));
  ASSERT_TRUE(QFileInfo::exists(eyeModel)) << eyeModel.toStdString();
  QFuture<void> cleared = clearBasicModels();
  ASSERT_TRUE(awaitCondition([&] { return cleared.isFinished(); }, "models emptied", kStepMs));
  ASSERT_TRUE(QFile::rename(eyeModel, eyeModel + QStringLiteral(".away")));
  EyeDetectionService::resetForTesting();
  measure();
  page->titleBar()->sessionButton()->click();
  QString refusal;
  ASSERT_TRUE(awaitCondition(
      [&] {
        const QStringList bars = testing_support::shownInfoBarTexts(page, InfoBarSeverity::warning);
        refusal = bars.isEmpty() ? QString() : bars.first();
        return !refusal.isEmpty();
      },
      "无法开始", kStepMs));
  QTest::qWait(600);  // the bar slides in
  shot(QStringLiteral("05_cannot_start"));
  pause(QStringLiteral("the models prepared again"));
  ASSERT_TRUE(QFile::rename(eyeModel + QStringLiteral(".away"), eyeModel));
  QFuture<void> reset = ModelInitManager::instance().resetLoadedState();
  ASSERT_TRUE(awaitCondition([&] { return reset.isFinished(); }, "models forgotten", kStepMs));
  QFuture<void> prepared = ModelInitManager::instance().prepareAll({}, {}, {});
  ASSERT_TRUE(awaitCondition([&] { return prepared.isFinished(); }, "models prepared again", e2e::kFirstStartMs));
  ASSERT_TRUE(ModelInitManager::instance().modelsReady());
  measure();
  std::printf("[smart pick day] a start without the eye model: %s\n", qPrintable(refusal));
  EXPECT_TRUE(refusal.startsWith(QStringLiteral("无法开始闭眼模型加载失败："))) << refusal.toStdString();
  for (const char* technical : {"std::", "exception", "Error", "error", ".onnx", "AI_ENGINE"}) {
    EXPECT_FALSE(refusal.contains(QLatin1String(technical))) << refusal.toStdString();
  }
  EXPECT_EQ(c->project().pickSessionState, SpPickSessionState::notStarted);
  EXPECT_EQ(c->pickDoneCount(), 0);

  page->titleBar()->sessionButton()->click();
  ASSERT_TRUE(awaitCondition(
      [&] { return c->project().pickSessionState == SpPickSessionState::running; }, "running", kStepMs));
  ASSERT_TRUE(awaitCondition(
      [&] {
        const QList<SpPhotoCell*> cells = page->grid()->cells();
        return std::any_of(cells.cbegin(), cells.cend(),
                           [](SpPhotoCell* cell) { return cell->overlayText() == QStringLiteral("挑图中"); });
      },
      "a cell analysing", kStepMs));
  shot(QStringLiteral("06_running"));
  // The run, its cells decoding 24-MP photos at 1200 wide and redrawing
  // with every photo done: the interface keeps turning.
  ASSERT_TRUE(awaitCondition([&] { return c->project().pickSessionState == SpPickSessionState::completed; },
                             "pick completed", kPickMs));
  QTest::qWait(1500);
  shot(QStringLiteral("07_finished_square"));
  // The masonry with information bars, from the display flyout.
  SpProjectDetailTitleBar* bar = page->titleBar();
  const auto display = [&](int segment, bool info, const char* screenshot) {
    clickCentre(bar->displayButton());
    SpListDisplayFlyoutBody* flyout = nullptr;
    ASSERT_TRUE(awaitCondition(
        [&] { return (flyout = qobject_cast<SpListDisplayFlyoutBody*>(bar->displayFlyout()->openFlyout())) != nullptr &&
                     flyout->isVisible(); },
        "display flyout", kStepMs));
    clickCentre(flyout->segments()[segment]);
    if (info != (c->pickShowPhotoInfo() > 0)) clickCentre(flyout->infoSwitch());
    ASSERT_TRUE(awaitCondition([&] { return c->pickListLayout() == (segment == 0 ? 0 : 1) &&
                                            (c->pickShowPhotoInfo() > 0) == info; },
                               "layout chosen", kStepMs));
    QTest::qWait(300);
    if (screenshot) shot(QString::fromLatin1(screenshot), true);
    bar->displayFlyout()->dismissIfOpen();
  };
  display(0, true, "08_display_flyout");
  if (HasFatalFailure()) return;
  QTest::qWait(800);
  shot(QStringLiteral("08_finished_masonry"), true);

  pause(QStringLiteral("sqlite3"));
  QFuture<QString> dbPath = AppDatabase::instance().databasePath();
  ASSERT_TRUE(awaitCondition([&] { return dbPath.isFinished(); }, "database path", kStepMs));
  dbPath_ = dbPath.result();
  const QString marks = sqlite(kMarksQuery);
  std::printf("[smart pick day] sqlite3: path|closed|blur|over|under|dup|m_over|state after the pick:\n%s\n",
              qPrintable(marks));
  // Each frame's own fault, as the database holds it.
  const struct {
    const char* column;
    const char* photo;
  } faults[] = {{"ai_closed_eye", "IMG_0002.jpg"}, {"ai_blur", "IMG_0003.jpg"}, {"ai_overexposure", "IMG_0004.jpg"},
                {"ai_underexposure", "IMG_0005.jpg"}};
  for (const auto& f : faults) {
    const QStringList marked =
        sqlite(QStringLiteral("SELECT substr(path, -12) FROM sp_images WHERE %1 = 1").arg(QLatin1String(f.column)))
            .split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    EXPECT_TRUE(marked.contains(QLatin1String(f.photo))) << f.column << ": " << marked.join(',').toStdString();
  }
  EXPECT_EQ(sqlite(QStringLiteral("SELECT group_concat(substr(path, -12)) FROM sp_images WHERE ai_closed_eye = 1")).trimmed(),
            QStringLiteral("IMG_0002.jpg"));
  measure();
  const struct {
    SpPhotoFilterKind kind;
    const char* shot;
  } filters[] = {{SpPhotoFilterKind::closedEye, "09_filter_closed_eye"},
                 {SpPhotoFilterKind::blur, "10_filter_blur"},
                 {SpPhotoFilterKind::overexposure, "11_filter_over"},
                 {SpPhotoFilterKind::underexposure, "12_filter_under"},
                 {SpPhotoFilterKind::duplicate, "13_filter_duplicate"}};
  // Each kind from the title bar's drop-down, its item naming the count.
  const auto chooseFilter = [&](SpPhotoFilterKind kind, const char* menuShot) {
    MyDropDownButton* dropDown = bar->filterDropDown();
    ASSERT_TRUE(dropDown->isVisible());
    clickCentre(dropDown->face());
    QMenu* menu = nullptr;
    ASSERT_TRUE(awaitCondition([&] { return (menu = dropDown->menu()) != nullptr && menu->isVisible(); },
                               "filter menu", kStepMs));
    const QString label = spFilterLabel(kind, c->filterPhotoCount(kind));
    QAction* item = nullptr;
    for (QAction* a : menu->actions()) {
      if (a->text() == label) item = a;
    }
    ASSERT_NE(item, nullptr) << label.toStdString();
    if (menuShot) {
      QTest::qWait(200);
      shot(QString::fromLatin1(menuShot), true);
    }
    item->trigger();
    menu->close();  // as a click on the item closes it
    ASSERT_TRUE(awaitCondition([&] { return c->filterKind() == kind; }, "filter chosen", kStepMs));
  };
  for (const auto& f : filters) {
    chooseFilter(f.kind, f.kind == SpPhotoFilterKind::closedEye ? "09_filter_menu" : nullptr);
    if (HasFatalFailure()) return;
    QTest::qWait(400);
    shot(QString::fromLatin1(f.shot), true);
    EXPECT_GE(c->filterPhotoCount(f.kind), 1) << f.shot;
    EXPECT_EQ(int(page->grid()->tiles().size()), c->filterPhotoCount(f.kind)) << f.shot;
  }
  chooseFilter(SpPhotoFilterKind::all, nullptr);
  if (HasFatalFailure()) return;
  display(1, false, nullptr);
  if (HasFatalFailure()) return;
  QTest::qWait(300);
  pause(QStringLiteral("the square grid again"), true);
  measure();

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
  shot(QStringLiteral("14_mark_menu"), true);
  for (QAction* a : menu->actions()) {
    if (a->text() == QStringLiteral("过曝")) a->trigger();
  }
  menu->close();  // as a click on the item closes it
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
  shot(QStringLiteral("15_settings_dialog"), true);
  spHandClick(awaitChild<QPushButton>(top_, QStringLiteral("spDetectionSettingsOk")));
  auto* confirm = awaitChild<QPushButton>(top_, QStringLiteral("confirmOk"), kStepMs);
  ASSERT_NE(confirm, nullptr);
  shot(QStringLiteral("16_rerun_question"), true);
  spHandClick(confirm);
  ASSERT_TRUE(awaitCondition([&] { return !c->project().settings().blurEnabled; }, "settings stored", kStepMs));
  ASSERT_TRUE(awaitCondition([&] { return c->isPickLoopRunning(); }, "second pick started", kStepMs));
  ASSERT_TRUE(awaitCondition(
      [&] { return !c->isPickLoopRunning() && c->project().pickSessionState == SpPickSessionState::completed; },
      "second pick completed", kPickMs));
  EXPECT_EQ(c->filterPhotoCount(SpPhotoFilterKind::blur), 0);
  EXPECT_EQ(c->filterPhotoCount(SpPhotoFilterKind::closedEye), 1);
  // Two dialogs closed over the grid while the whole pick ran again.
  pause(QStringLiteral("the second pick"), true);
  measure();

  // "闭眼" with companions: the dialog, the two folder pickers, the copy.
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
  QTest::qWait(200);
  pause(QStringLiteral("the export dialog"), true);
  measure();
  dialog->markBox(SpExportMarkKind::normal)->click();
  dialog->markBox(SpExportMarkKind::closedEye)->click();
  EXPECT_EQ(dialog->matching().size(), 1);
  dialog->companionBox()->click();
  pause(QStringLiteral("the folder pickers"));
  e2e::answerNextFolderPicker(side);
  clickCentre(dialog->chooseFolderButton());
  ASSERT_TRUE(awaitCondition([&] { return dialog->exportButton()->isEnabled(); }, "export enabled", kStepMs));
  QTest::qWait(200);
  spShot(top_, QStringLiteral("17_export_dialog"));
  e2e::answerNextFolderPicker(out);
  clickCentre(dialog->exportButton());
  measure();
  const QString folder = QDir(out).filePath(QStringLiteral("外景婚礼_AI挑图导出"));
  ASSERT_TRUE(awaitCondition([&] { return QDir(folder).entryList(QDir::Files).size() == 2; }, "exported", kStepMs));
  QStringList done;
  ASSERT_TRUE(awaitCondition(
      [&] { return !(done = testing_support::shownInfoBarTexts(page, InfoBarSeverity::success)).isEmpty(); }, "导出完成",
      kStepMs));
  QTest::qWait(500);
  shot(QStringLiteral("18_exported"), true);
  pause(QStringLiteral("the end"));
  EXPECT_EQ(QDir(folder).entryList(QDir::Files, QDir::Name), QStringList({"IMG_0002.ARW", "IMG_0002.jpg"}));
  EXPECT_TRUE(done.first().startsWith(QStringLiteral("导出完成已导出至 ")) &&
              done.first().endsWith(QStringLiteral("_AI挑图导出（含 1 个 Raw）")))
      << done.first().toStdString();
  std::printf("[smart pick day] sqlite3 after the re-run:\n%s\n", qPrintable(sqlite(kMarksQuery)));
  std::printf("[smart pick day] ls %s:\n%s\n", qPrintable(folder),
              qPrintable(toolOutput(QStringLiteral("/bin/ls"), {folder}, nullptr)));

  testing_support::WorstTurns walk = steps_;
  walk.add(windows_);
  std::printf("[smart pick day] the whole walk: busiest interface turn %lld ms (%lld ms where a dialog or menu opened or "
              "closed), longest wall-clock gap %lld ms\n",
              static_cast<long long>(steps_.busiestMs), static_cast<long long>(windows_.busiestMs),
              static_cast<long long>(walk.longestMs));
  zv::testing_support::expectNoFreeze("smart pick day", "the whole walk", walk);
}

}  // namespace
}  // namespace zv
