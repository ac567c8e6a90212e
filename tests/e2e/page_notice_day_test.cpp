// A notice belongs to the page that raised it. On the real program with the
// real engine library: the ID-photo sheets' done message, made to stay
// until it is closed, stands over its matting project; the photographer
// leaves the project without closing it, makes a new, empty matting project
// and then opens "人脸超清" from the rail, and neither page shows it, nor
// the pane once more. While the message still stands, the folder picker of
// the batch export opens over the canvas, which keeps its scale and place.
// Pictures of each step go to screenshots/page_notice.
#include "canvas_behind_picker.h"
#include "controller/portrait_matting/pm_project_detail_controller.h"
#include "day_walk_support.h"
#include "page/component/controls/desktop_image_drop_target.h"
#include "page/component/feedback/info_bar_card.h"
#include "page/component/feedback/info_bar_entry.h"
#include "page/component/feedback/view_util_loading.h"
#include "page/component/viewport/zoomable_viewport.h"
#include "page/face_restoration/face_restoration_page.h"
#include "page/portrait_matting/id_photo/id_photo_layout_export_dialog.h"
#include "page/portrait_matting/pane/pm_project_pane.h"
#include "page/portrait_matting/pm_preview_panel.h"
#include "page/portrait_matting/pm_project_detail_page.h"
#include "project_pane_steps.h"
#include "real_size_photo_files.h"
#include "reveals_caught.h"
#include "settled_screen.h"
#include "x_pointer.h"

#include <QCheckBox>
#include <QDir>
#include <QGraphicsOpacityEffect>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>

namespace zv {
namespace {

using namespace e2e::walk_names;

constexpr int kNoticeEngineMs = 120000;
// The rail's buttons (the dividers are not buttons): matting, face restoration.
constexpr int kNoticeMattingRail = 7;
constexpr int kNoticeRestorationRail = 8;

QString noticeShotFolder() { return QStringLiteral("page_notice"); }

// The window as the window system shows it where there is an X display
// (the picker and the window manager's frames included), else the window.
void noticeShot(QWidget* top, const QString& name) {
  testing_support::saveScreenshot(top, noticeShotFolder() + QLatin1Char('/') + name);
  if (QGuiApplication::platformName() != QStringLiteral("xcb")) return;
  const QString folder = QStringLiteral(ZV_TEST_TMP_DIR "/screens/") + noticeShotFolder();
  QDir().mkpath(folder);
  QProcess::execute(QStringLiteral("import"), {QStringLiteral("-window"), QStringLiteral("root"),
                                               QDir(folder).filePath(name + QStringLiteral("_screen.png"))});
}

// The shown bars over [top] titled [title].
QList<InfoBarEntry*> barsTitled(QWidget* top, const QString& title) {
  QList<InfoBarEntry*> found;
  for (InfoBarEntry* bar : top->findChildren<InfoBarEntry*>()) {
    auto* card = qobject_cast<InfoBarCard*>(bar->card());
    if (card && card->title() == title && bar->isVisible() && !bar->isRemoved()) found << bar;
  }
  return found;
}

class PageNoticeDay : public e2e::RevealsCaught<e2e::DayWalk> {
 protected:
  PageNoticeDay() : RevealsCaught(QStringLiteral("zv_page_notice")) {}

  // No bar of the sheets' message over the window, after the pictures of a
  // new page have settled.
  void expectNoDoneNotice(const char* where) {
    testing_support::settleForPicture(top_, 600);
    EXPECT_TRUE(barsTitled(top_, QStringLiteral("拼版导出完成")).isEmpty()) << "the done notice followed to " << where;
  }

