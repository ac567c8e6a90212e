#include "data/group_photo_roster/gpr_project_repository.h"

#include <QDir>
#include <QFileInfo>

#include "data/database.h"
#include "data/face_cluster/fc_sql.h"
#include "data/project_folder_use.h"
#include "utils/app_paths.h"
#include "utils/data_errors.h"

namespace zv {

namespace {

std::optional<GprProject> readGprProject(SqliteConnection& c, qint64 id) {
  const auto rows = c.query(QStringLiteral("SELECT * FROM gpr_projects WHERE id = ?"), {id});
  if (rows.isEmpty()) return std::nullopt;
  return GprProject::fromMap(rows.first());
}

int writeGprProject(SqliteConnection& c, const GprProject& p) {
  QVariantMap values = p.toMap();
  values.remove(QStringLiteral("id"));
  return c.update(QStringLiteral("gpr_projects"), values, QStringLiteral("id = ?"), {p.id});
}

GprProject gprWithResolvedPath(SqliteConnection& c, const GprProject& p) {
  const QString resolved = AppPaths::resolveGprProjectPath(p.id, p.name);
  if (resolved == p.path) return p;
  GprProject moved = p.copyWith(std::nullopt, resolved);
  writeGprProject(c, moved);
  return moved;
}

QString gprCleanFolder(const QString& path) { return QDir::cleanPath(QDir(path).absolutePath()); }

// Whether another project row keeps its files in `folder`: its stored
// path, or for a row without one the folder it resolves to.
ProjectFolderRows gprFolderRows() {
  return {QStringLiteral("gpr_projects"), [](qint64 id, const QString& name, const QString& stored) {
            return stored.isEmpty() ? AppPaths::resolveGprProjectPath(id, name) : QString();
          }};
}

void gprDeleteNameFolderIfFree(SqliteConnection& c, const QString& name, qint64 exceptId) {
  if (!folderUsedByAnotherProject(c, gprFolderRows(), AppPaths::getGprProjectPath(name), exceptId)) {
    AppPaths::deleteGprProjectDataDirByNameIfExists(name);
  }
}

void gprPrepareProjectDirectory(const QString& folder) {
  AppPaths::prepareFreshProjectDirectory(folder);
  const QString idPhotos = AppPaths::getGprIdPhotosDir(folder);
  if (!QDir().mkpath(idPhotos)) throw FileSystemError(QStringLiteral("无法创建人像照片文件夹: ") + idPhotos);
}

// Moves stored paths that begin with the old folder to the new one.
void gprRewriteStoredPaths(SqliteConnection& c, const QString& newFolder, const QString& oldFolder, qint64 projectId) {
  for (const char* table : {"gpr_group_image", "gpr_id_image"}) {
    const QString t = QLatin1String(table);
    for (const QVariantMap& row :
         c.query(QStringLiteral("SELECT id, stored_path FROM %1 WHERE project_id = ?").arg(t), {projectId})) {
      const QString stored = row.value("stored_path").toString();
      if (!stored.startsWith(oldFolder + QLatin1Char('/'))) continue;
      c.execute(QStringLiteral("UPDATE %1 SET stored_path = ? WHERE id = ?").arg(t),
                {newFolder + stored.mid(oldFolder.size()), row.value("id")});
    }
  }
}

}  // namespace

GprProjectRepository::GprProjectRepository(AppDatabase& db) : db_(db) {}
GprProjectRepository::GprProjectRepository() : db_(AppDatabase::instance()) {}

QFuture<QList<GprProject>> GprProjectRepository::getAllProjects() {
  return db_.runWrite([](SqliteConnection& c) {
    QList<GprProject> out;
    for (const QVariantMap& row : c.query(QStringLiteral("SELECT * FROM gpr_projects ORDER BY created_at DESC"))) {
      out << gprWithResolvedPath(c, GprProject::fromMap(row));
    }
    return out;
  });
}

QFuture<std::optional<GprProject>> GprProjectRepository::getProject(qint64 id) {
  return db_.runWrite([id](SqliteConnection& c) -> std::optional<GprProject> {
    const std::optional<GprProject> p = readGprProject(c, id);
    if (!p) return std::nullopt;
    return gprWithResolvedPath(c, *p);
  });
}

QFuture<int> GprProjectRepository::updateProject(GprProject project) {
  return db_.runWrite([project](SqliteConnection& c) { return writeGprProject(c, project); });
}

QFuture<void> GprProjectRepository::updateProjectStats(qint64 projectId) {
  return db_.runWrite([projectId](SqliteConnection& c) {
    const qint64 photos =
        c.queryValue(QStringLiteral("SELECT COUNT(*) as c FROM gpr_id_image WHERE project_id = ?"), {projectId})
            .toLongLong();
    const qint64 faces =
        c.queryValue(QStringLiteral("SELECT COUNT(*) as c FROM gpr_group_face WHERE project_id = ?"), {projectId})
            .toLongLong();
    c.execute(QStringLiteral("UPDATE gpr_projects SET id_photo_count = ?, group_face_count = ?, updated_at = ? "
                             "WHERE id = ?"),
              {photos, faces, fc::nowMs(), projectId});
  });
}

QFuture<qint64> GprProjectRepository::createProject(QString name) {
  return db_.runWrite([name](SqliteConnection& c) {
    AppPaths::ensureGprProjectsRootExists();
    gprDeleteNameFolderIfFree(c, name, -1);
    const qint64 now = fc::nowMs();
    const qint64 id = c.insert(QStringLiteral("gpr_projects"), {{"name", name},
                                                                {"description", QVariant()},
                                                                {"path", QString()},
                                                                {"created_at", now},
                                                                {"updated_at", now},
                                                                {"id_photo_count", 0},
                                                                {"group_face_count", 0}});
    const QString folder = AppPaths::getGprProjectPathById(id);
    gprPrepareProjectDirectory(folder);
    c.execute(QStringLiteral("UPDATE gpr_projects SET path = ? WHERE id = ?"), {folder, id});
    return id;
  });
}

QFuture<void> GprProjectRepository::renameProject(qint64 id, QString newName) {
  return db_.runWrite([id, newName](SqliteConnection& c) {
    const std::optional<GprProject> read = readGprProject(c, id);
    if (!read) return;
    const GprProject p = gprWithResolvedPath(c, *read);
    if (p.name == newName) return;
    if (AppPaths::isGprProjectIdBasedPath(p.path) || p.path == AppPaths::getGprProjectPathById(id)) {
      writeGprProject(c, p.copyWith(newName, std::nullopt, fc::nowMs()));
      return;
    }
    QString target = AppPaths::getGprProjectPath(newName);
    if (gprCleanFolder(target) != gprCleanFolder(p.path)) {
      if (QFileInfo(p.path).isDir()) {
        if (QFileInfo::exists(target)) throw FileSystemError(QStringLiteral("目标文件夹已存在: ") + target);
        if (!QDir().rename(p.path, target)) throw FileSystemError(QStringLiteral("无法移动项目目录: ") + p.path);
      } else {
        // The legacy folder is gone: the project moves to its id folder.
        target = AppPaths::getGprProjectPathById(id);
        if (!QDir().mkpath(AppPaths::getGprIdPhotosDir(target))) {
          throw FileSystemError(QStringLiteral("无法创建目录: ") + target);
        }
      }
    }
    writeGprProject(c, p.copyWith(newName, target, fc::nowMs()));
    if (target != p.path) gprRewriteStoredPaths(c, target, p.path, id);
  });
}

QFuture<int> GprProjectRepository::deleteProject(qint64 id) {
  return db_.runWrite([id](SqliteConnection& c) {
    const std::optional<GprProject> p = readGprProject(c, id);
    if (!p) return 0;
    if (!p->path.isEmpty() && !folderUsedByAnotherProject(c, gprFolderRows(), p->path, id)) {
      AppPaths::deleteGprProjectDirAtPathIfExists(p->path);
    }
    AppPaths::deleteGprProjectDataDirByIdIfExists(id);
    gprDeleteNameFolderIfFree(c, p->name, id);
    c.transaction([&] { c.execute(QStringLiteral("DELETE FROM gpr_projects WHERE id = ?"), {id}); });
    return 1;
  });
}

}  // namespace zv
