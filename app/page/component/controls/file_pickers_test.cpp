// Where the pickers open: the folder last chosen for the same purpose while
// it exists, else the user's Pictures folder (or home without one).
#include "page/component/controls/file_pickers.h"

#include "storage/app_storage.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace zv {
namespace {

class FilePickersTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(storage_.isValid() && work_.isValid());
    setAppStorageFolderOverride(storage_.path());
    initAppStorage();
  }
  void TearDown() override {
    releaseAppStorageForReset();
    setAppStorageFolderOverride(QString());
  }
  QTemporaryDir storage_;
  QTemporaryDir work_;
};

TEST_F(FilePickersTest, StartInTheLastFolderOfTheSamePurposeWhileItExists) {
  const QString pictures = QStandardPaths::writableLocation(QStandardPaths::PicturesLocation);
  const QString fallback = QDir(pictures).exists() ? pictures : QDir::homePath();
  EXPECT_EQ(pickerStartFolder(PickerPurpose::photos), fallback);
  EXPECT_TRUE(rememberedPickerFolder(PickerPurpose::exportFolder).isEmpty());

  // A chosen file remembers its folder; a chosen folder itself.
  const QString shoot = work_.filePath(QStringLiteral("毕业照"));
  ASSERT_TRUE(QDir().mkpath(shoot));
  QFile photo(shoot + QStringLiteral("/a.jpg"));
  ASSERT_TRUE(photo.open(QIODevice::WriteOnly));
  photo.close();
  rememberPickerChoice(PickerPurpose::photos, photo.fileName());
  const QString out = work_.filePath(QStringLiteral("out"));
  ASSERT_TRUE(QDir().mkpath(out));
  rememberPickerChoice(PickerPurpose::exportFolder, out);
  EXPECT_EQ(pickerStartFolder(PickerPurpose::photos), shoot);
  EXPECT_EQ(pickerStartFolder(PickerPurpose::exportFolder), out);
  EXPECT_EQ(rememberedPickerFolder(PickerPurpose::exportFolder), out);
  EXPECT_EQ(pickerStartFolder(PickerPurpose::spreadsheet), fallback);

  // Kept across starts: written to the application storage's file.
  ASSERT_TRUE(appStorage().flushNow());
  QFile stored(appStorage().mainFilePath());
  ASSERT_TRUE(stored.open(QIODevice::ReadOnly));
  EXPECT_TRUE(QString::fromUtf8(stored.readAll()).contains(shoot));

  // A folder gone since: back to the fallback.
  ASSERT_TRUE(QDir(out).removeRecursively());
  EXPECT_TRUE(rememberedPickerFolder(PickerPurpose::exportFolder).isEmpty());
  EXPECT_EQ(pickerStartFolder(PickerPurpose::exportFolder), fallback);
}

}  // namespace
}  // namespace zv
