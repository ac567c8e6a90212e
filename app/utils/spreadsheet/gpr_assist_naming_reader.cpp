/*
 * Reads a returned naming workbook as it is and, if its number formats are refused, once more from
 * repaired bytes.
 */
#include "utils/spreadsheet/gpr_assist_naming_reader.h"

#include "utils/spreadsheet/excel_util.h"

namespace zv {

std::optional<XlsxSheet> readGprAssistNamingSheet(const QByteArray& bytes) {
  const QString name = QString::fromUtf8(kGprAssistNamingSheet);
  try {
    return readXlsxSheetNamedOrFirst(bytes, name);
  } catch (const ExcelFormatError& e) {
    // Other faults go on to the caller, as does a failing second read, which is outside the try.
    if (!QString::fromUtf8(e.what()).contains(QLatin1String("numFmtId"))) throw;
  }
  return readXlsxSheetNamedOrFirst(ExcelUtil::fixExcelFormatSync(bytes), name);
}

std::optional<int> gprAssistSheetColIndex(const QMap<int, QString>& headerRow) {
  for (auto it = headerRow.constBegin(); it != headerRow.constEnd(); ++it) {
    // The map runs in column order, so the leftmost match wins.
    if (it.value().trimmed() == QStringLiteral("姓名")) return it.key();
  }
  return std::nullopt;
}

QString gprAssistPictureExtension(const QByteArray& bytes) {
  // The length is checked first, so empty data gives .png.
  return bytes.size() >= 2 && uchar(bytes[0]) == 0xFF && uchar(bytes[1]) == 0xD8 ? QStringLiteral(".jpg")
                                                                                  : QStringLiteral(".png");
}

}  // namespace zv
