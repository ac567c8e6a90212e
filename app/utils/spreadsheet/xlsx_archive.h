// The entries of a ZIP archive (an .xlsx workbook) in memory, in archive
// order, read from and written to bytes.
#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

namespace zv {

struct XlsxArchiveEntry {
  QString name;  // folders end in "/"
  QByteArray data;
};

// Throws ExcelFormatError when the bytes are not a readable ZIP archive.
QList<XlsxArchiveEntry> readXlsxArchive(const QByteArray& bytes);
// Deflated entries with UTF-8 names; throws ExcelFormatError when writing fails.
QByteArray writeXlsxArchive(const QList<XlsxArchiveEntry>& entries);

}  // namespace zv
