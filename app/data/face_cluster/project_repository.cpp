#include "data/face_cluster/project_repository.h"

#include "data/database.h"
#include "data/face_cluster/fc_sql.h"
#include "data/project_folder_use.h"
#include "utils/app_paths.h"
#include "utils/data_errors.h"

#include <QDir>
#include <QFileInfo>

namespace zv::fc {

namespace {

std::optional<Project> readProject(SqliteConnection& c, qint64 id) {
  const auto rows = c.query(QStringLiteral("SELECT * FROM fc_projects WHERE id = ?"), {id});
  if (rows.isEmpty()) return std::nullopt;
  return Project::fromMap(rows.first());
}

int writeProject(SqliteConnection& c, const Project& p) {
  QVariantMap values = p.toMap();
  values.remove(QStringLiteral("id"));
  return c.update(QStringLiteral("fc_projects"), values, QStringLiteral("id = ?"), {p.id});
}

Project withResolvedPath(SqliteConnection& c, const Project& p) {
  const QString resolved = AppPaths::resolveFcProjectPath(p.id, p.name);
  if (resolved == p.path) return p;
  Project moved = p.copyWith(std::nullopt, resolved);
  writeProject(c, moved);
  return moved;
}

QString cleanFolder(const QString& path) { return QDir::cleanPath(QDir(path).absolutePath()); }

// A legacy name folder may be removed only when no other project row keeps
// its files there (two names can clean to one folder).
ProjectFolderRows fcFolderRows() {
  return {QStringLiteral("fc_projects"), [](qint64, const QString& name, const QString& stored) {
            return stored.isEmpty() ? AppPaths::getProjectPath(name) : QString();
          }};
}

void deleteLegacyFolderIfFree(SqliteConnection& c, const QString& name, qint64 exceptId) {
  const QString folder = AppPaths::getProjectPath(name);
  if (!folderUsedByAnotherProject(c, fcFolderRows(), folder, exceptId)) AppPaths::deleteFcProjectDataDirByNameIfExists(name);
}

}  // namespace

ProjectRepository::ProjectRepository(AppDatabase& db) : db_(db) {}
ProjectRepository::ProjectRepository() : db_(AppDatabase::instance()) {}

QFuture<QList<Project>> ProjectRepository::getAllProjects() {
  return db_.runWrite([](SqliteConnection& c) {
    QList<Project> out;
    for (const QVariantMap& row : c.query(QStringLiteral("SELECT * FROM fc_projects ORDER BY created_at DESC"))) {
      out << withResolvedPath(c, Project::fromMap(row));
    }
    return out;
  });
}

QFuture<std::optional<Project>> ProjectRepository::getProject(qint64 id) {
  return db_.runWrite([id](SqliteConnection& c) -> std::optional<Project> {
    std::optional<Project> p = readProject(c, id);
    if (!p) return std::nullopt;
    return withResolvedPath(c, *p);
  });
}

QFuture<int> ProjectRepository::updateProject(Project project) {
  return db_.runWrite([project](SqliteConnection& c) { return writeProject(c, project); });
}

QFuture<void> ProjectRepository::updateProjectStats(qint64 projectId) {
  return db_.runWrite([projectId](SqliteConnection& c) {
    const qint64 images =
        c.queryValue(QStringLiteral("SELECT COUNT(*) FROM fc_images WHERE project_id = ? AND is_deleted = 0"), {projectId})
            .toLongLong();
    const qint64 clusters =
        c.queryValue(QStringLiteral("SELECT COUNT(*) FROM fc_clusters WHERE project_id = ?"), {projectId}).toLongLong();
    const qint64 persons =
        c.queryValue(QStringLiteral("SELECT COUNT(*) FROM fc_clusters WHERE project_id = ? AND is_isolated = 0"),
                     {projectId})
            .toLongLong();
    c.execute(QStringLiteral("UPDATE fc_projects SET image_count = ?, cluster_count = ?, person_count = ?, "
                             "updated_at = ? WHERE id = ?"),
              {images, clusters, persons, nowMs(), projectId});
  });
}

QFuture<qint64> ProjectRepository::createProject(QString name, std::optional<QString> description) {
  return db_.runWrite([name, description](SqliteConnection& c) {
    AppPaths::ensureProjectsRootExists();
    deleteLegacyFolderIfFree(c, name, -1);
    const qint64 now = nowMs();
    const qint64 id = c.insert(QStringLiteral("fc_projects"),
                               {{"name", name},
                                {"description", description ? QVariant(*description) : QVariant()},
                                {"path", QString()},
                                {"created_at", now},
                                {"updated_at", now},
                                {"image_count", 0},
                                {"person_count", 0},
                                {"cluster_count", 0},
                                {"is_clustered", 0},
                                {"is_file_name_auto_named", 0},
                                {"is_scene_split", 0}});
    const QString folder = AppPaths::getFcProjectPathById(id);
    AppPaths::prepareFreshProjectDirectory(folder);
    c.execute(QStringLiteral("UPDATE fc_projects SET path = ? WHERE id = ?"), {folder, id});
    return id;
  });
}

QFuture<void> ProjectRepository::renameProject(qint64 id, QString newName) {
  return db_.runWrite([id, newName](SqliteConnection& c) {
    std::optional<Project> read = readProject(c, id);
    if (!read) return;
    const Project p = withResolvedPath(c, *read);
    if (p.name == newName) return;
    if (AppPaths::isFcProjectIdBasedPath(p.path) || p.path == AppPaths::getFcProjectPathById(id)) {
      writeProject(c, p.copyWith(newName, std::nullopt, nowMs()));
      return;
    }
    const QString target = AppPaths::getProjectPath(newName);
    if (cleanFolder(target) != cleanFolder(p.path)) {
      if (QFileInfo(p.path).isDir()) {
        if (QFileInfo::exists(target)) {
          if (folderUsedByAnotherProject(c, fcFolderRows(), target, id)) {
            throw FileSystemError(QStringLiteral("目标文件夹已被其他项目使用: ") + target);
          }
          AppPaths::deleteFcProjectDirAtPathIfExists(target);
        }
        if (!QDir().rename(p.path, target)) throw FileSystemError(QStringLiteral("无法移动项目目录: ") + p.path);
      } else if (!QFileInfo::exists(target)) {
        if (!QDir().mkpath(target)) throw FileSystemError(QStringLiteral("无法创建目录: ") + target);
      }
    }
    writeProject(c, p.copyWith(newName, target, nowMs()));
  });
}

QFuture<int> ProjectRepository::deleteProject(qint64 id) {
  return db_.runWrite([id](SqliteConnection& c) {
    std::optional<Project> p = readProject(c, id);
    if (!p) return 0;
    if (!folderUsedByAnotherProject(c, fcFolderRows(), p->path, id)) AppPaths::deleteFcProjectDirAtPathIfExists(p->path);
    AppPaths::deleteFcProjectDataDirByIdIfExists(id);
    deleteLegacyFolderIfFree(c, p->name, id);
    c.transaction([&] { c.execute(QStringLiteral("DELETE FROM fc_projects WHERE id = ?"), {id}); });
    return 1;
  });
}

QFuture<void> ProjectRepository::updateFileNameAutoNamedFlag(qint64 projectId, bool flag) {
  return db_.runWrite([projectId, flag](SqliteConnection& c) {
    c.execute(QStringLiteral("UPDATE fc_projects SET is_file_name_auto_named = ?, updated_at = ? WHERE id = ?"),
              {flag ? 1 : 0, nowMs(), projectId});
  });
}

}  // namespace zv::fc
