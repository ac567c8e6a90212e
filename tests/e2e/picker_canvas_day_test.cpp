// Pickers opened over photos the photographer has zoomed into, on the real
// program: in "人脸超清" the strip's "+" clicked with the window system's
// pointer; in inpaint the list's "+" and Ctrl+O from the keyboard; in
// retouch the strip's "+" and its menu, the export's settings dialog and
// the folder picker it opens. While a picker is open the canvas keeps its
// scale, its place and its picture, also where it is painted again, and on
// the screen beside the picker; cancelled, it is as it was. A second run on
// a screen scaled by 1.5 does the same. Pictures go to
// screenshots/picker_canvas.
#include "canvas_behind_picker.h"
#include "controller/inpaint/ip_project_detail_controller.h"
#include "controller/portrait_retouch/pr_project_session.h"
#include "page/component/dialog/dialog_route.h"
#include "page/component/feedback/view_util_loading.h"
#include "page/component/viewport/zoomable_viewport.h"
#include "page/face_restoration/face_restoration_page.h"
#include "page/inpaint/ip_canvas.h"
#include "page/inpaint/ip_project_detail_page.h"
#include "page/inpaint/pane/ip_project_pane.h"
#include "page/portrait_retouch/pane/pr_project_pane.h"
#include "page/portrait_retouch/pr_project_detail_page.h"
#include "page/portrait_retouch/view/pr_photo_list.h"
#include "page/portrait_retouch/view/preview/pr_original_image.h"
#include "page/portrait_retouch/view/preview/pr_preview_widget.h"
#include "photo_tool_walk_steps.h"
#include "project_pane_steps.h"
#include "real_size_photo_files.h"
#include "restoration_test_photos.h"
#include "reveals_caught.h"
#include "service/portrait_retouch/pr_preview_protocol.h"
#include "settled_screen.h"
#include "window_input.h"
#include "x_pointer.h"

#include <QDir>
#include <QMenu>
#include <QProcess>
#include <QPushButton>
#include <QToolButton>

