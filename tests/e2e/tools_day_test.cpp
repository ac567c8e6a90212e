// A photographer's afternoon with the small tools, on the real program and
// engine: from "其他工具" two 24-megapixel photos are compressed to 1 MB,
// put into one PDF (and a PDF past a broken photo names it in Chinese), the
// preview JPEG of a camera RAW file is extracted and the EXIF of a photo is
// read. Each dialog leaves a screenshot in screenshots/e2e_tools.
#include "controller/tools/batch_compress_tool_controller.h"
#include "controller/tools/image_to_pdf_tool_controller.h"
#include "controller/tools/raw_embedded_jpg_tool_controller.h"
#include "day_walk_support.h"
#include "event_loop_gap.h"
#include "freeze_bounds.h"
#include "info_bar_texts.h"
#include "page/app/custom_app_nav_pane.h"
#include "page/component/dialog/dialog_route.h"
#include "page/tools/batch_compress/batch_compress_dialog.h"
#include "page/tools/exif_viewer/exif_viewer_dialog.h"
#include "page/tools/image_to_pdf/image_to_pdf_dialog.h"
#include "page/tools/raw_embedded_jpg/raw_embedded_jpg_dialog.h"
#include "page/tools/tools_pane.h"
#include "real_size_photo_files.h"
#include "tool_dialog_steps.h"
#include "tool_output.h"

#include <QDirIterator>
#include <QFileInfo>

