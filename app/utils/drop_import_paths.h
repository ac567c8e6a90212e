#pragma once

#include <QFuture>
#include <QString>
#include <QStringList>

#include "utils/import_path_filter.h"

namespace zv {

// One entry of a drop: its path and whether the drop marked it a folder.
struct DroppedItem {
  QString path;
  bool folderMark = false;
};

// A folder by its mark, else by the file system without following links.
bool isDroppedFolder(const DroppedItem& item);
bool dropItemsHaveDirectory(const QList<DroppedItem>& items);

// Every importable file of the items (files directly, folders walked
// safely), normalised, each once, in natural file-name order. A dropped
// file is judged by its own name, a dropped folder's contents below it.
QStringList expandDropItemsToImagePaths(const QList<DroppedItem>& items, const QStringList& extensions);
QStringList expandPickPhotoDropItems(const QList<DroppedItem>& items);
// Every JPEG/PNG file below `folder`, in the same order.
QStringList collectImagePathsUnderRoot(const QString& folder);

// The same walks on a worker thread.
QFuture<QStringList> expandDropItemsToImagePathsAsync(const QList<DroppedItem>& items,
                                                      const QStringList& extensions);
QFuture<QStringList> collectImagePathsUnderRootAsync(const QString& folder);

}  // namespace zv
