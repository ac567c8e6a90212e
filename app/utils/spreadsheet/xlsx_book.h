// A libxlsxwriter workbook that ends as bytes. The writer only writes files,
// so the book lives in a private temporary folder until close().
#pragma once

#include <QByteArray>
#include <QString>
#include <QTemporaryDir>

struct lxw_workbook;
struct lxw_worksheet;
struct lxw_format;

namespace zv {

class XlsxBook {
 public:
  // Throws ExcelFormatError when the folder or the workbook cannot be made.
  XlsxBook();
  ~XlsxBook();
  XlsxBook(const XlsxBook&) = delete;
  XlsxBook& operator=(const XlsxBook&) = delete;

  lxw_workbook* book() const { return book_; }
  // Throws ExcelFormatError naming the sheet when the writer refuses it.
  lxw_worksheet* addSheet(const QString& name);
  lxw_format* addFormat();

  // Saves and returns the file's bytes; the book is gone afterwards.
  QByteArray close();

  // Throws ExcelFormatError "写入表格失败（what）: reason" for a writer error.
  static void check(int lxwError, const char* what);

 private:
  QTemporaryDir dir_;
  QString path_;
  lxw_workbook* book_ = nullptr;
};

}  // namespace zv