  void closeProjectPage(QWidget* page, const QString& closeButton) {
    auto* close = page->findChild<QPushButton*>(closeButton);
    ASSERT_NE(close, nullptr) << closeButton.toStdString();
    const QPointer<QWidget> gone(page);
    clickCentre(close);
    ASSERT_TRUE(awaitCondition([&] { return !gone || !gone->isVisible(); }, "the page closed", kStepMs));
  }
};

TEST_F(PageNoticeDay, TheSheetsDoneNoticeStaysOnItsProjectAndOnNoOtherPage) {
  const QString shoot = work_.filePath(QStringLiteral("证件照"));
  QDir().mkpath(shoot);
  ASSERT_TRUE(testing_support::writeRealSizeJpeg(testing_support::realSizeScenePhoto(20),
                                                 QDir(shoot).filePath(QStringLiteral("a.jpg")), 92));
  App* shell = startAndLogIn();
  ASSERT_NE(shell, nullptr);
  top_->resize(1500, 900);
  auto* pane = e2e::openRailPane<PmProjectPane>(shell, kNoticeMattingRail, "matting pane");
  ASSERT_NE(pane, nullptr);
  auto* tile = pane->findChild<QWidget*>(QStringLiteral("pmEmptyCreateTile"));
  ASSERT_TRUE(awaitCondition([&] { return tile && tile->isVisible(); }, "create tile", kStepMs));
  pane->dropTarget()->setEnabledForDrops(true);
  pane->onDrop({shoot});
  auto* field = awaitChild<QLineEdit>(top_, QStringLiteral("pmProjectName"), kStepMs);
  ASSERT_NE(field, nullptr);
  QTest::keyClick(field, Qt::Key_Return);
  auto* page = awaitChild<PmProjectDetailPage>(top_, {}, kStepMs);
  ASSERT_NE(page, nullptr);
  PmProjectDetailController* c = page->controller();
  ASSERT_TRUE(awaitCondition([&] { return !c->checkingModels(); }, "model check", kStepMs));
  if (!c->modelsReady()) e2e::downloadModelsFromPrompt(page, [&] { return c->modelsReady(); });
  ASSERT_TRUE(awaitCondition([&] { return c->images().size() == 1 && c->currentPreview() && !c->previewLoading(); },
                             "the first cut-out", kNoticeEngineMs));
  ASSERT_TRUE(awaitCondition([&] { return ViewUtilLoading::refCount() == 0; }, "overlay gone", kStepMs));
  ASSERT_TRUE(e2e::awaitNoticesGone(top_));

  // One sheet of the photo, cropped to the first photo size.
  clickCentre(page->idPhotoCropBox());
  ASSERT_TRUE(awaitCondition([&] { return c->current()->idPhotoCropEnabled; }, "crop on", kStepMs));
  QFuture<void> saved = c->flushSaveCurrent();
  ASSERT_TRUE(awaitCondition([&] { return saved.isFinished(); }, "saved", kStepMs));
  clickCentre(page->layoutExportButton());
  IdPhotoLayoutExportDialog* dialog = nullptr;
  ASSERT_TRUE(awaitCondition(
      [&] {
        dialog = top_->findChild<IdPhotoLayoutExportDialog*>();
        return dialog && dialog->tileReady() && !dialog->loadingTile();
      },
      "layout dialog and its tile", kNoticeEngineMs));
  const QString out = work_.filePath(QStringLiteral("冲印"));
  QDir().mkpath(out);
  e2e::answerNextFolderPicker(out);
  clickCentre(dialog->confirmButton());
  ASSERT_TRUE(awaitCondition([&] { return c->layoutExporting(); }, "sheets started", kStepMs));
  ASSERT_TRUE(awaitCondition(
      [&] { return !c->layoutExporting() && !dialog->exporting() && ViewUtilLoading::refCount() == 0; },
      "sheets written", kNoticeEngineMs));
  clickCentre(dialog->findChild<QPushButton*>(QStringLiteral("idPhotoLayoutClose")));
  ASSERT_TRUE(awaitCondition([&] { return top_->findChild<IdPhotoLayoutExportDialog*>() == nullptr; }, "dialog closed",
                             kStepMs));
  // The message stays past any fading time, over its project.
  QTest::qWait(2600);
  QList<InfoBarEntry*> done = barsTitled(top_, QStringLiteral("拼版导出完成"));
  ASSERT_EQ(done.size(), 1);
  EXPECT_LT(done.first()->durationMs(), 0);
  auto* fade = qobject_cast<QGraphicsOpacityEffect*>(done.first()->graphicsEffect());
  EXPECT_TRUE(!fade || fade->opacity() > 0.99);
  noticeShot(top_, QStringLiteral("01_done_on_its_project"));

  // The batch export's folder picker over the canvas: the canvas as it was.
  // With the window system's own pointer where there is one: resting on the
  // canvas, as a hand does, then clicking, so the picker opens under it.
  ZoomableViewport* canvas = page->previewPanel()->viewport();
  const bool realPointer = e2e::xPointerAt(canvas, false);
  testing_support::settleForPicture(top_, 300);
  ASSERT_NO_FATAL_FAILURE(e2e::expectCanvasKeptBehindNextPicker(
      canvas, page->exportButton(), realPointer, "the export folder picker",
      [&] { noticeShot(top_, QStringLiteral("02_picker_over_the_canvas")); }));

  // Left without closing the message: the pane shows none.
  closeProjectPage(page, QStringLiteral("pmCloseButton"));
  expectNoDoneNotice("the matting pane");
  noticeShot(top_, QStringLiteral("03_pane"));

  // A new, empty matting project.
  e2e::createProjectFromPane<PmProjectPane>(shell, top_, QStringLiteral("pmCreateProjectCard"),
                                            QStringLiteral("pmProjectName"), QStringLiteral("空项目"));
  auto* empty = awaitChild<PmProjectDetailPage>(top_, {}, kStepMs);
  ASSERT_NE(empty, nullptr);
  ASSERT_TRUE(awaitCondition([&] { return empty->controller()->project().name == QStringLiteral("空项目") &&
                                          !empty->controller()->checkingModels(); },
                             "the new project", kStepMs));
  expectNoDoneNotice("a new matting project");
  noticeShot(top_, QStringLiteral("04_new_empty_project"));
  // The engine's start covers the window: a hand closes the page after it.
  ASSERT_TRUE(awaitCondition([&] { return ViewUtilLoading::refCount() == 0; }, "the engine started", kNoticeEngineMs));
  closeProjectPage(empty, QStringLiteral("pmCloseButton"));

  // Another entry of the rail.
  clickCentre(reinterpret_cast<QWidget*>(shell->railButton(kNoticeRestorationRail)));
  auto* restoration = awaitChild<FaceRestorationPage>(top_, {}, kStepMs);
  ASSERT_NE(restoration, nullptr);
  expectNoDoneNotice("face restoration");
  noticeShot(top_, QStringLiteral("05_face_restoration"));
}

}  // namespace
}  // namespace zv
