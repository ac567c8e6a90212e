// Reading the roster's returned naming workbook from hand-built packages:
// which sheet, which header cell, and which pictures belong to its rows.
#include "utils/spreadsheet/gpr_assist_naming_reader.h"

#include <gtest/gtest.h>

#include "utils/spreadsheet/excel_util.h"
#include "utils/spreadsheet/xlsx_archive.h"

namespace zv {
namespace {

// Serves both as the namespace behind the r: prefix and as the start of the relationship types
// that packRels() writes.
const QByteArray kRel = "http://schemas.openxmlformats.org/officeDocument/2006/relationships";

// Writes one relationships part from pairs of id and target. All its entries share one type, which
// is enough here, as no part built below needs two kinds.
QByteArray packRels(const QList<std::pair<QByteArray, QByteArray>>& idTarget, const QByteArray& type) {
  QByteArray out = R"(<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">)";
  for (const auto& [id, target] : idTarget) {
    out += "<Relationship Id=\"" + id + "\" Type=\"" + kRel + "/" + type + "\" Target=\"" + target + "\"/>";
  }
  return out + "</Relationships>";
}

// Builds a row of inline strings. Columns are single letters counted from A, so a row may have at
// most 26 cells, and the texts go in as raw XML.
QByteArray textRow(int row, const QList<QByteArray>& cells) {
  QByteArray out = "<row r=\"" + QByteArray::number(row) + "\">";
  for (int c = 0; c < cells.size(); ++c) {
    // An empty text leaves the cell out instead of writing an empty one: row 2 with "1", "", "",
    // "甲" holds just A2 and D2, as real writers store sparse rows.
    if (cells[c].isEmpty()) continue;
    out += "<c r=\"" + QByteArray(1, char('A' + c)) + QByteArray::number(row) + "\" t=\"inlineStr\"><is><t>" + cells[c] +
           "</t></is></c>";
  }
  return out + "</row>";
}

// The row is counted from 0, as drawings do, so 1 means sheet row 2. An absolute anchor has a
// position instead of a cell, so its row argument is ignored. The embed id must be among the
// relationships of the same drawing.
QByteArray pictureAnchor(const char* kind, int row, const QByteArray& embed) {
  const QByteArray from = QByteArray(kind) == "absoluteAnchor"
                              ? QByteArray(R"(<xdr:pos x="0" y="0"/><xdr:ext cx="10" cy="10"/>)")
                              : "<xdr:from><xdr:col>2</xdr:col><xdr:colOff>0</xdr:colOff><xdr:row>" +
                                    QByteArray::number(row) + "</xdr:row><xdr:rowOff>0</xdr:rowOff></xdr:from>";
  // No id: a shape without a picture.
  const QByteArray body = embed.isEmpty() ? QByteArray("<xdr:sp/>")
                                          : R"(<xdr:pic><xdr:blipFill><a:blip r:embed=")" + embed +
                                                R"("/></xdr:blipFill></xdr:pic>)";
  return QByteArray("<xdr:") + kind + ">" + from + body + "<xdr:clientData/></xdr:" + kind + ">";
}

// Declares the xdr, a and r prefixes that the anchors use; without them the part would not be well
// formed for a namespace-aware parser.
QByteArray drawingPart(const QByteArray& anchors) {
  return R"(<xdr:wsDr xmlns:xdr="http://schemas.openxmlformats.org/drawingml/2006/spreadsheetDrawing" xmlns:a="http://schemas.openxmlformats.org/drawingml/2006/main" xmlns:r=")" +
         kRel + "\">" + anchors + "</xdr:wsDr>";
}

// One sheet with what hangs on it. The relationship ids in media belong to this sheet's drawing
// alone, so two sheets may use the same id for different files.
struct SheetPart {
  QByteArray name;
  QByteArray rows;
  QByteArray drawing;  // empty: none
  // Targets are relative to the drawing's folder, hence the leading ../media/ in the values below.
  QList<std::pair<QByteArray, QByteArray>> media;  // relationship id -> media file
};

