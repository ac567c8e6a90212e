// The inpaint page offscreen on a stand-in engine side: mouse strokes in
// the canvas's units, the brush keys, undo and redo keys, Enter, the
// held backslash compare and the canvas with input methods off.
#include "page/inpaint/ip_project_detail_page.h"

#include "controller/inpaint/ip_project_detail_controller.h"
#include "data/inpaint/ip_project_repository.h"
#include "page/component/dialog/dialog_route.h"
#include "page/inpaint/ip_canvas.h"
#include "service/native/inpaint_service.h"

#include <QImage>
#include <QImageReader>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

#include "database/pr_db_fixture.h"
#include "packed_rgba_bytes.h"
#include "widget_probe.h"

namespace zv {
namespace {

using testing_support::awaitCondition;
using testing_support::awaitResult;

// Previews in flat blue at half the photo's size; nothing reaches an engine.
class IpBluePreviews : public InpaintService {
 public:
  QFuture<void> ensureModelLoaded() override { return QtFuture::makeReadyFuture(); }
  QFuture<QByteArray> inpaintPreview(const QString& path, const std::vector<bridge::InpaintStroke>& strokes) override {
    last = strokes;
    const QSize size = QImageReader(path).size() / 2;
    return QtFuture::makeReadyFuture(
        testing_support::packedRgbaBytes(quint32(size.width()), quint32(size.height()), qRgba(0, 0, 255, 255)));
  }
  QFuture<QString> savePreviewRgba(const QByteArray& rgba, quint32 w, quint32 h, const QString& out) override {
    QImage(reinterpret_cast<const uchar*>(rgba.constData()), int(w), int(h), int(w) * 4, QImage::Format_RGBA8888)
        .save(out, "JPG", 98);
    return QtFuture::makeReadyFuture(out);
  }
  QFuture<QString> releaseEngine() override { return QtFuture::makeReadyFuture(QString()); }
  std::vector<bridge::InpaintStroke> last;
};

class IpScreens : public testing_support::PrDbFixture {
 protected:
  void SetUp() override {
    PrDbFixture::SetUp();
    const qint64 id = awaitResult(IpProjectRepository(db()).createProject(QStringLiteral("外景")));
    project_ = *awaitResult(IpProjectRepository(db()).getProject(id));
    engine_ = std::make_shared<IpBluePreviews>();
  }
  void TearDown() override {
    for (DialogRoute* route : DialogRoute::openRoutes()) route->pop();
    page_.reset();
    testing_support::processPendingEvents();
    PrDbFixture::TearDown();
  }
  IpProjectDetailPage* open() {
    IpScreenServices s;
    s.database = &db();
    s.detailServices = [this] {
      IpDetailServices d;
      d.inpaint = engine_;
      d.checkModels = [] { return QtFuture::makeReadyFuture(true); };
      d.imageSize = [](const QString& path) { return QtFuture::makeReadyFuture(QImageReader(path).size()); };
      return d;
    };
    page_ = std::make_unique<IpProjectDetailPage>(project_, s, nullptr);
    page_->resize(1400, 860);
    page_->show();
    return page_.get();
  }
  QString photo(const QString& name, QSize size) {
    QImage img(size, QImage::Format_RGB32);
    img.fill(QColor(200, 180, 40));
    const QString path = tempPath(name);
    EXPECT_TRUE(img.save(path, "JPG"));
    return path;
  }
  static void drag(QWidget* w, QPointF from, QPointF to, Qt::MouseButton button,
                   Qt::KeyboardModifiers mods = Qt::NoModifier) {
    const auto send = [&](QEvent::Type type, QPointF at, Qt::MouseButtons held) {
      QMouseEvent e(type, at, w->mapToGlobal(at), type == QEvent::MouseMove ? Qt::NoButton : button, held, mods);
      QApplication::sendEvent(w, &e);
    };
    send(QEvent::MouseButtonPress, from, button);
    for (int i = 1; i <= 4; ++i) send(QEvent::MouseMove, from + (to - from) * (i / 4.0), button);
    send(QEvent::MouseButtonRelease, to, Qt::NoButton);
  }

