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
  // Written without compression (pictures that deflate gains nothing on).
  bool stored = false;
};

// Caps on what an archive from outside may unpack to.
struct XlsxArchiveLimits {
  int maxEntries = 1 << 20;
  qint64 maxEntryBytes = 512LL * 1024 * 1024;
  qint64 maxTotalBytes = 4LL * 1024 * 1024 * 1024;
};

// Throws ExcelFormatError when the bytes are not a readable ZIP archive or
// unpack beyond [limits] (checked before an entry is unpacked).
QList<XlsxArchiveEntry> readXlsxArchive(const QByteArray& bytes, const XlsxArchiveLimits& limits = {});
// Deflated entries (unless stored) with UTF-8 names; throws ExcelFormatError when writing fails.
QByteArray writeXlsxArchive(const QList<XlsxArchiveEntry>& entries);

}  // namespace zv
