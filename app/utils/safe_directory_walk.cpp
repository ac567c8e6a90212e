#include "utils/safe_directory_walk.h"

#include "utils/import_path_filter.h"

#include <QDir>
#include <QFileInfo>

namespace zv {

namespace {

WalkEntry::Kind kindOf(const QFileInfo& info) {
  if (info.isSymLink()) return WalkEntry::Kind::Link;
  if (info.isDir()) return WalkEntry::Kind::Folder;
  if (info.isFile()) return WalkEntry::Kind::File;
  return WalkEntry::Kind::Other;
}

// `root` is set when only the segments below it are judged.
bool walk(const QString& folder, const std::function<bool(const WalkEntry&)>& visit, const QString& root) {
  // The whole listing first, so at most one listing per depth is held.
  const QFileInfoList listing =
      QDir(folder).entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                                 QDir::Unsorted);
  for (const QFileInfo& info : listing) {
    const QString path = info.filePath();
    if (root.isEmpty() ? shouldSkipPathForUserFolderImport(path) : shouldSkipPathBelowRoot(root, path)) continue;
    const WalkEntry entry{path, kindOf(info)};
    if (!visit(entry)) return false;
    if (entry.kind == WalkEntry::Kind::Folder && !walk(path, visit, root)) return false;
  }
  return true;
}

}  // namespace

void safeDirectoryWalk(const QString& folder, const std::function<bool(const WalkEntry&)>& visit, SkipRule rule) {
  const QFileInfo info(folder);
  if (!info.exists() || !info.isDir()) return;
  if (rule == SkipRule::WholePath && shouldSkipPathForUserFolderImport(folder)) return;
  walk(folder, visit, rule == SkipRule::BelowRoot ? normalizeImportPath(folder) : QString());
}

}  // namespace zv
