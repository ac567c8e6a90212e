/*
 * Turns paths that were picked, found in a folder or dropped into calls of the import action the
 * caller supplies. The two picking coroutines wait for a chooser, end quietly when it gives
 * nothing, and otherwise wait until the import is done. The folder route puts a scan on a worker
 * thread between the two. freshImportPaths stands apart from these routes and sorts out paths that
 * are already present.
 */
#include "controller/photo_import/photo_import_entry.h"

#include "utils/import_path_filter.h"
#include "utils/safe_directory_walk.h"

#include <QDir>
#include <QFileInfo>
#include <QSet>
#include <QtConcurrent>

namespace zv {

namespace {

QString importNormalisedPath(const QString& path) {
  return QDir::cleanPath(QFileInfo(QDir::fromNativeSeparators(path)).absoluteFilePath());
}

}  // namespace

// `known` starts with the present paths and grows with each accepted one, so a single lookup
// catches both kinds of duplicate. With nothing present, "/a/./x.jpg" and "/a/x.jpg" give only the
// first, in its original spelling. An empty `given` also ends in the warning for several.
FreshImportPaths freshImportPaths(const QStringList& present, const QStringList& given) {
  QSet<QString> known;
  for (const QString& p : present) known.insert(importNormalisedPath(p));
  FreshImportPaths out;
  for (const QString& p : given) {
    const QString n = importNormalisedPath(p);
    if (known.contains(n)) continue;
    known.insert(n);
    out.fresh << p;
  }
  if (out.fresh.isEmpty()) {
    out.warning = given.size() == 1 ? QStringLiteral("照片重复了，请重新导入") : QStringLiteral("照片均已存在，无需导入");
  }
  return out;
}

QFuture<QStringList> collectFolderImportFiles(QString folder, QStringList extensions) {
  return QtConcurrent::run([folder, extensions] {
    QStringList files;
    safeDirectoryWalk(folder, [&](const WalkEntry& entry) {
      // Only the path's extension is lowered here, so an upper-case entry in `extensions` would
      // never match.
      if (entry.kind == WalkEntry::Kind::File && extensions.contains(lowerExtension(entry.path))) {
        files << entry.path;
      }
      return true;
    });
    return files;
  });
}

AsyncTask<void> importPickedPhotos(PhotoPickHooks hooks, PhotoImportAction import) {
  if (!hooks.pickImageFiles) co_return;
  // Futures are named before they are awaited: GCC 12 destroys the
  // temporaries of a co_await expression twice.
  QFuture<QStringList> picking = hooks.pickImageFiles();
  const QStringList files = co_await picking;
  if (files.isEmpty()) co_return;
  QFuture<void> importing = import(files);
  co_await importing;
}

AsyncTask<void> importPickedFolder(PhotoPickHooks hooks, QStringList extensions, PhotoImportAction import) {
  if (!hooks.pickFolder) co_return;
  QFuture<QString> picking = hooks.pickFolder();
  const QString folder = co_await picking;
  if (folder.isEmpty() || !QFileInfo(folder).isDir()) co_return;
  QFuture<QStringList> walking = collectFolderImportFiles(folder, extensions);
  const QStringList files = co_await walking;
  if (files.isEmpty()) co_return;
  QFuture<void> importing = import(files);
  co_await importing;
}

// No coroutine is needed: the action's own future is handed back, or a finished one for an empty
// list.
QFuture<void> importDroppedPaths(QStringList paths, const PhotoImportAction& import) {
  if (paths.isEmpty()) return QtFuture::makeReadyFuture();
  return import(std::move(paths));
}

}  // namespace zv
