// The roster's assist-naming workbook, checked by python3-openpyxl, unzip,
// LibreOffice and read back by the application's own sheet reader.
#include "utils/gpr_assist_naming_excel_export.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>

#include "tool_output.h"
#include "utils/spreadsheet/xlsx_sheet_reader.h"

namespace zv {
namespace {

using testing_support::toolOutput;

// A plain square picture encoded as `format`; without a resolution the image's default density is
// kept.
QByteArray encodedAvatar(QColor colour, int side, const char* format, int dotsPerMetre = 0) {
  QImage image(side, side, QImage::Format_RGB32);
  image.fill(colour);
  if (dotsPerMetre > 0) {
    image.setDotsPerMeterX(dotsPerMetre);
    image.setDotsPerMeterY(dotsPerMetre);
  }
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, format);
  return bytes;
}

// The three rows cover a JPEG with a name, a high-resolution PNG without one, and a name without a
// picture.
GprAssistNamingExcelPayload assistPayload() {
  GprAssistNamingExcelPayload p;
  p.projectId = QStringLiteral("42");
  p.rows = {
      {QStringLiteral("1-1"), QStringLiteral("张三"), encodedAvatar(Qt::red, 512, "JPG")},
      // A 300-dpi PNG is still shown 147 pixels wide.
      {QStringLiteral("1-2"), QString(), encodedAvatar(Qt::blue, 300, "PNG", 11811)},
      {QStringLiteral("2-1"), QStringLiteral("李四"), QByteArray()},
  };
  return p;
}

QString writeAssistWorkbookTo(const QString& dir, const QByteArray& bytes) {
  const QString path = dir + QStringLiteral("/assist.xlsx");
  QFile file(path);
  // EXPECT rather than ASSERT, because ASSERT cannot be used in a function that returns a value.
  // The file is closed when the function returns, so the tools read it complete.
  EXPECT_TRUE(file.open(QIODevice::WriteOnly));
  file.write(bytes);
  return path;
}

// Prints one fact per line, in the order the expected list of the test has them; change both
// together. It also recomputes the password hash from the salt and spin count, with the round
// number added as four little-endian bytes, and prints whether it matches the stored one.
constexpr const char* kAssistOpenpyxlCheck = R"PY(
import sys, openpyxl, base64, hashlib, re, zipfile
wb = openpyxl.load_workbook(sys.argv[1])
ws = wb.worksheets[0]
out = [ws.title, str(ws.protection.sheet), str(ws.max_row)]
out += ['|'.join('' if ws.cell(r, c).value is None else str(ws.cell(r, c).value) for c in range(1, 5)) for r in range(1, ws.max_row + 1)]
out.append(''.join('L' if ws.cell(r, c).protection.locked else 'U' for r in range(1, ws.max_row + 1) for c in range(1, 5)))
out += [str(ws.column_dimensions['A'].hidden), str(ws.row_dimensions[1].height), str(ws.row_dimensions[2].height),
        str(ws.row_dimensions[4].height), ws['A1'].fill.fgColor.rgb[-6:], str(ws['A1'].font.b), ws['D2'].font.name,
        str(ws['D2'].font.sz), ws['B3'].alignment.horizontal, ws['B3'].alignment.vertical]
out.append(' '.join('%d,%d' % (i.anchor._from.row + 1, i.anchor._from.col) for i in ws._images))
# The salted SHA-512 of the empty password, iterated spinCount times.
xml = zipfile.ZipFile(sys.argv[1]).read('xl/worksheets/sheet1.xml').decode()
attrs = dict(re.findall(r'(\w+)="([^"]*)"', re.search(r'<sheetProtection[^>]*/>', xml).group(0)))
h = hashlib.sha512(base64.b64decode(attrs['saltValue'])).digest()
for i in range(int(attrs['spinCount'])):
    h = hashlib.sha512(h + i.to_bytes(4, 'little')).digest()
out.append(str(base64.b64encode(h).decode() == attrs['hashValue']))
out.append(' '.join(sorted(k for k in attrs if k not in ('hashValue', 'saltValue'))))
drawing = zipfile.ZipFile(sys.argv[1]).read('xl/drawings/drawing1.xml').decode()
out.append(' '.join(re.findall(r'<a:ext cx="(\d+)" cy="(\d+)"', drawing)[i][0] for i in range(2)))
print('\n'.join(out))
)PY";

