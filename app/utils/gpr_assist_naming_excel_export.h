// The roster's assist-naming workbook: one row per seat with its face's
// avatar and a name cell, for someone who knows the people to fill in. Only
// the name column can be edited; the roster reads the names and pictures
// back from the sheet "协助命名".
#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

namespace zv {

struct GprAssistNamingExcelRow {
  QString seatLabel;  // "2-5"
  QString name;       // may be empty
  QByteArray avatar;  // JPEG or PNG; empty: no picture
};

struct GprAssistNamingExcelPayload {
  QString projectId;  // decimal
  QList<GprAssistNamingExcelRow> rows;
};

// Side of the pictures and height of the seat rows, in pixels.
inline constexpr int kGprAssistNamingAvatarPixels = 147;

// The workbook's bytes: sheet "协助命名", header A1:D1 "项目ID", "座次",
// "头像", "姓名" (bold, centred, #E0E0E0, 30 px high), then one row per
// payload row from row 2, 147 px high, centred in Microsoft YaHei 11, with
// the avatar anchored at column C and shown 147 × 147 px. Column A hidden;
// A1:C locked, D unlocked; the sheet protected with an empty password under
// a salted SHA-512 hash (spin count 500). Touches nothing outside its
// argument, so it may run on any thread. Throws ExcelFormatError when the
// writer fails.
QByteArray buildGprAssistNamingExcelBytes(const GprAssistNamingExcelPayload& payload);

// "协助命名_" + the project name with < > : " / \ | ? * . replaced by "_"
// + "_" + nowMs + ".xlsx".
QString gprAssistNamingFileName(const QString& projectName, qint64 nowMs);

// The project name with < > : " / \ | ? * . each replaced by "_", as every
// roster export names its file.
QString gprCleanExportProjectName(const QString& projectName);

}  // namespace zv
