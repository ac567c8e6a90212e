#include "service/smart_pick/sp_photo_export.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

namespace zv {
namespace {

void touch(const QString& path, const QByteArray& bytes = "x") {
  QDir().mkpath(QFileInfo(path).path());
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write(bytes);
}

QStringList listing(const QString& folder) { return QDir(folder).entryList(QDir::Files, QDir::Name); }

TEST(SpPhotoExport, FolderNamesAreCleanedAndNumberedWhenTaken) {
  const struct {
    const char* name;
    const char* folder;
  } cases[] = {{"A/B:C", "A_B_C"}, {"   ", "export"}, {"..", "export"}, {" 婚礼*? ", "婚礼__"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(spSanitizeExportFolderName(QString::fromUtf8(c.name)), QString::fromUtf8(c.folder));
  }
  EXPECT_EQ(spSanitizeExportFolderName(QString(100, u'a')).size(), 80);

  QTemporaryDir dest;
  const auto first = spAllocateExportSubdir(dest.path(), QStringLiteral("A/B"));
  const auto second = spAllocateExportSubdir(dest.path(), QStringLiteral("A/B"));
  ASSERT_TRUE(first && second);
  EXPECT_EQ(QFileInfo(*first).fileName(), QStringLiteral("A_B_AI挑图导出"));
  EXPECT_EQ(QFileInfo(*second).fileName(), QStringLiteral("A_B_AI挑图导出_1"));
  EXPECT_TRUE(QFileInfo(*second).isDir());
  // Under a file nothing can be created.
  touch(dest.filePath("file"));
  EXPECT_FALSE(spAllocateExportSubdir(dest.filePath("file"), "x").has_value());
}

TEST(SpPhotoExport, SameNamesGetNumbersAndCompanionsComeFromTheirFolder) {
  QTemporaryDir root;
  const QString out = root.filePath("out");
  QDir().mkpath(out);
  touch(root.filePath("a/x.jpg"), "first");
  touch(root.filePath("b/x.jpg"), "second");
  touch(root.filePath("a/x.CR2"));
  touch(root.filePath("a/y.jpg"));
  touch(root.filePath("side/x.JPG"));
  touch(root.filePath("side/x.ARW"));
  touch(root.filePath("side/y.ARW"));
  const QString side = root.filePath("side");

  EXPECT_TRUE(spExportOnePhoto(out, root.filePath("a/x.jpg"), false, side).copied);
  const SpExportedPhoto again = spExportOnePhoto(out, root.filePath("b/x.jpg"), false, side);
  EXPECT_TRUE(again.copied);
  QFile second(QDir(out).filePath("x_1.jpg"));
  ASSERT_TRUE(second.open(QIODevice::ReadOnly));
  EXPECT_EQ(second.readAll(), "second");

  const SpExportedPhoto raw = spExportOnePhoto(out, root.filePath("a/x.CR2"), true, side);
  EXPECT_TRUE(raw.jpgCompanion);
  EXPECT_FALSE(raw.rawCompanion);
  const SpExportedPhoto jpeg = spExportOnePhoto(out, root.filePath("a/y.jpg"), true, side);
  EXPECT_TRUE(jpeg.rawCompanion);
  EXPECT_EQ(listing(out), QStringList({"x.CR2", "x.JPG", "x.jpg", "x_1.jpg", "y.ARW", "y.jpg"}));

  EXPECT_FALSE(spExportOnePhoto(out, root.filePath("a/gone.jpg"), true, side).copied);
  EXPECT_FALSE(spExportOnePhoto(out, root.filePath("a/y.jpg"), true, QString()).rawCompanion);

  EXPECT_EQ(spExportDoneText("/d", 0, 0), QStringLiteral("已导出至 /d"));
  EXPECT_EQ(spExportDoneText("/d", 2, 1), QStringLiteral("已导出至 /d（含 2 个 JPG、1 个 Raw）"));
  EXPECT_EQ(spExportDoneText("/d", 1, 0), QStringLiteral("已导出至 /d（含 1 个 JPG）"));
  EXPECT_EQ(spExportDoneText("/d", 0, 3), QStringLiteral("已导出至 /d（含 3 个 Raw）"));
}

}  // namespace
}  // namespace zv
