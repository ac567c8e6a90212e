// Sheet protection with a modern password hash. libxlsxwriter writes only
// the legacy 16-bit hash; this rewrites a saved workbook's protection
// element with a salted, iterated SHA-512 hash as current spreadsheet
// programs write it.
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace zv {

// The hash of `password` (UTF-16LE) under `salt`: H(salt + password), then
// spinCount times H(previous + iteration as 32-bit little-endian).
QByteArray xlsxSha512PasswordHash(const QString& password, const QByteArray& salt, int spinCount);

// The <sheetProtection/> element protecting the sheet with `password`
// (empty allowed), a fresh random 16-byte salt and `spinCount`, with every
// action of `allowed` (attribute names such as "formatCells") set to "0".
QString xlsxSha512SheetProtection(const QString& password, int spinCount, const QStringList& allowed);

// The workbook with the <sheetProtection .../> element of the part
// `sheetPart` (such as "xl/worksheets/sheet1.xml") replaced by `element`.
// Throws ExcelFormatError when the part or its element is missing.
QByteArray replaceXlsxSheetProtection(const QByteArray& workbook, const QString& sheetPart, const QString& element);

}  // namespace zv