namespace zv {
namespace {

using e2e::clickCentre;
using e2e::kStepMs;
using testing_support::measureEventLoopGap;
using testing_support::toolOutput;

// The binary megabyte, 1,048,576 bytes. The compress step accepts results from nine tenths of it,
// 943,719 bytes, up to exactly this size.
constexpr qint64 kOneMegabyte = 1024 * 1024;

void shootTool(QWidget* w, const QString& name) { testing_support::saveScreenshot(w, QStringLiteral("e2e_tools/") + name); }

// An info bar fades in a moment after it is raised; the picture waits for it.
void shootToolWithItsBar(QWidget* w, const QString& name) {
  QTest::qWait(800);
  shootTool(w, name);
}

// A street scene at 6000 × 4000 with grain, written as a quality-95 JPEG.
bool writeToolsPhoto(const QString& path, quint32 seed) {
  // The painter gets the seed by value and draws in terms of the size it is handed; the same seed
  // also goes to the helper itself, so two seeds give two different photos.
  const QImage image = testing_support::paintRealSizePhoto(
      [seed](QPainter& p, const QSize& size) {
        QLinearGradient sky(0, 0, 0, size.height());
        sky.setColorAt(0, QColor(90, 140, 200));
        sky.setColorAt(1, QColor(230, 200, 160));
        p.fillRect(QRect(QPoint(0, 0), size), sky);
        // Forty bars stand at a pitch of 150 pixels on a 6000-pixel width and are 133 wide, so a
        // strip of sky shows between them. A bar's top rises by the amount its height grows, which
        // keeps its foot on the lower edge: at i = 6 the top is 1100 and the height 2900, together
        // 4000.
        for (int i = 0; i < 40; ++i) {
          // The remainder keeps the hue within the 0 to 359 that fromHsv takes. Seed 1 starts at
          // hue 11 and seed 2 at 22, so the bars of the two photos differ in colour.
          p.setBrush(QColor::fromHsv(int((i * 37 + seed * 11) % 360), 160, 200));
          p.drawRect(i * size.width() / 40, size.height() / 2 - (i % 7) * 150, size.width() / 45,
                     size.height() / 2 + (i % 7) * 150);
        }
      },
      6, seed);
  return testing_support::writeRealSizeJpeg(image, path, 95);
}

class ToolsDay : public e2e::DayWalk {
 protected:
  ToolsDay() : DayWalk(QStringLiteral("zv_tools_day")) {}
};

// The steps share their files: both JPEGs go into the compression and the PDFs, and the CR2 copied
// for the RAW step is read again by the EXIF step. Each dialog is closed before the next card is
// clicked, and the notices of the earlier ones are waited out first.
TEST_F(ToolsDay, CompressPdfRawAndExifFromTheToolsPane) {
  const QString photos = work_.filePath(QStringLiteral("photos"));
  ASSERT_TRUE(QDir().mkpath(photos));
  const QString a = photos + QStringLiteral("/街拍_a.jpg"), b = photos + QStringLiteral("/街拍_b.jpg");
  ASSERT_TRUE(writeToolsPhoto(a, 1));
  ASSERT_TRUE(writeToolsPhoto(b, 2));
  // A source already near the target could meet the size limit without real compression, so the
  // first photo has to exceed twice that limit.
  ASSERT_GT(QFileInfo(a).size(), 2 * kOneMegabyte);

  App* shell = startAndLogIn();
  ASSERT_NE(shell, nullptr);
  ToolsPane* pane = e2e::openToolsPane(shell, top_);
  ASSERT_NE(pane, nullptr);
  // An exact count: adding or removing a card in the pane means changing this number too.
  ASSERT_EQ(pane->cards().size(), 7);
  shootTool(top_, QStringLiteral("01_tools_pane"));

  // Compress to 1 MB.
  auto* compress = e2e::openToolDialog<BatchCompressDialog>(pane, QStringLiteral("batch_compress"));
  ASSERT_NE(compress, nullptr);
  shootTool(top_, QStringLiteral("02_compress_empty"));
  BatchCompressToolController* c = compress->controller();
  c->addFiles({a, b});
  clickCentre(compress->findChild<QPushButton*>(QStringLiteral("compressModeTarget")));
  auto* target = compress->findChild<QLineEdit*>(QStringLiteral("compressTarget"));
  ASSERT_NE(target, nullptr);
  QTest::keyClicks(target, QStringLiteral("1"));
  c->setTargetSizeUnit(1);
  const QString small = work_.filePath(QStringLiteral("small"));
  ASSERT_TRUE(QDir().mkpath(small));
  // The answer is arranged before the click, because the click opens the picker and does not
  // return until it is answered. The later picker steps keep this order.
  e2e::answerNextFolderPicker(small);
  clickCentre(compress->findChild<QPushButton*>(QStringLiteral("compressFolder")));
  ASSERT_TRUE(QTest::qWaitFor([&] { return c->outputDir == small; }, kStepMs));
  shootTool(top_, QStringLiteral("03_compress_ready"));
  // The start's own click, then the run measured to its end; pictures are
  // taken outside the measured span (a grab works on the interface thread).
  clickCentre(compress->startButton());
  // The click must have set the flag by the time it returns. If it were still false here, the wait
  // below for it to turn false would end at once and measure nothing.
  ASSERT_TRUE(c->running);
  shootTool(top_, QStringLiteral("04_compress_running"));
  const auto compressRun = measureEventLoopGap([] {}, [&] { return !c->running; }, 120000);
  ASSERT_TRUE(compressRun.finished);
  std::printf("[tools day] compress 2 x 24 MP: longest event-loop gap %lld ms (interface thread busy %lld ms of it)\n",
              static_cast<long long>(compressRun.longestGapMs), static_cast<long long>(compressRun.busiestGapMs));
  zv::testing_support::expectNoFreeze("tools day", "batch compress", compressRun);
  EXPECT_EQ(c->successCount, 2);
  shootToolWithItsBar(top_, QStringLiteral("05_compress_done"));
  for (const QString& name : {QStringLiteral("街拍_a.jpg"), QStringLiteral("街拍_b.jpg")}) {
    const QFileInfo out(small + QLatin1Char('/') + name);
    ASSERT_TRUE(out.exists()) << name.toStdString();
    EXPECT_LE(out.size(), kOneMegabyte);
    // Whole-number form of "at least 90 percent of the target": size times 10 against 9,437,184.
    // It catches a result squeezed much further than the target asks.
    EXPECT_GE(out.size() * 10, kOneMegabyte * 9);
    const QString sampling = toolOutput(QStringLiteral("identify"), {QStringLiteral("-format"),
                                                                     QStringLiteral("%[jpeg:sampling-factor]"), out.filePath()});
    // Both accepted values store colour at reduced resolution, 2x1 being 4:2:2 and 2x2 being
    // 4:2:0. A full-colour 1x1 result fails.
    EXPECT_TRUE(sampling == QStringLiteral("2x1,1x1,1x1") || sampling == QStringLiteral("2x2,1x1,1x1"))
        << sampling.toStdString();
  }
  e2e::closeToolDialogWithEsc(compress);
  ASSERT_TRUE(e2e::awaitNoticesGone(top_));

  // One PDF of both photos, then one that fails.
  auto* pdf = e2e::openToolDialog<ImageToPdfDialog>(pane, QStringLiteral("image_to_pdf"));
  ASSERT_NE(pdf, nullptr);
  ImageToPdfToolController* p = pdf->controller();
  p->addFiles({a, b});
  shootTool(top_, QStringLiteral("06_pdf_list"));
  const QString pdfFolder = work_.filePath(QStringLiteral("pdf"));
  ASSERT_TRUE(QDir().mkpath(pdfFolder));
  e2e::answerNextSavePicker(pdfFolder, QStringLiteral("合集.pdf"));
  // The click returns once the save picker is answered and the export runs.
  clickCentre(pdf->exportButton());
  // Same guard as for the compression: the wait below is for this flag to clear, so it must be set
  // first.
  ASSERT_TRUE(p->exporting);
  shootTool(top_, QStringLiteral("07_pdf_exporting"));
  const auto pdfRun = measureEventLoopGap([] {}, [&] { return !p->exporting; }, 120000);
  ASSERT_TRUE(pdfRun.finished);
  std::printf("[tools day] PDF of 2 x 24 MP: longest event-loop gap %lld ms (interface thread busy %lld ms of it)\n",
              static_cast<long long>(pdfRun.longestGapMs), static_cast<long long>(pdfRun.busiestGapMs));
  zv::testing_support::expectNoFreeze("tools day", "images to PDF", pdfRun);
  const QString info = toolOutput(QStringLiteral("pdfinfo"), {pdfFolder + QStringLiteral("/合集.pdf")});
  EXPECT_TRUE(info.contains(QStringLiteral("zorvik_image_to_pdf"))) << info.toStdString();
  EXPECT_TRUE(info.contains(QRegularExpression(QStringLiteral("Pages:\\s+2")))) << info.toStdString();
  // A4 upright in points, although the photos are landscape. The pattern leaves the digits after
  // 595.2 open, so 595.28 and 595.276 both match.
  EXPECT_TRUE(info.contains(QRegularExpression(QStringLiteral("595\\.2\\d* x 841\\.89")))) << info.toStdString();

  const QString broken = photos + QStringLiteral("/坏图.jpg");
  {
    QFile f(broken);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // The bytes open like a JPEG and then turn to junk, so the name and the first bytes look right
    // while decoding fails. The enclosing block closes the file, which puts its content on disk
    // before the export reads it.
    f.write("\xFF\xD8\xFF garbage");
  }
  // The list still holds the two good photos, so this export has three entries and its summary
  // counts two successes and one failure.
  p->addFiles({broken});
  // The first export's bar goes first, so the picture shows the failure alone.
  ASSERT_TRUE(QTest::qWaitFor([&] { return testing_support::shownInfoBarTexts(pdf, InfoBarSeverity::success).isEmpty(); }, 8000));
  e2e::answerNextSavePicker(pdfFolder, QStringLiteral("坏.pdf"));
  clickCentre(pdf->exportButton());
  QStringList warnings;
  ASSERT_TRUE(QTest::qWaitFor(
      [&] {
        // The folder the program cannot show on the test display warns too.
        warnings = testing_support::shownInfoBarTexts(pdf, InfoBarSeverity::warning).filter(QStringLiteral("完成："));
        return !warnings.isEmpty();
      },
      120000));
  shootToolWithItsBar(top_, QStringLiteral("08_pdf_past_a_broken_photo"));
  // The two good photos are written; the broken one is named with why.
  EXPECT_EQ(warnings.first(), QStringLiteral("完成：成功 2，失败 1失败的照片：坏图.jpg（图片已损坏或格式不受支持）"));
  // A partly failed export is reported as a warning; an error bar here would mean the whole export
  // was treated as failed.
  EXPECT_TRUE(testing_support::shownInfoBarTexts(pdf, InfoBarSeverity::error).isEmpty());
  const QString written = toolOutput(QStringLiteral("pdfinfo"), {pdfFolder + QStringLiteral("/坏.pdf")});
  // Two pages for three entries: the broken photo leaves no blank page behind.
  EXPECT_TRUE(written.contains(QRegularExpression(QStringLiteral("Pages:\\s+2")))) << written.toStdString();
  p->clearAll();
  e2e::closeToolDialogWithEsc(pdf);
  ASSERT_TRUE(e2e::awaitNoticesGone(top_));

  // The camera's own preview out of a CR2 and the RAW stand-in.
  const QString raws = work_.filePath(QStringLiteral("raw"));
  ASSERT_TRUE(QDir().mkpath(raws + QStringLiteral("/sub")));
  ASSERT_TRUE(QFile::copy(QStringLiteral("/usr/share/doc/rawtran/IMG_5952.CR2"), raws + QStringLiteral("/IMG_5952.CR2")));
  // The same base name as the CR2, but in a subfolder. Both previews would become IMG_5952.jpg in
  // the one output folder, which is what the check for IMG_5952_2.jpg relies on.
  ASSERT_TRUE(testing_support::writeRealSizeRaw(raws + QStringLiteral("/sub/IMG_5952.dng")));
  auto* raw = e2e::openToolDialog<RawEmbeddedJpgDialog>(pane, QStringLiteral("raw_embedded_jpg"));
  ASSERT_NE(raw, nullptr);
  e2e::answerNextFolderPicker(raws);
  clickCentre(raw->findChild<QPushButton*>(QStringLiteral("rawSourceFolder")));
  ASSERT_TRUE(QTest::qWaitFor([&] { return raw->controller()->rawDir == raws; }, kStepMs));
  shootTool(top_, QStringLiteral("09_raw_ready"));
  // The click is inside the measured span here, since no picture is taken between the start and
  // the end of the run.
  const auto rawRun = measureEventLoopGap([&] { clickCentre(raw->startButton()); },
                                          [&] { return raw->controller()->statusText == QStringLiteral("已完成"); },
                                          120000);
  ASSERT_TRUE(rawRun.finished);
  std::printf("[tools day] RAW extraction: longest event-loop gap %lld ms (interface thread busy %lld ms of it)\n",
              static_cast<long long>(rawRun.longestGapMs), static_cast<long long>(rawRun.busiestGapMs));
  zv::testing_support::expectNoFreeze("tools day", "RAW to JPEG", rawRun);
  shootToolWithItsBar(top_, QStringLiteral("10_raw_done"));
  // Two successes show that the subfolder was searched as well.
  EXPECT_EQ(raw->controller()->successCount, 2);
  const QString extracted = raws + QStringLiteral("/已提取JPG/IMG_5952.jpg");
  const QString size = toolOutput(QStringLiteral("identify"), {QStringLiteral("-format"), QStringLiteral("%m %w"), extracted});
  // Just the format is checked; the width is there for the failure message.
  EXPECT_TRUE(size.startsWith(QStringLiteral("JPEG "))) << size.toStdString();
  EXPECT_TRUE(QFileInfo::exists(raws + QStringLiteral("/已提取JPG/IMG_5952_2.jpg")));
  e2e::closeToolDialogWithEsc(raw);
  ASSERT_TRUE(e2e::awaitNoticesGone(top_));

  // The EXIF of the CR2's preview, as exiftool reads it.
  auto* exif = e2e::openToolDialog<ExifViewerDialog>(pane, QStringLiteral("exif_viewer"));
  ASSERT_NE(exif, nullptr);
  shootTool(top_, QStringLiteral("11_exif_empty"));
  const QString cr2 = raws + QStringLiteral("/IMG_5952.CR2");
  e2e::answerNextPicker([cr2](QFileDialog* picker) {
    auto* name = picker->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    if (!name) return false;
    name->setText(cr2);
    // QFileDialog declares accept() protected while QDialog has it public, hence the cast. The
    // call is virtual and still runs the file dialog's own version.
    static_cast<QDialog*>(picker)->accept();
    return true;
  });
  clickCentre(exif->findChild<QPushButton*>(QStringLiteral("toolEmptyAdd")));  // returns once the picker is answered
  // Not loading is also true before a photo is chosen, so the wait asks for a current path as
  // well.
  const auto exifRun = measureEventLoopGap([] {}, [&] { return exif->currentPath() && !exif->loading(); }, kStepMs);
  ASSERT_TRUE(exifRun.finished);
  std::printf("[tools day] EXIF read: longest event-loop gap %lld ms (interface thread busy %lld ms of it)\n",
              static_cast<long long>(exifRun.longestGapMs), static_cast<long long>(exifRun.busiestGapMs));
  zv::testing_support::expectNoFreeze("tools day", "EXIF viewer", exifRun);
  ASSERT_FALSE(exif->entries().isEmpty()) << exif->errorText().value_or(QString()).toStdString();
  shootTool(top_, QStringLiteral("12_exif_table"));
  QString make;
  for (const ExifTableEntry& e : exif->entries()) {
    if (e.name == QStringLiteral("Image Make")) make = e.value;
  }
  // With -s3 exiftool prints the bare value without the tag name, so it compares directly with the
  // table's cell. If the table has no such row, make stays empty and the comparison fails against
  // a camera that names its maker.
  EXPECT_EQ(make, toolOutput(QStringLiteral("exiftool"), {QStringLiteral("-s3"), QStringLiteral("-IFD0:Make"), cr2}));
  e2e::closeToolDialogWithEsc(exif);
}

}  // namespace
}  // namespace zv
