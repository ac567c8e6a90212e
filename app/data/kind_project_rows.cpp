/*
 * Keeps a project's row and its folder on disk in step through creation, recounting, deletion and
 * renaming. Each step that empties or removes a folder first asks kindProjectFolderTaken whether
 * another row uses it, exempting the project's own id once it has one. A database rollback does
 * not reach the disk, so the order of folder and row steps matters.
 */
#include "data/kind_project_rows.h"

#include <QDir>
#include <QFileInfo>

namespace zv {

namespace {

// The lambda copies the kind instead of holding t by reference, so it does not depend on t's
// lifetime. It ignores its third argument.
ProjectFolderRows kindFolderRows(const KindProjectTable& t) {
  const ProjectKind kind = t.kind;
  return {t.projects, [kind](qint64 id, const QString& name, const QString&) {
            return AppPaths::resolveProjectPath(kind, id, name);
          }};
}

}  // namespace

bool kindProjectFolderTaken(SqliteConnection& db, const KindProjectTable& t, const QString& folder, qint64 exceptId) {
  return folderUsedByAnotherProject(db, kindFolderRows(t), folder, exceptId);
}

void deleteKindProjectFolderIfFree(SqliteConnection& db, const KindProjectTable& t, const QString& folder,
                                   qint64 exceptId) {
  if (folder.isEmpty() || kindProjectFolderTaken(db, t, folder, exceptId)) return;
  AppPaths::deleteProjectDirAtPathIfExists(t.kind, folder);
}

qint64 insertKindProjectInFreshFolder(SqliteConnection& db, const KindProjectTable& t, const QString& name,
                                      QVariantMap columns) {
  AppPaths::ensureProjectsRootExists(t.kind);
  // The new project has no row yet, so -1 is passed as the id to exempt.
  deleteKindProjectFolderIfFree(db, t, AppPaths::legacyProjectPath(t.kind, name), -1);
  const qint64 now = QDateTime::currentMSecsSinceEpoch();
  // insert() replaces an equal key, so these five values win over any the caller put in columns.
  columns.insert(QStringLiteral("name"), name);
  columns.insert(QStringLiteral("path"), QString());
  columns.insert(QStringLiteral("created_at"), now);
  columns.insert(QStringLiteral("updated_at"), now);
  columns.insert(QStringLiteral("image_count"), 0);
  // A refused or failed folder takes its row back with it.
  return db.transaction([&] {
    // The folder is derived from the id, so the row has to exist first; its path stays empty until
    // the UPDATE below.
    const qint64 id = db.insert(t.projects, columns);
    const QString folder = AppPaths::projectPathById(t.kind, id);
    // A left-over folder of that id is emptied, unless an older row keeps
    // its files there.
    if (kindProjectFolderTaken(db, t, folder, id)) {
      throw FileSystemError(QStringLiteral("项目文件夹已被其他项目使用: ") + folder);
    }
    AppPaths::prepareFreshProjectDirectory(folder);
    if (t.ensureSubdirs) t.ensureSubdirs(folder);
    db.execute(
        QStringLiteral("UPDATE %1 SET path = ? WHERE id = ?").arg(SqliteConnection::checkedIdentifier(t.projects)),
        {folder, id});
    return id;
  });
}

void updateKindProjectStats(SqliteConnection& db, const KindProjectTable& t, qint64 projectId) {
  // A full recount, not a step up or down, so repeated calls agree. Table names cannot be bound
  // with ?, hence checkedIdentifier before they enter the SQL.
  const qint64 count =
      db.queryValue(QStringLiteral("SELECT COUNT(*) as count FROM %1 WHERE project_id = ?")
                        .arg(SqliteConnection::checkedIdentifier(t.images)),
                    {projectId})
          .toLongLong();
  db.execute(QStringLiteral("UPDATE %1 SET image_count = ?, updated_at = ? WHERE id = ?")
                 .arg(SqliteConnection::checkedIdentifier(t.projects)),
             {count, QDateTime::currentMSecsSinceEpoch(), projectId});
}

void deleteKindProjectFoldersAndRow(SqliteConnection& db, const KindProjectTable& t, qint64 id, const QString& name,
                                    const QString& path) {
  // Folders go before the row: if one of these calls throws, the row is still there and the
  // deletion can be repeated.
  deleteKindProjectFolderIfFree(db, t, path, id);
  deleteKindProjectFolderIfFree(db, t, AppPaths::projectPathById(t.kind, id), id);
  deleteKindProjectFolderIfFree(db, t, AppPaths::legacyProjectPath(t.kind, name), id);
  const QString sql =
      QStringLiteral("DELETE FROM %1 WHERE id = ?").arg(SqliteConnection::checkedIdentifier(t.projects));
  db.transaction([&] { db.execute(sql, {id}); });
}

// An empty result makes renameKindProject write the name without a new path; a returned path is
// stored together with the name.
std::optional<QString> moveKindProjectFolderForRename(SqliteConnection& db, const KindProjectTable& t, qint64 id,
                                                      const QString& path, const QString& newName) {
  if (AppPaths::isIdBasedProjectPath(t.kind, path) || path == AppPaths::projectPathById(t.kind, id)) {
    return std::nullopt;
  }
  const QString target = AppPaths::legacyProjectPath(t.kind, newName);
  if (target == path) return target;
  if (QFileInfo(path).isDir()) {
    // exists() follows links and is false for a dangling one, which isSymLink() catches. Whatever
    // sits at the target has to go before the move, as QDir::rename does not replace a filled
    // folder.
    if (QFileInfo::exists(target) || QFileInfo(target).isSymLink()) {
      if (kindProjectFolderTaken(db, t, target, id)) {
        throw FileSystemError(QStringLiteral("目标文件夹已被其他项目使用: ") + target);
      }
      AppPaths::deleteProjectDirAtPathIfExists(t.kind, target);
    }
    if (!QDir().rename(path, target)) throw FileSystemError(QStringLiteral("无法移动项目目录: ") + path);
  } else if (!QFileInfo::exists(target) && !QDir().mkpath(target)) {
    throw FileSystemError(QStringLiteral("无法创建目录: ") + target);
  }
  return target;
}

}  // namespace zv
