// A photographer stamps and cuts 24-megapixel photos from "其他工具" on the
// real program and engine: a tiled text watermark over a turned JPEG and a
// PNG (a broken photo fails in Chinese, a taken name gets a suffix), then
// one photo cut into four strips. Screenshots and a reduced copy of the
// exported photo go to screenshots/e2e_watermark_split for a look side by
// side.
#include "controller/tools/watermark_tool_controller.h"
#include "day_walk_support.h"
#include "event_loop_gap.h"
#include "freeze_bounds.h"
#include "exif_jpeg.h"
#include "info_bar_texts.h"
#include "page/tools/image_split/image_split_tool_dialog.h"
#include "page/tools/tools_pane.h"
#include "page/tools/watermark/watermark_tool_dialog.h"
#include "page/tools/watermark/watermark_tool_preview.h"
#include "real_size_photo_files.h"
#include "tool_dialog_steps.h"
#include "tool_output.h"

#include <QFileInfo>
#include <QImageReader>
#include <QRadioButton>

namespace zv {
namespace {

using e2e::clickCentre;
using e2e::kStepMs;
using testing_support::measureEventLoopGap;
using testing_support::toolOutput;

void shootStamp(QWidget* w, const QString& name) {
  testing_support::saveScreenshot(w, QStringLiteral("e2e_watermark_split/") + name);
}

void printGap(const char* what, const testing_support::GapRun& run) {
  std::printf("[watermark split day] %s: longest event-loop gap %lld ms (interface thread busy %lld ms of it)\n", what,
              static_cast<long long>(run.longestGapMs), static_cast<long long>(run.busiestGapMs));
}

// On the virtual machines the walks run on, first touching memory costs the
// toucher about a millisecond of its own processor time per megabyte, none
// of it counted as stolen by the host: a step's count of the interface
// thread's faults tells whether a long busy turn in it can have been memory
// touched rather than work computed.
void printWmSplitFaults(const char* what, const testing_support::ThreadUsage& before,
                        const testing_support::ThreadUsage& after) {
  std::printf("[watermark split day] %s: the interface thread took %ld page faults (%ld from disk)\n", what,
              after.minor - before.minor, after.fromDisk - before.fromDisk);
}

class WatermarkSplitDay : public e2e::DayWalk {
 protected:
  WatermarkSplitDay() : DayWalk(QStringLiteral("zv_watermark_split_day")) {}
};

TEST_F(WatermarkSplitDay, TiledTextOverTwoPhotosThenFourStrips) {
  const QString photos = work_.filePath(QStringLiteral("photos"));
  ASSERT_TRUE(QDir().mkpath(photos));
  const QString turned = photos + QStringLiteral("/婚礼_01.jpg"), flat = photos + QStringLiteral("/婚礼_02.png");
  {
    // Stored 6000 x 4000 with "rotate 90 CW": upright it stands 4000 x 6000.
    QFile f(turned);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(testing_support::jpegWithOrientation(testing_support::realSizeScenePhoto(30), 6, 92));
  }
  ASSERT_TRUE(testing_support::writeRealSizePng(testing_support::realSizeScenePhoto(200), flat));
  const QString broken = photos + QStringLiteral("/坏图.jpg");
  {
    QFile f(broken);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("\xFF\xD8\xFF garbage");
  }
  const QString out = work_.filePath(QStringLiteral("out"));
  ASSERT_TRUE(QDir().mkpath(out));
  {
    QFile taken(out + QStringLiteral("/婚礼_01.jpg"));
    ASSERT_TRUE(taken.open(QIODevice::WriteOnly));
    taken.write("already here");
  }

  App* shell = startAndLogIn();
  ASSERT_NE(shell, nullptr);
  ToolsPane* pane = e2e::openToolsPane(shell, top_);
  ASSERT_NE(pane, nullptr);

  auto* wm = e2e::openToolDialog<WatermarkToolDialog>(pane, QStringLiteral("watermark"));
  ASSERT_NE(wm, nullptr);
  WatermarkToolController* c = wm->controller();
  c->addPhotos({turned, flat, broken});
  e2e::commitTypedText(wm->textBox(), QStringLiteral("样片"));
  EXPECT_EQ(c->wmText, QStringLiteral("样片"));
  clickCentre(wm->findChild<QRadioButton*>(QStringLiteral("wmLayout1")));
  EXPECT_EQ(c->wmLayout, 1);
  e2e::answerNextFolderPicker(out);
  clickCentre(wm->findChild<QPushButton*>(QStringLiteral("wmFolder")));
  ASSERT_TRUE(QTest::qWaitFor([&] { return c->outputDir == out; }, kStepMs));
  // The preview, its tiled pattern and the list's thumbnails are drawn on
  // workers: the export starts once all have arrived, so that none of their
  // arrivals is counted into it.
  ASSERT_TRUE(QTest::qWaitFor(
      [&] { return c->previewWidth == 4000 && wm->preview()->photoReady() && wm->preview()->watermarkDrawn(); },
      kStepMs));
  ASSERT_TRUE(e2e::awaitPicturesDecoded(wm, "the photo list's thumbnails"));
  wm->preview()->fitButton()->click();
  QTest::qWait(100);
  shootStamp(top_, QStringLiteral("01_watermark_preview"));

  const testing_support::ThreadUsage faultsBefore = testing_support::threadUsage();
  const auto wmRun = measureEventLoopGap([&] { clickCentre(wm->findChild<QPushButton*>(QStringLiteral("wmExport"))); },
                                         [&] { return !c->exporting && c->exportProgressText == QStringLiteral("完成"); },
                                         180000);
  ASSERT_TRUE(wmRun.finished);
  printGap("watermark 3 photos", wmRun);
  printWmSplitFaults("watermark 3 photos", faultsBefore, testing_support::threadUsage());
  zv::testing_support::expectNoFreeze("watermark split day", "watermark export", wmRun);
  QStringList warnings;
  ASSERT_TRUE(QTest::qWaitFor(
      [&] {
        warnings = testing_support::shownInfoBarTexts(wm, InfoBarSeverity::warning);
        return !warnings.isEmpty();
      },
      kStepMs));
  shootStamp(top_, QStringLiteral("02_watermark_summary"));
  EXPECT_TRUE(warnings.first().startsWith(QStringLiteral("完成：成功 2，失败 1"))) << warnings.first().toStdString();
  EXPECT_FALSE(warnings.first().contains(QStringLiteral("xception"))) << warnings.first().toStdString();

  const QString jpegOut = out + QStringLiteral("/婚礼_01_1.jpg"), pngOut = out + QStringLiteral("/婚礼_02.png");
  EXPECT_EQ(toolOutput(QStringLiteral("identify"),
                       {QStringLiteral("-format"), QStringLiteral("%wx%h %[jpeg:sampling-factor] %Q"), jpegOut}),
            QStringLiteral("4000x6000 1x1,1x1,1x1 100"));
  EXPECT_EQ(toolOutput(QStringLiteral("exiftool"), {QStringLiteral("-s3"), QStringLiteral("-Orientation"), jpegOut}),
            QStringLiteral("Horizontal (normal)"));
  EXPECT_EQ(toolOutput(QStringLiteral("identify"), {QStringLiteral("-format"), QStringLiteral("%m %wx%h"), pngOut}),
            QStringLiteral("PNG 6000x4000"));
  EXPECT_EQ(toolOutput(QStringLiteral("exiftool"), {QStringLiteral("-s3"), QStringLiteral("-EXIF:all"), pngOut}), QString());
  // The stamp shows over the whole photo: every sixth of the PNG changed.
  const QImage stamped(pngOut), source(flat);
  ASSERT_EQ(stamped.size(), source.size());
  for (int band = 0; band < 6; ++band) {
    int changed = 0;
    for (int y = band * 666; y < band * 666 + 666; y += 3)
      for (int x = 0; x < 6000; x += 3) changed += (stamped.pixel(x, y) & 0xFFFFFF) != (source.pixel(x, y) & 0xFFFFFF);
    EXPECT_GT(changed, 2000) << "band " << band;
  }
  QImageReader reduced(jpegOut);
  reduced.setScaledSize(QSize(800, 1200));
  testing_support::saveImageShot(reduced.read(), QStringLiteral("e2e_watermark_split/03_exported"));
  while (!c->photos.isEmpty()) c->removePhoto(0);
  e2e::closeToolDialogWithEsc(wm);

  auto* split = e2e::openToolDialog<ImageSplitToolDialog>(pane, QStringLiteral("image_split"));
  ASSERT_NE(split, nullptr);
  const auto loadRun = measureEventLoopGap([&] { split->loadPath(turned); }, [&] { return split->hasPhoto(); }, 60000);
  ASSERT_TRUE(loadRun.finished);
  printGap("split open 24 MP", loadRun);
  zv::testing_support::expectNoFreeze("watermark split day", "split load", loadRun);
  QTest::qWait(100);
  shootStamp(top_, QStringLiteral("04_split_preview"));
  const QString strips = work_.filePath(QStringLiteral("strips"));
  ASSERT_TRUE(QDir().mkpath(strips));
  e2e::answerNextFolderPicker(strips);
  const auto splitRun = measureEventLoopGap([&] { clickCentre(split->findChild<QPushButton*>(QStringLiteral("splitExport"))); },
                                            [&] { return !split->busy(); }, 120000);
  ASSERT_TRUE(splitRun.finished);
  printGap("split into 4 strips", splitRun);
  zv::testing_support::expectNoFreeze("watermark split day", "split", splitRun);
  EXPECT_TRUE(testing_support::shownInfoBarTexts(split, InfoBarSeverity::success).contains(QStringLiteral("已导出 4 张")));
  // The watermark's failure list stayed with its own dialog.
  EXPECT_FALSE(testing_support::shownInfoBarTexts(split, InfoBarSeverity::warning).contains(warnings.first()));
  shootStamp(top_, QStringLiteral("05_split_done"));
  for (int i = 1; i <= 4; ++i) {
    const QString tile = strips + QStringLiteral("/婚礼_01_split_00%1.jpg").arg(i);
    EXPECT_EQ(toolOutput(QStringLiteral("identify"),
                         {QStringLiteral("-format"), QStringLiteral("%wx%h %[jpeg:sampling-factor] %Q"), tile}),
              QStringLiteral("1500x4000 1x1,1x1,1x1 95"));
    EXPECT_EQ(toolOutput(QStringLiteral("exiftool"), {QStringLiteral("-s3"), QStringLiteral("-Orientation"), tile}),
              QStringLiteral("Rotate 90 CW"));
  }
  e2e::closeToolDialogWithEsc(split);
}

}  // namespace
}  // namespace zv
