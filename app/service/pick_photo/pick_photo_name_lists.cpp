/*
 * Builds the text list and the workbooks of a pick in memory and writes such content to disk on a
 * worker. The two workbook functions only turn a row into cell texts; pickWorkbook lays out the
 * sheet from them and, if a cell was empty, edits the finished archive. writePickListFile runs its
 * builder on the worker, so the builder must hold its own data or data that outlives the future.
 */
#include "service/pick_photo/pick_photo_name_lists.h"

#include <QDateTime>
#include <QSaveFile>
#include <QtConcurrent/QtConcurrentRun>

#include <xlsxwriter.h>

#include "utils/data_errors.h"
#include "utils/spreadsheet/xlsx_archive.h"
#include "utils/spreadsheet/xlsx_book.h"

namespace zv {

namespace {

// The writer leaves a cell of empty text out, which readers take for no
// cell at all. Such cells are written as a stand-in text that no value
// contains, and the stand-in's shared string is emptied once the book is
// closed.
QString pickEmptyStandIn(const QStringList& header, const QList<QStringList>& rows) {
  // Looks for the candidate inside every header and cell text, not just for equal ones.
  const auto used = [&](const QString& candidate) {
    for (const QString& h : header)
      if (h.contains(candidate)) return true;
    for (const QStringList& row : rows)
      for (const QString& v : row)
        if (v.contains(candidate)) return true;
    return false;
  };
  QString standIn = QStringLiteral("zvEmptyCell");
  while (used(standIn)) standIn += QLatin1Char('x');
  return standIn;
}

void pickWriteText(lxw_worksheet* sheet, int row, int column, const QString& text) {
  // Written as a string whatever it looks like, so "=1+1" does not become a formula.
  XlsxBook::check(worksheet_write_string(sheet, lxw_row_t(row), lxw_col_t(column), text.toUtf8().constData(), nullptr),
                  "cell");
}

QByteArray pickEmptyTheStandIn(const QByteArray& workbook, const QString& standIn) {
  const QByteArray from = "<si><t>" + standIn.toUtf8() + "</t></si>";
  QList<XlsxArchiveEntry> entries = readXlsxArchive(workbook);
  for (XlsxArchiveEntry& entry : entries) {
    if (entry.name == QLatin1String("xl/sharedStrings.xml")) entry.data.replace(from, "<si><t></t></si>");
  }
  return writeXlsxArchive(entries);
}

QByteArray pickWorkbook(const QStringList& header, const QList<PickListRow>& rows,
                        const std::function<QStringList(const PickListRow&)>& cells) {
  QList<QStringList> values;
  values.reserve(rows.size());
  for (const PickListRow& row : rows) values.append(cells(row));
  const QString standIn = pickEmptyStandIn(header, values);
  bool anyEmpty = false;
  const auto write = [&](lxw_worksheet* sheet, int r, int c, const QString& text) {
    anyEmpty = anyEmpty || text.isEmpty();
    pickWriteText(sheet, r, c, text.isEmpty() ? standIn : text);
  };
  XlsxBook book;
  lxw_worksheet* sheet = book.addSheet(QStringLiteral("Sheet1"));
  for (int c = 0; c < header.size(); ++c) write(sheet, 0, c, header[c]);
  // The header takes sheet row 0, so values[0] goes to row 1.
  for (int r = 0; r < values.size(); ++r) {
    for (int c = 0; c < values[r].size(); ++c) write(sheet, r + 1, c, values[r][c]);
  }
  const QByteArray bytes = book.close();
  return anyEmpty ? pickEmptyTheStandIn(bytes, standIn) : bytes;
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
                        // Any flag other than 1 or 2 gives an empty cell.
                        const QString flag = row.flag == 1   ? QStringLiteral("✓")
                                             : row.flag == 2 ? QStringLiteral("✗")
                                                             : QString();
                        // Clamped first: 7 stars show as five, and -1 as an empty cell.
                        return QStringList{row.name, QString(QStringLiteral("★")).repeated(std::clamp(row.stars, 0, 5)),
                                           flag, row.tags.value_or(QString()), row.remark.value_or(QString())};
                      });
}

QFuture<void> writePickListFile(const QString& path, std::function<QByteArray()> build) {
  return QtConcurrent::run([path, build = std::move(build)] {
    const QByteArray bytes = build();
    QSaveFile file(path);
    // The content goes to a temporary file that commit() moves to the path. When a step fails, the
    // throw discards it and an existing file keeps its content.
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit()) {
      throw FileSystemError(QStringLiteral("无法写入文件 %1：%2").arg(path, file.errorString()));
    }
  });
}

QString pickListSuggestedName(const QString& prefix, const QString& extension) {
  return prefix + QString::number(QDateTime::currentMSecsSinceEpoch()) + extension;
}

}  // namespace zv
