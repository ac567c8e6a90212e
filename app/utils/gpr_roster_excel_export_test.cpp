// The roster seat chart, read back by python3-openpyxl and converted to CSV
// by LibreOffice.
#include "utils/gpr_roster_excel_export.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "tool_output.h"
#include "utils/data_errors.h"

namespace zv {
namespace {

using testing_support::toolOutput;

QString writeSeatChartTo(const QString& dir, const QString& name, const QByteArray& bytes) {
  const QString path = dir + QLatin1Char('/') + name;
  QFile file(path);
  EXPECT_TRUE(file.open(QIODevice::WriteOnly));
  file.write(bytes);
  return path;
}

// Rows 1 and 3 only; row 1 has three faces (two with equal centres, one
// without a name), row 3 two (one name padded with spaces); an unplaced face.
std::vector<GprRosterOutputFace> seatChartFaces() {
  return {
      {7, 500, 100, 1, QStringLiteral("丙")},
      {5, 100, 100, 1, QStringLiteral("甲")},   // centre 150, id 5
      {4, 120, 60, 1, std::nullopt},             // centre 150 too, smaller id: seat 1
      {9, 300, 80, 3, QStringLiteral(" 后排乙 ")},
      {8, 100, 80, 3, QStringLiteral("后排甲")},
      {10, 50, 50, std::nullopt, QStringLiteral("未入座")},
  };
}

constexpr const char* kSeatChartOpenpyxlCheck = R"PY(
import sys, openpyxl
wb = openpyxl.load_workbook(sys.argv[1])
ws = wb.worksheets[0]
def fill(c): return ws[c].fill.fgColor.rgb[-6:]
out = [ws.title, ws.freeze_panes, str(ws.max_row), str(ws.max_column)]
out += ['|'.join('' if ws.cell(r, c).value is None else str(ws.cell(r, c).value) for c in range(1, ws.max_column + 1)) for r in range(1, ws.max_row + 1)]
out += [fill('A1'), fill('A2'), fill('B2'), fill('B3'), fill('D4'), ws['B1'].font.color.rgb[-6:], str(ws['B1'].font.b), ws['B1'].font.name,
        str(ws['B1'].font.sz), str(ws['A3'].font.b), ws['A3'].font.color.rgb[-6:], str(ws['C2'].font.b), str(ws['C2'].font.sz),
        ws['D4'].border.left.style, ws['D4'].border.left.color.rgb[-6:], ws['C3'].alignment.horizontal, ws['C3'].alignment.vertical,
        str(ws.column_dimensions['A'].width), str(ws.column_dimensions['B'].width), str(ws.column_dimensions['B'].max),
        str(ws.row_dimensions[1].height), str(ws.row_dimensions[3].height)]
print('\n'.join(out))
)PY";

TEST(GprRosterSeatChart, OpenpyxlReadsTheChartAndItsLook) {
  QTemporaryDir dir;
  const QString path = writeSeatChartTo(dir.path(), QStringLiteral("chart.xlsx"), buildGprRosterSeatChartXlsx(seatChartFaces()));
  int code = -1;
  const QStringList lines =
      toolOutput(QStringLiteral("/usr/bin/python3"), {QStringLiteral("-c"), QString::fromUtf8(kSeatChartOpenpyxlCheck), path}, &code)
          .split(QLatin1Char('\n'));
  ASSERT_EQ(code, 0);
  const QStringList expected = {
      QStringLiteral("名单"), QStringLiteral("B2"), QStringLiteral("4"), QStringLiteral("4"),
      QStringLiteral("座次|第一个|第二个|第三个"),
      QStringLiteral("第三排|后排甲| 后排乙 |"),  // back row first, the name as stored
      QStringLiteral("第二排|||"),               // the empty row keeps its line
      QStringLiteral("第一排||甲|丙"),            // equal centres: the smaller id sits first
      QStringLiteral("1B5E4D"), QStringLiteral("D8EDE6"), QStringLiteral("FFFFFF"), QStringLiteral("F2F9F6"),
      QStringLiteral("FFFFFF"),  // sheet row 4 is even
      QStringLiteral("FFFFFF"), QStringLiteral("True"), QStringLiteral("Microsoft YaHei"), QStringLiteral("12.0"),
      QStringLiteral("True"), QStringLiteral("0D3D32"), QStringLiteral("False"), QStringLiteral("11.0"),
      QStringLiteral("thin"), QStringLiteral("9BBFB3"), QStringLiteral("center"), QStringLiteral("center"),
      // Widths of 12 and 15 characters as the writer stores them (B to D in
      // one entry); heights of 34 and 28 pixels in points.
      QStringLiteral("12.7109375"), QStringLiteral("15.7109375"), QStringLiteral("4"), QStringLiteral("25.5"),
      QStringLiteral("21.0")};
  EXPECT_EQ(lines, expected);
}

TEST(GprRosterSeatChart, LibreOfficeListsTheNamesInSeatOrder) {
  QTemporaryDir dir;
  const QString path = writeSeatChartTo(dir.path(), QStringLiteral("chart.xlsx"), buildGprRosterSeatChartXlsx(seatChartFaces()));
  int code = -1;
  toolOutput(QStringLiteral("soffice"),
             {QStringLiteral("-env:UserInstallation=file://") + dir.filePath(QStringLiteral("profile")),
              QStringLiteral("--headless"), QStringLiteral("--convert-to"), QStringLiteral("csv:Text - txt - csv (StarCalc):44,34,76"),
              QStringLiteral("--outdir"), dir.path(), path},
             &code);
  ASSERT_EQ(code, 0);
  QFile csv(dir.filePath(QStringLiteral("chart.csv")));
  ASSERT_TRUE(csv.open(QIODevice::ReadOnly));
  EXPECT_EQ(QString::fromUtf8(csv.readAll()).trimmed().split(QLatin1Char('\n')),
            QStringList({QStringLiteral("座次,第一个,第二个,第三个"), QStringLiteral("第三排,后排甲, 后排乙 ,"),
                         QStringLiteral("第二排,,,"), QStringLiteral("第一排,,甲,丙")}));
}

TEST(GprRosterSeatChart, RefusesARosterWithoutPlacedFaces) {
  try {
    buildGprRosterSeatChartXlsx({{1, 0, 10, std::nullopt, QStringLiteral("甲")}});
    ADD_FAILURE() << "no refusal";
  } catch (const StateError& e) {
    EXPECT_EQ(e.message(), QStringLiteral("暂无可导出的名单数据"));
  }
}

}  // namespace
}  // namespace zv
