// The name lists of a pick: a text file of file names and the spreadsheets
// of the check and star modes. Holds no widgets.
#pragma once

#include <QByteArray>
#include <QFuture>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace zv {

struct PickListRow {
  QString name;
  int stars = 0;
  int flag = 0;  // 0 none, 1 accept, 2 reject
  std::optional<QString> tags;
  std::optional<QString> remark;
};

// The names joined by "," and a line feed, UTF-8 without byte-order mark.
QByteArray pickNameListText(const QStringList& names);

// Check mode: 文件名, 标记, 备注. Star mode: 文件名, 星标 (★ × stars),
// 旗标 (✓ or ✗), 标记, 备注. Every written cell is text. Throws
// ExcelFormatError when the workbook cannot be made.
QByteArray pickCheckModeWorkbook(const QList<PickListRow>& rows);
QByteArray pickStarModeWorkbook(const QList<PickListRow>& rows);

// Builds the content and writes it to `path` on a worker, replacing a file
// there only once the whole content is written. The future fails with the
// builder's error or a FileSystemError naming the path.
QFuture<void> writePickListFile(const QString& path, std::function<QByteArray()> build);

// "星标照片_<ms>.txt", "已选照片_<ms>.xlsx": the milliseconds since 1970 now.
QString pickListSuggestedName(const QString& prefix, const QString& extension);

}  // namespace zv
