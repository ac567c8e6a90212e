// A best-group-photo day on three 24-megapixel frames, on the real program
// with the real engine library and the service's stand-in models. A face is
// replaced by "智能替换" from a sibling frame and the photo is exported as a
// layered PSD: the confirm and the export each print their busiest turn of
// the interface thread in the walks' step table. Under a window manager, the
// clone stamp's source is set by a real Ctrl+click through the X server
// (xdotool), as a photographer's mouse sends it, and a real drag stamps.
// The replacement and the export are walked again on real people with the
// models the set-up makes. Each step leaves a screenshot in
// screenshots/e2e_ogp_full_size, and the X screen itself is saved beside them.
#include "controller/optimal_group_photo/ogp_project_detail_controller.h"
#include "event_loop_gap.h"
#include "face_avatar_waits.h"
#include "freeze_bounds.h"
#include "info_bar_texts.h"
#include "ogp_day_walk_support.h"
#include "page/component/feedback/loading_overlay.h"
#include "page/component/feedback/view_util_loading.h"
#include "page/component/viewport/zoomable_viewport.h"
#include "page/optimal_group_photo/export/ogp_export_dialog.h"
#include "page/optimal_group_photo/flyout/ogp_donor_pick_grid.h"
#include "page/optimal_group_photo/flyout/ogp_face_flyout.h"
#include "page/optimal_group_photo/flyout/ogp_replacement_face_pick_tile.h"
#include "page/optimal_group_photo/preview/ogp_detail_image_pane.h"
#include "page/optimal_group_photo/preview/ogp_image_face_overlay.h"
#include "page/optimal_group_photo/preview/ogp_overlay_toolbar.h"
#include "page/optimal_group_photo/retouch/ogp_clone_stamp_overlay.h"
#include "page/optimal_group_photo/tools/ogp_retouch_tool_panel.h"
#include "reveals_caught.h"

#include <QButtonGroup>
#include <QDir>
#include <QGuiApplication>
#include <QLabel>
#include <QProcess>
#include <QStandardPaths>
#include <QtConcurrent/QtConcurrentRun>

namespace zv {
namespace {

using namespace e2e::walk_names;

constexpr int kFullSizeEngineMs = 180000;

void shootFullSize(QWidget* w, const QString& name) {
  testing_support::saveScreenshot(w, QStringLiteral("e2e_ogp_full_size/") + name);
}

// The white board the clone stroke copies from, in frame pixels.
const QRect kFullSizeBoard(2600, 400, 1200, 600);

e2e::OgpBurstFrame fullSizeFrame() {
  e2e::OgpBurstFrame frame;  // 6000 × 4000
  frame.paintMore = [](QPainter& p) { p.fillRect(kFullSizeBoard, QColor(245, 245, 245)); };
  return frame;
}

// xdotool with [args], run while the event loop turns, so the program takes
// the events as they come; its exit code (-1 when it did not end in 20 s).
int fullSizeXdotool(const QStringList& args) {
  QProcess p;
  p.start(QStringLiteral("xdotool"), args);
  if (!p.waitForStarted(5000)) return -1;
  const bool ended = QTest::qWaitFor([&] { return p.state() == QProcess::NotRunning; }, 20000);
  if (!ended) {
    p.kill();
    p.waitForFinished(2000);
    return -1;
  }
  return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
}

// The X screen as the window manager shows it, saved beside the screenshots.
void shootXScreen(const QString& name) {
  const QString path = testing_support::screenshotFolder() + QStringLiteral("/e2e_ogp_full_size/") + name + QStringLiteral(".png");
  QDir().mkpath(QFileInfo(path).absolutePath());
  QProcess import;
  import.start(QStringLiteral("import"), {QStringLiteral("-window"), QStringLiteral("root"), path});
  if (!import.waitForFinished(30000) || import.exitCode() != 0) ADD_FAILURE() << "no picture of the X screen: " << path.toStdString();
}

// How long a step's meter runs on after the step shows its end: what the
// page does once it has answered (strip, cover, notices) counts too.
constexpr int kFullSizeSettleMs = 3000;

// Prints the step's row of the walks' table, and its worst turns when one
// passed the 50 ms goal, so the table's figure names its work.
void expectFullSizeStep(const char* step, const testing_support::EventLoopGapMeter& meter) {
  const testing_support::WorstTurns worst = meter.worstTurns();
  if (worst.busiestMs >= testing_support::kTurnGoalMs)
    std::printf("[ogp full size] %s: worst turns\n%s\n", step, worst.trace().c_str());
  testing_support::expectNoFreeze("group photo full size", step, worst);
}

class OgpFullSizeDay : public e2e::RevealsCaught<e2e::OgpDayWalk> {
 protected:
  OgpFullSizeDay() : RevealsCaught(QStringLiteral("zv_ogp_full_size_day")) {}

