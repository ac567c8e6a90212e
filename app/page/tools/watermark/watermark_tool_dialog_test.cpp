/*
 * Drives the watermark dialog and its colour dialog with synthetic key and mouse events, over a
 * fake engine that keeps each export open until the test finishes its promise. The tests find
 * widgets by object name and compare them with the controller's public state, in both directions.
 * Each window is shown and waited for first, since focus, visibility and geometry depend on that.
 * Screenshots are saved on the way but not compared here.
 */
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPromise>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QTemporaryDir>
#include <QtTest/QTest>
#include <gtest/gtest.h>

#include <optional>

#include "future_wait.h"
#include "page/component/controls/hue_ring_picker.h"
#include "page/component/dialog/dialog_route.h"
#include "page/component/viewport/zoomable_viewport.h"
#include "page/tools/watermark/watermark_tool_dialog.h"
#include "page/tools/watermark/watermark_tool_preview.h"
#include "widget_probe.h"

namespace zv {
namespace {

// A dialog over a fake engine whose calls end when the test says so.
struct WmDialogRig {
  // Holds one promise per engine call, in call order. They are shared pointers because QPromise
  // can only be moved, and keeping them here matters: a promise destroyed unfinished cancels its
  // future.
  QList<std::shared_ptr<QPromise<void>>> calls;
  // The fake engine captures the rig, so the rig must outlive the dialog; each test declares it
  // first, which destroys it last. Pickers not set here stay empty, which the dialog checks for
  // before calling.
  WatermarkToolDialogServices services() {
    WatermarkToolDialogServices s;
    s.deps.exportImage = [this](const QString&, const QString&, const QString&) {
      auto p = std::make_shared<QPromise<void>>();
      p->start();
      calls << p;
      return p->future();
    };
    // Answers 1200 by 800 for any path, which is the size wmTestPhoto() draws; the expected
    // watermark positions rely on the two agreeing.
    s.deps.dimensions = [](const QString&) {
      return QtFuture::makeReadyFuture(zv::bridge::ImageDimensions{1200, 800});
    };
    s.pickFolder = [](QWidget*) { return QDir::tempPath(); };
    return s;
  }
};

// The file name is not ASCII, so the path also passes through loading and export as Unicode. The
// caller's temporary directory must outlive the use of the path.
QString wmTestPhoto(const QTemporaryDir& dir) {
  QImage image(1200, 800, QImage::Format_RGB32);
  image.fill(QColor(70, 110, 160));
  const QString path = dir.filePath(QStringLiteral("街拍.png"));
  image.save(path);
  return path;
}

// Only ten characters reach the picture: the box takes no more, typed key by
// key or put in at once by an input method, and says why once it is full.
TEST(WatermarkToolDialog, TheTextBoxStopsAtTheTenThatReachThePictureAndSaysWhy) {
  WmDialogRig rig;
  WatermarkToolDialog dialog(QSize(1400, 900), rig.services());
  dialog.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
  testing_support::saveScreenshot(&dialog, QStringLiteral("tools/watermark_empty"));
  auto* limit = dialog.findChild<QLabel*>(QStringLiteral("wmTextLimit"));
  ASSERT_NE(limit, nullptr);
  dialog.textBox()->setFocus();
  // These are exactly ten characters, the space included, so the last key is the one that brings
  // up the note.
  QTest::keyClicks(dialog.textBox(), QStringLiteral("ZORVIK STU"));
  EXPECT_TRUE(limit->isVisible()) << "full at ten";
  // All eight further keys must be refused, leaving both the box and the controller at the first
  // ten.
  QTest::keyClicks(dialog.textBox(), QStringLiteral("DIO 2026"));
  EXPECT_EQ(dialog.textBox()->text(), QStringLiteral("ZORVIK STU"));
  EXPECT_EQ(dialog.controller()->wmText, dialog.textBox()->text());
  EXPECT_TRUE(limit->text().contains(QStringLiteral("10")));
  testing_support::saveScreenshot(&dialog, QStringLiteral("tools/watermark_text_limit"));
  QTest::keyClick(dialog.textBox(), Qt::Key_Backspace);
  EXPECT_FALSE(limit->isVisible());
  dialog.textBox()->clear();
  // Fifteen characters arrive in one insert, and the box keeps the ten that fit instead of
  // rejecting the whole insert.
  dialog.textBox()->insert(QStringLiteral("一二三四五六七八九十甲乙丙丁戊"));  // as typed through an input method
  EXPECT_EQ(dialog.textBox()->text(), QStringLiteral("一二三四五六七八九十"));
  EXPECT_EQ(dialog.controller()->wmText, QStringLiteral("一二三四五六七八九十"));
  EXPECT_TRUE(limit->isVisible());
  // Going to the picture kind and back runs the code that refills the text box from the
  // controller, so the text has to survive the round trip.
  QTest::mouseClick(dialog.findChild<QPushButton*>(QStringLiteral("wmKindImage")), Qt::LeftButton);
  EXPECT_EQ(dialog.controller()->wmType, 1);
  EXPECT_TRUE(dialog.findChild<QPushButton*>(QStringLiteral("wmAddPng"))->isVisible());
  QTest::mouseClick(dialog.findChild<QPushButton*>(QStringLiteral("wmKindText")), Qt::LeftButton);
  EXPECT_EQ(dialog.textBox()->text(), QStringLiteral("一二三四五六七八九十"));
  auto* size = dialog.findChild<QSlider*>(QStringLiteral("wmImageScale"));
  ASSERT_NE(size, nullptr);
  EXPECT_EQ(size->maximum(), 200);  // the controller takes up to 400
}

TEST(WatermarkToolDialog, ThePreviewFollowsTheSettingsAndAnExportFreezesThem) {
  QTemporaryDir dir;
  WmDialogRig rig;
  WatermarkToolDialog dialog(QSize(1400, 900), rig.services());
  dialog.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
  WatermarkToolController* c = dialog.controller();
  c->addPhotos({wmTestPhoto(dir)});
  c->setWmText(QStringLiteral("样片"));
  // Two independent results are awaited: the dimensions reaching the controller and the decoded
  // photo reaching the preview.
  ASSERT_TRUE(QTest::qWaitFor([&] { return c->previewWidth == 1200 && dialog.preview()->photoReady(); }, 5000));
  c->setOpacity(100);
  c->setWmLayout(2);
  // A position of 1, 1 means flush with the right and bottom edges whatever the watermark's size,
  // hence the edges at 1200 and 800. The tolerance of one pixel covers the rounding of the
  // top-left corner.
  c->setCustomNorm(1, 1);
  QTest::qWait(50);
  const QRectF at = dialog.preview()->customWatermarkRect();
  EXPECT_NEAR(at.right(), 1200, 1);
  EXPECT_NEAR(at.bottom(), 800, 1);
  testing_support::saveScreenshot(&dialog, QStringLiteral("tools/watermark_custom"));
  // A drag to the left past the edge stops at 0.
  ZoomableViewport* view = dialog.preview()->viewport();
  // A drag may start anywhere in the view, as the preview does not test whether the press hit the
  // watermark. At a scale of 0.5, 5000 view pixels are 10000 picture pixels, over eight photo
  // widths, so the position must be clamped.
  const QPoint from = view->rect().center();
  QTest::mousePress(view, Qt::LeftButton, Qt::NoModifier, from);
  QMouseEvent move(QEvent::MouseMove, QPointF(from.x() - 5000, from.y()), view->mapToGlobal(QPointF(from.x() - 5000, from.y())),
                   Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
  QCoreApplication::sendEvent(view, &move);
  QTest::mouseRelease(view, Qt::LeftButton, Qt::NoModifier, QPoint(from.x() - 5000, from.y()));
  EXPECT_DOUBLE_EQ(c->customNormX, 0.0);
  EXPECT_DOUBLE_EQ(c->customNormY, 1.0);
  c->setWmLayout(1);
  QTest::qWait(250);  // the tiled pattern is drawn on a worker
  testing_support::saveScreenshot(&dialog, QStringLiteral("tools/watermark_tiled"));

  c->setOutputDir(dir.path());
  // The exporting flag is set before exportAll() returns, so the frozen state can be checked at
  // once, and the run cannot end before the promise is finished below.
  const QFuture<void> run = c->exportAll();
  ASSERT_TRUE(c->exporting);
  for (const char* name : {"wmText", "wmOpacity", "wmExport", "wmKindImage"})
    EXPECT_FALSE(dialog.findChild<QWidget*>(QString::fromLatin1(name))->isEnabled()) << name;
  EXPECT_FALSE(dialog.findChild<QPushButton*>(QStringLiteral("wmAddPhotos"))->isVisible());
  EXPECT_FALSE(dialog.closeButton()->isEnabled());
  // Looking around stays possible during an export; only what would alter the result is frozen.
  EXPECT_TRUE(dialog.preview()->fitButton()->isEnabled());
  // The engine is called once a worker has found the free name.
  ASSERT_TRUE(QTest::qWaitFor([&rig] { return rig.calls.size() == 1; }));
  rig.calls[0]->finish();
  ASSERT_TRUE(testing_support::awaitFuture(run));
  EXPECT_FALSE(c->exporting);
  EXPECT_TRUE(dialog.findChild<QWidget*>(QStringLiteral("wmText"))->isEnabled());
}

TEST(WatermarkToolDialog, ClosingAListAsksFirstAndThinkingAgainKeepsIt) {
  QTemporaryDir dir;
  WmDialogRig rig;
  WatermarkToolDialog dialog(QSize(1400, 900), rig.services());
  dialog.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
  dialog.controller()->addPhotos({wmTestPhoto(dir)});
  QTest::mouseClick(dialog.closeButton(), Qt::LeftButton);
  DialogRoute* ask = nullptr;
  // The question is not handed back to the caller, so the open routes are polled for the one that
  // has a confirmCancel button.
  ASSERT_TRUE(QTest::qWaitFor([&] {
    for (DialogRoute* r : DialogRoute::openRoutes())
      if (r->findChild<QPushButton*>(QStringLiteral("confirmCancel"))) ask = r;
    return ask != nullptr;
  }, 3000));
  EXPECT_EQ(ask->findChild<QLabel*>(QStringLiteral("confirmTitle"))->text(), QStringLiteral("确定关闭？"));
  EXPECT_TRUE(ask->findChild<QLabel*>(QStringLiteral("confirmContent"))->text().contains(QStringLiteral("未导出的列表将清空")));
  ask->findChild<QPushButton*>(QStringLiteral("confirmCancel"))->click();
  QCoreApplication::processEvents();
  EXPECT_TRUE(dialog.isVisible());
  EXPECT_EQ(dialog.controller()->photos.size(), 1);
}

// No parent is passed, so the test owns the frame. Cancel is clicked before confirm on that same
// frame, after a new hue was picked, which shows that choosing alone reports nothing.
TEST(WmTextColourDialog, ConfirmHandsTheChosenColourAndCancelNothing) {
  std::optional<quint32> chosen;
  std::unique_ptr<ToolDialogFrame> dialog(buildWmTextColourDialog(0xFF336699u, [&](quint32 argb) { chosen = argb; }));
  dialog->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog.get()));
  EXPECT_LE(dialog->width(), 620);
  EXPECT_LE(dialog->height(), 800);
  auto* picker = dialog->findChild<HueRingPicker*>();
  ASSERT_NE(picker, nullptr);
  EXPECT_EQ(picker->color().rgb(), qRgb(0x33, 0x66, 0x99));
  QTest::mouseClick(picker->canvas(), Qt::LeftButton, Qt::NoModifier,
                    picker->canvas()->geometryNow().ringPoint(0).toPoint());
  testing_support::saveScreenshot(dialog.get(), QStringLiteral("tools/wm_text_colour_dialog"));
  QTest::mouseClick(dialog->findChild<QPushButton*>(QStringLiteral("wmColourCancel")), Qt::LeftButton);
  EXPECT_FALSE(chosen.has_value());
  QTest::mouseClick(dialog->findChild<QPushButton*>(QStringLiteral("wmColourOk")), Qt::LeftButton);
  ASSERT_TRUE(chosen.has_value());
  const QColor c = QColor::fromRgba(*chosen);
  EXPECT_EQ(c.alpha(), 255);
  EXPECT_NEAR(c.hsvHue(), 0, 1);  // the red the ring was clicked at, at the start's saturation and brightness
  // The start colour 0x336699 has 0x99 as its largest and 0x33 as its smallest channel. Turning
  // only the hue to 0 gives about 0x993333: red is the largest and the other two are equal.
  EXPECT_GT(c.red(), c.green());
  EXPECT_EQ(c.green(), c.blue());
}

}  // namespace
}  // namespace zv
