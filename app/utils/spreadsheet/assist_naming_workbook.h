// The assist-naming workbook: one row per person with hidden project and
// person ids, the person's avatar over column C and an empty name cell in D,
// for someone else to fill in.
#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

namespace zv {

struct AssistNamingRow {
  qint64 projectId = 0;
  qint64 personId = 0;
  QByteArray avatarJpeg;  // empty: the row gets no picture
};

// Side of the avatar pictures and height of the person rows, in pixels.
inline constexpr int kAssistNamingAvatarPixels = 147;

// The workbook's bytes: sheet "Sheet1", header A1:D1 "项目ID", "人物ID",
// "头像", "姓名" (bold, centred, grey, 30 px high), then one centred row per
// entry of [rows], 147 px high, with its picture anchored at column C and
// shown 147 x 147 px; columns A and B hidden, C 147 px and D 20 characters
// wide. Throws ExcelFormatError when the writer fails.
QByteArray writeAssistNamingWorkbook(const QList<AssistNamingRow>& rows);

// "协助命名_" + the project name made file-safe + "_" + [nowMs] + ".xlsx".
// [projectName] empty stands for "项目" + the project id.
QString assistNamingFileName(const QString& projectName, qint64 projectId, qint64 nowMs);

}  // namespace zv
