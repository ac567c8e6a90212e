/*
 * Reads a filled-in naming sheet and renames people by the ids in its rows. The sheet is decoded
 * and its titles are found before the earlier naming state is cleared; then each usable row goes
 * to the rename step and is counted. When renames were tried and none succeeded, a second pass
 * gathers the named rows that have a picture.
 */
#include "utils/spreadsheet/assist_naming_import.h"

#include "utils/spreadsheet/xlsx_sheet_reader.h"

#include <QDebug>

#include <cmath>
#include <exception>
#include <limits>

namespace zv {

namespace {

const QString kError = QStringLiteral("错误");

// The map runs in key order, so of two columns with the same title the lower one wins.
std::optional<int> findColumn(const QMap<int, QString>& header, const QString& title) {
  for (auto it = header.constBegin(); it != header.constEnd(); ++it) {
    if (it.value().trimmed() == title) return it.key();
  }
  return std::nullopt;
}

}  // namespace

std::optional<qint64> parseAssistNamingId(const QString& text) {
  const QString t = text.trimmed();
  if (t.isEmpty()) return std::nullopt;
  bool ok = false;
  // Whole numbers are tried first because a double can't hold every large id exactly.
  const qint64 whole = t.toLongLong(&ok);
  if (ok) return whole;
  const double number = t.toDouble(&ok);
  // The bound lies just under the qint64 limit, about 9.22e18, so the cast below stays in range.
  // "12.0" arrives here and gives 12.
  if (!ok || !std::isfinite(number) || std::fabs(number) >= 9.2e18) return std::nullopt;
  return qint64(std::trunc(number));
}

AssistNamingImportResult importAssistNamingWorkbook(const QByteArray& bytes, qint64 projectId,
                                                    const AssistNamingImportSteps& steps) {
  std::optional<XlsxSheet> sheet;
  try {
    sheet = readFirstXlsxSheet(bytes);
  } catch (const std::exception& e) {
    // Whatever the reader throws becomes a notice for the user, with the reader's own reason at
    // its end.
    throw AssistNamingImportError(kError, QStringLiteral("Excel文件格式错误，请确保文件未被损坏: ") + QString::fromUtf8(e.what()));
  }
  if (!sheet) throw AssistNamingImportError(kError, QStringLiteral("Excel文件格式错误：没有工作表"));
  if (sheet->rowCount() < 2) throw AssistNamingImportError(kError, QStringLiteral("Excel文件格式错误：没有数据行"));
  // A missing first row gives an empty header, which is refused below for its missing columns.
  const QMap<int, QString> header = sheet->rows.value(0);
  const auto projectColumn = findColumn(header, QStringLiteral("项目ID"));
  const auto personColumn = findColumn(header, QStringLiteral("人物ID"));
  const auto nameColumn = findColumn(header, QStringLiteral("姓名"));
  if (!projectColumn || !personColumn || !nameColumn) {
    throw AssistNamingImportError(kError, QStringLiteral("Excel文件格式错误：缺少必要的列（项目ID、人物ID、姓名）"));
  }

  // Only a workbook that could be used clears what earlier naming left.
  steps.resetNamingState();

  AssistNamingImportResult result;
  // The titles were found in row 0, so that row exists and stepping past the first entry skips the
  // header.
  for (auto row = std::next(sheet->rows.constBegin()); row != sheet->rows.constEnd(); ++row) {
    const auto projectText = row->constFind(*projectColumn);
    const auto personText = row->constFind(*personColumn);
    const auto nameText = row->constFind(*nameColumn);
    // Rows with a missing cell, a blank name or an unreadable id are passed over and counted
    // nowhere.
    if (projectText == row->constEnd() || personText == row->constEnd() || nameText == row->constEnd()) continue;
    const QString name = nameText->trimmed();
    if (name.isEmpty()) continue;
    const auto rowProject = parseAssistNamingId(*projectText);
    const auto personId = parseAssistNamingId(*personText);
    if (!rowProject || !personId) continue;
    // A row of another project doesn't set attempted, so a sheet made up of such rows leads to no
    // matching by face.
    if (*rowProject != projectId) {
      ++result.mismatched;
      continue;
    }
    try {
      if (steps.renamePersonOfProject(*personId, name) > 0) ++result.succeeded;
      else ++result.failed;
    } catch (const std::exception& e) {
      // One failed update is logged and counted, and the rows after it still run.
      ++result.failed;
      qWarning().noquote() << QStringLiteral("更新聚类名称失败: clusterId=%1, name=%2, error=%3")
                                  .arg(*personId)
                                  .arg(*nameText, QString::fromUtf8(e.what()));
    }
    result.attempted = true;
  }

  if (result.needsAvatarFallback()) {
    for (auto row = std::next(sheet->rows.constBegin()); row != sheet->rows.constEnd(); ++row) {
      const QString name = row->value(*nameColumn).trimmed();
      // Row keys start at 0, while pictures are filed under the sheet's 1-based numbers: key 1 is
      // sheet row 2.
      const int sheetRow = row.key() + 1;
      if (name.isEmpty() || !sheet->picturesByRow.contains(sheetRow)) continue;
      result.fallback << AssistNamingFallbackEntry{sheetRow, name, sheet->picturesByRow.value(sheetRow)};
    }
  }
  return result;
}

}  // namespace zv