TEST(GprAssistNamingWorkbook, OpenpyxlSeesTheProtectedSheetWithItsPictures) {
  QTemporaryDir dir;
  const QString path = writeAssistWorkbookTo(dir.path(), buildGprAssistNamingExcelBytes(assistPayload()));
  // Starts as a failure code, so zero has to come from the tool itself.
  int code = -1;
  const QStringList lines =
      toolOutput(QStringLiteral("/usr/bin/python3"), {QStringLiteral("-c"), QString::fromUtf8(kAssistOpenpyxlCheck), path}, &code)
          .split(QLatin1Char('\n'));
  // Stops here with the tool's output, since comparing the lines of a failed script would only
  // hide the cause.
  ASSERT_EQ(code, 0) << lines.join(QLatin1Char('\n')).toStdString();
  // Heights come back in points, at 0.75 per pixel: 30 pixels are 22.5 and 147 are 110.25. Picture
  // sides are in EMU, 9525 per pixel: 147 × 9525 = 1400175.
  const QStringList expected = {
      QStringLiteral("协助命名"), QStringLiteral("True"), QStringLiteral("4"),
      QStringLiteral("项目ID|座次|头像|姓名"), QStringLiteral("42|1-1||张三"), QStringLiteral("42|1-2||"),
      QStringLiteral("42|2-1||李四"),
      QStringLiteral("LLLULLLULLLULLLU"),  // only the name column can be edited
      QStringLiteral("True"), QStringLiteral("22.5"), QStringLiteral("110.25"), QStringLiteral("110.25"),
      QStringLiteral("E0E0E0"), QStringLiteral("True"), QStringLiteral("Microsoft YaHei"), QStringLiteral("11.0"),
      QStringLiteral("center"), QStringLiteral("center"),
      QStringLiteral("2,2 3,2"),  // pictures at C2 and C3, none for the empty avatar
      QStringLiteral("True"),
      QStringLiteral("algorithmName autoFilter deleteColumns deleteRows formatCells formatColumns formatRows "
                     "insertColumns insertHyperlinks insertRows sheet sort spinCount"),
      QStringLiteral("1400175 1400175"),  // 147 pixels in EMU, whatever the picture's resolution
  };
  EXPECT_EQ(lines, expected);
  // The script lists the attribute names but not their values, so the algorithm is checked in the
  // raw XML.
  EXPECT_TRUE(toolOutput(QStringLiteral("unzip"), {QStringLiteral("-p"), path, QStringLiteral("xl/worksheets/sheet1.xml")})
                  .contains(QStringLiteral(R"(algorithmName="SHA-512")")));
}

// Takes the same bytes two ways: through the application's reader, which must return the names and
// the untouched pictures, and through LibreOffice, which must open the file and convert it to
// text.
TEST(GprAssistNamingWorkbook, ReadsBackNamesAndPicturesAndOpensInLibreOffice) {
  const GprAssistNamingExcelPayload p = assistPayload();
  const QByteArray bytes = buildGprAssistNamingExcelBytes(p);
  const std::optional<XlsxSheet> sheet = readFirstXlsxSheet(bytes);
  ASSERT_TRUE(sheet);
  // Cells are addressed from zero, so row 0 is the header and column 3 the name.
  EXPECT_EQ(sheet->cell(0, 3), QStringLiteral("姓名"));
  EXPECT_EQ(sheet->cell(1, 3), QStringLiteral("张三"));
  EXPECT_EQ(sheet->cell(3, 3), QStringLiteral("李四"));
  // Pictures are keyed by the sheet's row number counted from one, so the first seat is under 2
  // although its cells are in row 1. The encoded bytes are compared, so any re-encoding on the way
  // would fail here.
  EXPECT_EQ(sheet->picturesByRow.value(2), p.rows[0].avatar);
  EXPECT_EQ(sheet->picturesByRow.value(3), p.rows[1].avatar);
  EXPECT_FALSE(sheet->picturesByRow.contains(4));

  QTemporaryDir dir;
  const QString path = writeAssistWorkbookTo(dir.path(), bytes);
  // A copy beside the other roster outputs, for a person to open.
  QDir().mkpath(QStringLiteral(ZV_TEST_TMP_DIR "/roster_outputs"));
  // QFile::copy does not overwrite, so the copy of an earlier run has to go first.
  QFile::remove(QStringLiteral(ZV_TEST_TMP_DIR "/roster_outputs/assist.xlsx"));
  QFile::copy(path, QStringLiteral(ZV_TEST_TMP_DIR "/roster_outputs/assist.xlsx"));
  int code = -1;
  // A profile inside the temporary directory keeps the run apart from the user's own LibreOffice
  // settings and from an instance that is already open.
  toolOutput(QStringLiteral("soffice"),
             {QStringLiteral("-env:UserInstallation=file://") + dir.filePath(QStringLiteral("profile")),
              QStringLiteral("--headless"), QStringLiteral("--convert-to"),
              QStringLiteral("csv:Text - txt - csv (StarCalc):44,34,76"), QStringLiteral("--outdir"), dir.path(), path},
             &code);
  ASSERT_EQ(code, 0);
  // The converter names its output after the input, with the extension changed.
  QFile csv(dir.filePath(QStringLiteral("assist.csv")));
  ASSERT_TRUE(csv.open(QIODevice::ReadOnly));
  // Trimming drops the final line break, which would otherwise add an empty last element to the
  // split. The picture column is empty in the text, hence the double commas.
  EXPECT_EQ(QString::fromUtf8(csv.readAll()).trimmed().split(QLatin1Char('\n')),
            QStringList({QStringLiteral("项目ID,座次,头像,姓名"), QStringLiteral("42,1-1,,张三"), QStringLiteral("42,1-2,,"),
                         QStringLiteral("42,2-1,,李四")}));
}

// Checks that the dots and colons of a project name are replaced before the time and the extension
// are added, whose own dot stays.
TEST(GprAssistNamingWorkbook, FileNameCleansTheProjectName) {
  EXPECT_EQ(gprAssistNamingFileName(QStringLiteral("a.b:c"), 1700000000000),
            QStringLiteral("协助命名_a_b_c_1700000000000.xlsx"));
  // Ten forbidden characters give ten underscores, with no runs collapsed, and the last character
  // is kept.
  EXPECT_EQ(gprCleanExportProjectName(QStringLiteral("<>:\"/\\|?*.班")), QStringLiteral("__________班"));
}

}  // namespace
}  // namespace zv
