/*
 * Writes the workbook in which people's names are to be filled in, one row per person, and returns
 * its bytes. The sheet is built in a temporary folder, closed so that the file is complete, and
 * read back before the folder goes. Any error code from the writer becomes an ExcelFormatError,
 * which leaves no half-made book behind. The file name is made separately from the project's name
 * and a time.
 */
#include "utils/spreadsheet/assist_naming_workbook.h"

#include "utils/spreadsheet/excel_util.h"

#include <QFile>
#include <QImageReader>
#include <QBuffer>
#include <QTemporaryDir>

#include <xlsxwriter.h>

#include <memory>

namespace zv {

namespace {

constexpr int kHeaderPixels = 30;
constexpr double kNameColumnChars = 20;

// Closes the book when an exception leaves the block early; the normal path closes it by hand to
// see the result.
struct WorkbookCloser {
  void operator()(lxw_workbook* book) const { workbook_close(book); }
};

void check(lxw_error error, const char* what) {
  if (error != LXW_NO_ERROR) {
    throw ExcelFormatError(QStringLiteral("写入表格失败（%1）: %2").arg(QString::fromUtf8(what), QString::fromUtf8(lxw_strerror(error))));
  }
}

// Ids go in as text, since a spreadsheet number is a double and would lose the last digits of a
// long id.
QByteArray decimal(qint64 id) { return QByteArray::number(id); }

// The picture's pixel width; the writer sizes pictures from it at 96 dpi.
int pictureWidth(const QByteArray& jpeg) {
  QBuffer buffer;
  buffer.setData(jpeg);
  QImageReader reader(&buffer);
  // An unreadable picture has an invalid size with width -1, which the caller skips.
  return reader.size().width();
}

}  // namespace

QByteArray writeAssistNamingWorkbook(const QList<AssistNamingRow>& rows) {
  // The writer works on a file; it lives in a private folder.
  QTemporaryDir dir;
  if (!dir.isValid()) throw ExcelFormatError(QStringLiteral("无法写入临时文件"));
  const QString path = dir.filePath(QStringLiteral("book.xlsx"));
  {
    std::unique_ptr<lxw_workbook, WorkbookCloser> book(workbook_new(QFile::encodeName(path).constData()));
    if (!book) throw ExcelFormatError(QStringLiteral("无法创建表格"));
    lxw_worksheet* sheet = workbook_add_worksheet(book.get(), "Sheet1");
    if (!sheet) throw ExcelFormatError(QStringLiteral("无法创建工作表"));

    lxw_format* header = workbook_add_format(book.get());
    format_set_bold(header);
    format_set_align(header, LXW_ALIGN_CENTER);
    format_set_align(header, LXW_ALIGN_VERTICAL_CENTER);
    format_set_bg_color(header, 0xE0E0E0);
    lxw_format* centred = workbook_add_format(book.get());
    format_set_align(centred, LXW_ALIGN_CENTER);
    format_set_align(centred, LXW_ALIGN_VERTICAL_CENTER);

    // The import finds its columns by the id and name titles, so a changed text here makes it
    // refuse the workbook.
    const char* titles[] = {"项目ID", "人物ID", "头像", "姓名"};
    for (lxw_col_t c = 0; c < 4; ++c) check(worksheet_write_string(sheet, 0, c, titles[c], header), "header");
    check(worksheet_set_row_pixels(sheet, 0, kHeaderPixels, nullptr), "header height");

    for (int i = 0; i < rows.size(); ++i) {
      const AssistNamingRow& row = rows[i];
      // Row 0 holds the titles, so the first person goes to row 1.
      const lxw_row_t r = lxw_row_t(i + 1);
      check(worksheet_write_string(sheet, r, 0, decimal(row.projectId).constData(), centred), "project id");
      check(worksheet_write_string(sheet, r, 1, decimal(row.personId).constData(), centred), "person id");
      // The cell is written blank to carry the format; the picture is laid over it later.
      check(worksheet_write_blank(sheet, r, 2, centred), "avatar cell");
      check(worksheet_write_string(sheet, r, 3, "", centred), "name");
      check(worksheet_set_row_pixels(sheet, r, kAssistNamingAvatarPixels, centred), "row height");
      // A person without a picture still keeps a full row, ready for a name.
      if (row.avatarJpeg.isEmpty()) continue;
      const int width = pictureWidth(row.avatarJpeg);
      if (width <= 0) continue;  // not a picture the writer can size
      lxw_image_options options{};
      // One factor for both sides keeps the proportions and makes the picture as wide as its
      // column: one twice that width gets 0.5. A tall picture therefore reaches below its row.
      options.x_scale = options.y_scale = double(kAssistNamingAvatarPixels) / width;
      options.object_position = LXW_OBJECT_MOVE_AND_SIZE;
      check(worksheet_insert_image_buffer_opt(sheet, r, 2, reinterpret_cast<const unsigned char*>(row.avatarJpeg.constData()),
                                              size_t(row.avatarJpeg.size()), &options),
            "avatar");
    }

    lxw_row_col_options hidden{};
    hidden.hidden = 1;
    // The id columns are hidden but stay in the file, so the import can still match rows by them.
    check(worksheet_set_column_opt(sheet, 0, 1, LXW_DEF_COL_WIDTH, nullptr, &hidden), "hidden ids");
    check(worksheet_set_column_pixels(sheet, 2, 2, kAssistNamingAvatarPixels, nullptr), "avatar column");
    check(worksheet_set_column(sheet, 3, 3, kNameColumnChars, nullptr), "name column");
    // Closing writes the file and frees the book even on failure. Ownership is released first, or
    // the closer would free it a second time.
    const lxw_error closed = workbook_close(book.release());
    check(closed, "save");
  }
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) throw ExcelFormatError(QStringLiteral("无法读取生成的表格"));
  // The bytes are read into memory before the folder is removed on return.
  return file.readAll();
}

QString assistNamingFileName(const QString& projectName, qint64 projectId, qint64 nowMs) {
  QString name = projectName.isEmpty() ? QStringLiteral("项目%1").arg(projectId) : projectName;
  for (QChar& ch : name) {
    // Dots are replaced along with the characters file systems refuse, so "A/B.1" becomes "A_B_1".
    if (QStringLiteral("<>:\"/\\|?*.").contains(ch)) ch = QLatin1Char('_');
  }
  return QStringLiteral("协助命名_%1_%2.xlsx").arg(name).arg(nowMs);
}

}  // namespace zv
