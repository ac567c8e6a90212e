// A folder of 100 files with ten of each bad kind among the good photos,
// picked whole into each tool and run through the real engine: the good
// photos are written, every file left out is named with its reason, the
// cut photos taken by their header are named by the run, and no count
// holds a file that was not taken. Read as a user who may not read what
// the superuser could.
#include <QDir>
#include <QImageReader>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QThreadPool>
#include <QtTest/QTest>
#include <gtest/gtest.h>

#include <optional>

#include "bad_folder_told.h"
#include "bad_photo_folder.h"
#include "engine_call_waits.h"
#include "future_wait.h"
#include "info_bar_texts.h"
#include "page/tools/batch_compress/batch_compress_dialog.h"
#include "page/tools/image_split/image_split_tool_dialog.h"
#include "page/tools/image_to_pdf/image_to_pdf_dialog.h"
#include "page/tools/jigsaw/jigsaw_tool_dialog.h"
#include "page/tools/watermark/watermark_tool_dialog.h"
#include "service/native/engine_lib.h"
#include "service/tools/tool_work_pool.h"
#include "tool_dialog_fixture.h"
#include "tool_output.h"
#include "user_rights_held.h"
#include "widget_probe.h"

namespace zv {
namespace {

using testing_support::awaitCondition;
using testing_support::BadPhotoFolder;
using Kind = BadPhotoFolder::Kind;

// Workers started before the scope would still read as the superuser.
class ToolBadFolder : public testing_support::ToolDialogFixture {
 protected:
  // Binds the engine once for the suite, and not again if something else in the process has bound
  // it. A failed bind shows up in SetUp's first assertion.
  static void SetUpTestSuite() {
    if (!EngineLib::instance().isBound()) testing_engine::await(initEngineLib(QStringLiteral(ZV_BIN_DIR)));
  }
  // The order matters: the photo folder and the output folder are made with the full rights, which
  // are given up only afterwards. The expected lists come last because they depend on whether the
  // reduced rights took hold.
  void SetUp() override {
    ASSERT_TRUE(EngineLib::instance().isBound());
    ASSERT_TRUE(tmp_.isValid());
    ASSERT_TRUE(folder_.write(tmp_.filePath(QStringLiteral("客片"))));
    out_ = tmp_.filePath(QStringLiteral("导出"));
    ASSERT_TRUE(QDir().mkpath(out_));
    rights_.emplace(std::initializer_list<QThreadPool*>{QThreadPool::globalInstance(), toolWorkPool()});
    binds_ = rights_->binds();
    // Both lists are asked for with the same binds_, so what a dialog should take and what it
    // should leave out describe the same situation.
    taken_ = folder_.taken(binds_);
    skipped_ = folder_.skipped(binds_);
  }
  void TearDown() override {
    // Gives the rights back before tmp_ is destroyed and removes its files. Resetting is harmless
    // when SetUp stopped before rights_ was filled.
    rights_.reset();
  }
  static QStringList warnings(QWidget* w) { return testing_support::shownWarnings(w); }
  static bool offersDetails(QWidget* w, const QString& start) { return testing_support::barOffersDetails(w, start); }
  void expectSkippedTold(QWidget* dialog) { testing_support::expectSkippedTold(dialog, skipped_); }
  void expectCutPhotosNamed(const QString& notice) { testing_support::expectCutPhotosNamed(notice, folder_, taken_); }
  // The ten cut photos are taken, because their headers read, but fail in the run. With 60 photos
  // taken, 50 should be written.
  int goodCount() const { return int(taken_.size()) - 10; }
  QStringList written() const { return QDir(out_).entryList(QDir::Files, QDir::Name); }

