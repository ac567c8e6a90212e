// The pick's name lists as their readers see them: the text file byte for
// byte (cmp), both workbooks through python3-openpyxl and LibreOffice.
#include "service/pick_photo/pick_photo_name_lists.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "future_error.h"
#include "future_wait.h"
#include "tool_output.h"

namespace zv {
namespace {

using testing_support::awaitErrorText;
using testing_support::toolOutput;

// Each row's cells as "value:type" joined by "|"; None for a blank cell, so
// an absent tag or remark, no star and no flag must read as ":s" (empty text).
constexpr const char* kPickListOpenpyxlCheck = R"PY(
import sys, openpyxl
wb = openpyxl.load_workbook(sys.argv[1])
print(len(wb.worksheets))
ws = wb.worksheets[0]
for row in ws.iter_rows():
    print('|'.join('None' if c.value is None else '%s:%s' % (c.value, c.data_type) for c in row))
)PY";

QList<PickListRow> pickListRows() {
  return {
      {QStringLiteral("IMG_0001.jpg"), 5, 2, QStringLiteral("精修,放大"), QStringLiteral("要亮一些")},
      {QStringLiteral("1234.jpg"), 0, 0, std::nullopt, std::nullopt},  // a name that reads as a number
      {QStringLiteral("a,b.jpg"), 2, 1, QStringLiteral("zvEmptyCell"), QStringLiteral("=1+1")},  // a tag that must survive
  };
}

class PickNameListsTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(dir_.isValid()); }
  // Waits for the worker to finish and expects no error, so the returned path can be read at once
  // by another program.
  QString written(const QString& name, std::function<QByteArray()> build) {
    const QString path = dir_.filePath(name);
    EXPECT_EQ(awaitErrorText(writePickListFile(path, std::move(build))), QStringLiteral("<no error>"));
    return path;
  }
  // The script prints the number of sheets before the rows, which is why the expected lists start
  // with "1". A failing script shows its output in the message.
  QStringList openpyxlRows(const QString& path) {
    int code = -1;
    const QString out =
        toolOutput(QStringLiteral("/usr/bin/python3"), {QStringLiteral("-c"), QString::fromUtf8(kPickListOpenpyxlCheck), path}, &code);
    EXPECT_EQ(code, 0) << out.toStdString();
    return out.trimmed().split(QLatin1Char('\n'));
  }
  QTemporaryDir dir_;
};

TEST_F(PickNameListsTest, TheTextFileMatchesByteForByteAndReplacesAnOldFile) {
  // Written by hand, not by pickNameListText, so that the comparison does not test the function
  // against itself.
  const QString expected = dir_.filePath(QStringLiteral("expected.txt"));
  QFile e(expected);
  ASSERT_TRUE(e.open(QIODevice::WriteOnly));
  e.write("IMG_0001.jpg,\n1234.jpg,\na,b.jpg");
  e.close();
  const QString path = dir_.filePath(QStringLiteral("names.txt"));
  QFile old(path);
  ASSERT_TRUE(old.open(QIODevice::WriteOnly));
  // Longer than the new content: overwriting it in place without shortening the file would leave
  // extra bytes for cmp to find.
  old.write("an older and much longer list that must not leave a tail behind");
  old.close();
  QStringList names;
  for (const PickListRow& row : pickListRows()) names << row.name;
  // The names are captured by value because the builder runs on the worker.
  written(QStringLiteral("names.txt"), [names] { return pickNameListText(names); });
  int code = -1;
  toolOutput(QStringLiteral("cmp"), {expected, path}, &code);
  EXPECT_EQ(code, 0);
  // No names give no bytes, not a lone separator.
  EXPECT_EQ(pickNameListText({}), QByteArray());
  EXPECT_EQ(pickNameListText({QStringLiteral("照片.jpg")}), QStringLiteral("照片.jpg").toUtf8());
}

