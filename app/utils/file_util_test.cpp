/*
 * Checks the natural order of file names, the sorting of paths by their last segment, and copying
 * with its error texts. The order is tested pair by pair from a table, the sort on one mixed list,
 * and the copy on real files in a temporary folder.
 */
#include "utils/file_util.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include "utils/data_errors.h"

namespace zv {
namespace {

TEST(FileUtil, CompareFileNamesNaturalOrderTable) {
  struct Case {
    const char* a;
    const char* b;
    int expected;
  };
  // Some rows show which rule decides first. In "x9y" and "x10a" 9 is below 10, so y and a are
  // never compared. "007b" and "7a" tie by value, and the longer run goes last. The wide digit in
  // "a１0" is no ASCII digit and compares by its code unit, above '2'.
  const Case cases[] = {
      {"a2", "a10", -1},          {"a10", "a2", 1},         {"a1", "a01", -1},
      {"a01", "a1", 1},           {"a", "a1", -1},          {"IMG_1.jpg", "img_1.JPG", 0},
      {"img_1.jpg", "IMG_2.jpg", -1}, {"IMG_2.jpg", "IMG_10.jpg", -1}, {"a000", "a0", 1},
      {"x9y", "x10a", -1},        {"same", "same", 0},      {"b", "a", 1},
      {"照片2", "照片10", -1},     {"a１0", "a2", 1},       {"007b", "7a", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.a) + " vs " + c.b);
    EXPECT_EQ(FileUtil::compareFileNames(QString::fromUtf8(c.a), QString::fromUtf8(c.b)), c.expected);
    // Swapping the names must flip the sign, as a sort needs.
    EXPECT_EQ(FileUtil::compareFileNames(QString::fromUtf8(c.b), QString::fromUtf8(c.a)), -c.expected);
  }
}

TEST(FileUtil, SortByFileNameIgnoresFolders) {
  QStringList paths{QStringLiteral("/s/IMG_10.jpg"), QStringLiteral("/B/y.jpg"), QStringLiteral("/s/img_1.jpg"),
                    QStringLiteral("/A/IMG_2.jpg"), QStringLiteral("/B/x.jpg")};
  // Sorting by whole path would put the /A and /B files before those in /s.
  FileUtil::sortPathsByFileName(paths);
  EXPECT_EQ(paths, (QStringList{QStringLiteral("/s/img_1.jpg"), QStringLiteral("/A/IMG_2.jpg"),
                                QStringLiteral("/s/IMG_10.jpg"), QStringLiteral("/B/x.jpg"),
                                QStringLiteral("/B/y.jpg")}));
}

}  // namespace
}  // namespace zv

namespace zv {
namespace {

// A copy that fails says why in Chinese, never in the system's English.
TEST(FileUtilCopy, AFailedCopyNamesBothFilesAndItsReasonInChinese) {
  QTemporaryDir dir;
  const QString from = dir.filePath(QStringLiteral("a.jpg"));
  QFile file(from);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write("jpeg");
  // Closing writes out the four bytes, which the copy and the size check at the end rely on.
  file.close();
  const struct {
    QString to;
    QString reason;
  } cases[] = {
      {dir.filePath(QStringLiteral("missing/b.jpg")), QStringLiteral("原文件或目标文件夹不存在")},
      {dir.path(), QStringLiteral("目标是一个文件夹")},
  };
  // Neither target can take the file: the copy does not create the folder "missing", and the
  // second target is the temporary folder itself.
  for (const auto& c : cases) {
    try {
      FileUtil::copyReplacing(from, c.to);
      ADD_FAILURE() << "copied onto " << c.to.toStdString();
    } catch (const FileSystemError& e) {
      const QString text = e.message();
      EXPECT_EQ(text, QStringLiteral("无法复制文件 %1 到 %2：%3").arg(from, c.to, c.reason)) << text.toStdString();
    }
  }
  FileUtil::copyReplacing(from, dir.filePath(QStringLiteral("b.jpg")));
  EXPECT_EQ(QFileInfo(dir.filePath(QStringLiteral("b.jpg"))).size(), 4);
}

}  // namespace
}  // namespace zv
