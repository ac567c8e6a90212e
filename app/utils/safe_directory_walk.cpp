/*
 * Lists a folder through QDir, hands each entry to the callback and recurses into real folders.
 * The public call checks the start and normalises it as the root that paths at every depth are
 * filtered against. A false from the callback is passed up through all levels.
 */
#include "utils/safe_directory_walk.h"

#include "utils/import_path_filter.h"

#include <QDir>
#include <QFileInfo>

namespace zv {

namespace {

WalkEntry::Kind kindOf(const QFileInfo& info) {
  // Asked first, since isDir() and isFile() look through a link at its target.
  if (info.isSymLink()) return WalkEntry::Kind::Link;
  if (info.isDir()) return WalkEntry::Kind::Folder;
  if (info.isFile()) return WalkEntry::Kind::File;
  return WalkEntry::Kind::Other;
}

bool walk(const QString& folder, const std::function<bool(const WalkEntry&)>& visit, const QString& root) {
  // The whole listing first, so at most one listing per depth is held.
  const QFileInfoList listing =
      QDir(folder).entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                                 QDir::Unsorted);
  for (const QFileInfo& info : listing) {
    const QString path = info.filePath();
    // Skipped before the visit and the recursion, so nothing below it is listed.
    if (shouldSkipPathBelowRoot(root, path)) continue;
    const WalkEntry entry{path, kindOf(info)};
    if (!visit(entry)) return false;
    if (entry.kind == WalkEntry::Kind::Folder && !walk(path, visit, root)) return false;
  }
  return true;
}

}  // namespace

void safeDirectoryWalk(const QString& folder, const std::function<bool(const WalkEntry&)>& visit) {
  const QFileInfo info(folder);
  if (folder.isEmpty() || !info.exists() || !info.isDir()) return;
  walk(folder, visit, normalizeImportPath(folder));
}

}  // namespace zv
