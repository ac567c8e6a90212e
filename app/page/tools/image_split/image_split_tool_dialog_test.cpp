/*
 * Drives the split dialog through real clicks and key strokes on widgets found by object name,
 * with the folder picker replaced by a lambda. The first test is one long session on a single
 * dialog: each step starts from the cut, guides and photo the steps before it left, so the order
 * matters. Its exported tiles are read back from a temporary folder. The second test needs no
 * dialog and checks the ruler arithmetic alone.
 */
#include <QDir>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QtTest/QTest>
#include <gtest/gtest.h>

#include "exif_jpeg.h"
#include "future_wait.h"
#include "info_bar_texts.h"
#include "page/tools/image_split/image_split_preview.h"
#include "page/tools/image_split/image_split_tool_dialog.h"
#include "tool_output.h"
#include "widget_probe.h"

namespace zv {
namespace {

using testing_support::awaitFuture;

// Red grows with x and blue with y, so a tile's place can be told from its colours. The file
// object closes on return, which puts the bytes on disk before the path is used.
QString splitTestPhoto(const QTemporaryDir& dir, int w, int h) {
  QImage image(w, h, QImage::Format_RGB32);
  for (int x = 0; x < w; ++x)
    for (int y = 0; y < h; ++y) image.setPixel(x, y, qRgb(x * 255 / w, 120, y * 255 / h));
  const QString path = dir.filePath(QStringLiteral("IMG_0001.jpg"));
  QFile f(path);
  if (f.open(QIODevice::WriteOnly)) f.write(testing_support::jpegWithOrientation(image, 1, 95));
  return path;
}

TEST(ImageSplitToolDialog, ControlsChangeTheCutAndTheExportNamesTheTiles) {
  QTemporaryDir dir;
  const QString out = dir.filePath(QStringLiteral("out"));
  QDir().mkpath(out);
  ImageSplitDialogServices services;
  // Photos come in through loadPath, so the folder picker is the only one this session needs.
  services.pickFolder = [out](QWidget*) { return out; };
  ImageSplitToolDialog dialog(QSize(1400, 900), services);
  dialog.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
  // An export without a photo is refused, yet its future still finishes, so it can be awaited like
  // a real one.
  ASSERT_TRUE(awaitFuture(dialog.exportTiles()));
  EXPECT_TRUE(testing_support::shownInfoBarTexts(&dialog, InfoBarSeverity::error).contains(QStringLiteral("请先打开一张图片")));
  ASSERT_TRUE(awaitFuture(dialog.loadPath(splitTestPhoto(dir, 900, 600))));
  ASSERT_TRUE(dialog.hasPhoto());
  EXPECT_EQ(dialog.effectiveLines().tileCount, 4);
  QTest::qWait(50);
  testing_support::saveScreenshot(&dialog, QStringLiteral("tools/split_vertical"));

  // Stepping down stops at one strip; re-clicking a marked card keeps guides.
  for (int i = 0; i < 5; ++i) QTest::mouseClick(dialog.findChild<QPushButton*>(QStringLiteral("splitCountMinus")), Qt::LeftButton);
  // Five clicks down from four strips would reach -1 without the floor.
  EXPECT_EQ(dialog.settings().stripCount, 1);
  QTest::mouseClick(dialog.findChild<QWidget*>(QStringLiteral("splitCount3")), Qt::LeftButton);
  EXPECT_EQ(dialog.settings().stripCount, 3);
  // With three strips the first guide stands at 1/3; the drag puts it at about 0.433. Had the
  // second click on the card reset the cut, it would be back at 1/3.
  dialog.dragGuide(true, 0, 0.1);
  QTest::mouseClick(dialog.findChild<QWidget*>(QStringLiteral("splitCount3")), Qt::LeftButton);
  EXPECT_NEAR(dialog.effectiveLines().vertical[0].fraction, 1.0 / 3 + 0.1, 1e-9);

  // A grid of three rows keeps the 4-tile preset marked; the preset again
  // drops the dragged guides.
  QTest::mouseClick(dialog.findChild<QPushButton*>(QStringLiteral("splitTab2")), Qt::LeftButton);
  QTest::mouseClick(dialog.findChild<QPushButton*>(QStringLiteral("splitRowsUp")), Qt::LeftButton);
  // One step up gives three rows, so the grid started with two.
  EXPECT_EQ(dialog.settings().gridRows, 3);
  EXPECT_EQ(dialog.gridPreset(), 4);
  dialog.dragGuide(false, 0, 0.05);
  QTest::mouseClick(dialog.findChild<QWidget*>(QStringLiteral("splitPreset6")), Qt::LeftButton);
  EXPECT_EQ(dialog.effectiveLines().tileCount, 6);
  // Six tiles with the first horizontal guide at one half mean two rows and three columns, so each
  // tile of the 900 × 600 photo is 300 × 300. The size check on the last file below relies on
  // this.
  EXPECT_NEAR(dialog.effectiveLines().horizontal[0].fraction, 0.5, 1e-9);
  testing_support::saveScreenshot(&dialog, QStringLiteral("tools/split_grid"));
  ASSERT_TRUE(awaitFuture(dialog.exportTiles()));
  QStringList names = QDir(out).entryList(QDir::Files, QDir::Name);
  ASSERT_EQ(names.size(), 6);
  EXPECT_EQ(names.first(), QStringLiteral("IMG_0001_split_001.jpg"));
  EXPECT_EQ(testing_support::toolOutput(QStringLiteral("identify"), {QStringLiteral("-format"), QStringLiteral("%wx%h"),
                                                                     out + QStringLiteral("/IMG_0001_split_006.jpg")}),
            QStringLiteral("300x300"));
  EXPECT_TRUE(testing_support::shownInfoBarTexts(&dialog, InfoBarSeverity::success).contains(QStringLiteral("已导出 6 张")));

  // Precise without a usable number is refused before the folder is asked.
  QTest::mouseClick(dialog.findChild<QPushButton*>(QStringLiteral("splitTab1")), Qt::LeftButton);
  QTest::mouseClick(dialog.findChild<QPushButton*>(QStringLiteral("splitPrecise")), Qt::LeftButton);
  struct Refusal {
    QString typed, message;
  } refusals[] = {{QString(), QStringLiteral("请输入像素/张")}, {QStringLiteral("0"), QStringLiteral("像素值须为正整数")}};
  // The field is cleared for each case, so the empty string stands for a field left blank.
  for (const auto& r : refusals) {
    dialog.preciseField()->clear();
    QTest::keyClicks(dialog.preciseField(), r.typed);
    ASSERT_TRUE(awaitFuture(dialog.exportTiles()));
    EXPECT_TRUE(testing_support::shownInfoBarTexts(&dialog, InfoBarSeverity::error).contains(r.message)) << r.message.toStdString();
  }
  // The refused 0 is still in the field, so these digits are typed after it and must still read as
  // 250.
  QTest::keyClicks(dialog.preciseField(), QStringLiteral("250"));
  EXPECT_EQ(dialog.effectiveLines().tileCount, 3);  // 250, 250 and 100 of 600
  EXPECT_EQ(ImageSplitPreview::badgeCentres(dialog.effectiveLines().horizontal).size(), 3);

  // A file that is no image leaves the photo as it was.
  const QString junk = dir.filePath(QStringLiteral("junk.jpg"));
  QFile f(junk);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write("not a jpeg");
  // Closed before loading, so that the worker finds the bytes on disk.
  f.close();
  ASSERT_TRUE(awaitFuture(dialog.loadPath(junk)));
  EXPECT_TRUE(testing_support::shownInfoBarTexts(&dialog, InfoBarSeverity::error).contains(QStringLiteral("无法解码图片 junk.jpg")));
  EXPECT_EQ(dialog.effectiveLines().tileCount, 3);
}

TEST(ImageSplitPreview, RulersShowTheVisiblePixels) {
  ZoomableViewportTransform t;
  t.viewportSize = QSizeF(900, 700);
  t.contentSize = QSizeF(6000, 4000);
  t.scale = 0.15;
  t.offset = QPointF(0, 50);
  // An edge of the viewport maps to (edge - offset) / scale. Here 900 / 0.15 = 6000, so the whole
  // width shows.
  EXPECT_EQ(ImageSplitPreview::visiblePixels(t, Qt::Horizontal, 6000), qMakePair(0, 6000));
  t.scale = 1;
  t.offset = QPointF(-3000, -2000);
  // At full scale the left edge is pixel 3000 and the right edge 3000 + 900; downwards it is 2000
  // to 2000 + 700.
  EXPECT_EQ(ImageSplitPreview::visiblePixels(t, Qt::Horizontal, 6000), qMakePair(3000, 3900));
  EXPECT_EQ(ImageSplitPreview::visiblePixels(t, Qt::Vertical, 4000), qMakePair(2000, 2700));
}

}  // namespace
}  // namespace zv