TEST_F(PickNameListsTest, OpenpyxlReadsBothWorkbooksWithTextCells) {
  const QString check = written(QStringLiteral("check.xlsx"), [] { return pickCheckModeWorkbook(pickListRows()); });
  EXPECT_EQ(openpyxlRows(check), QStringList({"1", "文件名:s|标记:s|备注:s", "IMG_0001.jpg:s|精修,放大:s|要亮一些:s",
                                              "1234.jpg:s|:s|:s", "a,b.jpg:s|zvEmptyCell:s|=1+1:s"}));
  const QString star = written(QStringLiteral("star.xlsx"), [] { return pickStarModeWorkbook(pickListRows()); });
  // Zero stars and flag 0 come back as empty text like the absent tag; two stars and flag 1 give
  // ★★ and ✓.
  EXPECT_EQ(openpyxlRows(star),
            QStringList({"1", "文件名:s|星标:s|旗标:s|标记:s|备注:s", "IMG_0001.jpg:s|★★★★★:s|✗:s|精修,放大:s|要亮一些:s",
                         "1234.jpg:s|:s|:s|:s|:s", "a,b.jpg:s|★★:s|✓:s|zvEmptyCell:s|=1+1:s"}));
}

TEST_F(PickNameListsTest, LibreOfficeConvertsBothWorkbooks) {
  // A profile of its own in the temporary folder keeps the conversion apart from a LibreOffice
  // that is already running under the user's profile.
  const QString profile = QStringLiteral("-env:UserInstallation=file://") + dir_.filePath(QStringLiteral("profile"));
  written(QStringLiteral("check.xlsx"), [] { return pickCheckModeWorkbook(pickListRows()); });
  written(QStringLiteral("star.xlsx"), [] { return pickStarModeWorkbook(pickListRows()); });
  int code = -1;
  toolOutput(QStringLiteral("soffice"),
             {profile, QStringLiteral("--headless"), QStringLiteral("--convert-to"),
              QStringLiteral("csv:Text - txt - csv (StarCalc):44,34,76"), QStringLiteral("--outdir"), dir_.path(),
              dir_.filePath(QStringLiteral("check.xlsx")), dir_.filePath(QStringLiteral("star.xlsx"))},
             &code);
  // Without a successful conversion there are no CSV files worth comparing, so the test ends here.
  ASSERT_EQ(code, 0);
  // A CSV that cannot be opened gives an empty list, which fails the comparison below with the
  // expected rows in the message.
  const auto lines = [this](const QString& name) {
    QFile csv(dir_.filePath(name));
    return csv.open(QIODevice::ReadOnly) ? QString::fromUtf8(csv.readAll()).trimmed().split(QLatin1Char('\n')) : QStringList();
  };
  // Only fields with a comma inside are quoted. The remark arrives as =1+1 and not as 2, so it was
  // not calculated.
  EXPECT_EQ(lines(QStringLiteral("check.csv")),
            QStringList({"文件名,标记,备注", "IMG_0001.jpg,\"精修,放大\",要亮一些", "1234.jpg,,", "\"a,b.jpg\",zvEmptyCell,=1+1"}));
  EXPECT_EQ(lines(QStringLiteral("star.csv")),
            QStringList({"文件名,星标,旗标,标记,备注", "IMG_0001.jpg,★★★★★,✗,\"精修,放大\",要亮一些", "1234.jpg,,,,",
                         "\"a,b.jpg\",★★,✓,zvEmptyCell,=1+1"}));
}

TEST_F(PickNameListsTest, AFolderThatCannotTakeTheFileFailsNamingIt) {
  // A plain file used as a folder makes the write fail whatever rights the test runs with.
  const QString blocked = dir_.filePath(QStringLiteral("not_a_folder"));
  QFile f(blocked);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.close();
  const QString target = blocked + QStringLiteral("/names.txt");
  // The whole path must be in the error text, so the user can tell which file was not written.
  EXPECT_TRUE(awaitErrorText(writePickListFile(target, [] { return QByteArray("x"); })).contains(target));
}

}  // namespace
}  // namespace zv