namespace zv {
namespace {

using namespace e2e::walk_names;

constexpr int kPickerCanvasRestorationRail = 8;
constexpr int kPickerCanvasInpaintRail = 6;

// The window as the window system shows it (the picker included) where
// there is an X display, else the window.
void pickerCanvasShot(QWidget* top, const QString& name) {
  testing_support::saveScreenshot(top, QStringLiteral("picker_canvas/") + name);
  if (QGuiApplication::platformName() != QStringLiteral("xcb")) return;
  const QString folder = QStringLiteral(ZV_TEST_TMP_DIR "/screens/picker_canvas");
  QDir().mkpath(folder);
  QProcess::execute(QStringLiteral("import"), {QStringLiteral("-window"), QStringLiteral("root"),
                                               QDir(folder).filePath(name + QStringLiteral("_screen.png"))});
}

class PickerCanvasDay : public e2e::RevealsCaught<e2e::DayWalk> {
 protected:
  PickerCanvasDay() : RevealsCaught(QStringLiteral("zv_picker_canvas")) {}
};

TEST_F(PickerCanvasDay, TheFaceRestorationCanvasStaysAsItWasBehindThePlusPicker) {
  const QString folder = work_.filePath(QStringLiteral("婚礼人像"));
  QDir().mkpath(folder);
  ASSERT_TRUE(testing_support::writeRealSizeJpeg(testing_support::restorationPortrait(2),
                                                 QDir(folder).filePath(QStringLiteral("DSC_0001.jpg")), 92));
  App* shell = startAndLogIn();
  ASSERT_NE(shell, nullptr);
  top_->resize(1500, 900);
  clickCentre(reinterpret_cast<QWidget*>(shell->railButton(kPickerCanvasRestorationRail)));
  auto* page = awaitChild<FaceRestorationPage>(top_, {}, kStepMs);
  ASSERT_NE(page, nullptr);
  ASSERT_TRUE(e2e::importFolderFromAddTile(page, QStringLiteral("faceRestorationDownloadPrompt"),
                                           QStringLiteral("faceRestorationAddTile"), folder,
                                           [this](const QString& name) { pickerCanvasShot(top_, name); }));
  ASSERT_TRUE(awaitCondition([&] { return !page->preview().isNull() && !page->previewLoading(); }, "the preview",
                             180000));
  ASSERT_TRUE(e2e::awaitNoticesGone(top_));
  ASSERT_TRUE(awaitCondition([&] { return ViewUtilLoading::refCount() == 0; }, "the import's overlay gone", kStepMs));

  // Zoomed in on a face and moved: a view of the user's own.
  ZoomableViewport* canvas = page->viewport();
  // A wheel turn towards the user zooms in by at most a tenth a step.
  for (int step = 0; step < 8; ++step) canvas->wheelZoom(QPointF(canvas->width() * 0.35, canvas->height() * 0.4), -120);
  canvas->setPanEnabled(true);
  canvas->applyPanDelta(QPointF(-60, 30));
  ASSERT_GT(canvas->scale(), canvas->fitScale() * 2);
  const bool realPointer = e2e::xPointerAt(canvas, false);
  testing_support::settleForPicture(top_, 400);
  pickerCanvasShot(top_, QStringLiteral("04_zoomed"));
  auto* plus = page->findChild<QWidget*>(QStringLiteral("faceRestorationAdd"));
  ASSERT_NE(plus, nullptr);
  ASSERT_NO_FATAL_FAILURE(e2e::expectCanvasKeptBehindNextPicker(
      canvas, plus, realPointer, "the picker of the strip's plus",
      [&] { pickerCanvasShot(top_, QStringLiteral("05_picker_open")); }));
  EXPECT_EQ(page->photos().size(), 1);
  pickerCanvasShot(top_, QStringLiteral("06_cancelled"));
}

// The inpaint canvas zoomed by the wheel of the window system's mouse on a
// 24-megapixel photo, then a picker from the list's "+" clicked by that
// mouse and one from Ctrl+O typed on its keyboard, with the pointer beside
// the canvas: behind both the canvas stays as it was.
TEST_F(PickerCanvasDay, TheInpaintCanvasStaysAsItWasBehindThePickersOfThePlusAndCtrlO) {
  const QString folder = work_.filePath(QStringLiteral("外景"));
  QDir().mkpath(folder);
  ASSERT_TRUE(testing_support::writeRealSizeJpeg(testing_support::realSizeScenePhoto(40),
                                                 QDir(folder).filePath(QStringLiteral("IMG_0001.jpg")), 92));
  App* shell = startAndLogIn();
  ASSERT_NE(shell, nullptr);
  top_->resize(1500, 900);
  ASSERT_NE(e2e::openRailPane<IpProjectPane>(shell, kPickerCanvasInpaintRail, "inpaint pane"), nullptr);
  ASSERT_NO_FATAL_FAILURE(e2e::createProjectFromPane<IpProjectPane>(
      shell, top_, QStringLiteral("ipEmptyCreateTile"), QStringLiteral("ipProjectName"), QStringLiteral("外景穿帮")));
  auto* page = awaitChild<IpProjectDetailPage>(top_, {}, kStepMs);
  ASSERT_NE(page, nullptr);
  IpProjectDetailController* c = page->controller();
  ASSERT_TRUE(awaitCondition([&] { return !c->checkingModels() && !c->loadingPhotos(); }, "model check", kStepMs));
  ASSERT_NO_FATAL_FAILURE(e2e::downloadModelsFromPrompt(page, [&] { return c->modelsReady(); }));
  IpCanvas* canvas = page->canvas();
  page->handleDrop({folder});
  ASSERT_TRUE(awaitCondition(
      [&] {
        return c->images().size() == 1 && c->current() && c->current()->dimensionsLoaded && canvas->isVisible() &&
               canvas->photoShown();
      },
      "the photo on the canvas", 180000));
  ASSERT_TRUE(e2e::awaitNoticesGone(top_));

  const double fitted = canvas->scale();
  if (!e2e::xWheelUpAt(canvas, 8)) {
    for (int step = 0; step < 8; ++step) {
      const QPointF at = QRectF(canvas->rect()).center();
      QWheelEvent wheel(at, canvas->mapToGlobal(at), QPoint(), QPoint(0, 120), Qt::NoButton, Qt::NoModifier,
                        Qt::NoScrollPhase, false);
      QApplication::sendEvent(canvas, &wheel);
    }
  }
  ASSERT_GT(canvas->scale(), fitted * 1.5);
  const auto view = [canvas] {
    return QStringLiteral("scale %1, offset (%2, %3), size %4x%5")
        .arg(canvas->scale())
        .arg(canvas->offset().x())
        .arg(canvas->offset().y())
        .arg(canvas->width())
        .arg(canvas->height());
  };
  auto* plus = page->findChild<QWidget*>(QStringLiteral("ipAddButton"));
  auto* list = page->findChild<QWidget*>(QStringLiteral("ipPhotoList"));
  ASSERT_TRUE(plus && list);
  testing_support::settleForPicture(top_, 400);
  pickerCanvasShot(top_, QStringLiteral("inpaint_01_zoomed"));
  const bool realPointer = QGuiApplication::platformName() == QStringLiteral("xcb");
  ASSERT_NO_FATAL_FAILURE(e2e::expectCanvasViewKeptBehindNextPicker(
      canvas, view, plus, realPointer, "the picker of the list's plus",
      [&] { pickerCanvasShot(top_, QStringLiteral("inpaint_02_plus_picker")); }));

  // The pointer rests on the list: the ring it draws on the canvas goes
  // when the pointer leaves, picker or not.
  const bool besideCanvas = e2e::xPointerAt(list, false);
  testing_support::settleForPicture(top_, 300);
  ASSERT_NO_FATAL_FAILURE(e2e::expectCanvasViewKeptWhilePickerOpens(
      canvas, view,
      [&] {
        if (!besideCanvas || !e2e::xKeys(QStringLiteral("ctrl+o"))) {
          QTest::keyClick(top_->windowHandle(), Qt::Key_O, Qt::ControlModifier);
        }
      },
      "the picker of Ctrl+O", [&] { pickerCanvasShot(top_, QStringLiteral("inpaint_03_ctrl_o_picker")); }));
  EXPECT_EQ(c->images().size(), 1);
}

// The entry named [text] of the menu open now, clicked by the window
// system's mouse where there is one; false when none is open or it lacks
// the entry.
bool pickerCanvasMenuEntry(const QString& text) {
  QMenu* menu = nullptr;
  if (!awaitCondition([&] { return (menu = qobject_cast<QMenu*>(QApplication::activePopupWidget())) && menu->isVisible(); },
                      "the menu", kStepMs) ||
      !QTest::qWaitForWindowExposed(menu->windowHandle(), kStepMs)) {
    return false;
  }
  for (QAction* a : menu->actions()) {
    if (a->text() != text) continue;
    const QPoint at = menu->actionGeometry(a).center();
    if (!e2e::xPointerAtPoint(menu, at, true)) e2e::windowClick(menu, at);
    return true;
  }
  return false;
}

// The retouch stage zoomed by the mouse wheel on a 24-megapixel photo, then
// the strip's "+" clicked and its "选择文件" chosen from the menu by the
// window system's mouse: behind the picker the stage stays as it was.
TEST_F(PickerCanvasDay, TheRetouchStageStaysAsItWasBehindThePickerOfTheStripsPlus) {
  const QString folder = work_.filePath(QStringLiteral("人像"));
  QDir().mkpath(folder);
  ASSERT_TRUE(testing_support::writeRealSizeJpeg(testing_support::realSizeScenePhoto(41),
                                                 QDir(folder).filePath(QStringLiteral("IMG_0002.jpg")), 92));
  App* shell = startAndLogIn();
  ASSERT_NE(shell, nullptr);
  top_->resize(1500, 900);
  ASSERT_NO_FATAL_FAILURE(e2e::pressRailEntry(shell, QStringLiteral("人像初修")));
  ASSERT_NO_FATAL_FAILURE(e2e::createProjectFromPane<PrProjectPane>(
      shell, top_, QStringLiteral("prEmptyCreateTile"), QStringLiteral("prProjectNameField"), QStringLiteral("人像")));
  auto* page = awaitChild<PrProjectDetailPage>(top_, {}, kStepMs);
  ASSERT_NE(page, nullptr);
  QWidget* placeholder = nullptr;
  ASSERT_TRUE(awaitCondition(
      [&] {
        return (placeholder = page->findChild<QWidget*>(QStringLiteral("prUploadPlaceholder"))) &&
               placeholder->isVisible();
      },
      "upload placeholder", kStepMs));
  e2e::answerNextFolderPicker(folder);
  e2e::pressUncovered(placeholder);
  ASSERT_TRUE(pickerCanvasMenuEntry(QStringLiteral("选择文件夹")));
  ASSERT_TRUE(awaitCondition([&] { return page->photoList() && page->photoList()->tiles().size() == 1; },
                             "the photo in the strip", e2e::kFirstStartMs));
  PrPreviewProtocol& preview = page->preview()->protocol();
  ASSERT_TRUE(awaitCondition(
      [&] {
        return ViewUtilLoading::refCount() == 0 && page->session()->xmpLoaded() && preview.imagePath() &&
               !preview.loading() && !preview.previewInFlight() && !page->preview()->original().loading() &&
               !page->preview()->original().image().isNull();
      },
      "the photo on the stage", e2e::kFirstStartMs));
  ASSERT_TRUE(e2e::awaitNoticesGone(top_));

  ZoomableViewport* stage = &page->preview()->stage();
  const double fitted = stage->scale();
  if (!e2e::xWheelUpAt(stage, 8)) {
    for (int step = 0; step < 8; ++step) stage->wheelZoom(QRectF(stage->rect()).center(), -120);
  }
  ASSERT_GT(stage->scale(), fitted * 1.5);
  stage->applyPanDelta(QPointF(-40, 25));
  testing_support::settleForPicture(top_, 400);
  pickerCanvasShot(top_, QStringLiteral("retouch_01_zoomed"));
  QWidget* plus = page->photoList()->addButton();
  const bool realPointer = e2e::xPointerAt(plus, false);
  testing_support::settleForPicture(top_, 300);
  bool entry = false;
  ASSERT_NO_FATAL_FAILURE(e2e::expectCanvasViewKeptWhilePickerOpens(
      stage, [stage] { return e2e::viewportView(stage); },
      [&] {
        if (!realPointer || !e2e::xPointerAt(plus, true)) e2e::pressUncovered(plus);
        entry = pickerCanvasMenuEntry(QStringLiteral("选择文件"));
      },
      "the picker of the strip's plus", [&] { pickerCanvasShot(top_, QStringLiteral("retouch_02_picker")); }));
  EXPECT_TRUE(entry);
  EXPECT_EQ(page->photoList()->tiles().size(), 1);

  // The export's settings ("导出" then "导出到本地"), a dialog of the
  // window over the stage: behind its veil the stage keeps its view and
  // its picture.
  const QString view = e2e::viewportView(stage);
  const QImage drawn = stage->grab().toImage();
  if (!realPointer || !e2e::xPointerAt(page->exportButton(), true)) e2e::pressUncovered(page->exportButton());
  ASSERT_TRUE(pickerCanvasMenuEntry(QStringLiteral("导出到本地")));
  // The project page is a route of its own; the dialog is one over it.
  const auto dialog = [&]() -> DialogRoute* {
    for (DialogRoute* r : DialogRoute::openRoutes(top_)) {
      if (!r->isPage() && !r->isPopped() && r->isVisible()) return r;
    }
    return nullptr;
  };
  DialogRoute* route = nullptr;
  ASSERT_TRUE(awaitCondition([&] { return (route = dialog()) != nullptr; }, "the export dialog", kStepMs));
  testing_support::settleForPicture(top_, 600);
  pickerCanvasShot(top_, QStringLiteral("retouch_03_export_dialog"));
  EXPECT_EQ(e2e::viewportView(stage), view);
  EXPECT_EQ(stage->grab().toImage(), drawn) << "the stage was drawn otherwise behind the export dialog";
  // Its "选择位置": a picker over the dialog over the stage.
  QPushButton* choose = nullptr;
  for (QPushButton* b : route->findChildren<QPushButton*>()) {
    if (b->text() == QStringLiteral("选择位置") && b->isVisible()) choose = b;
  }
  ASSERT_NE(choose, nullptr);
  ASSERT_NO_FATAL_FAILURE(e2e::expectCanvasViewKeptBehindNextPicker(
      stage, [stage] { return e2e::viewportView(stage); }, choose, realPointer, "the export dialog's folder picker",
      [&] { pickerCanvasShot(top_, QStringLiteral("retouch_04_export_folder_picker")); }));
  route->pop();
  ASSERT_TRUE(awaitCondition([&] { return dialog() == nullptr; }, "the dialog closed", kStepMs));
  EXPECT_EQ(e2e::viewportView(stage), view);
}

}  // namespace
}  // namespace zv
