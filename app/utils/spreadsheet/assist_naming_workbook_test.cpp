/*
 * Checks the assist-naming workbook from writing to import: projectRows() feeds the writer,
 * filledIn() types names into the result through openpyxl, and the importer runs against
 * FakePersons, which counts resets and records renames. Layout is read back through
 * readFirstXlsxSheet, through openpyxl and after a LibreOffice conversion, and the refusal cases
 * use packages put together by workbookWith(). Tests that need openpyxl or soffice skip themselves
 * when it is absent. Rows are counted in two ways: sheet.rows and sheet.cell() start at 0,
 * picturesByRow, sheetRow and openpyxl at 1, so person 11 is at cell row 1 but picture row 2.
 */
#include "utils/spreadsheet/assist_naming_import.h"
#include "utils/spreadsheet/assist_naming_workbook.h"
#include "utils/spreadsheet/xlsx_archive.h"
#include "utils/spreadsheet/xlsx_sheet_reader.h"

#include <QBuffer>
#include <QFile>
#include <QHash>
#include <QImage>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace zv {
namespace {

// A small JPEG avatar of one flat colour, its side not 147 so the display
// size comes from the scale.
QByteArray avatar(QColor colour, int side = 64) {
  // RGB32 has no transparency, which JPEG could not store anyway. With the default side of 64, the
  // pixel (32, 32) that the layout test samples lies in the middle.
  QImage image(side, side, QImage::Format_RGB32);
  image.fill(colour);
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  // The format has to be named, as a buffer has no file name whose ending could tell it.
  image.save(&buffer, "JPG");
  return bytes;
}

// Project 7 with persons 11, 12 and 13; person 12 has no avatar.
QList<AssistNamingRow> projectRows() {
  // These become sheet rows 2, 3 and 4 below the header. The gap at person 12 shows whether a
  // picture stays on its own person's row or slides up to the next free one.
  return {{7, 11, avatar(Qt::red)}, {7, 12, {}}, {7, 13, avatar(Qt::blue)}};
}

// Fills column D of a written workbook through openpyxl, the way someone
// else types the names, and optionally changes the project id of one row.
QByteArray filledIn(const QByteArray& book, const QStringList& names, const QString& extraPython = {}) {
  // Holds both files and removes them on return; the result is read into memory before that
  // happens.
  QTemporaryDir dir;
  const QString in = dir.filePath(QStringLiteral("in.xlsx"));
  const QString out = dir.filePath(QStringLiteral("out.xlsx"));
  QFile f(in);
  EXPECT_TRUE(f.open(QIODevice::WriteOnly) && f.write(book) == book.size());
  // Closing flushes the buffered bytes, so that Python, a separate process, finds the complete
  // file.
  f.close();
  QString script = QStringLiteral("import sys, openpyxl\nwb = openpyxl.load_workbook(sys.argv[1])\nws = wb.worksheets[0]\n");
  // The names are pasted in as Python source, so callers bring their own quotes: "'李四'" types a
  // text and "None" leaves the cell empty. Index 0 lands in row 2, below the header, and column 4
  // is D.
  for (int i = 0; i < names.size(); ++i) script += QStringLiteral("ws.cell(row=%1, column=4).value = %2\n").arg(i + 2).arg(names[i]);
  // Extra lines run after the names and before saving, so they can overwrite a cell; they must end
  // in a newline or the save call would join their last line.
  script += extraPython + QStringLiteral("wb.save(sys.argv[2])\n");
  QProcess p;
  p.start(QStringLiteral("/usr/bin/python3"), {QStringLiteral("-c"), script, in, out});
  EXPECT_TRUE(p.waitForFinished(60000));
  // The script's own error text goes into the message, since a Python exception shows here merely
  // as a non-zero exit code.
  EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
  QFile r(out);
  EXPECT_TRUE(r.open(QIODevice::ReadOnly));
  return r.readAll();
}

// A Python that cannot be started gives a negative code, so a missing interpreter counts as
// missing openpyxl too.
bool hasOpenpyxl() { return QProcess::execute(QStringLiteral("/usr/bin/python3"), {"-c", "import openpyxl"}) == 0; }

// Persons of project 7 by id; rename answers rows changed.
struct FakePersons {
  // The keys are the persons that exist; a null name means not yet named.
  QHash<qint64, QString> names{{11, {}}, {12, {}}, {13, {}}};
  int resets = 0;
  // The callbacks capture this object, so it must outlive the import they are passed to. The first
  // counts resets; the second takes a rename and answers how many rows it changed.
  AssistNamingImportSteps steps() {
    return {[this] { ++resets; },
            [this](qint64 id, const QString& name) {
              // An unknown id changes no row and, unlike operator[] below, must not create the
              // person. This 0 is what the importer sees for a stale id.
              if (!names.contains(id)) return 0;
              names[id] = name;
              return 1;
            }};
  }
};

TEST(AssistNamingWorkbook, WrittenLayoutReadsBackWithPicturesOnTheirRows) {
  const XlsxSheet sheet = readFirstXlsxSheet(writeAssistNamingWorkbook(projectRows())).value();
  // The header and three persons; a person without an avatar still gets a row.
  EXPECT_EQ(sheet.rowCount(), 4);
  EXPECT_EQ(sheet.rows.value(0).values(), (QStringList{"项目ID", "人物ID", "头像", "姓名"}));
  EXPECT_EQ(sheet.cell(1, 0), QStringLiteral("7"));
  EXPECT_EQ(sheet.cell(3, 1), QStringLiteral("13"));
  EXPECT_EQ(sheet.cell(2, 3).value_or(QString()), QString());  // the empty name may be stored as no value
  EXPECT_EQ(QList<int>(sheet.picturesByRow.keyBegin(), sheet.picturesByRow.keyEnd()).size(), 2);
  // Picture keys are sheet rows: person 11 is in row 2 and person 13 in row 4. This stops the test
  // on failure, because the pictures are decoded below.
  ASSERT_TRUE(sheet.picturesByRow.contains(2) && sheet.picturesByRow.contains(4));
  EXPECT_FALSE(sheet.picturesByRow.contains(3));
  // JPEG is lossy, so pure red comes back as 254 and not 255. The blue avatar would give a red
  // value near 0, so this also shows that the right picture is in row 2.
  EXPECT_EQ(QImage::fromData(sheet.picturesByRow.value(2)).pixelColor(32, 32).red(), 254);
  EXPECT_EQ(imageExtensionFromMagic(sheet.picturesByRow.value(4)), QStringLiteral(".jpg"));
}

// Looks at what the project's own reader does not report, by letting openpyxl print one line per
// topic and comparing the five lines as text.
TEST(AssistNamingWorkbook, OpenpyxlSeesHiddenIdsRowHeightsAndAnchors) {
  if (!hasOpenpyxl()) GTEST_SKIP() << "python3-openpyxl is not installed";
  QTemporaryDir dir;
  const QString path = dir.filePath(QStringLiteral("book.xlsx"));
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write(writeAssistNamingWorkbook(projectRows()));
  f.close();
  // Fill colours are cut to their last six digits to drop the alpha part. Column C's width is
  // multiplied by 7 to turn characters into pixels: 21 characters are 147 px. The pictures are
  // sorted, so their order in the file does not matter.
  const QString script = QStringLiteral(R"(
import sys, openpyxl
ws = openpyxl.load_workbook(sys.argv[1]).worksheets[0]
print(ws.title, ws['A1'].value, ws['D1'].value, ws['A1'].font.b, ws['A1'].fill.fgColor.rgb[-6:])
a = ws.column_dimensions['A']
print(a.min, a.max, a.hidden, ws.column_dimensions['C'].hidden)
print(round(ws.column_dimensions['C'].width * 7), round(ws.column_dimensions['D'].width, 2))
print(ws.row_dimensions[1].height, [ws.row_dimensions[r].height for r in (2, 3, 4)])
print(sorted((type(i.anchor).__name__, i.anchor._from.col, i.anchor._from.row, i.anchor._from.colOff, i.anchor._from.rowOff, i.anchor.to.col, i.anchor.to.row, i.anchor.to.colOff, i.anchor.to.rowOff) for i in ws._images))
)");
  QProcess p;
  p.start(QStringLiteral("/usr/bin/python3"), {QStringLiteral("-c"), script, path});
  ASSERT_TRUE(p.waitForFinished(60000));
  ASSERT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
  // Trimming removes the newline after the last print, which would otherwise give a sixth, empty
  // line.
  const QStringList lines = QString::fromUtf8(p.readAllStandardOutput()).trimmed().split(QLatin1Char('\n'));
  // Must stop the test on failure, as the lines are indexed below.
  ASSERT_EQ(lines.size(), 5);
  SCOPED_TRACE(lines.join(QStringLiteral(" | ")).toStdString());
  EXPECT_EQ(lines[0], QStringLiteral("Sheet1 项目ID 姓名 True E0E0E0"));
  EXPECT_EQ(lines[1], QStringLiteral("1 2 True False"));  // A:B hidden as one range
  // C 147 px wide; D 20 characters plus the cell padding the format stores.
  EXPECT_EQ(lines[2], QStringLiteral("147 20.71"));
  // A pixel is 0.75 points: 30 px give 22.5 and 147 px give 110.25.
  EXPECT_EQ(lines[3], QStringLiteral("22.5 [110.25, 110.25, 110.25]"));  // 30 and 147 px in points
  // Pictures anchored at column C (index 2) of rows 2 and 4, each filling its
  // 147 x 147 px cell exactly (to the next cell's corner, no offsets).
  EXPECT_EQ(lines[4], QStringLiteral("[('TwoCellAnchor', 2, 1, 0, 0, 3, 2, 0, 0), ('TwoCellAnchor', 2, 3, 0, 0, 3, 4, 0, 0)]"));
}

// Runs one filled workbook against two projects: first its own, with one row edited away, then a
// foreign one that matches no row.
TEST(AssistNamingImport, FilledWorkbookRenamesOnlyThisProjectsRows) {
  if (!hasOpenpyxl()) GTEST_SKIP() << "python3-openpyxl is not installed";
  // Row 3 is edited to another project; its person keeps its name.
  const QByteArray book = filledIn(writeAssistNamingWorkbook(projectRows()), {"' 张三 '", "'李四'", "'王五'"},
                                   QStringLiteral("ws['A3'] = '8'\n"));
  // Person 11 gets a name with blanks around it, to be trimmed; person 12's row now says project
  // 8; person 13 is plain. That makes two renames and one mismatch.
  FakePersons persons;
  const AssistNamingImportResult r = importAssistNamingWorkbook(book, 7, persons.steps());
  // The reset comes once for the import, not once per row, and a mismatched row does not prevent
  // it.
  EXPECT_EQ(persons.resets, 1);
  EXPECT_EQ(r.succeeded, 2);
  EXPECT_EQ(r.failed, 0);
  EXPECT_EQ(r.mismatched, 1);
  EXPECT_EQ(persons.names.value(11), QStringLiteral("张三"));
  EXPECT_EQ(persons.names.value(12), QString());
  EXPECT_EQ(persons.names.value(13), QStringLiteral("王五"));
  // No rename failed, so no picture has to stand in for a person id. The mismatched row is not
  // offered either.
  EXPECT_TRUE(r.fallback.isEmpty());

  // The same workbook for another project renames nobody.
  FakePersons other;
  // The rows say 7, 8 and 7, so all three mismatch project 9 and no rename is tried.
  const AssistNamingImportResult foreign = importAssistNamingWorkbook(book, 9, other.steps());
  EXPECT_EQ(foreign.mismatched, 3);
  EXPECT_FALSE(foreign.attempted);
  EXPECT_EQ(other.names.value(11), QString());
}

TEST(AssistNamingImport, StalePersonIdsFallBackToTheNamedPictures) {
  if (!hasOpenpyxl()) GTEST_SKIP() << "python3-openpyxl is not installed";
  // Ids of an earlier clustering: no person of the project has them.
  QList<AssistNamingRow> rows = projectRows();
  // The ids become 111, 112 and 113, which FakePersons does not know, so each rename tried answers
  // 0.
  for (AssistNamingRow& row : rows) row.personId += 100;
  // The third row stays without a name, so it is not tried and the failures are two, not three.
  const QByteArray book = filledIn(writeAssistNamingWorkbook(rows), {"'张三'", "'李四'", "None"});
  FakePersons persons;
  const AssistNamingImportResult r = importAssistNamingWorkbook(book, 7, persons.steps());
  EXPECT_EQ(r.succeeded, 0);
  EXPECT_EQ(r.failed, 2);
  ASSERT_TRUE(r.needsAvatarFallback());
  // Row 3 (李四) has no picture and row 4 has no name.
  ASSERT_EQ(r.fallback.size(), 1);
  EXPECT_EQ(r.fallback[0].sheetRow, 2);
  EXPECT_EQ(r.fallback[0].name, QStringLiteral("张三"));
  EXPECT_EQ(imageExtensionFromMagic(r.fallback[0].picture), QStringLiteral(".jpg"));
}

// Imports the workbook just as written, with column D empty, so no Python is needed. Rows without
// a name count neither as succeeded, failed nor mismatched, yet the reset still happens, because
// the workbook itself was usable.
TEST(AssistNamingImport, EmptyNamesRenameNobodyButResetTheNamingState) {
  FakePersons persons;
  const AssistNamingImportResult r = importAssistNamingWorkbook(writeAssistNamingWorkbook(projectRows()), 7, persons.steps());
  EXPECT_EQ(persons.resets, 1);
  EXPECT_EQ(r.succeeded + r.failed + r.mismatched, 0);
  EXPECT_FALSE(r.needsAvatarFallback());
}

// A workbook of our own making from a sheet XML and optional shared strings.
QByteArray workbookWith(const QByteArray& sheetXml, const QByteArray& strings = {}) {
  // The smallest chain a reader can follow: the root relationships lead to the workbook, and its
  // relationships to the sheet. The shared-strings relationship is written even when that part is
  // left out, so workbooks with inline strings alone must be readable despite the dangling target.
  QList<XlsxArchiveEntry> e{
      {"_rels/.rels", R"(<?xml version="1.0"?><Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships"><Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument" Target="xl/workbook.xml"/></Relationships>)"},
      {"xl/workbook.xml", R"(<?xml version="1.0"?><workbook xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main" xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships"><sheets><sheet name="S" sheetId="1" r:id="rId1"/></sheets></workbook>)"},
      {"xl/_rels/workbook.xml.rels", R"(<?xml version="1.0"?><Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships"><Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet" Target="worksheets/sheet1.xml"/><Relationship Id="rId2" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/sharedStrings" Target="sharedStrings.xml"/></Relationships>)"},
      {"xl/worksheets/sheet1.xml", sheetXml}};
  if (!strings.isEmpty()) e << XlsxArchiveEntry{"xl/sharedStrings.xml", strings};
  return writeXlsxArchive(e);
}

// Wraps ready-made row elements in a worksheet; the rows are inserted as raw XML, so they must be
// well formed.
QByteArray sheetXml(const QByteArray& rows) {
  return R"(<?xml version="1.0"?><worksheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main"><sheetData>)" + rows +
         "</sheetData></worksheet>";
}

