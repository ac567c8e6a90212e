/*
 * Builds a workbook with libxlsxwriter in a temporary folder and hands back the saved file's
 * bytes, turning the writer's errors into ExcelFormatError.
 */
#include "utils/spreadsheet/xlsx_book.h"

#include <QFile>

#include <xlsxwriter.h>

#include "utils/spreadsheet/excel_util.h"

namespace zv {

XlsxBook::XlsxBook() {
  if (!dir_.isValid()) throw ExcelFormatError(QStringLiteral("无法写入临时文件"));
  path_ = dir_.filePath(QStringLiteral("book.xlsx"));
  book_ = workbook_new(QFile::encodeName(path_).constData());
  if (!book_) throw ExcelFormatError(QStringLiteral("无法创建表格"));
}

// Frees a book that never reached close(), for instance after a throw; the folder goes afterwards
// with dir_.
XlsxBook::~XlsxBook() {
  if (book_) workbook_close(book_);
}

lxw_worksheet* XlsxBook::addSheet(const QString& name) {
  lxw_worksheet* sheet = workbook_add_worksheet(book_, name.toUtf8().constData());
  if (!sheet) throw ExcelFormatError(QStringLiteral("无法创建工作表 %1").arg(name));
  return sheet;
}

lxw_format* XlsxBook::addFormat() { return workbook_add_format(book_); }

QByteArray XlsxBook::close() {
  lxw_workbook* book = book_;
  // Cleared first because workbook_close frees the book even when it fails; check() may throw, and
  // the destructor would then close it again.
  book_ = nullptr;
  check(workbook_close(book), "save");
  QFile file(path_);
  if (!file.open(QIODevice::ReadOnly)) throw ExcelFormatError(QStringLiteral("无法读取生成的表格"));
  return file.readAll();
}

void XlsxBook::check(int lxwError, const char* what) {
  if (lxwError != LXW_NO_ERROR) {
    throw ExcelFormatError(QStringLiteral("写入表格失败（%1）: %2")
                               .arg(QString::fromUtf8(what), QString::fromUtf8(lxw_strerror(lxw_error(lxwError)))));
  }
}

}  // namespace zv
