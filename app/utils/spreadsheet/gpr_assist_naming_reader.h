// Reading a returned roster assist-naming workbook: its naming sheet, the
// name column and the head pictures anchored in the sheet's rows.
#pragma once

#include <QByteArray>
#include <QMap>
#include <QString>
#include <optional>

#include "utils/spreadsheet/xlsx_sheet_reader.h"

namespace zv {

inline constexpr const char* kGprAssistNamingSheet = "协助命名";

// The sheet "协助命名", else the first; none when the workbook has no sheet.
// A workbook refused for its number formats is repaired and read again;
// other faults throw ExcelFormatError.
std::optional<XlsxSheet> readGprAssistNamingSheet(const QByteArray& bytes);

// The column whose header reads 姓名 (spaces around it ignored); none when no
// header cell does.
std::optional<int> gprAssistSheetColIndex(const QMap<int, QString>& headerRow);

// ".jpg" for JPEG data, ".png" for anything else.
QString gprAssistPictureExtension(const QByteArray& bytes);

}  // namespace zv
