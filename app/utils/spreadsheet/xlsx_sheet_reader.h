// Reads the first worksheet of an .xlsx workbook as text cells, with the
// pictures that lie on it keyed by the sheet row of their anchor. A reader of
// our own over the ZIP container and Qt's XML reader: documents with a DTD
// are refused (no entities), and the container's size is capped.
#pragma once

#include <QByteArray>
#include <QHash>
#include <QMap>
#include <QString>

#include <optional>

namespace zv {

struct XlsxSheet {
  // Row index (0 = sheet row 1) -> column index (0 = column A) -> the cell
  // value as text. Cells without a value are absent.
  QMap<int, QMap<int, QString>> rows;
  // Sheet row (1-based) of an anchor's starting cell -> picture bytes; the
  // first picture of a row wins.
  QHash<int, QByteArray> picturesByRow;

  int rowCount() const { return rows.isEmpty() ? 0 : rows.lastKey() + 1; }
  std::optional<QString> cell(int row, int column) const;
};

// None when the workbook has no worksheet. Throws ExcelFormatError for bytes
// that are no readable workbook.
std::optional<XlsxSheet> readFirstXlsxSheet(const QByteArray& bytes);
// The sheet called [name] when there is one, else the first; the pictures
// are those of that sheet's own drawing only.
std::optional<XlsxSheet> readXlsxSheetNamedOrFirst(const QByteArray& bytes, const QString& name);

// ".jpg", ".png", ".gif", ".bmp" or ".webp" by the picture's first bytes;
// ".png" when unknown.
QString imageExtensionFromMagic(const QByteArray& bytes);

}  // namespace zv
