// Repairs workbooks whose styles part declares number formats under the ids
// reserved for built-in formats (below 164), which the spreadsheet reader
// refuses with an error mentioning "numFmtId".
#pragma once

#include "utils/data_errors.h"

#include <QByteArray>
#include <QFuture>
#include <QString>

namespace zv {

class ExcelFormatError : public DataError {
 public:
  using DataError::DataError;
  void raise() const override { throw *this; }
  ExcelFormatError* clone() const override { return new ExcelFormatError(*this); }
};

class ExcelUtil {
 public:
  // The repaired workbook's bytes, worked out on a worker thread; the input
  // file is never touched. Fails with ExcelFormatError "找不到styles.xml"
  // without a styles part, and for bytes that are no ZIP archive or a styles
  // part that is not UTF-8.
  static QFuture<QByteArray> fixExcelFormat(const QByteArray& bytes);
  static QByteArray fixExcelFormatSync(const QByteArray& bytes);

  // The styles text with built-in declarations dropped (line by line) and
  // every reference to a built-in id pointed at 0; unchanged when no
  // built-in id is declared.
  static QString fixStylesXml(const QString& styles);
};

}  // namespace zv
