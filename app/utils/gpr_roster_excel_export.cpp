/*
 * Builds a seating chart workbook in memory, with one sheet row per photo row and one column per
 * seat. Faces with a valid row are collected first, then each gets its seat number among them,
 * which fixes the size of the grid. Header, labels and empty cells are written next, names go on
 * top, and sizes and frozen panes come last. The last photo row is at the top and the front row at
 * the bottom.
 */
#include "utils/gpr_roster_excel_export.h"

#include <xlsxwriter.h>

#include <algorithm>

#include "utils/data_errors.h"
#include "utils/gpr_grid_util.h"
#include "utils/spreadsheet/xlsx_book.h"

namespace zv {

namespace {

constexpr const char* kSeatChartFont = "Microsoft YaHei";
constexpr lxw_color_t kSeatChartBorder = 0x9BBFB3;

lxw_format* seatChartCellFormat(XlsxBook& book, lxw_color_t fill, lxw_color_t ink, double size, bool bold) {
  lxw_format* f = book.addFormat();
  format_set_border(f, LXW_BORDER_THIN);
  format_set_border_color(f, kSeatChartBorder);
  format_set_bg_color(f, fill);
  format_set_font_color(f, ink);
  format_set_font_size(f, size);
  format_set_font_name(f, kSeatChartFont);
  if (bold) format_set_bold(f);
  format_set_align(f, LXW_ALIGN_CENTER);
  format_set_align(f, LXW_ALIGN_VERTICAL_CENTER);
  return f;
}

// Made once per workbook and shared by its cells, since each format is a separate style in the
// file.
struct SeatChartLook {
  lxw_format* header;
  lxw_format* label;
  lxw_format* oddRow;
  lxw_format* evenRow;
};

// The chart's look over R rows and C seats: borders, fills, fonts, sizes and
// the panes frozen at B2.
void applyGprRosterSheetLook(lxw_worksheet* sheet, int R, int C) {
  XlsxBook::check(worksheet_set_column(sheet, 0, 0, 12, nullptr), "column A");
  XlsxBook::check(worksheet_set_column(sheet, 1, lxw_col_t(C), 15, nullptr), "seat columns");
  XlsxBook::check(worksheet_set_row_pixels(sheet, 0, 34, nullptr), "header height");
  for (int r = 1; r <= R; ++r) XlsxBook::check(worksheet_set_row_pixels(sheet, lxw_row_t(r), 28, nullptr), "row height");
  worksheet_freeze_panes(sheet, 1, 1);
}

}  // namespace

QByteArray buildGprRosterSeatChartXlsx(const std::vector<GprRosterOutputFace>& faces) {
  // placed and placedFaces run in step, and seats follows the same index. The pointers refer into
  // faces, which must stay unchanged until the names are written.
  std::vector<GprGridFace> placed;
  std::vector<const GprRosterOutputFace*> placedFaces;
  int R = 0;
  for (const GprRosterOutputFace& f : faces) {
    if (!f.gridRow || *f.gridRow < 1) continue;
    GprGridFace g;
    g.id = f.id;
    g.x = f.x;
    g.width = f.width;
    g.gridRow = f.gridRow;
    placed.push_back(g);
    placedFaces.push_back(&f);
    R = std::max(R, *f.gridRow);
  }
  if (placed.empty()) throw StateError(QStringLiteral("暂无可导出的名单数据"));
  std::vector<int> seats;
  int C = 0;
  for (const GprRosterOutputFace* f : placedFaces) {
    // Needs the complete placed list, because a seat number depends on the other faces; hence the
    // second loop. A face without a number goes to seat 1.
    seats.push_back(gprSlotOrdinalLeftToRight(placed, f->id).value_or(1));
    C = std::max(C, seats.back());
  }

  XlsxBook book;
  lxw_worksheet* sheet = book.addSheet(QStringLiteral("名单"));
  const SeatChartLook look{seatChartCellFormat(book, 0x1B5E4D, 0xFFFFFF, 12, true), seatChartCellFormat(book, 0xD8EDE6, 0x0D3D32, 11, true),
                       seatChartCellFormat(book, 0xF2F9F6, 0x1A1A1A, 11, false), seatChartCellFormat(book, 0xFFFFFF, 0x1A1A1A, 11, false)};
  XlsxBook::check(worksheet_write_string(sheet, 0, 0, "座次", look.header), "header");
  for (int j = 1; j <= C; ++j) {
    // The temporary UTF-8 bytes live until the end of the full expression, so the pointer is valid
    // during the call.
    XlsxBook::check(worksheet_write_string(sheet, 0, lxw_col_t(j),
                                           gprChineseOrdinal(j, QStringLiteral("个")).toUtf8().constData(), look.header),
                    "header");
  }
  // Sheet row i (1-based) holds photo row R − i + 2; names on odd sheet rows are tinted.
  for (int i = 2; i <= R + 1; ++i) {
    // With R = 3, sheet row 2 holds photo row 3 and sheet row 4 holds row 1. The library counts
    // from 0, hence i - 1 in the calls.
    const int photoRow = R - i + 2;
    XlsxBook::check(worksheet_write_string(sheet, lxw_row_t(i - 1), 0,
                                           gprChineseOrdinal(photoRow, QStringLiteral("排")).toUtf8().constData(),
                                           look.label),
                    "row label");
    lxw_format* names = i % 2 == 1 ? look.oddRow : look.evenRow;
    // Formatted blanks give seats without a face their border and fill.
    for (int j = 1; j <= C; ++j) XlsxBook::check(worksheet_write_blank(sheet, lxw_row_t(i - 1), lxw_col_t(j), names), "cell");
  }
  for (std::size_t k = 0; k < placedFaces.size(); ++k) {
    const GprRosterOutputFace& f = *placedFaces[k];
    // The same mapping turned round: with R = 3, photo row 1 goes to sheet row 4. It must match
    // the loop above, or names would land beside the wrong label.
    const int i = R - *f.gridRow + 2;
    lxw_format* names = i % 2 == 1 ? look.oddRow : look.evenRow;
    const QByteArray name = f.matchedName.value_or(QString()).toUtf8();
    // Replaces the blank written before, so names have to come second. The format is passed again
    // because it belongs to the cell write.
    XlsxBook::check(worksheet_write_string(sheet, lxw_row_t(i - 1), lxw_col_t(seats[k]), name.constData(), names),
                    "name");
  }
  applyGprRosterSheetLook(sheet, R, C);
  return book.close();
}

}  // namespace zv