  // A project holding the three frames, its first photo large.
  // [burst] already written, or the painted frames when empty.
  ogp::OgpProjectDetailPage* openBurst(const QString& name, QString burst = {}) {
    if (burst.isEmpty()) {
      burst = work_.filePath(QStringLiteral("连拍"));
      if (!e2e::writeOgpBurst(burst, 3, fullSizeFrame())) return nullptr;
    }
    ogp::OgpProjectPane* pane = openOgpPaneAfterLogin();
    if (!pane) return nullptr;
    ogp::OgpProjectDetailPage* page = createOgpProject(pane, name);
    if (!page || !importOgpFolder(page, burst, 3) || !declineOgpHighlightOffer()) return nullptr;
    ogp::OgpProjectDetailController* detail = page->controller();
    if (detail->selectedIndex() != 0) e2e::clickCentre(page->strip()->tile(0));
    if (!awaitCondition([&] { return detail->selectedIndex() == 0; }, "the first frame current", kStepMs)) return nullptr;
    if (!awaitOgpPreviewFaces(page)) return nullptr;
    QTest::qWait(250);  // the photo fades in
    return page;
  }

  // "导出设置" as layered PSD of [scope] into a folder of [folderName]: the
  // start (until the loading overlay shows its progress, and a moment after)
  // and the rest (to the reveal) each print their row of the step table.
  void exportPsdMeasured(ogp::OgpProjectDetailPage* page, const QString& folderName, PrExportScope scope, int files,
                         const QString& step) {
    revealed_.opened.clear();
    e2e::clickCentre(page->findChild<QWidget*>(QStringLiteral("ogpExportButton")));
    QPointer<ogp::OgpExportDialog> dialog = awaitChild<ogp::OgpExportDialog>(top_, {}, kStepMs);
    ASSERT_TRUE(dialog);
    const QString folder = work_.filePath(folderName);
    QDir().mkpath(folder);
    e2e::answerNextFolderPicker(folder);
    e2e::clickCentre(dialog->chooseButton());
    ASSERT_TRUE(awaitCondition([&] { return dialog && dialog->folder() == folder; }, "export folder chosen", kStepMs));
    e2e::clickCentre(dialog->scopeGroup()->button(int(scope)));
    e2e::clickCentre(dialog->formatGroup()->button(int(ogp::OgpExportFormat::psd)));
    ASSERT_EQ(dialog->format(), ogp::OgpExportFormat::psd);
    ASSERT_EQ(dialog->scope(), scope);
    shootFullSize(top_, folderName + QStringLiteral("_dialog"));
    // The notice comes with the reveal, after any notice still showing, and
    // closes by itself a while later: a short export tells it while its
    // start is still measured.
    bool told = false;
    const auto tellsDone = [&] {
      told = told || testing_support::shownInfoBarTexts(top_, InfoBarSeverity::success).contains(QStringLiteral("导出完成"));
      return told;
    };
    testing_support::EventLoopGapMeter start, rest;
    start.start();
    e2e::clickCentre(dialog->confirmButton());
    ASSERT_TRUE(awaitCondition([&] { return ViewUtilLoading::overlay() && ViewUtilLoading::overlay()->isVisible() && !dialog; },
                               "the export's progress", kStepMs));
    // Waits the whole settle time: the condition never holds.
    (void)QTest::qWaitFor(
        [&] {
          tellsDone();
          return false;
        },
        kFullSizeSettleMs);
    start.stop();
    expectFullSizeStep((step + QStringLiteral(" start")).toUtf8().constData(), start);
    shootFullSize(top_, folderName + QStringLiteral("_running"));
    rest.start();
    ASSERT_TRUE(awaitCondition(
        [&] {
          tellsDone();
          return !revealed_.opened.isEmpty();
        },
        "export revealed", kFullSizeEngineMs));
    EXPECT_TRUE(awaitCondition(tellsDone, "the notice 导出完成", kStepMs));
    rest.stop();
    shootFullSize(top_, folderName + QStringLiteral("_done"));
    expectFullSizeStep((step + QStringLiteral(" run")).toUtf8().constData(), rest);
    const QDir out(folder + QStringLiteral("/最佳合照结果"));
    EXPECT_EQ(out.entryList({QStringLiteral("*.psd")}, QDir::Files).size(), files);
  }