  QTemporaryDir tmp_;
  BadPhotoFolder folder_;
  QString out_;
  std::optional<testing_support::UserRightsHeld> rights_;
  bool binds_ = false;
  QStringList taken_;
  QStringList skipped_;
};

TEST_F(ToolBadFolder, CompressWritesTheGoodPhotosAndNamesTheRest) {
  // Only the pickers are replaced below; the default services stay in place for the rest, so the
  // run does its real work.
  BatchCompressDialogServices services = defaultBatchCompressDialogServices();
  services.pickImages = [&](QWidget*) { return folder_.all(); };
  services.pickFolder = [&](QWidget*) { return out_; };
  BatchCompressDialog dialog(QSize(1400, 900), services);
  show(&dialog);
  clickEmptySquare(&dialog);
  BatchCompressToolController* c = dialog.controller();
  // Taking the photos may go on after the click, so the list is awaited before it is compared.
  ASSERT_TRUE(awaitCondition([&] { return !c->photos.isEmpty(); }, "the picked photos"));
  EXPECT_EQ(c->photos, taken_);
  expectSkippedTold(&dialog);
  // The label counts the taken photos, cut ones included, but none of the skipped files.
  EXPECT_EQ(dialog.findChild<QLabel*>(QStringLiteral("compressCount"))->text(),
            QStringLiteral("已选 %1 张").arg(taken_.size()));

  auto* edge = dialog.findChild<QLineEdit*>(QStringLiteral("compressLongEdge"));
  ASSERT_NE(edge, nullptr);
  QTest::keyClicks(edge, QStringLiteral("80"));
  c->setOutputDir(out_);
  ASSERT_TRUE(testing_support::awaitFuture(c->runBatch(), 120000));
  EXPECT_EQ(written().size(), goodCount());
  // A bar's title and message are read as one string with nothing between them, hence the 10
  // running straight into the next word. Only the cut photos count as failed: with 50 good ones
  // the text starts "完成：成功 50，失败 10". Skipped files stay out of both numbers.
  const QString head = QStringLiteral("完成：成功 %1，失败 10失败的照片：").arg(goodCount());
  // The notice is polled for, as it may appear after the run's future has finished. This also
  // ensures there is an entry for first() below.
  ASSERT_TRUE(awaitCondition([&] { return !warnings(&dialog).filter(head).isEmpty(); }, "the done notice"))
      << warnings(&dialog).join('|').toStdString();
  expectCutPhotosNamed(warnings(&dialog).filter(head).first());
  EXPECT_TRUE(offersDetails(&dialog, head));
  QTest::qWait(600);  // the bars fade in
  testing_support::saveScreenshot(&dialog, QStringLiteral("tools/bad_folder_compress_done"));
}

TEST_F(ToolBadFolder, PdfHoldsAPageForEachGoodPhotoAndNamesTheRest) {
  ImageToPdfDialogServices services = defaultImageToPdfDialogServices();
  services.pickImages = [&](QWidget*) { return folder_.all(); };
  const QString pdf = out_ + QStringLiteral("/合集.pdf");
  // Returns a full file path, so pdfinfo can read the same path after the export.
  services.pickDestination = [&](QWidget*, bool) { return pdf; };
  ImageToPdfDialog dialog(QSize(1400, 900), services);
  show(&dialog);
  clickEmptySquare(&dialog);
  ImageToPdfToolController* c = dialog.controller();
  ASSERT_TRUE(awaitCondition([&] { return !c->photos.isEmpty(); }, "the picked photos"));
  EXPECT_EQ(c->photos, taken_);
  expectSkippedTold(&dialog);

  ASSERT_TRUE(testing_support::awaitFuture(c->runExport(), 120000));
  const QString info = testing_support::toolOutput(QStringLiteral("pdfinfo"), {pdf});
  // The page count is matched between the blanks after the label and the line end, so an expected
  // 50 accepts neither 150 nor 500.
  EXPECT_TRUE(info.contains(QRegularExpression(QStringLiteral("Pages:\\s+%1\\n").arg(goodCount())))) << info.toStdString();
  const QString head = QStringLiteral("完成：成功 %1，失败 10失败的照片：").arg(goodCount());
  ASSERT_TRUE(awaitCondition([&] { return !warnings(&dialog).filter(head).isEmpty(); }, "the done notice"))
      << warnings(&dialog).join('|').toStdString();
  expectCutPhotosNamed(warnings(&dialog).filter(head).first());
}

TEST_F(ToolBadFolder, WatermarkWritesTheGoodPhotosAndNamesTheRest) {
  WatermarkToolDialogServices services = defaultWatermarkToolDialogServices();
  services.pickImages = [&](QWidget*) { return folder_.all(); };
  services.pickFolder = [&](QWidget*) { return out_; };
  WatermarkToolDialog dialog(QSize(1400, 900), services);
  show(&dialog);
  clickEmptySquare(&dialog);
  WatermarkToolController* c = dialog.controller();
  ASSERT_TRUE(awaitCondition([&] { return !c->photos.isEmpty(); }, "the picked photos"));
  EXPECT_EQ(c->photos, taken_);
  expectSkippedTold(&dialog);

  // The text and the folder are set on the controller directly; only the photos come in through
  // the dialog's own picker.
  c->setWmText(QStringLiteral("样片"));
  c->setOutputDir(out_);
  ASSERT_TRUE(testing_support::awaitFuture(c->exportAll(), 120000));
  EXPECT_EQ(written().size(), goodCount());
  const QString head = QStringLiteral("完成：成功 %1，失败 10失败的照片：").arg(goodCount());
  ASSERT_TRUE(awaitCondition([&] { return !warnings(&dialog).filter(head).isEmpty(); }, "the done notice"))
      << warnings(&dialog).join('|').toStdString();
  expectCutPhotosNamed(warnings(&dialog).filter(head).first());
}

// One photo at a time: the first the decoders take is opened; a pick of
// bad files alone names each and opens none.
TEST_F(ToolBadFolder, SplitOpensTheFirstGoodPhotoAndNamesTheRest) {
  ImageSplitDialogServices services = defaultImageSplitDialogServices();
  services.pickFolder = [&](QWidget*) { return out_; };
  ImageSplitToolDialog dialog(QSize(1400, 900), services);
  show(&dialog);
  // The files are handed straight to takeFiles, so this test replaces no image picker.
  ASSERT_TRUE(testing_support::awaitFuture(dialog.takeFiles(folder_.all())));
  ASSERT_TRUE(awaitCondition([&] { return dialog.hasPhoto(); }, "the split photo"));
  // Holds only while the first entry of taken_ is a good photo, because taken_ also contains the
  // cut ones, which cannot be opened.
  EXPECT_EQ(dialog.sourcePath(), taken_.first());
  expectSkippedTold(&dialog);
  ASSERT_TRUE(testing_support::awaitFuture(dialog.exportTiles(), 60000));
  // The expected number of files comes from the dialog's own split lines, so the test does not
  // depend on the default settings.
  EXPECT_EQ(written().size(), dialog.effectiveLines().tileCount);

  for (InfoBarEntry* bar : dialog.findChildren<InfoBarEntry*>()) bar->dismiss();
  ImageSplitToolDialog second(QSize(1400, 900), services);
  show(&second);
  QStringList bad;
  // The truncated photo must stay last in this list, because bad.last() is used below as the cut
  // photo.
  for (Kind k : {Kind::text, Kind::empty, Kind::deleted, Kind::locked, Kind::truncated}) bad << folder_.of(k).first();
  ASSERT_TRUE(testing_support::awaitFuture(second.takeFiles(bad)));
  const QString cut = QFileInfo(bad.last()).fileName();
  ASSERT_TRUE(awaitCondition(
      [&] {
        // Warnings and errors are searched together, so the test accepts the cut photo's name in a
        // bar of either severity.
        const QStringList shown = warnings(&second) + testing_support::shownInfoBarTexts(&second, InfoBarSeverity::error);
        return !shown.filter(cut).isEmpty();
      },
      "the cut photo named"))
      << warnings(&second).join('|').toStdString();
  // Checked only after the cut photo has been named; earlier, it could pass simply because the
  // attempt to open it was still going.
  EXPECT_FALSE(second.hasPhoto());
}

TEST_F(ToolBadFolder, TheLongImageHoldsTheGoodPhotosAndNamesTheRest) {
  jigsaw::JigsawDialogServices services = jigsaw::defaultJigsawDialogServices();
  services.pickImages = [&](QWidget*) { return folder_.all(); };
  const QString strip = out_ + QStringLiteral("/长图.jpg");
  services.pickSave = [&](QWidget*, const QString&) { return strip; };
  // Does nothing, so that a finished export opens no file manager on the machine running the test.
  services.revealFile = [](const QString&) {};
  jigsaw::JigsawToolDialog dialog(QSize(1400, 900), services);
  show(&dialog);
  clickEmptySquare(&dialog);
  jigsaw::JigsawToolController* c = dialog.controller();
  ASSERT_TRUE(awaitCondition([&] { return !c->photos.isEmpty(); }, "the picked photos"));
  EXPECT_EQ(c->photos, taken_);
  expectSkippedTold(&dialog);
  // The height sums at the end assume photos stacked in one column at a common width, so the
  // starting layout must be this one.
  ASSERT_EQ(c->jigsawType, 1);

  // Started by the button, which gives the test no future to wait on. The notice marks the end
  // instead, hence the long limit on that wait.
  QTest::mouseClick(dialog.exportButton(), Qt::LeftButton);
  const QString head = QStringLiteral("导出成功：10 张照片未能放入失败的照片：");
  ASSERT_TRUE(awaitCondition([&] { return !warnings(&dialog).filter(head).isEmpty(); }, "the done notice", 120000))
      << warnings(&dialog).join('|').toStdString();
  expectCutPhotosNamed(warnings(&dialog).filter(head).first());
  EXPECT_TRUE(offersDetails(&dialog, head));
  QTest::qWait(600);
  testing_support::saveScreenshot(&dialog, QStringLiteral("tools/bad_folder_long_image_done"));
  // The strip holds the good photos at its width, its borders and gaps, and
  // no block where a cut photo would have gone (half of theirs is more
  // than every gap and border together).
  const QSize size = QImageReader(strip).size();
  ASSERT_TRUE(size.isValid());
  double good = 0, cut = 0;
  // Adds up the height each photo would have if scaled to the full strip width, with good and cut
  // photos apart. In a strip 1000 wide, a 3000 by 2000 photo adds about 667. The width is made a
  // double first, so the division keeps its fraction.
  for (const QString& p : taken_) {
    const QSize s = QImageReader(p).size();  // a cut photo's header still reads
    (folder_.of(Kind::truncated).contains(p) ? cut : good) += double(size.width()) * s.height() / s.width();
  }
  // With no cut height the upper bound would equal the good photos' height alone, leaving no room
  // for borders and gaps.
  ASSERT_GT(cut, 0);
  EXPECT_GT(size.height(), good / 2);  // borders narrow the photos
  // If the good photos add up to 30000 and the cut ones to 6000, the strip must be between 15000
  // and 33000 high. Blocks left for the cut photos would bring it to about 36000, over the limit.
  EXPECT_LT(size.height(), good + cut / 2);
}

}  // namespace
}  // namespace zv
