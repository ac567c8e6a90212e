// A photographer's inpaint day ("穿帮修复") on the real program, started in
// this process as the host starts it, with the real engine library and the
// stand-in's LaMa model: from the rail's pane a project is created, the
// model comes down in its download dialog, a folder of two 24-megapixel photos (a JPEG and a PNG)
// is dropped on the page, a stroke is painted and partly erased, Enter
// repairs it, Ctrl+Z takes the preview away and Ctrl+Shift+Z brings the
// stroke back, the second photo is painted and Ctrl+Enter repairs both,
// and the export writes both at full size in their own formats, changed
// inside the stroke and untouched far from it. Reopening the project brings
// strokes and preview back. The event loop is timed all along; each step
// leaves a screenshot in screenshots/inpaint.
#include "controller/inpaint/ip_project_detail_controller.h"
#include "controller/inpaint/ip_project_controller.h"
#include "day_walk_support.h"
#include "photo_tool_walk_steps.h"
#include "event_loop_gap.h"
#include "freeze_bounds.h"
#include "future_wait.h"
#include "page/component/dialog/dialog_route.h"
#include "page/component/feedback/view_util_loading.h"
#include "page/component/model_download/model_download_prompt.h"
#include "page/inpaint/ip_canvas.h"
#include "page/inpaint/ip_project_detail_page.h"
#include "page/inpaint/pane/ip_project_pane.h"
#include "page/component/controls/container_with_more.h"
#include "page/portrait_retouch/pane/pr_project_card.h"
#include "real_size_photo_files.h"
#include "tool_output.h"

#include <QDir>
#include <QFileInfo>
#include <QImageReader>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>

#include <algorithm>
#include <cstdio>

