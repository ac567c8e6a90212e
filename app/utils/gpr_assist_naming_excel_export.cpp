/*
 * Builds the assist-naming workbook in memory: cell formats first, then the header and one row per
 * seat with its picture, then column sizes and protection. Closing the book yields the bytes, and
 * a last pass over them swaps the sheet's protection element for a hashed one. Two small readers
 * of the picture bytes supply the size and resolution needed to scale the avatars to the same
 * square. The file name helpers work on strings alone.
 */
#include "utils/gpr_assist_naming_excel_export.h"

#include <QBuffer>
#include <QImageReader>
#include <QtEndian>

#include <xlsxwriter.h>

#include "utils/spreadsheet/excel_util.h"
#include "utils/spreadsheet/xlsx_book.h"
#include "utils/spreadsheet/xlsx_sheet_protection.h"

namespace zv {

namespace {

constexpr int kGprAssistHeaderPixels = 30;
constexpr int kGprAssistSpinCount = 500;
constexpr const char* kGprAssistSheetFont = "Microsoft YaHei";

// The resolution the writer reads from a picture's header (JFIF density or
// PNG pHYs), 96 when none; it shrinks pictures of higher resolution.
double gprAssistPictureDpi(const QByteArray& b) {
  const auto* u = reinterpret_cast<const uchar*>(b.constData());
  // The size test comes first because it makes the density fields, which end at byte 15, readable.
  // The tag's length is given since its closing zero is part of it.
  if (b.size() > 18 && u[0] == 0xFF && u[1] == 0xD8 && u[2] == 0xFF && u[3] == 0xE0 && b.mid(6, 5) == QByteArray("JFIF\0", 5)) {
    const int units = u[13];
    const double x = qFromBigEndian<quint16>(u + 14);
    if (units == 1 && x > 0) return x;
    // Unit 2 is dots per centimetre: 118 becomes 299.72 dpi.
    if (units == 2 && x > 0) return x * 2.54;
    return 96;
  }
  if (b.startsWith("\x89PNG")) {
    const int at = b.indexOf("pHYs");
    // The match is at the chunk's type, so its data starts 4 bytes on: x density at +4, y at +8,
    // unit at +12. Unit 1 means per metre: 11811 gives just under 300 dpi.
    if (at >= 4 && at + 13 <= b.size() && u[at + 12] == 1) {
      const double perMetre = qFromBigEndian<quint32>(u + at + 4);
      if (perMetre > 0) return perMetre * 0.0254;
    }
  }
  return 96;
}

// Asks for the size without decoding the picture into an image. Unreadable bytes give an invalid
// size with sides of -1, which the builder turns into an error.
QSize gprAssistPictureSize(const QByteArray& bytes) {
  QBuffer buffer;
  buffer.setData(bytes);
  QImageReader reader(&buffer);
  return reader.size();
}

lxw_format* gprAssistCellFormat(XlsxBook& book, bool bold, bool unlocked, bool grey, bool yahei) {
  lxw_format* f = book.addFormat();
  format_set_align(f, LXW_ALIGN_CENTER);
  format_set_align(f, LXW_ALIGN_VERTICAL_CENTER);
  if (bold) format_set_bold(f);
  // Cells are locked by default, so only the unlocked case needs setting; it takes effect once the
  // sheet is protected.
  if (unlocked) format_set_unlocked(f);
  if (grey) format_set_bg_color(f, 0xE0E0E0);
  if (yahei) {
    format_set_font_name(f, kGprAssistSheetFont);
    format_set_font_size(f, 11);
  }
  return f;
}

}  // namespace

QString gprCleanExportProjectName(const QString& projectName) {
  QString name = projectName;
  for (QChar& ch : name) {
    if (QStringLiteral("<>:\"/\\|?*.").contains(ch)) ch = QLatin1Char('_');
  }
  return name;
}

QString gprAssistNamingFileName(const QString& projectName, qint64 nowMs) {
  return QStringLiteral("协助命名_%1_%2.xlsx").arg(gprCleanExportProjectName(projectName)).arg(nowMs);
}

QByteArray buildGprAssistNamingExcelBytes(const GprAssistNamingExcelPayload& payload) {
  QByteArray bytes;
  {
    // The block ends the book's life before the protection element is replaced; only the closed
    // bytes are carried out.
    XlsxBook book;
    lxw_worksheet* sheet = book.addSheet(QStringLiteral("协助命名"));
    lxw_format* header = gprAssistCellFormat(book, true, false, true, false);
    lxw_format* headerName = gprAssistCellFormat(book, true, true, true, false);
    lxw_format* locked = gprAssistCellFormat(book, false, false, false, true);
    lxw_format* nameCell = gprAssistCellFormat(book, false, true, false, true);

    const char* titles[] = {"项目ID", "座次", "头像", "姓名"};
    for (lxw_col_t c = 0; c < 4; ++c) {
      // The name column's header is unlocked like the cells below it.
      XlsxBook::check(worksheet_write_string(sheet, 0, c, titles[c], c == 3 ? headerName : header), "header");
    }
    const QByteArray projectId = payload.projectId.toUtf8();
    for (int i = 0; i < payload.rows.size(); ++i) {
      const GprAssistNamingExcelRow& row = payload.rows[i];
      // Row 0 holds the titles, so payload row i goes to sheet row i + 1.
      const lxw_row_t r = lxw_row_t(i + 1);
      XlsxBook::check(worksheet_write_string(sheet, r, 0, projectId.constData(), locked), "project id");
      XlsxBook::check(worksheet_write_string(sheet, r, 1, row.seatLabel.toUtf8().constData(), locked), "seat");
      XlsxBook::check(worksheet_write_blank(sheet, r, 2, locked), "avatar cell");
      // An empty name is written as a formatted blank, so the cell stays unlocked for filling in.
      XlsxBook::check(worksheet_write_string(sheet, r, 3, row.name.toUtf8().constData(), nameCell), "name");
      if (!row.avatar.isEmpty()) {
        const QSize size = gprAssistPictureSize(row.avatar);
        if (size.width() <= 0 || size.height() <= 0) {
          // One unreadable picture abandons the whole workbook, naming the seat, rather than
          // leaving a silent gap.
          throw ExcelFormatError(QStringLiteral("座次 %1 的头像无法读取").arg(row.seatLabel));
        }
        // The writer shrinks a picture by its resolution, so the scale multiplies it back. A
        // 300-pixel side at 300 dpi would show as 96 pixels; 147 / 300 × 3.125 = 1.53 brings it to
        // 147.
        const double dpi = gprAssistPictureDpi(row.avatar) / 96.0;
        lxw_image_options options{};
        options.x_scale = double(kGprAssistNamingAvatarPixels) / size.width() * dpi;
        options.y_scale = double(kGprAssistNamingAvatarPixels) / size.height() * dpi;
        XlsxBook::check(worksheet_insert_image_buffer_opt(sheet, r, 2,
                                                          reinterpret_cast<const unsigned char*>(row.avatar.constData()),
                                                          size_t(row.avatar.size()), &options),
                        "avatar");
      }
      // Set for rows without a picture too, so the seat rows are equally high.
      XlsxBook::check(worksheet_set_row_pixels(sheet, r, kGprAssistNamingAvatarPixels, nullptr), "row height");
    }
    lxw_row_col_options hidden{};
    hidden.hidden = 1;
    XlsxBook::check(worksheet_set_column_opt(sheet, 0, 0, 12, nullptr, &hidden), "column A");
    XlsxBook::check(worksheet_set_column(sheet, 1, 1, 10, nullptr), "column B");
    XlsxBook::check(worksheet_set_column_pixels(sheet, 2, 2, kGprAssistNamingAvatarPixels, nullptr), "column C");
    XlsxBook::check(worksheet_set_column(sheet, 3, 3, 18, nullptr), "column D");
    XlsxBook::check(worksheet_set_row_pixels(sheet, 0, kGprAssistHeaderPixels, nullptr), "header height");
    // These flags name what stays allowed under protection; keep them in step with the list passed
    // to xlsxSha512SheetProtection below.
    lxw_protection allow{};
    allow.format_cells = allow.format_columns = allow.format_rows = 1;
    allow.insert_columns = allow.insert_rows = allow.insert_hyperlinks = 1;
    allow.delete_columns = allow.delete_rows = allow.sort = allow.autofilter = 1;
    // Makes the writer emit a protection element for the replacement below to take the place of.
    worksheet_protect(sheet, nullptr, &allow);
    bytes = book.close();
  }
  // The writer's element carries no modern hash; ours replaces it.
  const QString element = xlsxSha512SheetProtection(
      QString(), kGprAssistSpinCount,
      {QStringLiteral("formatCells"), QStringLiteral("formatColumns"), QStringLiteral("formatRows"),
       QStringLiteral("insertColumns"), QStringLiteral("insertRows"), QStringLiteral("insertHyperlinks"),
       QStringLiteral("deleteColumns"), QStringLiteral("deleteRows"), QStringLiteral("sort"),
       QStringLiteral("autoFilter")});
  return replaceXlsxSheetProtection(bytes, QStringLiteral("xl/worksheets/sheet1.xml"), element);
}

}  // namespace zv