  // "智能替换" of the first face that has a sibling to pick, measured from
  // the confirm to the page's rest, then the photo exported as layered PSD;
  // each row of the step table begins with [prefix].
  void smartReplaceThenExportPsd(ogp::OgpProjectDetailPage* page, const QString& prefix) {
    ogp::OgpProjectDetailController* detail = page->controller();
    ogp::OgpImageFaceOverlay* overlay = page->pane()->overlay();
    shootFullSize(top_, prefix + QStringLiteral("01_preview"));

    // A face whose person stands in the other frames has them to pick from.
    ogp::OgpFaceFlyout* flyout = nullptr;
    ogp::OgpFaceModel target;
    for (const ogp::OgpFaceModel& face : overlay->inputs().faces) {
      flyout = openFlyoutOn(overlay, face);
      ASSERT_NE(flyout, nullptr);
      if (flyout->donorGrid() && !flyout->donorGrid()->tiles().isEmpty()) {
        target = face;
        break;
      }
      flyout->close();
      QTest::qWait(300);
      flyout = nullptr;
    }
    ASSERT_NE(flyout, nullptr) << "no face with a sibling to replace it";
    QPointer<ogp::OgpFaceFlyout> alive(flyout);
    testing_support::awaitFaceAvatars(flyout, kStepMs);
    EXPECT_EQ(flyout->state().fusionTab(), ogp::kOgpFlyoutSmartTab) << "智能替换 is the first choice";
    e2e::clickCentre(flyout->donorGrid()->tiles().first());
    ASSERT_TRUE(flyout->confirmButton()->isEnabled());
    shootFullSize(top_, prefix + QStringLiteral("02_donor_picked"));

    // 确定: from the click until the preview counts the replaced face, and the
    // page's settling after it (strip, cover, fused preview).
    testing_support::EventLoopGapMeter confirm;
    confirm.start();
    e2e::clickCentre(flyout->confirmButton());
    ASSERT_TRUE(awaitCondition(
        [&] {
          overlay = page->pane()->overlay();
          return (!alive || !alive->isVisible()) && overlay->inputs().replacedFaceIds.contains(target.id) &&
                 overlay->toolbar()->countLabel()->text().contains(QStringLiteral("已换1人")) && overlay->photoLayerReady();
        },
        "the replaced face", kFullSizeEngineMs));
    QTest::qWait(kFullSizeSettleMs);
    confirm.stop();
    expectFullSizeStep((prefix + QStringLiteral("smart replace confirm")).toUtf8().constData(), confirm);
    shootFullSize(top_, prefix + QStringLiteral("03_replaced"));

    exportPsdMeasured(page, prefix + QStringLiteral("交付PSD"), PrExportScope::edited, 1, prefix + QStringLiteral("psd export"));
    EXPECT_TRUE(detail->hasReplacementForFace(target.id));
  }
};

TEST_F(OgpFullSizeDay, SmartReplaceConfirmAndPsdExportKeepTheInterfaceTurning) {
  ogp::OgpProjectDetailPage* page = openBurst(QStringLiteral("大图合照"));
  ASSERT_NE(page, nullptr);
  smartReplaceThenExportPsd(page, {});
}

// The same on real people with the models the set-up makes from real
// weights: one of its group photos enlarged to 24 megapixels, in three
// frames a few pixels apart.
class OgpFullSizeMadeModelsDay : public OgpFullSizeDay {
 protected:
  void SetUp() override {
    const QDir made(standin::defaultMadeModelsDir());
    for (const char* file : {"face_detection.onnx", "face_recognition.onnx", "landmark_106.onnx", "face_quality.onnx",
                             "eye_classifier.onnx", "photos/sample1.jpg"}) {
      if (!QFile::exists(made.filePath(QString::fromLatin1(file))))
        GTEST_SKIP() << "no " << file << " in " << made.path().toStdString() << " (the set-up makes them)";
    }
    OgpFullSizeDay::SetUp();
    const QStringList small = service_.serveMadeModels(made.path());
    std::printf("[ogp full size] made models served; still stand-ins: %s\n",
                small.isEmpty() ? "none" : small.join(QStringLiteral(", ")).toUtf8().constData());
  }

