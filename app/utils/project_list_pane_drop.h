#pragma once

#include "utils/drop_import_paths.h"

#include <QString>
#include <QStringList>

#include <optional>

namespace zv {

// What a drop on the client-picking project list proposes.
struct PickPhotoDropParse {
  static constexpr const char* kRejectMessage = "选片项目请拖入同一文件夹内的 JPG/PNG 或整个文件夹";

  static PickPhotoDropParse ok(QString folderPath, QString proposedName, std::optional<QStringList> pickOnlyPaths);
  static PickPhotoDropParse reject();

  QString folderPath;
  QString proposedName;
  // None when the whole folder was dropped.
  std::optional<QStringList> pickOnlyPaths;
  std::optional<QString> rejectMessage;
};

struct NamedImagePathsDropParse {
  QString proposedName;
  QStringList imagePaths;
};

// None when nothing importable was dropped; the reject record when the
// photos come from more than one folder.
std::optional<PickPhotoDropParse> parsePickPhotoListDrop(const QList<DroppedItem>& items);
std::optional<NamedImagePathsDropParse> parseNamedImagePathsDrop(const QList<DroppedItem>& items,
                                                                 const QStringList& extensions);
std::optional<NamedImagePathsDropParse> parsePortraitRetouchListDrop(const QList<DroppedItem>& items);
std::optional<NamedImagePathsDropParse> parseInpaintListDrop(const QList<DroppedItem>& items);
// The photos in plain text order of the whole path (not natural order).
std::optional<QStringList> parseGprRosterListDrop(const QList<DroppedItem>& items);
QString suggestedProjectNameForGprDrop(const QList<DroppedItem>& items, const QStringList& paths);

}  // namespace zv