namespace zv {
namespace {

using namespace e2e::walk_names;
using testing_support::toolOutput;

constexpr int kInpaintEngineMs = 180000;
// The rail's seventh button (the dividers are not buttons) shows pane 7.
constexpr int kInpaintRailButton = 6;

void shootInpaint(QWidget* w, const QString& name) {
  testing_support::saveScreenshot(w, QStringLiteral("inpaint/") + name);
}

// A stroke of [button] in twelve moves.
void strokeOn(QWidget* w, QPointF from, QPointF to, Qt::MouseButton button = Qt::LeftButton) {
  e2e::dragWith(w, from, to, 12, button);
}

// A camera-sized scene with fine stripes: the network works on a 512-pixel
// copy, so whatever it fills comes back without them.
QImage ipStripedPhoto(int hue) {
  return testing_support::paintRealSizePhoto(
      [hue](QPainter& p, const QSize& size) {
        QLinearGradient g(0, 0, size.width(), size.height());
        g.setColorAt(0, QColor::fromHsv(hue, 80, 150));
        g.setColorAt(1, QColor::fromHsv((hue + 50) % 360, 60, 230));
        p.fillRect(QRect(QPoint(0, 0), size), g);
        p.setPen(QPen(QColor(20, 20, 30), 3));
        for (int x = 1; x < size.width(); x += 6) p.drawLine(x, 0, x, size.height());
      },
      2.0f, quint32(hue));
}

QPushButton* ipDialogButton(const QString& text) {
  for (DialogRoute* route : DialogRoute::openRoutes())
    for (QPushButton* b : route->findChildren<QPushButton*>())
      if (b->text() == text && b->isVisible()) return b;
  return nullptr;
}

// A region of a full-size photo, decoded on its own.
QImage ipRegion(const QString& path, const QRect& area) {
  QImageReader reader(path);
  reader.setAllocationLimit(0);
  reader.setClipRect(area);
  return reader.read().convertToFormat(QImage::Format_RGB32);
}

double ipMeanDifference(const QImage& a, const QImage& b) {
  if (a.size() != b.size() || a.isNull()) return 1e9;
  double sum = 0;
  for (int y = 0; y < a.height(); ++y) {
    for (int x = 0; x < a.width(); ++x) {
      const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
      sum += std::abs(qRed(p) - qRed(q)) + std::abs(qGreen(p) - qGreen(q)) + std::abs(qBlue(p) - qBlue(q));
    }
  }
  return sum / (3.0 * a.width() * a.height());
}

class InpaintDay : public e2e::TimedDayWalk {
 protected:
  InpaintDay() : TimedDayWalk(QStringLiteral("zv_inpaint")) {}
};

TEST_F(InpaintDay, CreatePaintRepairUndoBatchExportAndReopenOnTheRealEngine) {
  const QString shoot = work_.filePath(QStringLiteral("棚拍"));
  QDir().mkpath(shoot);
  const QString jpegPhoto = QDir(shoot).filePath(QStringLiteral("a.jpg"));
  const QString pngPhoto = QDir(shoot).filePath(QStringLiteral("b.png"));
  ASSERT_TRUE(testing_support::writeRealSizeJpeg(ipStripedPhoto(30), jpegPhoto, 92));
  ASSERT_TRUE(testing_support::writeRealSizePng(ipStripedPhoto(210), pngPhoto));

  App* shell = startAndLogIn();
  ASSERT_NE(shell, nullptr);
  top_->resize(1500, 900);
  auto* pane = e2e::openRailPane<IpProjectPane>(shell, kInpaintRailButton, "inpaint pane");
  ASSERT_NE(pane, nullptr);
  auto* tile = pane->findChild<QWidget*>(QStringLiteral("ipEmptyCreateTile"));
  ASSERT_TRUE(awaitCondition([&] { return tile && tile->isVisible(); }, "create tile", kStepMs));
  shootInpaint(top_, QStringLiteral("01_pane"));

  // A new project through the create dialog.
  clickCentre(tile);
  auto* field = awaitChild<QLineEdit>(top_, QStringLiteral("ipProjectName"), kStepMs);
  ASSERT_NE(field, nullptr);
  e2e::commitTypedText(field, QStringLiteral("  婚纱穿帮  "));
  shootInpaint(top_, QStringLiteral("02_create_dialog"));
  QTest::keyClick(field, Qt::Key_Return);
  auto* page = awaitChild<IpProjectDetailPage>(top_, {}, kStepMs);
  ASSERT_NE(page, nullptr);
  IpProjectDetailController* c = page->controller();
  EXPECT_EQ(c->project().name, QStringLiteral("婚纱穿帮"));
  ASSERT_TRUE(awaitCondition([&] { return !c->checkingModels() && !c->loadingPhotos(); }, "model check", kStepMs));
  // The model comes down in the download dialog; its "确定" makes the page ready.
  QPushButton* downloaded = nullptr;
  if (!c->modelsReady()) {
    auto* prompt = awaitChild<ModelDownloadPrompt>(page, {}, kStepMs);
    ASSERT_NE(prompt, nullptr);
    shootInpaint(top_, QStringLiteral("03_download_prompt"));
    clickCentre(prompt->downloadButton());
    // The program's start-up download may have brought the model meanwhile:
    // then the page is ready at once and asks nothing.
    ASSERT_TRUE(awaitCondition(
        [&] { return (downloaded = ipDialogButton(QStringLiteral("确定"))) != nullptr || c->modelsReady(); },
        "model download dialog or the ready page", kInpaintEngineMs));
    if (downloaded) shootInpaint(top_, QStringLiteral("03_download_dialog"));
  }
  ASSERT_TRUE(timed(
      "model download",
      [&] {
        if (downloaded) clickCentre(downloaded);
      },
      [&] { return c->modelsReady(); }, kInpaintEngineMs));
  ASSERT_TRUE(awaitCondition([&] { return page->findChild<QWidget*>(QStringLiteral("ipEmptyAddArea")) &&
                                          page->findChild<QWidget*>(QStringLiteral("ipEmptyAddArea"))->isVisible(); },
                             "add area", kStepMs));
  shootInpaint(top_, QStringLiteral("04_empty_ready"));

  // The folder dropped on the page.
  IpCanvas* canvas = page->canvas();
  ASSERT_TRUE(timed(
      "drop import", [&] { page->handleDrop({shoot}); },
      [&] {
        return c->images().size() == 2 && c->current() && c->current()->dimensionsLoaded && canvas->isVisible() &&
               canvas->photoShown();
      },
      kInpaintEngineMs));
  EXPECT_EQ(c->current()->pixelWidth, 6000);
  EXPECT_EQ(c->current()->pixelHeight, 4000);
  const QString first = c->current()->path;
  testing_support::processPendingEvents();

  // Paint across the photo, then erase the stroke's right end.
  const double ratio = c->devicePixelRatio();
  const auto toPixel = [&](QPointF canvasPoint) { return (canvas->toImageCoords(canvasPoint) * ratio).toPoint(); };
  const QPointF a(canvas->width() * 0.3, canvas->height() * 0.5);
  const QPointF b(canvas->width() * 0.6, canvas->height() * 0.5);
  c->setBrushRatio(0.03);
  canvas->setFocus();
  ASSERT_TRUE(timed(
      "paint", [&] { strokeOn(canvas, a, b); }, [&] { return c->current()->strokes.size() == 1; }));
  ASSERT_TRUE(timed(
      "erase", [&] { strokeOn(canvas, b, b + QPointF(0, 1), Qt::RightButton); },
      [&] { return c->current()->strokes.size() == 2 && c->current()->strokes.last().isErase; }));
  // The dropped photos' thumbnails decode on a worker meanwhile.
  ASSERT_TRUE(e2e::awaitPicturesDecoded(top_, "the strip's thumbnails"));
  shootInpaint(top_, QStringLiteral("05_painted"));
  const QPoint inside = toPixel((a + b) / 2);
  const QPoint erased = toPixel(b);
  const QPoint far = toPixel(QPointF(canvas->width() * 0.5, canvas->height() * 0.1));

  // "[" and "]" size the brush.
  const double before = c->brushRatio();
  QTest::keyClick(canvas, Qt::Key_BracketRight);
  EXPECT_NEAR(c->brushRatio(), before + 0.01, 1e-9);
  QTest::keyClick(canvas, Qt::Key_BracketLeft);
  EXPECT_NEAR(c->brushRatio(), before, 1e-9);

  // Enter repairs the current photo.
  ASSERT_TRUE(timed(
      "single repair", [&] { QTest::keyClick(canvas, Qt::Key_Return); },
      [&] { return c->shownPreview() != nullptr && !c->singleRunning(); }, kInpaintEngineMs));
  testing_support::processPendingEvents();
  shootInpaint(top_, QStringLiteral("06_repaired_preview"));
  EXPECT_EQ(c->repairedCount(), 1);
  // Held backslash shows the photo as it was.
  QTest::keyPress(canvas, Qt::Key_Backslash);
  EXPECT_TRUE(canvas->comparePressed());
  shootInpaint(top_, QStringLiteral("07_compare"));
  QTest::keyRelease(canvas, Qt::Key_Backslash);
  EXPECT_FALSE(canvas->comparePressed());

  // Undo below the preview drops it; redo makes the photo pending again.
  QTest::keyClick(canvas, Qt::Key_Z, Qt::ControlModifier);
  EXPECT_EQ(c->shownPreview(), nullptr);
  EXPECT_EQ(c->current()->confirmedStrokeCount, 1);
  QTest::keyClick(canvas, Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
  EXPECT_EQ(c->current()->strokes.size(), 2);
  EXPECT_TRUE(c->imageNeedsInpaint(*c->current()));
  shootInpaint(top_, QStringLiteral("08_undone_redone"));

  // The second photo, painted, then Ctrl+Enter repairs both.
  ASSERT_TRUE(timed(
      "next photo", [&] { QTest::keyClick(canvas, Qt::Key_Down); },
      [&] { return c->currentIndex() == 1 && c->current()->dimensionsLoaded && canvas->photoShown(); },
      kInpaintEngineMs));
  ASSERT_TRUE(timed(
      "paint the second", [&] { strokeOn(canvas, a, b); }, [&] { return c->current()->strokes.size() == 1; }));
  QTest::keyClick(canvas, Qt::Key_Return, Qt::ControlModifier);
  QPushButton* ok = nullptr;
  ASSERT_TRUE(awaitCondition([&] { return (ok = ipDialogButton(QStringLiteral("确定"))) != nullptr; }, "batch confirm",
                             kStepMs));
  shootInpaint(top_, QStringLiteral("09_batch_confirm"));
  ASSERT_TRUE(timed(
      "batch repair", [&] { clickCentre(ok); },
      [&] { return c->repairedCount() == 2 && !c->batchRunning() && ViewUtilLoading::refCount() == 0; },
      kInpaintEngineMs));
  testing_support::processPendingEvents();
  shootInpaint(top_, QStringLiteral("10_batch_done"));

  // The export at full size.
  const QString chosen = work_.filePath(QStringLiteral("交付"));
  QDir().mkpath(chosen);
  const QString out = QDir(chosen).filePath(QStringLiteral("修复结果"));
  e2e::answerNextFolderPicker(chosen);
  clickCentre(page->exportButton());
  ASSERT_TRUE(awaitCondition([&] { return c->exporting(); }, "export started", kStepMs));
  testing_support::processPendingEvents();
  ASSERT_TRUE(timed(
      "export", [] {}, [&] { return !c->exporting() && ViewUtilLoading::refCount() == 0; }, kInpaintEngineMs));
  testing_support::processPendingEvents();
  shootInpaint(top_, QStringLiteral("11_exported"));
  const QString jpgOut = QDir(out).filePath(QStringLiteral("a.jpg"));
  const QString pngOut = QDir(out).filePath(QStringLiteral("b.png"));
  EXPECT_EQ(toolOutput("identify", {"-format", "%m %w %h", jpgOut}).trimmed(), QStringLiteral("JPEG 6000 4000"));
  EXPECT_EQ(toolOutput("identify", {"-format", "%m %w %h", pngOut}).trimmed(), QStringLiteral("PNG 6000 4000"));
  // Changed inside the stroke, the same far from it, for the first photo.
  const QString firstOut = QFileInfo(first).fileName() == QLatin1String("a.jpg") ? jpgOut : pngOut;
  const auto box = [](QPoint centre) { return QRect(centre - QPoint(8, 8), QSize(16, 16)); };
  const double changed = ipMeanDifference(ipRegion(first, box(inside)), ipRegion(firstOut, box(inside)));
  const double kept = ipMeanDifference(ipRegion(first, box(far)), ipRegion(firstOut, box(far)));
  std::printf("[ pixels ] mean difference inside the stroke %.1f, far outside %.1f, erased end %.1f\n", changed, kept,
              ipMeanDifference(ipRegion(first, box(erased)), ipRegion(firstOut, box(erased))));
  EXPECT_GT(changed, 20);
  EXPECT_LT(kept, 3);
  // The second photo of the batch was repaired in its stroke too.
  const QString second = c->images()[1].path;
  const QString secondOut = QFileInfo(second).fileName() == QLatin1String("a.jpg") ? jpgOut : pngOut;
  EXPECT_GT(ipMeanDifference(ipRegion(second, box(inside)), ipRegion(secondOut, box(inside))), 20);

  // Closed and opened again from its card: strokes and preview come back.
  const qint64 projectId = c->project().id;
  const QList<IpStrokeData> strokes = c->images()[0].strokes;
  clickCentre(page->findChild<QPushButton*>(QStringLiteral("ipCloseButton")));
  ASSERT_TRUE(awaitCondition(
      [&] {
        for (IpProjectDetailPage* p : top_->findChildren<IpProjectDetailPage*>())
          if (p->isVisible()) return false;
        return true;
      },
      "page closed", kStepMs));
  ASSERT_TRUE(awaitCondition(
      [&] {
        const auto& list = pane->controller()->projects();
        return !list.isEmpty() && list.first().id == projectId && list.first().imageCount == 2;
      },
      "card counted", kStepMs));
  testing_support::processPendingEvents();
  shootInpaint(top_, QStringLiteral("12_pane_with_project"));
  PrProjectCard* card = nullptr;
  ASSERT_TRUE(awaitCondition(
      [&] {
        for (PrProjectCard* each : pane->findChildren<PrProjectCard*>())
          if (each->project().id == projectId && each->isVisible()) card = each;
        return card != nullptr;
      },
      "project card", kStepMs));
  clickCentre(card->container());
  page = nullptr;
  ASSERT_TRUE(awaitCondition(
      [&] {
        for (IpProjectDetailPage* p : top_->findChildren<IpProjectDetailPage*>())
          if (p->isVisible()) page = p;
        return page != nullptr;
      },
      "reopened page", kStepMs));
  c = page->controller();
  ASSERT_TRUE(timed(
      "reopen", [] {},
      [&] { return !c->loadingPhotos() && c->images().size() == 2 && c->shownPreview() && page->canvas()->photoShown(); },
      kInpaintEngineMs));
  EXPECT_EQ(c->currentIndex(), 1);  // the photo selected last
  EXPECT_EQ(c->images()[0].strokes, strokes);
  EXPECT_EQ(c->repairedCount(), 2);
  testing_support::processPendingEvents();
  shootInpaint(top_, QStringLiteral("13_reopened"));

  std::printf("[ gap ] worst over the walk: longest %lld ms, busiest %lld ms\n", static_cast<long long>(worst_.longestMs),
              static_cast<long long>(worst_.busiestMs));
  zv::testing_support::expectNoFreeze("inpaint day", "the whole walk", worst_);
}

}  // namespace
}  // namespace zv
