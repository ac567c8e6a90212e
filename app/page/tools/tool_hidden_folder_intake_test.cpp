// A photo the user picks or drops by name from a shoot kept below a hidden
// folder (a backup, a synced folder) comes into every photo tool, through
// its real picker button and drop area; the files a tool cannot take are
// named with the reason.
#include <QDir>
#include <QImage>
#include <QImageReader>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>
#include <QtTest/QTest>
#include <gtest/gtest.h>

#include "desktop_drop.h"
#include "future_wait.h"
#include "info_bar_texts.h"
#include "page/component/controls/desktop_image_drop_target.h"
#include "page/tools/batch_compress/batch_compress_dialog.h"
#include "page/tools/image_split/image_split_tool_dialog.h"
#include "page/tools/image_to_pdf/image_to_pdf_dialog.h"
#include "page/tools/jigsaw/jigsaw_tool_dialog.h"
#include "page/tools/watermark/watermark_tool_dialog.h"
#include "tool_dialog_fixture.h"
#include "widget_probe.h"

namespace zv {
namespace {

using testing_support::awaitCondition;

// ~/.backup/客片/ holds a photo, a hidden-named photo and a text.
class ToolHiddenFolderIntake : public testing_support::ToolDialogFixture {
 protected:
  // Both photos hold real JPEG data, so .b.jpg can only be turned away for its name and not for
  // its content.
  void SetUp() override {
    ASSERT_TRUE(tmp_.isValid());
    // mkpath() makes the hidden parent too. The hidden part lies above the photo, which must not
    // count against a.jpg itself.
    ASSERT_TRUE(QDir(tmp_.path()).mkpath(QStringLiteral(".backup/客片")));
    QImage photo(64, 48, QImage::Format_RGB32);
    photo.fill(QColor(90, 140, 60));
    ASSERT_TRUE(photo.save(photo_, "JPEG"));
    ASSERT_TRUE(photo.save(hidden_, "JPEG"));
    // Closed when SetUp() returns, so the text is on disk before a test reads the folder.
    QFile text(text_);
    ASSERT_TRUE(text.open(QIODevice::WriteOnly));
    text.write("notes");
  }
  QString at(const char* name) const { return tmp_.filePath(QStringLiteral(".backup/客片/") + QString::fromUtf8(name)); }
  static QStringList warnings(QWidget* w) { return testing_support::shownInfoBarTexts(w, InfoBarSeverity::warning); }

