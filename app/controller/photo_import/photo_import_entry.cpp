#include "controller/photo_import/photo_import_entry.h"

#include "utils/import_path_filter.h"
#include "utils/safe_directory_walk.h"

#include <QFileInfo>
#include <QtConcurrent>

namespace zv {

QFuture<QStringList> collectFolderImportFiles(QString folder, QStringList extensions) {
  return QtConcurrent::run([folder, extensions] {
    QStringList files;
    safeDirectoryWalk(folder, [&](const WalkEntry& entry) {
      if (entry.kind == WalkEntry::Kind::File && !shouldSkipPathForUserFolderImport(entry.path) &&
          extensions.contains(lowerExtension(entry.path))) {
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

QFuture<void> importDroppedPaths(QStringList paths, const PhotoImportAction& import) {
  if (paths.isEmpty()) return QtFuture::makeReadyFuture();
  return import(std::move(paths));
}

}  // namespace zv
