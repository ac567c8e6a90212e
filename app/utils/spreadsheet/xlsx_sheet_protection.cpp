/*
 * Hashes a password for sheet protection, wraps the hash in an XML element and swaps that element
 * into a saved workbook. The swap unpacks the whole archive, edits one sheet part as text and
 * packs everything again.
 */
#include "utils/spreadsheet/xlsx_sheet_protection.h"

#include <QCryptographicHash>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QtEndian>

#include "utils/spreadsheet/excel_util.h"
#include "utils/spreadsheet/xlsx_archive.h"

namespace zv {

QByteArray xlsxSha512PasswordHash(const QString& password, const QByteArray& salt, int spinCount) {
  QByteArray utf16le;
  for (QChar c : password) {
    const char16_t u = c.unicode();
    // Low byte first: "A" (U+0041) becomes 41 00.
    utf16le.append(char(u & 0xFF)).append(char(u >> 8));
  }
  QByteArray hash = QCryptographicHash::hash(salt + utf16le, QCryptographicHash::Sha512);
  // A negative spinCount counts as 0 and leaves just the first hash. Round 258 appends the bytes
  // 02 01 00 00.
  for (quint32 i = 0; i < quint32(std::max(spinCount, 0)); ++i) {
    char iter[4];
    qToLittleEndian(i, iter);
    hash = QCryptographicHash::hash(hash + QByteArray(iter, 4), QCryptographicHash::Sha512);
  }
  return hash;
}

QString xlsxSha512SheetProtection(const QString& password, int spinCount, const QStringList& allowed) {
  QByteArray salt(16, Qt::Uninitialized);
  // The generator fills whole 32-bit words, so 16 bytes are 4 words; the salt length must stay a
  // multiple of 4.
  QRandomGenerator::system()->fillRange(reinterpret_cast<quint32*>(salt.data()), salt.size() / 4);
  const QByteArray hash = xlsxSha512PasswordHash(password, salt, spinCount);
  QString element = QStringLiteral(R"(<sheetProtection algorithmName="SHA-512" hashValue="%1" saltValue="%2" spinCount="%3" sheet="1")")
                        .arg(QString::fromLatin1(hash.toBase64()), QString::fromLatin1(salt.toBase64()))
                        .arg(spinCount);
  // These attributes state what is locked, so "0" permits the action.
  for (const QString& action : allowed) element += QStringLiteral(R"( %1="0")").arg(action);
  return element + QStringLiteral("/>");
}

QByteArray replaceXlsxSheetProtection(const QByteArray& workbook, const QString& sheetPart, const QString& element) {
  QList<XlsxArchiveEntry> entries = readXlsxArchive(workbook);
  static const QRegularExpression kElement(QStringLiteral("<sheetProtection\\b[^>]*/>"));
  // A loop of its own, since the next one returns at the matching part and would leave later
  // pictures unmarked.
  for (XlsxArchiveEntry& entry : entries) {
    // Compressed pictures gain nothing from a second deflate.
    if (entry.name.startsWith(QLatin1String("xl/media/"))) entry.stored = true;
  }
  for (XlsxArchiveEntry& entry : entries) {
    if (entry.name != sheetPart) continue;
    QString xml = QString::fromUtf8(entry.data);
    // Checked first because replace() without a match would silently return the sheet with its
    // protection unchanged.
    if (!kElement.match(xml).hasMatch()) throw ExcelFormatError(QStringLiteral("工作表缺少保护设置"));
    xml.replace(kElement, element);
    entry.data = xml.toUtf8();
    return writeXlsxArchive(entries);
  }
  throw ExcelFormatError(QStringLiteral("找不到工作表 %1").arg(sheetPart));
}

}  // namespace zv
