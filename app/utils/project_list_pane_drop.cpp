/*
 * Turns items dropped on a project list into the photos to import and a suggested project name.
 * Each parser first expands the items to image paths and gives none when nothing is left, so the
 * later steps can rely on a first path. Folders are told apart by the text of each photo's parent
 * path, so a folder and its subfolder count as two.
 */
#include "utils/project_list_pane_drop.h"

#include "utils/import_path_filter.h"

#include <QFileInfo>
#include <QSet>

#include <algorithm>

namespace zv {

namespace {

QString parentOf(const QString& path) { return QFileInfo(path).path(); }
QString nameOf(const QString& path) { return QFileInfo(normalizeImportPath(path)).fileName(); }

bool singleDroppedFolder(const QList<DroppedItem>& items) {
  return items.size() == 1 && !items.first().path.isEmpty() && isDroppedFolder(items.first());
}

}  // namespace

PickPhotoDropParse PickPhotoDropParse::ok(QString folderPath, QString proposedName,
                                          std::optional<QStringList> pickOnlyPaths) {
  PickPhotoDropParse p;
  p.folderPath = std::move(folderPath);
  p.proposedName = std::move(proposedName);
  p.pickOnlyPaths = std::move(pickOnlyPaths);
  return p;
}

// Leaves folderPath and proposedName empty; a set rejectMessage is what tells this record from one
// made by ok.
PickPhotoDropParse PickPhotoDropParse::reject() {
  PickPhotoDropParse p;
  p.rejectMessage = QString::fromUtf8(kRejectMessage);
  return p;
}

std::optional<PickPhotoDropParse> parsePickPhotoListDrop(const QList<DroppedItem>& items) {
  const QStringList photos = expandPickPhotoDropItems(items);
  if (photos.isEmpty()) return std::nullopt;
  QSet<QString> folders;
  for (const QString& p : photos) folders.insert(parentOf(p));
  if (folders.size() > 1) return PickPhotoDropParse::reject();
  const QString folder = *folders.begin();
  if (!QFileInfo(folder).isDir()) return std::nullopt;
  std::optional<QStringList> pickOnly;
  // One dropped photo also gets a list, of one path; without it the record would stand for the
  // whole folder.
  if (!(items.size() == 1 && isDroppedFolder(items.first()))) pickOnly = photos;
  return PickPhotoDropParse::ok(folder, QFileInfo(folder).fileName(), pickOnly);
}

std::optional<NamedImagePathsDropParse> parseNamedImagePathsDrop(const QList<DroppedItem>& items,
                                                                 const QStringList& extensions) {
  const QStringList paths = expandDropItemsToImagePaths(items, extensions);
  if (paths.isEmpty()) return std::nullopt;
  QString name;
  if (items.size() == 1) {
    // A dropped folder gives its own name, even if its photos were found deeper down; a single
    // file gives the name of the folder it lies in.
    name = singleDroppedFolder(items) ? nameOf(items.first().path) : QFileInfo(parentOf(paths.first())).fileName();
  } else {
    QSet<QString> folders;
    for (const QString& p : paths) folders.insert(parentOf(p));
    // Photos from one folder take its name. With several folders the first photo names the
    // project, losing just its last suffix: "a.b.jpg" gives "a.b".
    name = folders.size() == 1 ? QFileInfo(*folders.begin()).fileName() : QFileInfo(paths.first()).completeBaseName();
  }
  return NamedImagePathsDropParse{name, paths};
}

std::optional<NamedImagePathsDropParse> parsePortraitRetouchListDrop(const QList<DroppedItem>& items) {
  return parseNamedImagePathsDrop(items, kDropExtPortraitRetouch());
}

std::optional<NamedImagePathsDropParse> parseInpaintListDrop(const QList<DroppedItem>& items) {
  return parseNamedImagePathsDrop(items, kJpegPngExtensions());
}

std::optional<QStringList> parseGprRosterListDrop(const QList<DroppedItem>& items) {
  QStringList paths = expandPickPhotoDropItems(items);
  if (paths.isEmpty()) return std::nullopt;
  // Characters are compared one by one, so "IMG_10.jpg" comes before "IMG_2.jpg".
  std::sort(paths.begin(), paths.end(), [](const QString& a, const QString& b) { return a < b; });
  return paths;
}

QString suggestedProjectNameForGprDrop(const QList<DroppedItem>& items, const QStringList& paths) {
  if (paths.isEmpty()) return QString();
  if (singleDroppedFolder(items)) return nameOf(items.first().path);
  // With photos from several folders the first path decides, so the name depends on the order of
  // the list passed in.
  return QFileInfo(parentOf(paths.first())).fileName();
}

}  // namespace zv