// A package of the given sheets, in order, each with its own drawing.
QByteArray namingPackage(const QList<SheetPart>& sheets) {
  QList<XlsxArchiveEntry> e;
  e << XlsxArchiveEntry{"_rels/.rels", packRels({{"rId1", "xl/workbook.xml"}}, "officeDocument")};
  QByteArray book = R"(<workbook xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main" xmlns:r=")" + kRel +
                    "\"><sheets>";
  QList<std::pair<QByteArray, QByteArray>> bookRels;
  for (int i = 0; i < sheets.size(); ++i) {
    // One number ties the parts together: the second sheet is sheet2.xml, with sheetId 2, rId2
    // and, if it has one, drawing2.xml.
    const QByteArray n = QByteArray::number(i + 1);
    book += "<sheet name=\"" + sheets[i].name + "\" sheetId=\"" + n + "\" r:id=\"rId" + n + "\"/>";
    bookRels << std::pair{"rId" + n, "worksheets/sheet" + n + ".xml"};
    QByteArray sheet = R"(<worksheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main" xmlns:r=")" + kRel +
                       "\"><sheetData>" + sheets[i].rows + "</sheetData>";
    if (!sheets[i].drawing.isEmpty()) {
      // The same id can serve every sheet, because a relationship id counts only within its own
      // part.
      sheet += R"(<drawing r:id="rIdD"/>)";
      e << XlsxArchiveEntry{"xl/worksheets/_rels/sheet" + n + ".xml.rels",
                            packRels({{"rIdD", "../drawings/drawing" + n + ".xml"}}, "drawing")};
      e << XlsxArchiveEntry{"xl/drawings/drawing" + n + ".xml", sheets[i].drawing};
      e << XlsxArchiveEntry{"xl/drawings/_rels/drawing" + n + ".xml.rels", packRels(sheets[i].media, "image")};
    }
    e << XlsxArchiveEntry{"xl/worksheets/sheet" + n + ".xml", sheet + "</worksheet>"};
  }
  // Written after the loop, which gathers the sheet elements and relationships. An empty list
  // still gives a workbook part, with no sheet in it.
  e << XlsxArchiveEntry{"xl/workbook.xml", book + "</sheets></workbook>"};
  e << XlsxArchiveEntry{"xl/_rels/workbook.xml.rels", packRels(bookRels, "worksheet")};
  // The media files are packed whichever sheets are present. The length is explicit: four
  // signature bytes and eight letters make 12.
  e << XlsxArchiveEntry{"xl/media/jpeg1.jpeg", QByteArray("\xFF\xD8\xFF\xE0jpeg-one", 12)};
  e << XlsxArchiveEntry{"xl/media/png2.png", "\x89PNG two"};
  e << XlsxArchiveEntry{"xl/media/png3.png", "\x89PNG three"};
  e << XlsxArchiveEntry{"xl/media/other.png", "\x89PNG other sheet"};
  return writeXlsxArchive(e);
}

// The blanks around the last title check that header texts are trimmed; the name column is index
// 3.
const QByteArray kHeader = textRow(1, {"项目ID", "座次", "头像", " 姓名 "});

SheetPart namingSheet(const QByteArray& name = "协助命名") {
  // Expected result: jpeg1 in row 2, png2 in row 3, and no picture in rows 4 and 5. The name can
  // be changed to test the fallback to the first sheet.
  return {name,
          kHeader + textRow(2, {"1", "", "", "甲"}) + textRow(3, {"1", "", "", "乙"}) + textRow(4, {"1", "", "", "丙"}) +
              textRow(5, {"1", "", "", "丁"}),
          // Row index 1 is sheet row 2. A one-cell anchor reads like a
          // two-cell one; the second picture of row 3 is passed over, and
          // so is the absolute one after a shape in row 4.
          drawingPart(pictureAnchor("twoCellAnchor", 1, "rIdA") + pictureAnchor("oneCellAnchor", 2, "rIdB") +
                  pictureAnchor("twoCellAnchor", 2, "rIdC") + pictureAnchor("twoCellAnchor", 3, "") +
                  pictureAnchor("absoluteAnchor", 0, "rIdC")),
          {{"rIdA", "../media/jpeg1.jpeg"}, {"rIdB", "../media/png2.png"}, {"rIdC", "../media/png3.png"}}};
}

// Both anchors show the same media file. The rows are chosen where namingSheet() has no picture,
// so any mixing of the two drawings becomes visible.
SheetPart ownPicturesSheet() {
  // Pictures of its own in rows 4 and 5.
  return {"Sheet1", textRow(1, {"说明"}),
          drawingPart(pictureAnchor("twoCellAnchor", 3, "rIdO") + pictureAnchor("oneCellAnchor", 4, "rIdO")),
          {{"rIdO", "../media/other.png"}}};
}