TEST(AssistNamingImport, HandWrittenWorkbooksAndRefusals) {
  // Blanks around the titles, other column order, an extra column, ids typed
  // as numbers (12 stored as 12.0) and inline strings.
  const QByteArray header =
      R"(<row r="1"><c r="A1" t="inlineStr"><is><t>备注</t></is></c><c r="B1" t="inlineStr"><is><t> 姓名 </t></is></c><c r="C1" t="inlineStr"><is><t>人物ID</t></is></c><c r="D1" t="inlineStr"><is><t> 项目ID</t></is></c></row>)";
  FakePersons persons;
  // The name cell points at shared string 0, whose two runs 李 and 四 must be joined. 12.0 must be
  // read as person 12 and 7 as the project, with columns found by title: name in B, person in C,
  // project in D.
  const auto r = importAssistNamingWorkbook(
      workbookWith(sheetXml(header + R"(<row r="2"><c r="B2" t="s"><v>0</v></c><c r="C2"><v>12.0</v></c><c r="D2"><v>7</v></c></row>)"),
                   R"(<sst xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main"><si><r><t>李</t></r><r><t>四</t></r></si></sst>)"),
      7, persons.steps());
  EXPECT_EQ(r.succeeded, 1);
  EXPECT_EQ(persons.names.value(12), QStringLiteral("李四"));

  // One unusable workbook: a label for the trace, its bytes, and how the error text must begin.
  struct Refusal {
    const char* what;
    QByteArray bytes;
    QString text;
  };
  // Expanded, the text is just 60 characters, six times ten, so this file is small even when
  // unfolded; it stands for any workbook that declares entities.
  const QByteArray entityBomb =
      R"(<?xml version="1.0"?><!DOCTYPE w [<!ENTITY a "aaaaaaaaaa"><!ENTITY b "&a;&a;&a;&a;&a;&a;">]><worksheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main"><sheetData><row r="1"><c r="A1" t="inlineStr"><is><t>&b;</t></is></c></row></sheetData></worksheet>)";
  QList<XlsxArchiveEntry> many;
  // One byte per entry makes the archive large in count, not in size.
  for (int i = 0; i < 5000; ++i) many << XlsxArchiveEntry{QStringLiteral("x/%1").arg(i), "x"};
  // Texts that end in a colon and blank are followed by a detail, so the loop compares beginnings.
  // The last two cases are readable workbooks refused for their content: no data row, or no 姓名
  // column.
  const Refusal refusals[] = {
      {"not a zip", "plain text", "Excel文件格式错误，请确保文件未被损坏: "},
      {"entity declarations", workbookWith(entityBomb), "Excel文件格式错误，请确保文件未被损坏: "},
      {"too many entries", writeXlsxArchive(many), "Excel文件格式错误，请确保文件未被损坏: "},
      {"header only", workbookWith(sheetXml(header)), "Excel文件格式错误：没有数据行"},
      {"no name column",
       workbookWith(sheetXml(R"(<row r="1"><c r="A1" t="inlineStr"><is><t>项目ID</t></is></c><c r="B1" t="inlineStr"><is><t>人物ID</t></is></c></row><row r="2"><c r="A2"><v>7</v></c></row>)")),
       "Excel文件格式错误：缺少必要的列（项目ID、人物ID、姓名）"},
  };
  for (const Refusal& c : refusals) {
    SCOPED_TRACE(c.what);
    // Fresh for every case, so that its reset count speaks for this workbook alone.
    FakePersons untouched;
    try {
      importAssistNamingWorkbook(c.bytes, 7, untouched.steps());
      // Reached when the import returns normally; without it, an accepted workbook would pass
      // unnoticed.
      ADD_FAILURE() << "accepted";
    } catch (const AssistNamingImportError& e) {
      EXPECT_EQ(e.title(), QStringLiteral("错误"));
      EXPECT_TRUE(e.text().startsWith(c.text)) << e.text().toStdString();
    }
    // A workbook that cannot be used leaves the naming state alone.
    EXPECT_EQ(untouched.resets, 0);
  }
}

