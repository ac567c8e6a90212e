#include "utils/drop_import_paths.h"

#include "utils/file_util.h"
#include "utils/import_path_filter.h"
#include "utils/safe_directory_walk.h"

#include <QFileInfo>
#include <QSet>
#include <QtConcurrent>

namespace zv {

namespace {

// Keeps the first occurrence of each path in place.
class PathSet {
 public:
  void add(const QString& path) {
    if (seen_.contains(path)) return;
    seen_.insert(path);
    list_ << path;
  }
  QStringList take() { return std::move(list_); }

 private:
  QSet<QString> seen_;
  QStringList list_;
};

// A dropped file is the user's choice by name: the folders above it do not
// count, as those above a dropped folder do not.
bool accepts(const QString& path, const QStringList& extensions) {
  return extensions.contains(lowerExtension(path)) && !shouldSkipFileByName(path);
}

void collectFromFolder(const QString& folder, const QStringList& extensions, PathSet& out) {
  safeDirectoryWalk(folder, [&](const WalkEntry& entry) {
    // The walk already left out what the rule skips.
    if (entry.kind == WalkEntry::Kind::File && extensions.contains(lowerExtension(entry.path))) {
      out.add(normalizeImportPath(entry.path));
    }
    return true;
  });
}

void walkItem(const DroppedItem& item, const QStringList& extensions, PathSet& out) {
  if (item.path.isEmpty()) return;
  if (item.folderMark) {
    collectFromFolder(item.path, extensions, out);
    return;
  }
  const QFileInfo info(item.path);
  if (info.isSymLink()) return;
  if (info.isDir()) {
    collectFromFolder(item.path, extensions, out);
  } else if ((info.isFile() || !info.exists()) && accepts(item.path, extensions)) {
    // A photo gone since it was dragged (a sync, another program) is kept,
    // so the import names it instead of it vanishing from what was dropped.
    out.add(normalizeImportPath(item.path));
  }
}

}  // namespace

bool isDroppedFolder(const DroppedItem& item) {
  if (item.folderMark) return true;
  if (item.path.isEmpty()) return false;
  const QFileInfo info(item.path);
  return !info.isSymLink() && info.isDir();
}

bool dropItemsHaveDirectory(const QList<DroppedItem>& items) {
  return std::any_of(items.begin(), items.end(), isDroppedFolder);
}

QStringList expandDropItemsToImagePaths(const QList<DroppedItem>& items, const QStringList& extensions) {
  PathSet set;
  for (const DroppedItem& item : items) walkItem(item, extensions, set);
  QStringList paths = set.take();
  FileUtil::sortPathsByFileName(paths);
  return paths;
}

QStringList expandPickPhotoDropItems(const QList<DroppedItem>& items) {
  return expandDropItemsToImagePaths(items, kJpegPngExtensions());
}

QStringList collectImagePathsUnderRoot(const QString& folder) {
  PathSet set;
  collectFromFolder(folder, kJpegPngExtensions(), set);
  QStringList paths = set.take();
  FileUtil::sortPathsByFileName(paths);
  return paths;
}

QFuture<QStringList> expandDropItemsToImagePathsAsync(const QList<DroppedItem>& items,
                                                      const QStringList& extensions) {
  return QtConcurrent::run([items, extensions] { return expandDropItemsToImagePaths(items, extensions); });
}

QFuture<QStringList> collectImagePathsUnderRootAsync(const QString& folder) {
  return QtConcurrent::run([folder] { return collectImagePathsUnderRoot(folder); });
}

}  // namespace zv
