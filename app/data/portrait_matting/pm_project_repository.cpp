#include "data/portrait_matting/pm_project_repository.h"

#include "data/project_folder_use.h"
#include "utils/app_paths.h"
#include "utils/data_errors.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>

namespace zv {

namespace {

std::optional<PmProject> readPmProject(SqliteConnection& db, qint64 id) {
  const QList<QVariantMap> rows = db.query(QStringLiteral("SELECT * FROM pm_projects WHERE id = ?"), {id});
  if (rows.isEmpty()) return std::nullopt;
  return PmProject::fromMap(rows.first());
}

int writePmProject(SqliteConnection& db, const PmProject& p) {
  QVariantMap values = p.toMap();
  values.remove(QStringLiteral("id"));
  values.remove(QStringLiteral("image_count"));
  return db.update(QStringLiteral("pm_projects"), values, QStringLiteral("id = ?"), {p.id});
}

PmProject pmWithResolvedPath(SqliteConnection& db, const PmProject& p) {
  const QString resolved = AppPaths::resolvePmProjectPath(p.id, p.name);
  if (resolved == p.path) return p;
  const PmProject moved = p.copyWith({.path = resolved});
  writePmProject(db, moved);
  return moved;
}

ProjectFolderRows pmFolderRows() {
  return {QStringLiteral("pm_projects"),
          [](qint64 id, const QString& name, const QString&) { return AppPaths::resolvePmProjectPath(id, name); }};
}

bool pmFolderTaken(SqliteConnection& db, const QString& folder, qint64 exceptId) {
  return folderUsedByAnotherProject(db, pmFolderRows(), folder, exceptId);
}

void deletePmFolderIfFree(SqliteConnection& db, const QString& folder, qint64 exceptId) {
  if (folder.isEmpty() || pmFolderTaken(db, folder, exceptId)) return;
  AppPaths::deletePmProjectDirAtPathIfExists(folder);
}

}  // namespace

PmProjectRepository::PmProjectRepository(AppDatabase& database) : database_(database) {}

QFuture<QList<PmProject>> PmProjectRepository::getAllProjects() {
  return database_.runWrite([](SqliteConnection& db) {
    QList<PmProject> out;
    for (const QVariantMap& row : db.query(QStringLiteral("SELECT * FROM pm_projects ORDER BY created_at DESC"))) {
      out << pmWithResolvedPath(db, PmProject::fromMap(row));
    }
    return out;
  });
}

QFuture<std::optional<PmProject>> PmProjectRepository::getProject(qint64 id) {
  return database_.runWrite([id](SqliteConnection& db) -> std::optional<PmProject> {
    const std::optional<PmProject> p = readPmProject(db, id);
    if (!p) return std::nullopt;
    return pmWithResolvedPath(db, *p);
  });
}

QFuture<int> PmProjectRepository::updateProject(PmProject project) {
  return database_.runWrite([project](SqliteConnection& db) { return writePmProject(db, project); });
}

QFuture<void> PmProjectRepository::updateProjectStats(qint64 projectId) {
  return database_.runWrite([projectId](SqliteConnection& db) {
    const qint64 count =
        db.queryValue(QStringLiteral("SELECT COUNT(*) as count FROM pm_images WHERE project_id = ?"), {projectId})
            .toLongLong();
    db.execute(QStringLiteral("UPDATE pm_projects SET image_count = ?, updated_at = ? WHERE id = ?"),
               {count, QDateTime::currentMSecsSinceEpoch(), projectId});
  });
}

QFuture<qint64> PmProjectRepository::createProject(QString name) {
  return database_.runWrite([name](SqliteConnection& db) {
    AppPaths::ensurePmProjectsRootExists();
    deletePmFolderIfFree(db, AppPaths::getPmProjectPath(name), -1);
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    const qint64 id = db.insert(QStringLiteral("pm_projects"), {{"name", name},
                                                                {"path", QString()},
                                                                {"created_at", now},
                                                                {"updated_at", now},
                                                                {"image_count", 0},
                                                                {"current_selected_image_id", 0}});
    const QString folder = AppPaths::getPmProjectPathById(id);
    // A left-over folder of that id is emptied, unless an older row keeps
    // its files there.
    if (pmFolderTaken(db, folder, id)) {
      throw FileSystemError(QStringLiteral("项目文件夹已被其他项目使用: ") + folder);
    }
    AppPaths::prepareFreshProjectDirectory(folder);
    AppPaths::ensurePmProjectSubdirs(folder);
    db.execute(QStringLiteral("UPDATE pm_projects SET path = ? WHERE id = ?"), {folder, id});
    return id;
  });
}

QFuture<void> PmProjectRepository::renameProject(qint64 id, QString newName) {
  return database_.runWrite([id, newName](SqliteConnection& db) {
    const std::optional<PmProject> read = readPmProject(db, id);
    if (!read) return;
    const PmProject p = pmWithResolvedPath(db, *read);
    if (p.name == newName) return;
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    if (AppPaths::isPmProjectIdBasedPath(p.path) || p.path == AppPaths::getPmProjectPathById(id)) {
      writePmProject(db, p.copyWith({.name = newName, .updatedAt = now}));
      return;
    }
    const QString target = AppPaths::getPmProjectPath(newName);
    if (target != p.path) {
      if (QFileInfo(p.path).isDir()) {
        if (QFileInfo::exists(target) || QFileInfo(target).isSymLink()) {
          if (pmFolderTaken(db, target, id)) {
            throw FileSystemError(QStringLiteral("目标文件夹已被其他项目使用: ") + target);
          }
          AppPaths::deletePmProjectDirAtPathIfExists(target);
        }
        if (!QDir().rename(p.path, target)) throw FileSystemError(QStringLiteral("无法移动项目目录: ") + p.path);
      } else if (!QFileInfo::exists(target) && !QDir().mkpath(target)) {
        throw FileSystemError(QStringLiteral("无法创建目录: ") + target);
      }
    }
    writePmProject(db, p.copyWith({.name = newName, .path = target, .updatedAt = now}));
  });
}

QFuture<int> PmProjectRepository::deleteProject(qint64 id) {
  return database_.runWrite([id](SqliteConnection& db) {
    const std::optional<PmProject> read = readPmProject(db, id);
    if (!read) return 0;
    const PmProject p = pmWithResolvedPath(db, *read);
    deletePmFolderIfFree(db, p.path, id);
    deletePmFolderIfFree(db, AppPaths::getPmProjectPathById(id), id);
    deletePmFolderIfFree(db, AppPaths::getPmProjectPath(p.name), id);
    db.transaction([&] { db.execute(QStringLiteral("DELETE FROM pm_projects WHERE id = ?"), {id}); });
    return 1;
  });
}

}  // namespace zv
