// A shoot folder with bad files among the good ones, through the small tools
// on the real program and engine: a text named .jpg and an empty file are
// named and left out when picked; files that go bad after they were taken
// (deleted, overwritten by text, emptied) are named in the run's done
// notice, each with its reason, and the PDF and the long image are written
// from the photos that are still good; the long image's preview leaves out
// a photo cut short and names it. A tool's notice stays on its own
// dialog until closed and is never shown on the next tool. Split tiles
// refused by a folder the user may not write to are told in Chinese, with
// the file and why. Pictures in
// screenshots/bad_files.
#include "controller/jigsaw/jigsaw_tool_controller.h"
#include "controller/tools/batch_compress_tool_controller.h"
#include "controller/tools/image_to_pdf_tool_controller.h"
#include "day_walk_support.h"
#include "info_bar_texts.h"
#include "page/component/feedback/info_bar_entry.h"
#include "page/tools/batch_compress/batch_compress_dialog.h"
#include "page/tools/image_split/image_split_tool_dialog.h"
#include "page/tools/image_to_pdf/image_to_pdf_dialog.h"
#include "page/tools/jigsaw/jigsaw_preview.h"
#include "page/tools/jigsaw/jigsaw_size_dialog.h"
#include "page/tools/jigsaw/jigsaw_tool_dialog.h"
#include "real_size_photo_files.h"
#include "tool_dialog_steps.h"
#include "tool_output.h"
#include "service/tools/tool_work_pool.h"
#include "user_rights_held.h"

#include <QFileInfo>

namespace zv {
namespace {

using e2e::clickCentre;
using e2e::kStepMs;
using testing_support::awaitCondition;
using testing_support::toolOutput;

void shootBad(QWidget* w, const QString& name) {
  QTest::qWait(800);  // the bar fades in
  testing_support::saveScreenshot(w, QStringLiteral("bad_files/") + name);
}

QStringList bars(QWidget* w, InfoBarSeverity severity) { return testing_support::shownInfoBarTexts(w, severity); }
// The done notices, without the warning of a folder the test display has
// no file manager to show.
QStringList doneBars(QWidget* w) {
  QStringList out;
  for (const QString& t : bars(w, InfoBarSeverity::warning))
    if (!t.contains(QStringLiteral("文件管理器"))) out << t;
  return out;
}

void writeBytes(const QString& path, const QByteArray& bytes) {
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
  f.write(bytes);
}

// Answers the next picker with [names] in [folder], typed into its name box
// as a user picking several files would see them.
void answerNextPhotosPicker(const QString& folder, const QStringList& names) {
  e2e::answerNextPicker([folder, names](QFileDialog* picker) {
    if (picker->directory().absolutePath() != QDir(folder).absolutePath()) {
      picker->setDirectory(folder);
      return false;
    }
    auto* name = picker->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    if (!name) return false;
    QStringList quoted;
    for (const QString& n : names) quoted << QLatin1Char('"') + n + QLatin1Char('"');
    name->setText(quoted.join(QLatin1Char(' ')));
    static_cast<QDialog*>(picker)->accept();
    return true;
  });
}

class BadFilesDay : public e2e::DayWalk {
 protected:
  BadFilesDay() : DayWalk(QStringLiteral("zv_bad_files_day")) {}

  void SetUp() override {
    DayWalk::SetUp();
    photos_ = work_.filePath(QStringLiteral("客片"));
    out_ = work_.filePath(QStringLiteral("out"));
    ASSERT_TRUE(QDir().mkpath(photos_));
    ASSERT_TRUE(QDir().mkpath(out_));
    for (const char* name : {"a.jpg", "b.jpg", "gone.jpg", "text.jpg", "empty.jpg"}) {
      const int seed = int(qHash(QByteArray(name)) % 300);
      ASSERT_TRUE(testing_support::writeRealSizeJpeg(testing_support::realSizeScenePhoto(seed), at(name), 90));
    }
    writeBytes(at("fake.jpg"), "这是一份备注，不是照片");
    writeBytes(at("zero.jpg"), QByteArray());
  }
  QString at(const char* name) const { return photos_ + QLatin1Char('/') + QString::fromUtf8(name); }
  // What a disk does to files after the tool took them.
  void spoilTakenFiles() {
    ASSERT_TRUE(QFile::remove(at("gone.jpg")));
    writeBytes(at("text.jpg"), "overwritten with notes");
    writeBytes(at("empty.jpg"), QByteArray());
  }

