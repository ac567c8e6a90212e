// The assist-naming workbook the roster writes, filled in as a person would
// (names typed into the name column, a sheet added in front) and read back
// by the roster's own reader.
#include <gtest/gtest.h>

#include <QBuffer>
#include <QImage>
#include <QRegularExpression>

#include "utils/gpr_assist_naming_excel_export.h"
#include "utils/spreadsheet/gpr_assist_naming_reader.h"
#include "utils/spreadsheet/xlsx_archive.h"

namespace zv {
namespace {

QByteArray roundTripAvatar(QColor colour, const char* format) {
  QImage image(64, 64, QImage::Format_RGB32);
  image.fill(colour);
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, format);
  return bytes;
}

// The name cell of [cellRef] replaced by typed text, its style kept, as a
// spreadsheet program saves an edited cell.
QByteArray roundTripTypeName(QByteArray sheetXml, const QByteArray& cellRef, const QString& name) {
  const QRegularExpression cell(QStringLiteral(R"(<c r="%1"( s="\d+")?[^>]*?(/>|>.*?</c>))").arg(QString::fromLatin1(cellRef)));
  QString xml = QString::fromUtf8(sheetXml);
  const QRegularExpressionMatch m = cell.match(xml);
  EXPECT_TRUE(m.hasMatch()) << cellRef.constData();
  xml.replace(m.capturedStart(), m.capturedLength(),
              QStringLiteral(R"(<c r="%1"%2 t="inlineStr"><is><t>%3</t></is></c>)")
                  .arg(QString::fromLatin1(cellRef), m.captured(1), name));
  return xml.toUtf8();
}

QByteArray roundTripReplace(const QByteArray& text, const QByteArray& before, const QByteArray& after) {
  EXPECT_TRUE(text.contains(before)) << before.constData();
  return QByteArray(text).replace(before, after);
}

TEST(GprAssistNamingRoundTrip, TypedNamesAndAvatarsComeBackForTheirRows) {
  GprAssistNamingExcelPayload payload;
  payload.projectId = QStringLiteral("7");
  payload.rows = {
      {QStringLiteral("1-1"), QStringLiteral("张三"), roundTripAvatar(Qt::red, "JPG")},
      {QStringLiteral("1-2"), QString(), roundTripAvatar(Qt::blue, "PNG")},
      {QStringLiteral("1-3"), QString(), QByteArray()},
      {QStringLiteral("2-1"), QStringLiteral("李四"), roundTripAvatar(Qt::green, "PNG")},
  };
  QList<XlsxArchiveEntry> entries = readXlsxArchive(buildGprAssistNamingExcelBytes(payload));

  bool sawSheet = false;
  for (XlsxArchiveEntry& e : entries) {
    if (e.name == QStringLiteral("xl/worksheets/sheet1.xml")) {
      sawSheet = true;
      // 张三 corrected, the empty rows filled in; 李四 stays as written.
      e.data = roundTripTypeName(e.data, "D2", QStringLiteral("赵六"));
      e.data = roundTripTypeName(e.data, "D3", QStringLiteral("王五"));
      e.data = roundTripTypeName(e.data, "D4", QStringLiteral("  孙七 "));
    } else if (e.name == QStringLiteral("xl/workbook.xml")) {
      // A sheet of notes put in front: the naming sheet is found by name.
      e.data = roundTripReplace(e.data, "<sheets>",
                                "<sheets><sheet name=\"说明\" sheetId=\"9\" r:id=\"rIdNotes\"/>");
    } else if (e.name == QStringLiteral("xl/_rels/workbook.xml.rels")) {
      e.data = roundTripReplace(
          e.data, "</Relationships>",
          "<Relationship Id=\"rIdNotes\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/"
          "worksheet\" Target=\"worksheets/notes.xml\"/></Relationships>");
    }
  }
  ASSERT_TRUE(sawSheet);
  entries << XlsxArchiveEntry{
      QStringLiteral("xl/worksheets/notes.xml"),
      R"(<worksheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main"><sheetData><row r="1">)"
      R"(<c r="A1" t="inlineStr"><is><t>说明</t></is></c></row></sheetData></worksheet>)"};

  const std::optional<XlsxSheet> sheet = readGprAssistNamingSheet(writeXlsxArchive(entries));
  ASSERT_TRUE(sheet);
  ASSERT_EQ(sheet->rowCount(), 5);
  const std::optional<int> nameColumn = gprAssistSheetColIndex(sheet->rows.value(0));
  ASSERT_EQ(nameColumn, 3);
  const QString names[] = {QStringLiteral("赵六"), QStringLiteral("王五"), QStringLiteral("孙七"), QStringLiteral("李四")};
  for (int i = 0; i < payload.rows.size(); ++i) {
    SCOPED_TRACE(payload.rows[i].seatLabel.toStdString());
    EXPECT_EQ(sheet->cell(i + 1, 0), QStringLiteral("7"));
    EXPECT_EQ(sheet->cell(i + 1, 1), payload.rows[i].seatLabel);
    EXPECT_EQ(sheet->cell(i + 1, *nameColumn).value_or(QString()).trimmed(), names[i]);
    // Sheet row i + 2 holds payload row i.
    EXPECT_EQ(sheet->picturesByRow.value(i + 2), payload.rows[i].avatar);
  }
  EXPECT_EQ(sheet->picturesByRow.size(), 3);
  EXPECT_EQ(gprAssistPictureExtension(sheet->picturesByRow.value(2)), QStringLiteral(".jpg"));
  EXPECT_EQ(gprAssistPictureExtension(sheet->picturesByRow.value(3)), QStringLiteral(".png"));
}

}  // namespace
}  // namespace zv
