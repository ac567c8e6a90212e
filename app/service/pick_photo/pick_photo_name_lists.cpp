#include "service/pick_photo/pick_photo_name_lists.h"

#include <QDateTime>
#include <QSaveFile>
#include <QtConcurrent/QtConcurrentRun>

#include <xlsxwriter.h>

#include "utils/data_errors.h"
#include "utils/spreadsheet/xlsx_book.h"

namespace zv {

namespace {

// The writer leaves an empty text out, so an absent tag or remark is a
// blank cell.
void pickWriteText(lxw_worksheet* sheet, int row, int column, const QString& text) {
  if (text.isEmpty()) return;
  XlsxBook::check(worksheet_write_string(sheet, lxw_row_t(row), lxw_col_t(column), text.toUtf8().constData(), nullptr),
                  "cell");
}

QByteArray pickWorkbook(const QStringList& header, const QList<PickListRow>& rows,
                        const std::function<QStringList(const PickListRow&)>& cells) {
  XlsxBook book;
  lxw_worksheet* sheet = book.addSheet(QStringLiteral("Sheet1"));
  for (int c = 0; c < header.size(); ++c) pickWriteText(sheet, 0, c, header[c]);
  for (int r = 0; r < rows.size(); ++r) {
    const QStringList values = cells(rows[r]);
    for (int c = 0; c < values.size(); ++c) pickWriteText(sheet, r + 1, c, values[c]);
  }
  return book.close();
}

}  // namespace

QByteArray pickNameListText(const QStringList& names) { return names.join(QStringLiteral(",\n")).toUtf8(); }

QByteArray pickCheckModeWorkbook(const QList<PickListRow>& rows) {
  return pickWorkbook({QStringLiteral("文件名"), QStringLiteral("标记"), QStringLiteral("备注")}, rows,
                      [](const PickListRow& row) {
                        return QStringList{row.name, row.tags.value_or(QString()), row.remark.value_or(QString())};
                      });
}

QByteArray pickStarModeWorkbook(const QList<PickListRow>& rows) {
  return pickWorkbook({QStringLiteral("文件名"), QStringLiteral("星标"), QStringLiteral("旗标"), QStringLiteral("标记"),
                       QStringLiteral("备注")},
                      rows, [](const PickListRow& row) {
                        const QString flag = row.flag == 1   ? QStringLiteral("✓")
                                             : row.flag == 2 ? QStringLiteral("✗")
                                                             : QString();
                        return QStringList{row.name, QString(QStringLiteral("★")).repeated(std::clamp(row.stars, 0, 5)),
                                           flag, row.tags.value_or(QString()), row.remark.value_or(QString())};
                      });
}

QFuture<void> writePickListFile(const QString& path, std::function<QByteArray()> build) {
  return QtConcurrent::run([path, build = std::move(build)] {
    const QByteArray bytes = build();
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit()) {
      throw FileSystemError(QStringLiteral("无法写入文件 %1：%2").arg(path, file.errorString()));
    }
  });
}

QString pickListSuggestedName(const QString& prefix, const QString& extension) {
  return prefix + QString::number(QDateTime::currentMSecsSinceEpoch()) + extension;
}

}  // namespace zv