  QString photos_, out_;
};

TEST_F(BadFilesDay, ToolsTakeAndWriteWhatTheyCanReadAndNameTheRest) {
  qputenv("BROWSER", "true");
  App* shell = startAndLogIn();
  ASSERT_NE(shell, nullptr);
  ToolsPane* pane = e2e::openToolsPane(shell, top_);
  ASSERT_NE(pane, nullptr);

  // 批量压缩: picked with a text and an empty file among them.
  auto* compress = e2e::openToolDialog<BatchCompressDialog>(pane, QStringLiteral("batch_compress"));
  ASSERT_NE(compress, nullptr);
  BatchCompressToolController* c = compress->controller();
  answerNextPhotosPicker(photos_, {"a.jpg", "fake.jpg", "gone.jpg", "zero.jpg", "text.jpg", "empty.jpg"});
  clickCentre(compress->findChild<QPushButton*>(QStringLiteral("toolEmptyAdd")));
  ASSERT_TRUE(awaitCondition([&] { return c->photos.size() == 4; }, "the readable photos", kStepMs));
  EXPECT_EQ(c->photos, (QStringList{at("a.jpg"), at("gone.jpg"), at("text.jpg"), at("empty.jpg")}));
  const QString skipped = QStringLiteral("已跳过 2 张：fake.jpg（不是可识别的图片）、zero.jpg（文件为空）");
  ASSERT_TRUE(awaitCondition([&] { return bars(compress, InfoBarSeverity::warning).contains(skipped); }, "the skipped named",
                             kStepMs))
      << bars(compress, InfoBarSeverity::warning).join('|').toStdString();
  EXPECT_EQ(compress->findChild<QLabel*>(QStringLiteral("compressCount"))->text(), QStringLiteral("已选 4 张"));
  shootBad(top_, QStringLiteral("01_compress_skips_what_it_cannot_read"));
  for (InfoBarEntry* bar : top_->findChildren<InfoBarEntry*>()) bar->dismiss();

  // Three of the four go bad before the run: each is named with its reason.
  spoilTakenFiles();
  auto* edge = compress->findChild<QLineEdit*>(QStringLiteral("compressLongEdge"));
  ASSERT_NE(edge, nullptr);
  QTest::keyClicks(edge, QStringLiteral("1200"));
  e2e::answerNextFolderPicker(out_);
  clickCentre(compress->findChild<QPushButton*>(QStringLiteral("compressFolder")));
  ASSERT_TRUE(QTest::qWaitFor([&] { return c->outputDir == out_; }, kStepMs));
  clickCentre(compress->startButton());
  ASSERT_TRUE(QTest::qWaitFor([&] { return !c->running; }, 120000));
  QStringList warnings;
  ASSERT_TRUE(awaitCondition(
      [&] {
        warnings = doneBars(compress);
        return !warnings.isEmpty();
      },
      "the done notice", kStepMs));
  const QString done = warnings.first();
  EXPECT_TRUE(done.startsWith(QStringLiteral("完成：成功 1，失败 3失败的照片："))) << done.toStdString();
  EXPECT_TRUE(done.contains(QStringLiteral("gone.jpg（")) && done.contains(QStringLiteral("文件不存在"))) << done.toStdString();
  EXPECT_TRUE(done.contains(QStringLiteral("text.jpg（"))) << done.toStdString();
  EXPECT_TRUE(done.contains(QStringLiteral("empty.jpg（"))) << done.toStdString();
  EXPECT_FALSE(done.contains(photos_)) << "names, not paths: " << done.toStdString();
  EXPECT_FALSE(done.contains(QRegularExpression(QStringLiteral("[A-Za-z]{3,} [a-z]{3,}")))) << done.toStdString();
  // It stays on its own tool until closed.
  QTest::qWait(5000);
  EXPECT_EQ(doneBars(compress), warnings);
  shootBad(top_, QStringLiteral("02_compress_names_three_failures_and_stays"));

  // The next tool opens without it (an empty list closes without asking).
  while (!c->photos.isEmpty()) c->removeAt(0);
  e2e::closeToolDialogWithEsc(compress);
  auto* split = e2e::openToolDialog<ImageSplitToolDialog>(pane, QStringLiteral("image_split"));
  ASSERT_NE(split, nullptr);
  QTest::qWait(600);
  EXPECT_TRUE(doneBars(split).isEmpty()) << doneBars(split).join('|').toStdString();
  shootBad(top_, QStringLiteral("03_next_tool_without_the_last_ones_notice"));
  // Its tiles into a folder the user may not write to: what failed and why,
  // in Chinese, not the file system's English.
  {
    const QString readOnly = work_.filePath(QStringLiteral("只读"));
    ASSERT_TRUE(QDir().mkpath(readOnly));
    ASSERT_TRUE(QFile::setPermissions(readOnly, QFileDevice::ReadOwner | QFileDevice::ExeOwner));
    const testing_support::UserRightsHeld rights({toolWorkPool()});
    e2e::answerNextPicker([this](QFileDialog* picker) {
      if (picker->directory().absolutePath() != QDir(photos_).absolutePath()) {
        picker->setDirectory(photos_);
        return false;
      }
      auto* name = picker->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
      if (!name) return false;
      name->setText(QStringLiteral("a.jpg"));
      static_cast<QDialog*>(picker)->accept();
      return true;
    });
    clickCentre(split->findChild<QWidget*>(QStringLiteral("toolEmptyAdd")));
    ASSERT_TRUE(awaitCondition([&] { return split->hasPhoto(); }, "the photo to split", kStepMs));
    // The picker's window gone and the photo drawn before the next click.
    ASSERT_TRUE(awaitCondition([&] { return split->isActiveWindow() && QApplication::activeModalWidget() == nullptr; },
                               "the picker closed", kStepMs));
    QTest::qWait(500);
    e2e::answerNextFolderPicker(readOnly);
    clickCentre(split->findChild<QPushButton*>(QStringLiteral("splitExport")));
    const QString refused = QStringLiteral("导出失败: 无法写入 a_split_001.jpg：没有权限");
    if (rights.binds()) {
      // Every bar shown meanwhile, for the failure's message.
      QStringList seen;
      const bool told = awaitCondition(
          [&] {
            for (InfoBarSeverity sv : {InfoBarSeverity::error, InfoBarSeverity::success, InfoBarSeverity::warning})
              for (const QString& t : bars(split, sv))
                if (!seen.contains(t)) seen << t;
            return bars(split, InfoBarSeverity::error).contains(refused);
          },
          "the refusal", kStepMs);
      ASSERT_TRUE(told) << seen.join('|').toStdString();
      EXPECT_TRUE(QDir(readOnly).isEmpty());
      shootBad(top_, QStringLiteral("03b_split_names_a_folder_it_may_not_write_in_chinese"));
    }
    for (InfoBarEntry* bar : top_->findChildren<InfoBarEntry*>()) bar->dismiss();
    QFile::setPermissions(readOnly, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
  }
  e2e::closeToolDialogWithEsc(split);

  // 图片转PDF past a photo that went bad after it was taken.
  ASSERT_TRUE(testing_support::writeRealSizeJpeg(testing_support::realSizeScenePhoto(40), at("text.jpg"), 90));
  auto* pdf = e2e::openToolDialog<ImageToPdfDialog>(pane, QStringLiteral("image_to_pdf"));
  ASSERT_NE(pdf, nullptr);
  ImageToPdfToolController* p = pdf->controller();
  answerNextPhotosPicker(photos_, {"a.jpg", "text.jpg", "b.jpg", "fake.jpg"});
  clickCentre(pdf->findChild<QPushButton*>(QStringLiteral("toolEmptyAdd")));
  ASSERT_TRUE(awaitCondition([&] { return p->photos.size() == 3; }, "the PDF's photos", kStepMs));
  for (InfoBarEntry* bar : top_->findChildren<InfoBarEntry*>()) bar->dismiss();
  writeBytes(at("text.jpg"), "overwritten with notes");
  e2e::answerNextSavePicker(out_, QStringLiteral("合集.pdf"));
  clickCentre(pdf->exportButton());
  ASSERT_TRUE(QTest::qWaitFor([&] { return !p->exporting; }, 120000));
  ASSERT_TRUE(awaitCondition([&] { return !doneBars(pdf).isEmpty(); }, "the PDF's notice", kStepMs));
  const QString pdfDone = doneBars(pdf).first();
  EXPECT_EQ(pdfDone, QStringLiteral("完成：成功 2，失败 1失败的照片：text.jpg（不是可识别的图片）"));
  const QString info = toolOutput(QStringLiteral("pdfinfo"), {out_ + QStringLiteral("/合集.pdf")});
  EXPECT_TRUE(info.contains(QRegularExpression(QStringLiteral("Pages:\\s+2")))) << info.toStdString();
  shootBad(top_, QStringLiteral("04_pdf_written_past_a_bad_file"));
  toolOutput(QStringLiteral("pdftoppm"), {QStringLiteral("-png"), QStringLiteral("-r"), QStringLiteral("30"),
                                          out_ + QStringLiteral("/合集.pdf"), testing_support::screenshotFolder() +
                                                                                 QStringLiteral("/bad_files/05_pdf_page")});
  p->clearAll();
  e2e::closeToolDialogWithEsc(pdf);

  // 拼图排版: a long image past a photo that went bad after it was laid out.
  ASSERT_TRUE(testing_support::writeRealSizeJpeg(testing_support::realSizeScenePhoto(80), at("text.jpg"), 90));
  auto* jig = e2e::openToolDialog<jigsaw::JigsawToolDialog>(pane, QStringLiteral("jigsaw"));
  ASSERT_NE(jig, nullptr);
  jigsaw::JigsawToolController* j = jig->controller();
  answerNextPhotosPicker(photos_, {"a.jpg", "text.jpg", "b.jpg", "zero.jpg"});
  clickCentre(jig->findChild<QPushButton*>(QStringLiteral("toolEmptyAdd")));
  ASSERT_TRUE(awaitCondition([&] { return j->photos.size() == 3; }, "the strip's photos", kStepMs));
  ASSERT_TRUE(awaitCondition([&] { return j->jigsawHeight > 0 && j->photoSizes.value(2).has_value(); }, "the strip's size", kStepMs));
  // Drawn whole before it goes bad: only the export meets it.
  ASSERT_TRUE(awaitCondition([&] { return jig->preview()->settled(); }, "the strip drawn", kStepMs));
  for (InfoBarEntry* bar : top_->findChildren<InfoBarEntry*>()) bar->dismiss();
  writeBytes(at("text.jpg"), "overwritten with notes");
  e2e::answerNextSavePicker(out_, QStringLiteral("长图.jpg"));
  clickCentre(jig->exportButton());
  ASSERT_TRUE(awaitCondition([&] { return QFileInfo::exists(out_ + QStringLiteral("/长图.jpg")) && j->exportStatus == 0; },
                             "the long image", 120000));
  ASSERT_TRUE(awaitCondition([&] { return !doneBars(jig).isEmpty(); }, "the strip's notice", kStepMs));
  EXPECT_EQ(doneBars(jig).first(),
            QStringLiteral("导出成功：1 张照片未能放入失败的照片：text.jpg（不是可识别的图片）"));
  const QString size = toolOutput(QStringLiteral("identify"), {QStringLiteral("-format"), QStringLiteral("%w %h"),
                                                               out_ + QStringLiteral("/长图.jpg")});
  EXPECT_FALSE(size.isEmpty());
  shootBad(top_, QStringLiteral("06_long_image_written_past_a_bad_file"));
  toolOutput(QStringLiteral("convert"), {out_ + QStringLiteral("/长图.jpg"), QStringLiteral("-resize"), QStringLiteral("400x"),
                                         testing_support::screenshotFolder() + QStringLiteral("/bad_files/07_long_image.png")});

  // A photo cut short joins by its header; the strip leaves it out as the
  // export would, and names it.
  for (InfoBarEntry* bar : top_->findChildren<InfoBarEntry*>()) bar->dismiss();
  QFile whole(at("b.jpg"));
  ASSERT_TRUE(whole.open(QIODevice::ReadOnly));
  writeBytes(at("cut.jpg"), whole.readAll().left(int(whole.size() / 2)));
  const int before = int(jig->preview()->scene().places.size());
  answerNextPhotosPicker(photos_, {"cut.jpg"});
  clickCentre(jig->findChild<QPushButton*>(QStringLiteral("jigsawAddPhotos")));
  ASSERT_TRUE(awaitCondition([&] { return j->photos.size() == 4; }, "the cut photo taken", kStepMs));
  const QString leftOut = QStringLiteral("长图未放入 1 张无法读取的照片：cut.jpg（图片已损坏或格式不受支持）");
  ASSERT_TRUE(awaitCondition([&] { return doneBars(jig).contains(leftOut); }, "the cut photo named", kStepMs))
      << doneBars(jig).join('|').toStdString();
  EXPECT_TRUE(jig->preview()->settled());
  EXPECT_EQ(jig->preview()->scene().places.size(), before);
  shootBad(top_, QStringLiteral("08_long_image_preview_leaves_out_a_cut_photo"));

  // The size dialog ties the sides by what the strip holds: every length of
  // the strip follows its width, so twice the width is twice the height.
  ASSERT_TRUE(awaitCondition([&] { return jig->preview()->settled() && j->longImageWidth > 0; }, "the strip settled", kStepMs));
  const int width = j->longImageWidth, height = j->jigsawHeight;
  clickCentre(jig->sizeText());
  auto* sizes = testing_support::awaitChild<jigsaw::JigsawSizeDialogBody>(top_, {}, kStepMs);
  ASSERT_NE(sizes, nullptr);
  sizes->widthBox()->selectAll();
  QTest::keyClicks(sizes->widthBox(), QString::number(2 * width));
  EXPECT_NEAR(sizes->heightBox()->text().toInt(), 2 * height, 2) << "the cut photo is not counted";
  QTest::qWait(300);
  shootBad(top_, QStringLiteral("09_size_dialog_counts_what_the_strip_holds"));
  clickCentre(sizes->saveButton());
  ASSERT_TRUE(awaitCondition([&] { return j->longImageWidth == 2 * width && jig->preview()->settled(); }, "the new size",
                             kStepMs));
  EXPECT_NEAR(j->jigsawHeight, 2 * height, 2);
}

}  // namespace
}  // namespace zv
