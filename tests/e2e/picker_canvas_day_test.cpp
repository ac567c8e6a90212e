// A picker opened over a photo the photographer has zoomed into, on the
// real program: "人脸超清" from the rail, a photo imported through the add
// tile's menu and zoomed in on, then the strip's "+" clicked with the window
// system's pointer, which rests on the canvas first. While the picker is
// open the canvas keeps its scale, its place and its picture; cancelled, it
// is as it was. Pictures go to screenshots/picker_canvas.
#include "canvas_behind_picker.h"
#include "page/component/viewport/zoomable_viewport.h"
#include "page/face_restoration/face_restoration_page.h"
#include "photo_tool_walk_steps.h"
#include "restoration_test_photos.h"
#include "reveals_caught.h"
#include "settled_screen.h"
#include "x_pointer.h"

#include <QDir>
#include <QProcess>

namespace zv {
namespace {

using namespace e2e::walk_names;

constexpr int kPickerCanvasRestorationRail = 8;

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

  // Zoomed in on a face and moved: a view of the user's own.
  ZoomableViewport* canvas = page->viewport();
  canvas->wheelZoom(QPointF(canvas->width() * 0.35, canvas->height() * 0.4), 360);
  canvas->setPanEnabled(true);
  canvas->applyPanDelta(QPointF(-60, 30));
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

}  // namespace
}  // namespace zv