TEST(AssistNamingWorkbook, IdsAndSuggestedFileName) {
  struct IdCase {
    const char* text;
    std::optional<qint64> id;
  };
  // Fractions are cut, not rounded (12.9 gives 12), blanks are ignored, and a number beyond the
  // qint64 range such as 1e30 gives no id instead of a wrapped one.
  for (const IdCase& c : {IdCase{"12", 12}, IdCase{"12.0", 12}, IdCase{"12.9", 12}, IdCase{" 5 ", 5}, IdCase{"", std::nullopt},
                          IdCase{"abc", std::nullopt}, IdCase{"1e30", std::nullopt}}) {
    EXPECT_EQ(parseAssistNamingId(QString::fromUtf8(c.text)), c.id) << c.text;
  }
  // The dot and the colon both turn into underscores, so a.b:c becomes a_b_c; the ending .xlsx
  // keeps its dot.
  EXPECT_EQ(assistNamingFileName(QStringLiteral("a.b:c"), 3, 99), QStringLiteral("协助命名_a_b_c_99.xlsx"));
  EXPECT_EQ(assistNamingFileName(QString(), 3, 99), QStringLiteral("协助命名_项目3_99.xlsx"));
}

// A person may save the workbook from another office program before returning it, so ids and
// picture rows must survive its rewriting.
TEST(AssistNamingWorkbook, SurvivesALibreOfficeRoundTrip) {
  const QString soffice = QStandardPaths::findExecutable(QStringLiteral("soffice"));
  if (soffice.isEmpty()) GTEST_SKIP() << "LibreOffice is not installed";
  // The converted file has the same name as the input, hence a separate output directory. The own
  // profile keeps the run apart from the user's settings and from an office instance already open.
  QTemporaryDir dir, out, profile;
  const QString path = dir.filePath(QStringLiteral("book.xlsx"));
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write(writeAssistNamingWorkbook(projectRows()));
  f.close();
  QProcess p;
  p.start(soffice, {QStringLiteral("-env:UserInstallation=file://") + profile.path(), QStringLiteral("--headless"),
                    QStringLiteral("--convert-to"), QStringLiteral("xlsx"), QStringLiteral("--outdir"), out.path(), path});
  ASSERT_TRUE(p.waitForFinished(180000));
  QFile converted(out.filePath(QStringLiteral("book.xlsx")));
  // The output file's presence is the sign that the conversion worked; the program's error text is
  // added when it is missing.
  ASSERT_TRUE(converted.open(QIODevice::ReadOnly)) << p.readAllStandardError().toStdString();
  const XlsxSheet sheet = readFirstXlsxSheet(converted.readAll()).value();
  EXPECT_EQ(sheet.cell(0, 1), QStringLiteral("人物ID"));
  EXPECT_EQ(sheet.cell(3, 1), QStringLiteral("13"));
  EXPECT_TRUE(sheet.picturesByRow.contains(2));
  EXPECT_TRUE(sheet.picturesByRow.contains(4));
  EXPECT_FALSE(sheet.picturesByRow.contains(3));
}

}  // namespace
}  // namespace zv
