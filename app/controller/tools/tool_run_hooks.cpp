#include "controller/tools/tool_run_hooks.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <dirent.h>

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

namespace {

// The direct files of a dropped folder, or none when it cannot be listed:
// QDir lists such a folder as empty, so it is opened first.
std::optional<QStringList> toolDroppedFolderFiles(const QString& folder) {
  DIR* opened = ::opendir(QFile::encodeName(folder).constData());
  if (!opened) return std::nullopt;
  ::closedir(opened);
  QStringList files;
  for (const QFileInfo& entry : QDir(folder).entryInfoList(QDir::Files | QDir::Hidden, QDir::Name))
    files << entry.filePath();
  return files;
}

std::optional<QStringList> toolDroppedPhotos(const QStringList& paths, bool unlistableEndsDrop) {
  QStringList files;
  for (const QString& p : paths) {
    const QFileInfo info(p);
    if (!info.isDir() || info.isSymLink()) {
      files << toolAcceptedPhotoPaths({p});
    } else if (const std::optional<QStringList> inside = toolDroppedFolderFiles(p)) {
      // Below the dropped folder only its files' own names count.
      for (const QString& f : *inside) {
        if (!shouldSkipFileByName(f) && CommonUtil::isValidJpgFile(toolFileNameOf(f))) files << f;
      }
    } else if (unlistableEndsDrop) {
      return std::nullopt;
    }
  }
  return files;
}

}  // namespace

QStringList toolDroppedPhotoPaths(const QStringList& paths) { return *toolDroppedPhotos(paths, false); }

std::optional<QStringList> toolDroppedPhotoPathsOrNone(const QStringList& paths) {
  return toolDroppedPhotos(paths, true);
}

}  // namespace zv
