/*
 * Unpacks a ZIP container into a list of named byte blocks and packs such a list again. Both ways
 * pass through a temporary file, which minizip opens by path. Reading walks the entries in order
 * and tests their declared sizes before allocating; writing adds entry after entry, then finishes
 * the directory. The minizip handle sits in a unique_ptr, so a throw midway still closes it, and
 * minizip errors leave as ExcelFormatError.
 */
#include "utils/spreadsheet/xlsx_archive.h"

#include "utils/spreadsheet/excel_util.h"

#include <QDateTime>
#include <QFile>
#include <QTemporaryFile>

#include <minizip/unzip.h>
#include <minizip/zip.h>

#include <memory>

namespace zv {

namespace {

// Bit 11 of a ZIP entry's flags marks its name as UTF-8; without it the reader takes the name as
// Latin-1.
constexpr uLong kUtf8NameFlag = 1u << 11;

QByteArray localPath(const QTemporaryFile& file) { return QFile::encodeName(file.fileName()); }

struct UnzipCloser {
  void operator()(void* handle) const { unzClose(handle); }
};
// Covers only the exits by exception: otherwise writeXlsxArchive releases the handle and closes it
// itself to see the result.
struct ZipCloser {
  void operator()(void* handle) const { zipClose(handle, nullptr); }
};

QString zipErrorText(int code) {
  return QStringLiteral("不是有效的 xlsx 文件（ZIP 错误 %1）").arg(code);
}

}  // namespace

QList<XlsxArchiveEntry> readXlsxArchive(const QByteArray& bytes, const XlsxArchiveLimits& limits) {
  // minizip reads files; the bytes go through a private temporary copy.
  QTemporaryFile file;
  // flush() matters because unzOpen64 opens the path through its own handle and would miss bytes
  // still buffered in `file`.
  if (!file.open() || file.write(bytes) != bytes.size() || !file.flush()) {
    throw ExcelFormatError(QStringLiteral("无法写入临时文件"));
  }
  std::unique_ptr<void, UnzipCloser> zip(unzOpen64(localPath(file).constData()));
  if (!zip) throw ExcelFormatError(zipErrorText(UNZ_BADZIPFILE));

  QList<XlsxArchiveEntry> entries;
  qint64 total = 0;
  int status = unzGoToFirstFile(zip.get());
  while (status == UNZ_OK) {
    unz_file_info64 info{};
    QByteArray name(1024, '\0');
    status = unzGetCurrentFileInfo64(zip.get(), &info, name.data(), uLong(name.size()), nullptr, 0, nullptr, 0);
    if (status != UNZ_OK) break;
    // size_filename may exceed the buffer, so a name over 1024 bytes is cut there;
    // "xl/workbook.xml" leaves 15 bytes.
    name.truncate(qsizetype(qMin<uLong>(info.size_filename, uLong(name.size()))));
    total += qint64(info.uncompressed_size);
    // The total already includes this entry. With maxEntries at 4096, the 4097th entry throws.
    if (entries.size() >= limits.maxEntries || qint64(info.uncompressed_size) > limits.maxEntryBytes ||
        total > limits.maxTotalBytes) {
      throw ExcelFormatError(QStringLiteral("xlsx 文件过大"));
    }
    XlsxArchiveEntry entry;
    entry.name = (info.flag & kUtf8NameFlag) ? QString::fromUtf8(name) : QString::fromLatin1(name);
    if ((status = unzOpenCurrentFile(zip.get())) != UNZ_OK) break;
    entry.data.resize(qsizetype(info.uncompressed_size));
    const int read = entry.data.isEmpty() ? 0 : unzReadCurrentFile(zip.get(), entry.data.data(), unsigned(entry.data.size()));
    // Closing checks the CRC of what was read.
    const int closed = unzCloseCurrentFile(zip.get());
    if (read != entry.data.size() || closed != UNZ_OK) throw ExcelFormatError(zipErrorText(read < 0 ? read : closed));
    entries << entry;
    status = unzGoToNextFile(zip.get());
  }
  // End of list is the one normal way out of the loop; a break above arrives here with its error
  // code.
  if (status != UNZ_END_OF_LIST_OF_FILE) throw ExcelFormatError(zipErrorText(status));
  return entries;
}

QByteArray writeXlsxArchive(const QList<XlsxArchiveEntry>& entries) {
  QTemporaryFile file;
  if (!file.open()) throw ExcelFormatError(QStringLiteral("无法写入临时文件"));
  file.close();
  {
    std::unique_ptr<void, ZipCloser> zip(zipOpen64(localPath(file).constData(), APPEND_STATUS_CREATE));
    if (!zip) throw ExcelFormatError(QStringLiteral("无法生成 xlsx 文件"));
    const QDateTime now = QDateTime::currentDateTime();
    zip_fileinfo info{};
    info.tmz_date.tm_sec = uInt(now.time().second());
    info.tmz_date.tm_min = uInt(now.time().minute());
    info.tmz_date.tm_hour = uInt(now.time().hour());
    info.tmz_date.tm_mday = uInt(now.date().day());
    // minizip counts months from 0, so March goes in as 2, while the year goes in whole.
    info.tmz_date.tm_mon = uInt(now.date().month() - 1);
    info.tmz_date.tm_year = uInt(now.date().year());
    for (const XlsxArchiveEntry& entry : entries) {
      const QByteArray name = entry.name.toUtf8();
      const bool folder = entry.name.endsWith(QLatin1Char('/'));
      int status = zipOpenNewFileInZip4_64(zip.get(), name.constData(), &info, nullptr, 0, nullptr, 0, nullptr,
                                           folder || entry.stored ? 0 : Z_DEFLATED, Z_DEFAULT_COMPRESSION, 0, -MAX_WBITS,
                                           DEF_MEM_LEVEL, Z_DEFAULT_STRATEGY, nullptr, 0, 0, kUtf8NameFlag, 0);
      if (status == ZIP_OK && !entry.data.isEmpty()) {
        status = zipWriteInFileInZip(zip.get(), entry.data.constData(), unsigned(entry.data.size()));
      }
      if (status == ZIP_OK) status = zipCloseFileInZip(zip.get());
      if (status != ZIP_OK) throw ExcelFormatError(QStringLiteral("无法写入 xlsx 条目 ") + entry.name);
    }
    // zipClose writes the central directory, so its result must be checked; release() keeps the
    // deleter from closing a second time.
    if (zipClose(zip.release(), nullptr) != ZIP_OK) throw ExcelFormatError(QStringLiteral("无法生成 xlsx 文件"));
  }
  QFile written(file.fileName());
  if (!written.open(QIODevice::ReadOnly)) throw ExcelFormatError(QStringLiteral("无法生成 xlsx 文件"));
  return written.readAll();
}

}  // namespace zv