  QString writeMadeBurst() {
    const QString folder = work_.filePath(QStringLiteral("真人连拍"));
    QDir().mkpath(folder);
    const QString photo = QDir(standin::defaultMadeModelsDir()).filePath(QStringLiteral("photos/sample1.jpg"));
    auto writing = QtConcurrent::run([folder, photo] {
      const QImage big = QImage(photo).convertToFormat(QImage::Format_RGB32).scaled(6000, 4000, Qt::IgnoreAspectRatio,
                                                                                     Qt::SmoothTransformation);
      for (int i = 0; i < 3; ++i) {
        QImage frame(big.size(), QImage::Format_RGB32);
        frame.fill(Qt::black);
        QPainter p(&frame);
        p.drawImage(QPoint(4 * i, 3 * i), big);
        p.end();
        if (!frame.save(QDir(folder).filePath(QStringLiteral("DSC_%1.jpg").arg(i + 1, 4, 10, QLatin1Char('0'))), "JPEG", 92))
          return false;
      }
      return true;
    });
    if (!testing_support::awaitFuture(writing, 120000) || !writing.result()) return {};
    return folder;
  }
};

TEST_F(OgpFullSizeMadeModelsDay, SmartReplaceConfirmAndPsdExportOnRealFaces) {
  const QString burst = writeMadeBurst();
  ASSERT_FALSE(burst.isEmpty());
  ogp::OgpProjectDetailPage* page = openBurst(QStringLiteral("真人大图"), burst);
  ASSERT_NE(page, nullptr);
  smartReplaceThenExportPsd(page, QStringLiteral("made models "));
}

// The first heavy step of a session: every frame exported as layered PSD
// before anything was edited, so nothing of the export is warm yet.
TEST_F(OgpFullSizeDay, AFirstPsdExportOfEveryFrameKeepsTheInterfaceTurning) {
  ogp::OgpProjectDetailPage* page = openBurst(QStringLiteral("直接导出"));
  ASSERT_NE(page, nullptr);
  exportPsdMeasured(page, QStringLiteral("全部PSD"), PrExportScope::all, 3, QStringLiteral("first psd export of 3"));
}

// Openbox, as most Linux window managers, takes Alt+click for moving the
// window; the clone stamp takes its source from Ctrl+click as well.
TEST_F(OgpFullSizeDay, UnderTheWindowManagerCtrlClickSetsTheCloneSourceAndADragStamps) {
  if (QGuiApplication::platformName() != QLatin1String("xcb")) GTEST_SKIP() << "needs an X server";
  if (QStandardPaths::findExecutable(QStringLiteral("xdotool")).isEmpty()) GTEST_SKIP() << "needs xdotool";
  ogp::OgpProjectDetailPage* page = openBurst(QStringLiteral("仿制图章"));
  ASSERT_NE(page, nullptr);
  ogp::OgpProjectDetailController* detail = page->controller();
  const qint64 photo = detail->images().first().id;
  top_->activateWindow();
  ASSERT_EQ(fullSizeXdotool({QStringLiteral("windowactivate"), QStringLiteral("--sync"), QString::number(top_->winId())}), 0);

  ogp::OgpRetouchToolPanel* tools = page->toolPanel();
  e2e::clickCentre(tools->visibleButtons()[1]);
  ASSERT_EQ(detail->retouchTool(), ogp::OgpRetouchTool::cloneStamp);
  ogp::OgpCloneStampOverlay* brush = nullptr;
  ASSERT_TRUE(awaitCondition(
      [&] {
        brush = qobject_cast<ogp::OgpCloneStampOverlay*>(page->pane()->overlay()->toolLayer());
        return brush && brush->isVisible() && brush->transform() && !brush->inputs().rasters.intermediate.isNull();
      },
      "the clone brush with its photo", kStepMs));
  EXPECT_EQ(brush->hintText(), QStringLiteral("按住 Ctrl 点击设置取样点"));
  // Preview content pixels are half the frame's.
  const auto screenAt = [&](QPointF framePoint) {
    return brush->mapToGlobal(brush->transform()->toViewport(framePoint / 2).toPoint());
  };
  const auto move = [&](QPoint at) {
    return QStringList{QStringLiteral("mousemove"), QStringLiteral("--sync"), QString::number(at.x()), QString::number(at.y())};
  };
  // Near the board's left end: the stroke samples from there rightwards.
  const QPointF source(2800, 700);
  shootXScreen(QStringLiteral("10_x_clone_tool"));

  // Alt+click: the window manager's, on this desktop it never reaches the program.
  ASSERT_EQ(fullSizeXdotool(move(screenAt(source)) + QStringList{QStringLiteral("keydown"), QStringLiteral("alt"),
                                                                  QStringLiteral("click"), QStringLiteral("1"),
                                                                  QStringLiteral("keyup"), QStringLiteral("alt")}),
            0);
  QTest::qWait(300);
  std::printf("[ogp full size] Alt+click under the window manager %s the clone source\n",
              detail->cloneStampSource() ? "set" : "did not set");

  // Ctrl+click on the board: the source.
  ASSERT_EQ(fullSizeXdotool(move(screenAt(source)) + QStringList{QStringLiteral("keydown"), QStringLiteral("ctrl"),
                                                                  QStringLiteral("click"), QStringLiteral("1"),
                                                                  QStringLiteral("keyup"), QStringLiteral("ctrl")}),
            0);
  ASSERT_TRUE(awaitCondition([&] { return detail->cloneStampSource().has_value(); }, "the clone source", kStepMs));
  const double screenPixel = 1 / brush->transform()->scale;
  EXPECT_LE(QLineF(*detail->cloneStampSource(), source / 2).length(), 2 * screenPixel);
  EXPECT_TRUE(detail->cloneStampStrokesFor(photo).isEmpty()) << "a Ctrl+click paints nothing";
  EXPECT_TRUE(brush->hintText().isEmpty());
  shootXScreen(QStringLiteral("11_x_clone_source"));

  // A real drag over the dark floor below copies the board there.
  const double y = 2900;
  QStringList drag = move(screenAt({1200, y})) + QStringList{QStringLiteral("mousedown"), QStringLiteral("1")};
  for (int step = 1; step <= 8; ++step) {
    drag += move(screenAt({1200 + step * 100.0, y}));
    drag += QStringList{QStringLiteral("sleep"), QStringLiteral("0.02")};
  }
  drag += QStringList{QStringLiteral("mouseup"), QStringLiteral("1")};
  ASSERT_EQ(fullSizeXdotool(drag), 0);
  ASSERT_TRUE(awaitCondition(
      [&] {
        return detail->cloneStampStrokesFor(photo).size() == 1 && brush->inputs().strokes.size() == 1 &&
               brush->committedReady().isFinished() && !brush->committedPicture().isNull();
      },
      "the stamped stroke", kStepMs));
  const ogp::OgpCloneStampStroke stroke = detail->cloneStampStrokesFor(photo).first();
  EXPECT_EQ(stroke.kind, 0);
  EXPECT_NEAR(stroke.sourceX, source.x() / 2, 2 * screenPixel);
  EXPECT_NEAR(stroke.sourceY, source.y() / 2, 2 * screenPixel);
  EXPECT_GE(stroke.points.size(), 8);
  // On screen the floor under the stroke is the board's white now.
  const QImage& shown = brush->committedPicture();
  EXPECT_GT(qGray(shown.pixel(int(1600 / 2), int(y / 2))), 200) << "the copied board";
  EXPECT_EQ(qAlpha(shown.pixel(int(1600 / 2), int((y + 600) / 2))), 0) << "nothing below the brush";
  QTest::qWait(200);
  shootXScreen(QStringLiteral("12_x_clone_stamped"));
  shootFullSize(top_, QStringLiteral("12_clone_stamped"));
}

}  // namespace
}  // namespace zv
