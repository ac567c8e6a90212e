#include "data/portrait_retouch/pr_project_repository.h"

#include "data/project_folder_use.h"
#include "utils/app_paths.h"
#include "utils/data_errors.h"
#include "utils/export_name.h"
#include "utils/import_path_filter.h"
#include "utils/raw_preview_cache_files.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>

namespace zv {

namespace {

qint64 prNowMs() { return QDateTime::currentMSecsSinceEpoch(); }

std::optional<PrProject> readProject(SqliteConnection& db, qint64 id) {
  const QList<QVariantMap> rows = db.query(QStringLiteral("SELECT * FROM pr_projects WHERE id = ?"), {id});
  if (rows.isEmpty()) return std::nullopt;
  return PrProject::fromMap(rows.first());
}

int writeProject(SqliteConnection& db, const PrProject& p) {
  QVariantMap values = p.toMap();
  values.remove(QStringLiteral("id"));
  // The photo count is the rows' (updateProjectStats): a page's copy of the
  // project read before an import must not write an old count back.
  values.remove(QStringLiteral("image_count"));
  return db.update(QStringLiteral("pr_projects"), values, QStringLiteral("id = ?"), {p.id});
}

PrProject withResolvedPath(SqliteConnection& db, const PrProject& p) {
  const QString resolved = AppPaths::resolvePrProjectPath(p.id, p.name);
  if (resolved == p.path) return p;
  const PrProject moved = p.copyWith({.path = resolved});
  writeProject(db, moved);
  return moved;
}

// An older row may still point at a folder by name: a folder some other
// project resolves to (or still records) is never removed or replaced.
ProjectFolderRows prFolderRows() {
  return {QStringLiteral("pr_projects"),
          [](qint64 id, const QString& name, const QString&) { return AppPaths::resolvePrProjectPath(id, name); }};
}

void deleteFolderIfFree(SqliteConnection& db, const QString& folder, qint64 exceptId) {
  if (folder.isEmpty() || folderUsedByAnotherProject(db, prFolderRows(), folder, exceptId)) return;
  AppPaths::deletePrProjectDirAtPathIfExists(folder);
}

QList<qint64> rawImageIds(SqliteConnection& db, qint64 projectId) {
  QList<qint64> ids;
  for (const QVariantMap& row :
       db.query(QStringLiteral("SELECT id, path FROM pr_images WHERE project_id = ?"), {projectId})) {
    if (isCameraRawPath(row.value(QStringLiteral("path")).toString())) {
      ids << row.value(QStringLiteral("id")).toLongLong();
    }
  }
  return ids;
}

}  // namespace

PrProjectRepository::PrProjectRepository(AppDatabase& database) : database_(database) {}

QFuture<QList<PrProject>> PrProjectRepository::getAllProjects() {
  return database_.runWrite([](SqliteConnection& db) {
    QList<PrProject> out;
    for (const QVariantMap& row : db.query(QStringLiteral("SELECT * FROM pr_projects ORDER BY created_at DESC"))) {
      out << withResolvedPath(db, PrProject::fromMap(row));
    }
    return out;
  });
}

QFuture<std::optional<PrProject>> PrProjectRepository::getProject(qint64 id) {
  return database_.runWrite([id](SqliteConnection& db) -> std::optional<PrProject> {
    const std::optional<PrProject> p = readProject(db, id);
    if (!p) return std::nullopt;
    return withResolvedPath(db, *p);
  });
}

QFuture<int> PrProjectRepository::updateProject(PrProject project) {
  return database_.runWrite([project](SqliteConnection& db) { return writeProject(db, project); });
}

QFuture<void> PrProjectRepository::updateProjectStats(qint64 projectId) {
  return database_.runWrite([projectId](SqliteConnection& db) {
    const qint64 count =
        db.queryValue(QStringLiteral("SELECT COUNT(*) as count FROM pr_images WHERE project_id = ?"), {projectId})
            .toLongLong();
    db.execute(QStringLiteral("UPDATE pr_projects SET image_count = ?, updated_at = ? WHERE id = ?"),
               {count, prNowMs(), projectId});
  });
}

QFuture<qint64> PrProjectRepository::createProject(QString name) {
  return database_.runWrite([name](SqliteConnection& db) {
    AppPaths::ensurePrProjectsRootExists();
    deleteFolderIfFree(db, AppPaths::getPrProjectPath(name), -1);
    const qint64 now = prNowMs();
    const qint64 id = db.insert(QStringLiteral("pr_projects"), {{"name", name},
                                                                {"path", QString()},
                                                                {"created_at", now},
                                                                {"updated_at", now},
                                                                {"image_count", 0},
                                                                {"current_selected_image_id", 0},
                                                                {"current_panel", 1},
                                                                {"realtime_color_adjust", 0}});
    const QString folder = AppPaths::getPrProjectPathById(id);
    AppPaths::prepareFreshProjectDirectory(folder);
    db.execute(QStringLiteral("UPDATE pr_projects SET path = ? WHERE id = ?"), {folder, id});
    return id;
  });
}

QFuture<void> PrProjectRepository::renameProject(qint64 id, QString newName) {
  return database_.runWrite([id, newName](SqliteConnection& db) {
    const std::optional<PrProject> read = readProject(db, id);
    if (!read) return;
    const PrProject p = withResolvedPath(db, *read);
    if (p.name == newName) return;
    if (AppPaths::isPrProjectIdBasedPath(p.path) || p.path == AppPaths::getPrProjectPathById(id)) {
      writeProject(db, p.copyWith({.name = newName, .updatedAt = prNowMs()}));
      return;
    }
    const QString target = AppPaths::getPrProjectPath(newName);
    if (target != p.path) {
      if (QFileInfo(p.path).isDir()) {
        if (QFileInfo::exists(target) || QFileInfo(target).isSymLink()) {
          if (folderUsedByAnotherProject(db, prFolderRows(), target, id)) {
            throw FileSystemError(QStringLiteral("目标文件夹已被其他项目使用: ") + target);
          }
          AppPaths::deletePrProjectDirAtPathIfExists(target);
        }
        if (!QDir().rename(p.path, target)) throw FileSystemError(QStringLiteral("无法移动项目目录: ") + p.path);
      } else if (!QFileInfo::exists(target) && !QDir().mkpath(target)) {
        throw FileSystemError(QStringLiteral("无法创建目录: ") + target);
      }
    }
    writeProject(db, p.copyWith({.name = newName, .path = target, .updatedAt = prNowMs()}));
  });
}

QFuture<int> PrProjectRepository::deleteProject(qint64 id) {
  return database_.runWrite([id](SqliteConnection& db) {
    const std::optional<PrProject> read = readProject(db, id);
    if (!read) return 0;
    const PrProject p = withResolvedPath(db, *read);
    const QList<qint64> raws = rawImageIds(db, id);
    if (!raws.isEmpty() && !p.path.isEmpty()) {
      evictCameraRawPreviewCacheForImageIds(raws, QDir(p.path).filePath(QStringLiteral("cache")));
    }
    deleteFolderIfFree(db, p.path, id);
    deleteFolderIfFree(db, AppPaths::getPrProjectPathById(id), id);
    deleteFolderIfFree(db, AppPaths::getPrProjectPath(p.name), id);
    db.transaction([&] { db.execute(QStringLiteral("DELETE FROM pr_projects WHERE id = ?"), {id}); });
    return 1;
  });
}

}  // namespace zv
