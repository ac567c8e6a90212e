/*
 * Creates, renames and deletes project folders, asking takenByAnother before a folder is deleted,
 * emptied or replaced. A row holds a folder in two ways, by its stored path and by the path
 * resolved from its id and name, and both count. prepareCreation needs only a name and runs before
 * the row exists, while freshIdFolder needs the row's id.
 */
#include "data/project_folder_moves.h"

#include "data/project_folder_use.h"
#include "utils/data_errors.h"

#include <QDir>
#include <QFileInfo>

namespace zv {

bool ProjectFolderKind::takenByAnother(SqliteConnection& db, const QString& folder, qint64 exceptId) const {
  const ProjectKind k = kind;
  const ProjectFolderRows rows{table, [k](qint64 id, const QString& name, const QString&) {
                                 return AppPaths::resolveProjectPath(k, id, name);
                               }};
  return folderUsedByAnotherProject(db, rows, folder, exceptId);
}

void ProjectFolderKind::deleteIfFree(SqliteConnection& db, const QString& folder, qint64 exceptId) const {
  // The check answers false for an empty folder, so without the isEmpty() test an empty path would
  // go on to the delete.
  if (folder.isEmpty() || takenByAnother(db, folder, exceptId)) return;
  AppPaths::deleteProjectDirAtPathIfExists(kind, folder);
}

void ProjectFolderKind::prepareCreation(SqliteConnection& db, const QString& name) const {
  AppPaths::ensureProjectsRootExists(kind);
  // There is no row to leave out yet; -1 takes the place of its id so that the existing rows
  // count.
  deleteIfFree(db, AppPaths::legacyProjectPath(kind, name), -1);
}

QString ProjectFolderKind::freshIdFolder(SqliteConnection& db, qint64 id) const {
  const QString folder = AppPaths::projectPathById(kind, id);
  // A left-over folder of that id is emptied, unless an older row keeps its
  // files there.
  if (takenByAnother(db, folder, id)) {
    throw FileSystemError(QStringLiteral("项目文件夹已被其他项目使用: ") + folder);
  }
  AppPaths::prepareFreshProjectDirectory(folder);
  if (ensureSubdirs) ensureSubdirs(folder);
  return folder;
}

QString ProjectFolderKind::folderAfterRename(SqliteConnection& db, qint64 id, const QString& currentPath,
                                             const QString& newName) const {
  if (AppPaths::isIdBasedProjectPath(kind, currentPath) || currentPath == AppPaths::projectPathById(kind, id)) {
    return currentPath;
  }
  const QString target = AppPaths::legacyProjectPath(kind, newName);
  if (target == currentPath) return target;
  if (QFileInfo(currentPath).isDir()) {
    // exists() follows links and is false for a dangling one, so isSymLink() is asked as well.
    // Whatever is there must go first, because the rename below does not replace an existing
    // target.
    if (QFileInfo::exists(target) || QFileInfo(target).isSymLink()) {
      if (takenByAnother(db, target, id)) {
        throw FileSystemError(QStringLiteral("目标文件夹已被其他项目使用: ") + target);
      }
      AppPaths::deleteProjectDirAtPathIfExists(kind, target);
    }
    if (!QDir().rename(currentPath, target)) throw FileSystemError(QStringLiteral("无法移动项目目录: ") + currentPath);
  } else if (!QFileInfo::exists(target) && !QDir().mkpath(target)) {
    throw FileSystemError(QStringLiteral("无法创建目录: ") + target);
  }
  return target;
}

void ProjectFolderKind::deleteFolders(SqliteConnection& db, qint64 id, const QString& storedPath,
                                      const QString& name) const {
  // Passing the row's own id keeps its own claim from blocking the delete, whether or not the row
  // is still in the table.
  deleteIfFree(db, storedPath, id);
  deleteIfFree(db, AppPaths::projectPathById(kind, id), id);
  deleteIfFree(db, AppPaths::legacyProjectPath(kind, name), id);
}

}  // namespace zv