  IpProject project_;
  std::shared_ptr<IpBluePreviews> engine_;
  std::unique_ptr<IpProjectDetailPage> page_;
};

TEST_F(IpScreens, MouseStrokesKeysRepairAndCompareOnTheCanvas) {
  IpProjectDetailPage* page = open();
  IpProjectDetailController* c = page->controller();
  ASSERT_TRUE(awaitCondition([&] { return c->modelsReady() && !c->loadingPhotos(); }, "page ready"));
  ASSERT_TRUE(testing_support::awaitFuture(c->importPaths({photo("a.jpg", {1200, 800}), photo("b.jpg", {1200, 800})})));
  IpCanvas* canvas = page->canvas();
  ASSERT_TRUE(awaitCondition([&] { return c->current() && c->current()->dimensionsLoaded && canvas->photoShown(); },
                             "photo shown"));
  testing_support::processPendingEvents();
  EXPECT_FALSE(canvas->testAttribute(Qt::WA_InputMethodEnabled));
  canvas->setFocus();

  // Left paints, right erases, Ctrl + left pans; points are logical units.
  const QPointF from(canvas->width() * 0.3, canvas->height() * 0.5);
  const QPointF to(canvas->width() * 0.6, canvas->height() * 0.5);
  drag(canvas, from, to, Qt::LeftButton);
  ASSERT_EQ(c->current()->strokes.size(), 1);
  EXPECT_FALSE(c->current()->strokes[0].isErase);
  const QPointF start = c->current()->strokes[0].points.first();
  EXPECT_NEAR(start.x(), canvas->toImageCoords(from).x(), 1e-6);
  drag(canvas, to, to + QPointF(4, 0), Qt::RightButton);
  ASSERT_EQ(c->current()->strokes.size(), 2);
  EXPECT_TRUE(c->current()->strokes[1].isErase);
  drag(canvas, from, to, Qt::LeftButton, Qt::ControlModifier);
  EXPECT_EQ(c->current()->strokes.size(), 2);
  testing_support::saveScreenshot(page, QStringLiteral("inpaint_screens/01_mask"));

  // "[" and "]", and their full-width forms typed by an input method.
  const double ratio = c->brushRatio();
  QTest::keyClick(canvas, Qt::Key_BracketLeft);
  EXPECT_NEAR(c->brushRatio(), ratio - 0.01, 1e-9);
  EXPECT_EQ(c->brushRepeat(), IpBrushRepeat::none);  // released
  QTest::keyClick(canvas, Qt::Key_BracketRight);
  QTest::keyClick(canvas, Qt::Key_BracketRight);
  EXPECT_NEAR(c->brushRatio(), ratio + 0.01, 1e-9);
  QKeyEvent wide(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QStringLiteral("【"));
  QApplication::sendEvent(canvas, &wide);
  QKeyEvent wideUp(QEvent::KeyRelease, Qt::Key_unknown, Qt::NoModifier, QStringLiteral("【"));
  QApplication::sendEvent(canvas, &wideUp);
  EXPECT_NEAR(c->brushRatio(), ratio, 1e-9);
  EXPECT_EQ(page->findChild<QLabel*>(QStringLiteral("ipBrushLabel"))->text(),
            QStringLiteral("笔刷大小 (%1px)").arg(c->brushLabelValue()));

  // Undo, redo (two ways), and a Ctrl+Z with nothing to undo still handled.
  QTest::keyClick(canvas, Qt::Key_Z, Qt::ControlModifier);
  EXPECT_EQ(c->current()->strokes.size(), 1);
  QTest::keyClick(canvas, Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
  EXPECT_EQ(c->current()->strokes.size(), 2);
  QTest::keyClick(canvas, Qt::Key_Z, Qt::ControlModifier);
  QTest::keyClick(canvas, Qt::Key_Y, Qt::ControlModifier);
  EXPECT_EQ(c->current()->strokes.size(), 2);

  // Enter repairs; the strokes reach the engine in photo pixels.
  EXPECT_TRUE(page->singleButton()->isEnabled());
  QTest::keyClick(canvas, Qt::Key_Return);
  ASSERT_TRUE(awaitCondition([&] { return c->shownPreview() && !c->singleRunning(); }, "preview"));
  ASSERT_EQ(engine_->last.size(), 2u);
  EXPECT_NEAR(engine_->last[0].points[0], start.x() * c->devicePixelRatio(), 1e-3);
  testing_support::processPendingEvents();
  EXPECT_FALSE(page->singleButton()->isEnabled());
  EXPECT_EQ(page->findChild<QLabel*>(QStringLiteral("ipRepairedCount"))->text(), QStringLiteral("已修复 1/2"));
  testing_support::saveScreenshot(page, QStringLiteral("inpaint_screens/02_preview"));
  const QPoint middle = canvas->toCanvas(c->current()->strokes[0].points.first()).toPoint() + QPoint(0, 40);
  EXPECT_EQ(QColor(canvas->grab().toImage().pixel(middle)).blue(), 255);  // the preview over the photo

  // Held backslash shows the photo as it was; with Shift nothing happens.
  QTest::keyPress(canvas, Qt::Key_Backslash, Qt::ShiftModifier);
  EXPECT_FALSE(canvas->comparePressed());
  QTest::keyRelease(canvas, Qt::Key_Backslash, Qt::ShiftModifier);
  QTest::keyPress(canvas, Qt::Key_Backslash);
  EXPECT_TRUE(canvas->comparePressed());
  EXPECT_LT(QColor(canvas->grab().toImage().pixel(middle)).blue(), 120);
  QTest::keyRelease(canvas, Qt::Key_Backslash);
  EXPECT_FALSE(canvas->comparePressed());

  // The arrows move through the list; selecting commits and hides the preview.
  QTest::keyClick(canvas, Qt::Key_Down);
  ASSERT_TRUE(awaitCondition([&] { return c->currentIndex() == 1; }, "second photo"));
  EXPECT_EQ(c->shownPreview(), nullptr);
  QTest::keyClick(canvas, Qt::Key_Up);
  ASSERT_TRUE(awaitCondition([&] { return c->currentIndex() == 0 && c->shownPreview(); }, "first again, with preview"));
}

}  // namespace
}  // namespace zv
