#pragma once

#include <QFuture>
#include <QString>
#include <QStringList>

#include <functional>

#include "service/model/async_task.h"

namespace zv {

// The host's file and folder choosers of an import view.
struct PhotoPickHooks {
  // Picked files; empty when cancelled.
  std::function<QFuture<QStringList>()> pickImageFiles;
  // A folder; empty when cancelled.
  std::function<QFuture<QString>()> pickFolder;
};

// The files below `folder`, at any depth and in walk order, that the
// user-folder filter keeps and whose lower-cased extension (with its dot)
// is one of `extensions`. Walks on a worker thread.
QFuture<QStringList> collectFolderImportFiles(QString folder, QStringList extensions);

// Of [given], the paths not yet among [present] nor earlier in [given],
// compared normalised (separators, "." segments, relative to absolute), in
// their order and as given; with none, the warning to show: one path given
// "照片重复了，请重新导入", several "照片均已存在，无需导入".
struct FreshImportPaths {
  QStringList fresh;
  QString warning;
};
FreshImportPaths freshImportPaths(const QStringList& present, const QStringList& given);

// The three entry points every photo import shares: the picked files, the
// photos of a picked folder that exists, and dropped paths (nothing for an
// empty list) go to `import`, which each awaits.
using PhotoImportAction = std::function<QFuture<void>(QStringList paths)>;
AsyncTask<void> importPickedPhotos(PhotoPickHooks hooks, PhotoImportAction import);
AsyncTask<void> importPickedFolder(PhotoPickHooks hooks, QStringList extensions, PhotoImportAction import);
QFuture<void> importDroppedPaths(QStringList paths, const PhotoImportAction& import);

}  // namespace zv
