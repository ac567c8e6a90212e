// Files and folders dropped from the desktop onto the tools' real drop
// areas: which photos each tool takes, and that other files are passed over
// without a message (a file that holds no photo is named).
#include <QDir>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>
#include <QtTest/QTest>
#include <gtest/gtest.h>

#include "desktop_drop.h"
#include "info_bar_texts.h"
#include "page/component/controls/desktop_image_drop_target.h"
#include "page/tools/batch_compress/batch_compress_dialog.h"
#include "page/tools/image_split/image_split_tool_dialog.h"
#include "page/tools/image_to_pdf/image_to_pdf_dialog.h"
#include "page/tools/watermark/watermark_tool_dialog.h"

namespace zv {
namespace {

// 夹/ holds two photos beside a text file, system and hidden entries and a
// subfolder with a photo of its own; loose beside it: photos and a text.
class ToolFolderDrop : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(tmp_.isValid());
    ASSERT_TRUE(QDir(tmp_.path()).mkpath(QStringLiteral("夹/子")));
    QImage photo(64, 48, QImage::Format_RGB32);
    photo.fill(QColor(90, 140, 60));
    for (const char* name : {"夹/a.jpg", "夹/b.PNG", "夹/.d.jpg", "夹/子/e.jpg", "f.jpeg", "G.PNG"})
      ASSERT_TRUE(photo.save(path(name), QString::fromLatin1(name).endsWith("PNG") ? "PNG" : "JPEG"));
    for (const char* name : {"夹/c.txt", "夹/desktop.ini", "notes.txt"}) writeText(name, "text");
    writeText("假.jpg", "not a photo at all");
  }
  QString path(const char* name) const { return tmp_.filePath(QString::fromUtf8(name)); }
  void writeText(const char* name, const QByteArray& bytes) {
    QFile f(path(name));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
  }
  template <typename Dialog>
  static DesktopImageDropTarget* shownDropTarget(Dialog& dialog) {
    dialog.show();
    if (!QTest::qWaitForWindowExposed(&dialog)) return nullptr;
    return dialog.template findChild<DesktopImageDropTarget*>();
  }
  static QStringList errorBars(QWidget* w) { return testing_support::shownInfoBarTexts(w, InfoBarSeverity::error); }

  QTemporaryDir tmp_;
};

TEST_F(ToolFolderDrop, TheWatermarkToolTakesADroppedFoldersOwnPhotosAndLooseOnes) {
  WatermarkToolDialogServices services;
  services.deps.dimensions = [](const QString&) { return QtFuture::makeReadyFuture(bridge::ImageDimensions{64, 48}); };
  WatermarkToolDialog dialog(QSize(1400, 900), services);
  DesktopImageDropTarget* target = shownDropTarget(dialog);
  ASSERT_NE(target, nullptr);
  ASSERT_TRUE(testing_support::dropLocalFiles(target, {path("夹"), path("notes.txt"), path("f.jpeg")}));
  ASSERT_TRUE(QTest::qWaitFor([&] { return !dialog.controller()->photos.isEmpty(); }, 5000));
  EXPECT_EQ(dialog.controller()->photos, (QStringList{path("夹/a.jpg"), path("夹/b.PNG"), path("f.jpeg")}));
  // Only other files: nothing comes in and nothing is said.
  ASSERT_TRUE(testing_support::dropLocalFiles(target, {path("notes.txt"), path("夹/desktop.ini")}));
  QTest::qWait(200);
  EXPECT_EQ(dialog.controller()->photos.size(), 3);
  EXPECT_TRUE(errorBars(&dialog).isEmpty());
}

// These two open no folder: only dropped photos themselves come in.
TEST_F(ToolFolderDrop, CompressAndPdfTakeDroppedPhotosButNotFolders) {
  const QStringList taken{path("f.jpeg"), path("G.PNG")};
  const auto dropOn = [&](auto& dialog) {
    DesktopImageDropTarget* target = shownDropTarget(dialog);
    ASSERT_NE(target, nullptr);
    ASSERT_TRUE(testing_support::dropLocalFiles(target, {path("夹"), path("notes.txt"), path("f.jpeg"), path("G.PNG")}));
    ASSERT_TRUE(QTest::qWaitFor([&] { return dialog.controller()->photos == taken; }, 5000));
    ASSERT_TRUE(testing_support::dropLocalFiles(target, {path("夹")}));
    EXPECT_EQ(dialog.controller()->photos, taken);
    EXPECT_TRUE(errorBars(&dialog).isEmpty());
  };
  BatchCompressDialog compress(QSize(1400, 900), BatchCompressDialogServices{});
  dropOn(compress);
  ImageToPdfDialog pdf(QSize(1400, 900), ImageToPdfDialogServices{});
  dropOn(pdf);
}

TEST_F(ToolFolderDrop, TheSplitToolOpensTheFirstDroppedPhotoAndNamesOneThatDoesNotDecode) {
  ImageSplitToolDialog dialog(QSize(1400, 900), ImageSplitDialogServices{});
  DesktopImageDropTarget* target = shownDropTarget(dialog);
  ASSERT_NE(target, nullptr);
  // The folder and the text are passed over; the capital extension counts.
  ASSERT_TRUE(testing_support::dropLocalFiles(target, {path("夹"), path("notes.txt"), path("G.PNG"), path("f.jpeg")}));
  ASSERT_TRUE(QTest::qWaitFor([&] { return dialog.hasPhoto(); }, 5000));
  EXPECT_EQ(dialog.sourcePath(), path("G.PNG"));
  ASSERT_TRUE(testing_support::dropLocalFiles(target, {path("notes.txt"), path("夹")}));
  QTest::qWait(200);
  EXPECT_TRUE(errorBars(&dialog).isEmpty());
  ASSERT_TRUE(testing_support::dropLocalFiles(target, {path("假.jpg")}));
  ASSERT_TRUE(QTest::qWaitFor(
      [&] {
        return testing_support::shownInfoBarTexts(&dialog, InfoBarSeverity::warning)
            .contains(QStringLiteral("已跳过 1 张：假.jpg（不是可识别的图片）"));
      },
      5000));
  EXPECT_EQ(dialog.sourcePath(), path("G.PNG"));
}

}  // namespace
}  // namespace zv