  // Must stay above the paths below: members are initialised in the order they are declared, and
  // at() already reads this one.
  QTemporaryDir tmp_;
  const QString photo_ = at("a.jpg");
  const QString hidden_ = at(".b.jpg");
  const QString text_ = at("notes.txt");
  // One bar names both refused files in the order they were given, each with its own reason. The
  // count is 2 because a.jpg is taken.
  const QString skipped_ = QStringLiteral("已跳过 2 张：.b.jpg（隐藏文件）、notes.txt（不是 JPG 或 PNG 图片）");
};

// The three list tools: picked, then dropped, the photo comes in and the
// other two are named.
TEST_F(ToolHiddenFolderIntake, TheListToolsTakeThePickedAndDroppedPhotoAndNameTheRest) {
  // The pickers below capture this list by reference, so it is declared before the dialogs and
  // outlives them.
  const QStringList given{photo_, hidden_, text_};
  // [photos] reads the list afresh at each call, since the dialogs share no type that offers it. A
  // null [countName] leaves out the label check. A failed ASSERT leaves only this lambda, so the
  // second dialog is still walked.
  const auto walk = [&](QWidget* dialog, const QStringList& (*photos)(QWidget*), const char* countName) {
    SCOPED_TRACE(dialog->objectName().toStdString());
    show(dialog);
    clickEmptySquare(dialog);
    // The photo may come in after the click has returned, so the list is waited for and not read
    // at once.
    ASSERT_TRUE(awaitCondition([&] { return !photos(dialog).isEmpty(); }, "the picked photo"));
    EXPECT_EQ(photos(dialog), QStringList{photo_});
    EXPECT_TRUE(warnings(dialog).contains(skipped_)) << warnings(dialog).join(' ').toStdString();
    if (countName) {
      auto* count = dialog->findChild<QLabel*>(QString::fromLatin1(countName));
      ASSERT_NE(count, nullptr);
      // Looks for the digit alone, so the wording around the count is free to change.
      EXPECT_TRUE(count->text().contains(QLatin1Char('1'))) << count->text().toStdString();
    }
    auto* target = dialog->findChild<DesktopImageDropTarget*>();
    ASSERT_NE(target, nullptr);
    ASSERT_TRUE(testing_support::dropLocalFiles(target, given));
    // These lists keep duplicates: the same photo picked and then dropped makes two entries, while
    // the hidden file and the text again add none.
    ASSERT_TRUE(awaitCondition([&] { return photos(dialog).size() == 2; }, "the dropped photo"));
    EXPECT_EQ(photos(dialog), (QStringList{photo_, photo_}));
  };
  BatchCompressDialogServices compressServices;
  compressServices.pickImages = [&](QWidget*) { return given; };
  BatchCompressDialog compress(QSize(1400, 900), compressServices);
  // The cast holds because walk() passes back the very dialog it was given. A lambda without
  // captures is needed here, as the parameter is a plain function pointer.
  walk(&compress, [](QWidget* d) -> const QStringList& { return static_cast<BatchCompressDialog*>(d)->controller()->photos; },
       "compressCount");

  WatermarkToolDialogServices watermarkServices;
  watermarkServices.pickImages = [&](QWidget*) { return given; };
  // Answers with the size SetUp() gave the photos, without opening the file.
  watermarkServices.deps.dimensions = [](const QString&) { return QtFuture::makeReadyFuture(bridge::ImageDimensions{64, 48}); };
  WatermarkToolDialog watermark(QSize(1400, 900), watermarkServices);
  walk(&watermark, [](QWidget* d) -> const QStringList& { return static_cast<WatermarkToolDialog*>(d)->controller()->photos; },
       nullptr);
}

// The PDF list keeps each path once, so its drop brings nothing new.
TEST_F(ToolHiddenFolderIntake, ThePdfToolTakesThePickedPhotoOnceAndNamesTheRest) {
  ImageToPdfDialogServices services;
  services.pickImages = [&](QWidget*) { return QStringList{photo_, hidden_, text_}; };
  ImageToPdfDialog pdf(QSize(1400, 900), services);
  show(&pdf);
  clickEmptySquare(&pdf);
  ASSERT_TRUE(awaitCondition([&] { return !pdf.controller()->photos.isEmpty(); }, "the picked photo"));
  // Comparing with a one-entry list checks both that the photo came in and that the other two
  // stayed out.
  EXPECT_EQ(pdf.controller()->photos, QStringList{photo_});
  EXPECT_TRUE(warnings(&pdf).contains(skipped_)) << warnings(&pdf).join(' ').toStdString();
}

TEST_F(ToolHiddenFolderIntake, SplitAndJigsawTakeTheDroppedPhoto) {
  ImageSplitToolDialog split(QSize(1400, 900), ImageSplitDialogServices{});
  show(&split);
  auto* splitDrop = split.findChild<DesktopImageDropTarget*>();
  ASSERT_NE(splitDrop, nullptr);
  // The text stands first, so the tool has to pass over it to reach the photo instead of giving up
  // on the first file.
  ASSERT_TRUE(testing_support::dropLocalFiles(splitDrop, {text_, photo_}));
  ASSERT_TRUE(awaitCondition([&] { return split.hasPhoto(); }, "the split photo"));
  EXPECT_EQ(split.sourcePath(), photo_);
  // Only the text was refused here, so the count is 1.
  EXPECT_TRUE(warnings(&split).contains(QStringLiteral("已跳过 1 张：notes.txt（不是 JPG 或 PNG 图片）")))
      << warnings(&split).join(' ').toStdString();

  jigsaw::JigsawDialogServices services;
  // Takes the size through QImageReader, which for a JPEG needs only the header and not the
  // decoded picture. The fixture's photo gives 64 x 48.
  services.deps.readImageSize = [](const QString& path) {
    const QSize s = QImageReader(path).size();
    return QtFuture::makeReadyFuture(jigsaw::PhotoSize{s.width(), s.height()});
  };
  services.pickImages = [&](QWidget*) { return QStringList{photo_}; };
  jigsaw::JigsawToolDialog jig(QSize(1400, 900), services);
  show(&jig);
  ASSERT_TRUE(testing_support::dropLocalFiles(jig.dropTarget(), {photo_, hidden_, text_}));
  ASSERT_TRUE(awaitCondition([&] { return !jig.controller()->photos.isEmpty(); }, "the jigsaw photo"));
  // The hidden and text files arrived in the same drop, so a list of one shows they were filtered
  // out and not merely late.
  EXPECT_EQ(jig.controller()->photos, QStringList{photo_});
  EXPECT_TRUE(warnings(&jig).contains(skipped_)) << warnings(&jig).join(' ').toStdString();
}

}  // namespace
}  // namespace zv
