/*
 * Prepares an export folder and picks output paths in it; the names listed by the first function
 * are the ones the second has to avoid.
 */
#include "page/face_restoration/face_restoration_outputs.h"

#include "utils/export_name.h"

#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QSet>

namespace zv {

QStringList prepareRestorationOutputFolder(const QString& folder, QString* error) {
  QDir dir(folder);
  // Creating is tried only for a missing folder, and a failure reports the path through `error`.
  if (!dir.exists() && !QDir().mkpath(folder)) {
    if (error) *error = QStringLiteral("无法创建文件夹 ") + folder;
    return {};
  }
  if (error) error->clear();
  // Hidden and system files are listed too, as they occupy names just the same.
  return dir.entryList(QDir::Files | QDir::Hidden | QDir::System);
}

QStringList restorationOutputPaths(const QString& folder, const QStringList& existingNames,
                                   const QStringList& inputs) {
  // Names taken per extension: "a.jpg" and "a.png" do not collide.
  QHash<QString, QSet<QString>> taken;
  for (const QString& name : existingNames) {
    const QFileInfo f(name);
    taken[f.suffix()].insert(f.completeBaseName());
  }
  QStringList out;
  const QDir dir(folder);
  for (const QString& input : inputs) {
    const QFileInfo f(input);
    const QString base = uniqueExportName(f.completeBaseName(), taken[f.suffix()]);
    // "b.tar.jpg" splits into "b.tar" and "jpg"; a name without an extension gets no trailing dot.
    out << dir.filePath(f.suffix().isEmpty() ? base : base + QLatin1Char('.') + f.suffix());
  }
  return out;
}

QString restorationSummary(int succeeded, int failed) {
  if (failed == 0) return QStringLiteral("超清完成：成功处理 %1 张图片").arg(succeeded);
  return QStringLiteral("超清完成：成功 %1 张，失败 %2 张").arg(succeeded).arg(failed);
}

}  // namespace zv
