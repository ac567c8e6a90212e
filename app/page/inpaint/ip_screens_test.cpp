// The inpaint page offscreen on a stand-in engine side: mouse strokes in
// the canvas's units, the brush keys and slider, undo and redo keys, Enter,
// the held backslash compare, the canvas with input methods off, the photo
// list's scrolling, the upload menu and the model download dialog.
#include "page/inpaint/ip_project_detail_page.h"

#include "controller/inpaint/ip_project_detail_controller.h"
#include "data/inpaint/ip_project_repository.h"
#include "page/component/controls/hover_scroll_thumb.h"
#include "page/component/dialog/dialog_route.h"
#include "page/component/face_cluster/model_download_dialog.h"
#include "page/component/photo_tool/photo_tool_pickers.h"
#include "page/component/slider/custom_slider.h"
#include "page/inpaint/ip_canvas.h"
#include "picker_shown.h"
#include "service/native/inpaint_service.h"

#include <QEnterEvent>
#include <QImage>
#include <QImageReader>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QNativeGestureEvent>
#include <QPointingDevice>
#include <QWheelEvent>
#include <QPromise>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QtGui/qtestsupport_gui.h>
#include <QVariantAnimation>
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
    QByteArray bytes =
        testing_support::packedRgbaBytes(quint32(size.width()), quint32(size.height()), qRgba(0, 0, 255, 255));
    if (!hold) return QtFuture::makeReadyFuture(bytes);
    held_bytes = bytes;
    held = std::make_shared<QPromise<QByteArray>>();
    held->start();
    return held->future();
  }
  // A held run ends here.
  void finishHeld() {
    held->addResult(held_bytes);
    held->finish();
  }
  QFuture<QString> savePreviewRgba(const QByteArray& rgba, quint32 w, quint32 h, const QString& out) override {
    QImage(reinterpret_cast<const uchar*>(rgba.constData()), int(w), int(h), int(w) * 4, QImage::Format_RGBA8888)
        .save(out, "JPG", 98);
    return QtFuture::makeReadyFuture(out);
  }
  QFuture<QString> releaseEngine() override { return QtFuture::makeReadyFuture(QString()); }
  std::vector<bridge::InpaintStroke> last;
  bool hold = false;
  std::shared_ptr<QPromise<QByteArray>> held;
  QByteArray held_bytes;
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
    s.findMissingModels = [this] {
      ModelFileMap missing;
      // Nothing listens there: the dialog's run can only be cancelled or fail.
      if (!models_there_) missing.insert(QStringLiteral("http://127.0.0.1:9/model/lama.onnx"), tempPath("lama.onnx"));
      return QtFuture::makeReadyFuture(missing);
    };
    s.pickImageFiles = [this](QWidget*) {
      ++file_picks_;
      return picked_files_;
    };
    if (system_pickers_) useSystemPhotoToolPickers(s);
    s.detailServices = [this] {
      IpDetailServices d;
      d.inpaint = engine_;
      d.checkModels = [this] { return QtFuture::makeReadyFuture(models_there_); };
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
  // The page with `photos` imported, the first one shown on the canvas;
  // null (the test failed) when it never is.
  IpCanvas* showPhotos(IpProjectDetailPage* page, const QStringList& photos) {
    IpProjectDetailController* c = page->controller();
    if (!awaitCondition([&] { return c->modelsReady() && !c->loadingPhotos(); }, "page ready")) return nullptr;
    if (!testing_support::awaitFuture(c->importPaths(photos))) return nullptr;
    IpCanvas* canvas = page->canvas();
    if (!awaitCondition([&] { return c->current() && c->current()->dimensionsLoaded && canvas->photoShown(); },
                        "photo shown"))
      return nullptr;
    testing_support::processPendingEvents();
    return canvas;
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

  static int brightest(const QImage& shot) {
    int most = 0;
    for (int y = 0; y < shot.height(); ++y) {
      for (int x = 0; x < shot.width(); ++x) most = std::max(most, qGray(shot.pixel(x, y)));
    }
    return most;
  }

  IpProject project_;
  bool models_there_ = true;
  bool system_pickers_ = false;  // the program's own pickers, not the test's answers
  QStringList picked_files_;
  int file_picks_ = 0;
  std::shared_ptr<IpBluePreviews> engine_;
  std::unique_ptr<IpProjectDetailPage> page_;
};

TEST_F(IpScreens, MouseStrokesKeysRepairAndCompareOnTheCanvas) {
  IpProjectDetailPage* page = open();
  IpProjectDetailController* c = page->controller();
  IpCanvas* canvas = showPhotos(page, {photo("a.jpg", {1200, 800}), photo("b.jpg", {1200, 800})});
  ASSERT_NE(canvas, nullptr);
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
  auto* slider = page->findChild<CustomSlider*>(QStringLiteral("ipBrushSlider"));
  ASSERT_TRUE(slider);
  // 800 logical px short side at ratio 0.15: 120 px, the thumb at (0.15 - 0.005) / 0.245.
  EXPECT_EQ(slider->captionLabel()->text(), QStringLiteral("笔刷大小 (%1px)").arg(c->brushLabelValue()));
  EXPECT_NEAR(slider->config().value, (c->brushRatio() - 0.005) / 0.245, 1e-9);
  EXPECT_EQ(slider->valueText(), QString::number(int(slider->config().value * 100)));
  // A click at the track's right end is the largest brush. Each look at the
  // slider's clock moves it 350 ms on: a click is quick, two are no double click.
  auto clockMs = std::make_shared<qint64>(0);
  slider->setClockForTesting([clockMs] { return *clockMs += 350; });
  SliderTrackArea* track = slider->track();
  QTest::mouseClick(track, Qt::LeftButton, Qt::NoModifier, QPoint(track->width() - 1, track->height() / 2));
  EXPECT_NEAR(c->brushRatio(), IpProjectDetailController::kMaxBrushRatio, 1e-9);
  EXPECT_EQ(slider->captionLabel()->text(), QStringLiteral("笔刷大小 (%1px)").arg(c->brushLabelValue()));
  c->setBrushRatio(ratio);

  // Undo, redo (two ways), and a Ctrl+Z with nothing to undo still handled.
  QTest::keyClick(canvas, Qt::Key_Z, Qt::ControlModifier);
  EXPECT_EQ(c->current()->strokes.size(), 1);
  QTest::keyClick(canvas, Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
  EXPECT_EQ(c->current()->strokes.size(), 2);
  QTest::keyClick(canvas, Qt::Key_Z, Qt::ControlModifier);
  QTest::keyClick(canvas, Qt::Key_Y, Qt::ControlModifier);
  EXPECT_EQ(c->current()->strokes.size(), 2);

  // Enter repairs; the strokes reach the engine in photo pixels. While the
  // run lasts the brush section is drawn at half strength and takes no clicks.
  EXPECT_TRUE(page->singleButton()->isEnabled());
  QWidget* brushSection = slider->parentWidget();
  const QRect section(brushSection->mapTo(page, QPoint(0, 0)), brushSection->size());
  // Through the window, as a real click finds the widget under the pointer.
  const auto clickTrack = [&](int x) {
    QTest::mouseClick(page->windowHandle(), Qt::LeftButton, Qt::NoModifier, track->mapTo(page, QPoint(x, track->height() / 2)));
  };
  const int litBefore = brightest(page->grab(section).toImage());
  engine_->hold = true;
  QTest::keyClick(canvas, Qt::Key_Return);
  ASSERT_TRUE(awaitCondition([&] { return bool(engine_->held); }, "run started"));
  testing_support::processPendingEvents();
  const int litWhileRunning = brightest(page->grab(section).toImage());
  EXPECT_NEAR(litWhileRunning, litBefore * 0.5 + 0x18 * 0.5, 6) << litBefore;  // half over the dark panel
  clickTrack(2);
  EXPECT_NEAR(c->brushRatio(), ratio, 1e-9);
  engine_->finishHeld();
  ASSERT_TRUE(awaitCondition([&] { return c->shownPreview() && !c->singleRunning(); }, "preview"));
  testing_support::processPendingEvents();
  EXPECT_EQ(brightest(page->grab(section).toImage()), litBefore);
  clickTrack(track->width() - 1);
  EXPECT_NEAR(c->brushRatio(), IpProjectDetailController::kMaxBrushRatio, 1e-9);
  c->setBrushRatio(ratio);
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

// Ctrl+O pressed during a stroke and during a pan: the program's picker
// takes the button's release. Behind it the canvas keeps its view; once it
// is closed, the stroke is the one drawn before it and the view stays put
// while the pointer moves without a button.
TEST_F(IpScreens, APickerOpenedDuringADragEndsTheDrag) {
  system_pickers_ = true;
  IpProjectDetailPage* page = open();
  IpProjectDetailController* c = page->controller();
  IpCanvas* canvas = showPhotos(page, {photo("a.jpg", {1200, 800})});
  ASSERT_NE(canvas, nullptr);
  canvas->setFocus();
  const auto send = [&](QEvent::Type type, QPointF at, Qt::MouseButton button, Qt::MouseButtons held,
                        Qt::KeyboardModifiers mods) {
    QMouseEvent e(type, at, canvas->mapToGlobal(at), button, held, mods);
    QApplication::sendEvent(canvas, &e);
  };
  const QPointF from(canvas->width() * 0.3, canvas->height() * 0.5);
  const QPointF to(canvas->width() * 0.4, canvas->height() * 0.55);
  const QPointF away(canvas->width() * 0.7, canvas->height() * 0.2);
  for (const Qt::KeyboardModifiers mods : {Qt::KeyboardModifiers(Qt::NoModifier), Qt::KeyboardModifiers(Qt::ControlModifier)}) {
    const bool pan = mods == Qt::ControlModifier;
    SCOPED_TRACE(pan ? "pan" : "stroke");
    const qsizetype strokes = c->current()->strokes.size();
    send(QEvent::MouseButtonPress, from, Qt::LeftButton, Qt::LeftButton, mods);
    send(QEvent::MouseMove, to, Qt::NoButton, Qt::LeftButton, mods);
    const QPointF offset = canvas->offset();
    const double scale = canvas->scale();
    std::optional<QPointF> offsetBehind;
    testing_support::WhenPickerShows behindPicker([&](QFileDialog& picker) {
      offsetBehind = canvas->offset();
      EXPECT_EQ(canvas->scale(), scale);
      picker.reject();
    });
    QTest::keyClick(canvas, Qt::Key_O, Qt::ControlModifier);
    behindPicker.stop();
    ASSERT_TRUE(offsetBehind.has_value()) << "no picker came";
    EXPECT_EQ(*offsetBehind, offset);
    send(QEvent::MouseMove, away, Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    send(QEvent::MouseMove, from, Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    EXPECT_EQ(canvas->offset(), offset);
    EXPECT_EQ(canvas->scale(), scale);
    EXPECT_FALSE(c->currentStroke().has_value());
    ASSERT_EQ(c->current()->strokes.size(), strokes + (pan ? 0 : 1));
    if (!pan) {
      const IpStrokeData& drawn = c->current()->strokes.last();
      EXPECT_NEAR((drawn.points.last() - canvas->toImageCoords(to)).manhattanLength(), 0, 1e-6);
    }
  }
}

// A landscape photo, then a portrait one: until the portrait's decode has
// landed the canvas keeps the landscape photo in its own frame, not
// stretched into the portrait's; the program's picker opened at once by
// Ctrl+O leaves the portrait as it is drawn, fitted, once it lands.
TEST_F(IpScreens, TheLastPhotoKeepsItsOwnFrameWhileTheNextDecodesAndBehindThePicker) {
  system_pickers_ = true;
  IpProjectDetailPage* page = open();
  IpProjectDetailController* c = page->controller();
  ASSERT_TRUE(awaitCondition([&] { return c->modelsReady() && !c->loadingPhotos(); }, "page ready"));
  const QString wide = tempPath("wide.png"), tall = tempPath("tall.png");
  const QColor red(220, 60, 40), blue(40, 60, 220);
  for (const auto& [path, size, colour] :
       {std::tuple(wide, QSize(2000, 800), red), std::tuple(tall, QSize(800, 2000), blue)}) {
    QImage img(size, QImage::Format_RGB32);
    img.fill(colour);
    ASSERT_TRUE(img.save(path));
  }
  ASSERT_TRUE(testing_support::awaitFuture(c->importPaths({wide, tall})));
  IpCanvas* canvas = page->canvas();
  ASSERT_TRUE(awaitCondition([&] { return c->current() && c->current()->dimensionsLoaded && canvas->photoShown(); },
                             "the wide photo shown"));
  ASSERT_TRUE(testing_support::awaitFuture(c->selectImage(1)));
  ASSERT_TRUE(awaitCondition([&] { return c->current()->dimensionsLoaded && canvas->photoShown(); }, "the tall photo"));
  ASSERT_TRUE(testing_support::awaitFuture(c->selectImage(0)));
  ASSERT_TRUE(awaitCondition([&] { return canvas->photoShown(); }, "the wide photo again"));
  testing_support::processPendingEvents();
  canvas->setFocus();
  const auto shownAt = [&](const QImage& shot, QPoint at) { return QColor(shot.pixel(at)); };
  // Above the wide photo's frame and inside the tall one's.
  const QPoint middle = canvas->rect().center(), above(canvas->width() / 2, canvas->height() / 12);
  const QImage wideShown = canvas->grab().toImage();
  ASSERT_EQ(shownAt(wideShown, middle), red);
  ASSERT_EQ(shownAt(wideShown, above), QColor(Qt::black));

  // Its size is known; its decode lands only once events are handled.
  c->selectImage(1);
  ASSERT_TRUE(c->current()->dimensionsLoaded);
  ASSERT_FALSE(canvas->photoShown());
  const QImage waiting = canvas->grab().toImage();
  EXPECT_EQ(shownAt(waiting, middle), red);
  EXPECT_EQ(shownAt(waiting, above), QColor(Qt::black)) << "the wide photo stretched into the tall one's frame";

  std::optional<double> scaleBehind;
  std::optional<QImage> behind;
  testing_support::WhenPickerShows behindPicker([&](QFileDialog& picker) {
    if (awaitCondition([&] { return canvas->photoShown(); }, "the tall photo decoded")) {
      testing_support::processPendingEvents();
      scaleBehind = canvas->scale();
      behind = canvas->grab().toImage();
    }
    picker.reject();
  });
  QTest::keyClick(canvas, Qt::Key_O, Qt::ControlModifier);
  behindPicker.stop();
  ASSERT_TRUE(behind.has_value()) << "no picker came, or the tall photo never decoded";
  EXPECT_EQ(shownAt(*behind, middle), blue);
  EXPECT_EQ(shownAt(*behind, above), blue);
  testing_support::processPendingEvents();
  EXPECT_EQ(canvas->scale(), *scaleBehind);
  EXPECT_EQ(canvas->grab().toImage(), *behind);
}

// Every key of the page's shortcut list, pressed on the window as shown,
// acts with the focus on the canvas (where the page puts it) and with the
// focus on another child of the page; Ctrl+O also before any photo is in.
TEST_F(IpScreens, TheShortcutListActsWhereverTheFocusSitsOnThePage) {
  IpProjectDetailPage* page = open();
  IpProjectDetailController* c = page->controller();
  ASSERT_TRUE(QTest::qWaitForWindowActive(page));
  ASSERT_TRUE(awaitCondition([&] { return c->modelsReady() && !c->loadingPhotos(); }, "page ready"));
  const auto key = [&](Qt::Key k, Qt::KeyboardModifiers mods = Qt::NoModifier) {
    QTest::keyClick(page->windowHandle(), k, mods);
  };
  const auto focusOn = [&](QWidget* w) {
    w->setFocus(Qt::OtherFocusReason);
    ASSERT_EQ(QApplication::focusWidget(), w) << w->objectName().toStdString();
  };

  // The empty page: its close button holds the focus, or nothing does.
  auto* closeButton = page->findChild<QPushButton*>(QStringLiteral("ipCloseButton"));
  ASSERT_TRUE(closeButton);
  focusOn(closeButton);
  key(Qt::Key_O, Qt::ControlModifier);
  EXPECT_EQ(file_picks_, 1);
  closeButton->clearFocus();
  key(Qt::Key_O, Qt::ControlModifier);
  EXPECT_EQ(file_picks_, 2);

  ASSERT_TRUE(testing_support::awaitFuture(c->importPaths({photo("k1.jpg", {1200, 800}), photo("k2.jpg", {1200, 800})})));
  IpCanvas* canvas = page->canvas();
  ASSERT_TRUE(awaitCondition([&] { return c->current() && c->current()->dimensionsLoaded && canvas->photoShown(); },
                             "photo shown"));
  testing_support::processPendingEvents();
  const QPointF from(canvas->width() * 0.3, canvas->height() * 0.5), to(canvas->width() * 0.6, canvas->height() * 0.5);
  const auto paint = [&] { drag(canvas, from, to, Qt::LeftButton); };
  QWidget* fit = page->findChild<QPushButton*>(QStringLiteral("ipFitButton"));
  QWidget* list = page->findChild<QWidget*>(QStringLiteral("ipPhotoList"));
  ASSERT_TRUE(fit && list);
  for (QWidget* focus : {static_cast<QWidget*>(canvas), fit, list}) {
    SCOPED_TRACE(focus->objectName().toStdString());
    ASSERT_TRUE(awaitCondition([&] { return c->currentIndex() == 0 && !c->taskRunning(); }, "first photo"));
    c->clearMask();
    paint();
    paint();
    focusOn(focus);

    const int picks = file_picks_;
    key(Qt::Key_O, Qt::ControlModifier);  // 添加图片
    EXPECT_EQ(file_picks_, picks + 1);
    key(Qt::Key_Z, Qt::ControlModifier);  // 撤销
    EXPECT_EQ(c->current()->strokes.size(), 1);
    key(Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);  // 重做
    EXPECT_EQ(c->current()->strokes.size(), 2);
    key(Qt::Key_Z, Qt::ControlModifier);
    key(Qt::Key_Y, Qt::ControlModifier);
    EXPECT_EQ(c->current()->strokes.size(), 2);

    const double ratio = c->brushRatio();  // 减小 / 增大笔刷半径
    key(Qt::Key_BracketLeft);
    EXPECT_NEAR(c->brushRatio(), ratio - 0.01, 1e-9);
    key(Qt::Key_BracketRight);
    EXPECT_NEAR(c->brushRatio(), ratio, 1e-9);

    key(Qt::Key_Return, Qt::ControlModifier);  // 批量修复: its question
    ASSERT_TRUE(awaitCondition([&] { return !DialogRoute::openRoutes(page).isEmpty(); }, "batch question"));
    DialogRoute::openRoutes(page).last()->pop();
    testing_support::processPendingEvents();
    focusOn(focus);

    key(Qt::Key_Return);  // 单张修复
    ASSERT_TRUE(awaitCondition([&] { return c->shownPreview() && !c->singleRunning(); }, "preview"));
    QTest::keyPress(page->windowHandle(), Qt::Key_Backslash);  // held: the photo as it was
    EXPECT_TRUE(canvas->comparePressed());
    QTest::keyRelease(page->windowHandle(), Qt::Key_Backslash);
    EXPECT_FALSE(canvas->comparePressed());

    key(Qt::Key_R, Qt::ControlModifier);  // 清空蒙版
    EXPECT_TRUE(c->current()->strokes.isEmpty());
    key(Qt::Key_Down);  // 切换照片
    ASSERT_TRUE(awaitCondition([&] { return c->currentIndex() == 1; }, "second photo"));
    key(Qt::Key_Up);
  }
}

TEST_F(IpScreens, TrackpadPinchesAndScrollsZoomAboutThePointer) {
  IpProjectDetailPage* page = open();
  IpProjectDetailController* c = page->controller();
  IpCanvas* canvas = showPhotos(page, {photo("z.jpg", {1200, 800})});
  ASSERT_NE(canvas, nullptr);
  auto* zoomLabel = page->findChild<QLabel*>(QStringLiteral("ipZoomLabel"));
  const QPointF at(canvas->width() * 0.4, canvas->height() * 0.5);
  const auto gesture = [&](Qt::NativeGestureType type, double value) {
    QNativeGestureEvent e(type, QPointingDevice::primaryPointingDevice(), 2, at, at, canvas->mapToGlobal(at), value,
                          QPointF());
    QApplication::sendEvent(canvas, &e);
  };

  // Two updates of +50 % each: the running scale 1.5 then 2.25, steps of 1 + 0.2 x 0.5.
  double scale = canvas->scale();
  const QPointF under = canvas->toImageCoords(at);
  gesture(Qt::BeginNativeGesture, 0);
  gesture(Qt::ZoomNativeGesture, 0.5);
  gesture(Qt::ZoomNativeGesture, 0.5);
  gesture(Qt::EndNativeGesture, 0);
  EXPECT_NEAR(canvas->scale(), scale * 1.1 * 1.1, 1e-9);
  EXPECT_NEAR(canvas->toImageCoords(at).x(), under.x(), 1e-6);  // the point under the fingers stays
  EXPECT_NEAR(canvas->toImageCoords(at).y(), under.y(), 1e-6);
  EXPECT_EQ(zoomLabel->text(), QString::number(qRound(canvas->scale() * 100)) + QLatin1Char('%'));

  // A trackpad scroll downwards zooms out as the wheel would.
  scale = canvas->scale();
  QWheelEvent scroll(at, canvas->mapToGlobal(at), QPoint(0, -40), QPoint(0, -40), Qt::NoButton, Qt::NoModifier,
                     Qt::ScrollUpdate, false);
  QApplication::sendEvent(canvas, &scroll);
  EXPECT_LT(canvas->scale(), scale);
  EXPECT_GE(canvas->scale(), scale * 0.9 - 1e-9);

  // Pinching far in stops at 20.
  gesture(Qt::BeginNativeGesture, 0);
  for (int i = 0; i < 200; ++i) gesture(Qt::ZoomNativeGesture, 1.0);
  gesture(Qt::EndNativeGesture, 0);
  EXPECT_DOUBLE_EQ(canvas->scale(), IpCanvas::kMaxScale);

  // Two fingers spreading on a touch screen zoom in; not while a repair runs.
  canvas->requestFit();
  static QPointingDevice* screen = QTest::createTouchDevice();
  const auto spread = [&] {
    const QPoint centre = at.toPoint();
    QTest::touchEvent(canvas, screen).press(0, centre - QPoint(40, 0)).press(1, centre + QPoint(40, 0));
    for (int step = 1; step <= 4; ++step) {
      QTest::touchEvent(canvas, screen).move(0, centre - QPoint(40 + 20 * step, 0)).move(1, centre + QPoint(40 + 20 * step, 0));
    }
    QTest::touchEvent(canvas, screen).release(0, centre - QPoint(120, 0)).release(1, centre + QPoint(120, 0));
    testing_support::processPendingEvents();
  };
  scale = canvas->scale();
  spread();
  EXPECT_GT(canvas->scale(), scale * 1.1);
  EXPECT_TRUE(c->current()->strokes.isEmpty());  // no finger painted
  canvas->requestFit();
  scale = canvas->scale();
  drag(canvas, at, at + QPointF(30, 0), Qt::LeftButton);
  engine_->hold = true;
  ASSERT_TRUE(c->canRunSingleInpaint());
  QFuture<void> run = c->runInpaint();
  ASSERT_TRUE(awaitCondition([&] { return bool(engine_->held); }, "run started"));
  spread();
  EXPECT_DOUBLE_EQ(canvas->scale(), scale);
  engine_->finishHeld();
  ASSERT_TRUE(testing_support::awaitFuture(run));
}

TEST_F(IpScreens, TheListScrollsToTheSelectedPhotoInAnEasedMoveAndShowsItsThumbOnlyUnderThePointer) {
  IpProjectDetailPage* page = open();
  IpProjectDetailController* c = page->controller();
  ASSERT_TRUE(awaitCondition([&] { return c->modelsReady() && !c->loadingPhotos(); }, "page ready"));
  QStringList paths;
  for (int i = 0; i < 11; ++i) paths << photo(QStringLiteral("p%1.jpg").arg(i), {60, 40});
  ASSERT_TRUE(testing_support::awaitFuture(c->importPaths(paths)));
  testing_support::processPendingEvents();
  auto* list = page->findChild<QScrollArea*>(QStringLiteral("ipPhotoList"));
  QScrollBar* bar = list->verticalScrollBar();
  ASSERT_GT(bar->maximum(), 0);
  ASSERT_EQ(bar->value(), 0);

  QEvent leave(QEvent::Leave);
  QApplication::sendEvent(list, &leave);
  EXPECT_FALSE(scrollThumbShown(list));
  QEnterEvent enter(QPointF(50, 50), QPointF(50, 50), list->mapToGlobal(QPointF(50, 50)));
  QApplication::sendEvent(list, &enter);
  EXPECT_TRUE(scrollThumbShown(list));
  QApplication::sendEvent(list, &leave);
  EXPECT_FALSE(scrollThumbShown(list));

  // The last photo: its row's bottom comes to the list's lower edge in 200 ms, easing out.
  auto* move = page->findChild<QVariantAnimation*>(QStringLiteral("ipListScroll"));
  ASSERT_TRUE(move);
  ASSERT_TRUE(testing_support::awaitFuture(c->selectImage(10)));
  const int lastBottom = 10 * 90 + 10 + 80;
  const int target = std::min(bar->maximum(), lastBottom - list->viewport()->height());
  ASSERT_TRUE(awaitCondition([&] { return bar->value() == target; }, "scrolled to the last"));
  EXPECT_EQ(move->duration(), 200);
  EXPECT_EQ(move->startValue().toInt(), 0);
  // The same move at its middle, on the animation's own clock: ahead of a straight line.
  move->setCurrentTime(100);
  const int halfway = bar->value();
  EXPECT_GT(halfway, target / 2);
  EXPECT_LT(halfway, target);
  move->setCurrentTime(200);
  EXPECT_EQ(bar->value(), target);

  // Back to the first: its row's top (10 below the list's) goes to the top edge.
  ASSERT_TRUE(testing_support::awaitFuture(c->selectImage(0)));
  ASSERT_TRUE(awaitCondition([&] { return bar->value() == 10; }, "back at the first row"));
}

TEST_F(IpScreens, TheDownloadDialogComesFirstAndTheUploadMenuOpensOverAFaintBarrier) {
  models_there_ = false;
  IpProjectDetailPage* page = open();
  IpProjectDetailController* c = page->controller();
  ASSERT_TRUE(awaitCondition([&] { return !c->checkingModels() && !c->loadingPhotos(); }, "page checked"));
  auto* prompt = page->findChild<QWidget*>(QStringLiteral("ipDownloadPrompt"));
  ASSERT_TRUE(awaitCondition([&] {
    prompt = page->findChild<QWidget*>(QStringLiteral("ipDownloadPrompt"));
    return prompt && prompt->isVisible();
  }, "download prompt"));
  auto* download = prompt->findChild<QPushButton*>(QStringLiteral("modelDownloadButton"));
  ASSERT_TRUE(download);

  // The dialog of the missing files; cancelled, the models stay missing.
  download->click();
  ModelDownloadDialog* dialog = nullptr;
  ASSERT_TRUE(awaitCondition([&] {
    for (DialogRoute* route : DialogRoute::openRoutes(page)) dialog = route->findChild<ModelDownloadDialog*>();
    return dialog != nullptr;
  }, "download dialog"));
  EXPECT_EQ(dialog->titleLabel()->text(), ModelDownloadDialog::titleFor(QStringLiteral("穿帮修复")));
  testing_support::saveScreenshot(page, QStringLiteral("inpaint_screens/03_download_dialog"));
  dialog->actionButton()->click();
  ASSERT_TRUE(awaitCondition([&] { return DialogRoute::openRoutes(page).isEmpty(); }, "dialog closed"));
  testing_support::processPendingEvents();
  EXPECT_FALSE(c->modelsReady());

  // With the files in place the button needs no dialog: a fresh check makes the page ready.
  models_there_ = true;
  prompt = page->findChild<QWidget*>(QStringLiteral("ipDownloadPrompt"));
  ASSERT_TRUE(prompt);
  prompt->findChild<QPushButton*>(QStringLiteral("modelDownloadButton"))->click();
  ASSERT_TRUE(awaitCondition([&] { return c->modelsReady(); }, "models ready"));
  EXPECT_TRUE(DialogRoute::openRoutes(page).isEmpty());
  QWidget* tile = nullptr;
  ASSERT_TRUE(awaitCondition([&] {
    tile = page->findChild<QWidget*>(QStringLiteral("ipEmptyAddArea"));
    return tile && tile->isVisible();
  }, "add tile"));

  // A click on the tile: the menu at the pointer over 10 % black.
  const int litBefore = brightest(page->grab().toImage());
  QTest::mouseClick(tile, Qt::LeftButton, Qt::NoModifier, QPoint(100, 100));
  QMenu* menu = nullptr;
  ASSERT_TRUE(awaitCondition([&] {
    for (QWidget* w : QApplication::topLevelWidgets()) {
      if (w->objectName() == QStringLiteral("ipUploadMenu") && w->isVisible()) menu = qobject_cast<QMenu*>(w);
    }
    return menu != nullptr;
  }, "upload menu"));
  ASSERT_EQ(menu->actions().size(), 2);
  EXPECT_EQ(menu->actions()[0]->text(), QStringLiteral("选择文件夹"));
  EXPECT_EQ(menu->actions()[1]->text(), QStringLiteral("选择照片"));
  EXPECT_LE((menu->pos() - tile->mapToGlobal(QPoint(100, 100))).manhattanLength(), 1);
  ASSERT_TRUE(page->findChild<QWidget*>(QStringLiteral("ipUploadMenuBarrier")));
  EXPECT_NEAR(brightest(page->grab().toImage()), litBefore * 0.9, 2);

  // "选择照片" closes the menu and its barrier first, then imports what was picked.
  picked_files_ = {photo("m.jpg", {60, 40})};
  menu->actions()[1]->trigger();
  ASSERT_TRUE(awaitCondition([&] { return file_picks_ > 0; }, "picker asked"));
  EXPECT_EQ(file_picks_, 1);
  ASSERT_TRUE(awaitCondition([&] { return c->images().size() == 1; }, "picked photo imported"));
  ASSERT_TRUE(awaitCondition([&] { return !page->findChild<QWidget*>(QStringLiteral("ipUploadMenuBarrier")); },
                             "barrier gone"));
}

}  // namespace
}  // namespace zv
