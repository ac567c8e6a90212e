#include "controller/tools/tool_run_hooks.h"

#include <QDir>
#include <QFileInfo>

#include "utils/import_path_filter.h"
#include "utils/small/common_util.h"

namespace zv {

QString toolFileNameOf(const QString& path) {
  const qsizetype cut = std::max(path.lastIndexOf(QLatin1Char('/')), path.lastIndexOf(QLatin1Char('\\')));
  return path.mid(cut + 1);
}

std::optional<qint64> toolParseOptionalPositive(const QString& text) {
  const QString t = text.trimmed();
  if (t.isEmpty()) return std::nullopt;
  bool ok = false;
  const qint64 v = t.toLongLong(&ok);
  if (!ok || v < 1) return -1;
  return v;
}

QStringList toolAcceptedPhotoPaths(const QStringList& paths) {
  QStringList taken;
  for (const QString& p : paths) {
    if (!shouldSkipPathForUserFolderImport(p) && CommonUtil::isValidJpgFile(toolFileNameOf(p))) taken << p;
  }
  return taken;
}

QStringList toolDroppedPhotoPaths(const QStringList& paths) {
  QStringList files;
  for (const QString& p : paths) {
    const QFileInfo info(p);
    if (info.isDir() && !info.isSymLink()) {
      for (const QFileInfo& entry : QDir(p).entryInfoList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name))
        files << entry.filePath();
    } else {
      files << p;
    }
  }
  return toolAcceptedPhotoPaths(files);
}

}  // namespace zv