TEST(GprAssistNamingReaderTest, TheNamingSheetWithOnlyItsOwnPictures) {
  // Both orders are tried, so that picking the sheet by position instead of by name fails in one
  // of them.
  for (const QList<SheetPart>& sheets : {QList<SheetPart>{ownPicturesSheet(), namingSheet()},
                                         QList<SheetPart>{namingSheet(), ownPicturesSheet()}}) {
    const std::optional<XlsxSheet> sheet = readGprAssistNamingSheet(namingPackage(sheets));
    ASSERT_TRUE(sheet);
    // The header and four persons; the two without a picture are counted as well.
    EXPECT_EQ(sheet->rowCount(), 5);
    EXPECT_EQ(gprAssistSheetColIndex(sheet->rows.value(0)), 3);
    EXPECT_EQ(sheet->cell(1, 3), QStringLiteral("甲"));
    EXPECT_EQ(sheet->picturesByRow.keys().size(), 2);
    EXPECT_EQ(sheet->picturesByRow.value(2), QByteArray("\xFF\xD8\xFF\xE0jpeg-one", 12));
    // The first picture anchored in row 3 wins over png3, which is anchored there too.
    EXPECT_EQ(sheet->picturesByRow.value(3), QByteArray("\x89PNG two"));
    // Sheet1's pictures in rows 4 and 5 stay with Sheet1.
    EXPECT_FALSE(sheet->picturesByRow.contains(4));
    EXPECT_FALSE(sheet->picturesByRow.contains(5));
  }
  // Without a sheet of that name the first sheet is read.
  const std::optional<XlsxSheet> first = readGprAssistNamingSheet(namingPackage({namingSheet("名单"), ownPicturesSheet()}));
  ASSERT_TRUE(first);
  EXPECT_EQ(first->cell(1, 3), QStringLiteral("甲"));
  const std::optional<XlsxSheet> other = readGprAssistNamingSheet(namingPackage({ownPicturesSheet(), namingSheet("名单")}));
  ASSERT_TRUE(other);
  EXPECT_EQ(other->picturesByRow.keys().size(), 2);
  EXPECT_EQ(other->picturesByRow.value(4), QByteArray("\x89PNG other sheet"));
  // No sheet at all.
  EXPECT_FALSE(readGprAssistNamingSheet(namingPackage({})));
}

TEST(GprAssistNamingReaderTest, HeaderCellAndPictureExtension) {
  struct Case {
    QMap<int, QString> header;
    std::optional<int> column;
  };
  // Blanks and tabs around the title are ignored, but one inside it is not, so 姓 名 does not match.
  // With two matching columns the lower index is returned, and an empty header gives none.
  const Case cases[] = {
      {{{0, "项目ID"}, {3, " 姓名\t"}}, 3},
      {{{0, "姓名"}, {1, "姓名"}}, 0},
      {{{0, "姓 名"}, {1, "名字"}}, std::nullopt},
      {{}, std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(gprAssistSheetColIndex(c.header), c.column);
  // Two signature bytes are enough for .jpg. Data that is neither JPEG nor PNG, such as a GIF,
  // also gets .png, and so does a single 0xFF, which is too short to decide.
  EXPECT_EQ(gprAssistPictureExtension(QByteArray("\xFF\xD8", 2)), ".jpg");
  EXPECT_EQ(gprAssistPictureExtension("\x89PNG"), ".png");
  EXPECT_EQ(gprAssistPictureExtension("GIF89a"), ".png");
  EXPECT_EQ(gprAssistPictureExtension(QByteArray("\xFF", 1)), ".png");
}

TEST(GprAssistNamingReaderTest, ArchivesBeyondTheCapsAreRefused) {
  // One entry that would unpack past the per-entry cap.
  QList<XlsxArchiveEntry> big{{"xl/workbook.xml", "<workbook/>"}, {"xl/media/huge.png", QByteArray(65 << 20, '\0')}};
  EXPECT_THROW(readGprAssistNamingSheet(writeXlsxArchive(big)), ExcelFormatError);
  // Bytes that are no archive at all end in the same error type, so callers have one type to
  // catch.
  EXPECT_THROW(readGprAssistNamingSheet("not a workbook"), ExcelFormatError);
}

}  // namespace
}  // namespace zv
