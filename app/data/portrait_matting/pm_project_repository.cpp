#include "data/portrait_matting/pm_project_repository.h"

#include "data/project_folder_moves.h"
#include "utils/app_paths.h"

#include <QDateTime>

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

const ProjectFolderKind& pmFolders() {
  static const ProjectFolderKind kind{ProjectKind::Pm, QStringLiteral("pm_projects"), &AppPaths::ensurePmProjectSubdirs};
  return kind;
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
    pmFolders().prepareCreation(db, name);
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    const qint64 id = db.insert(QStringLiteral("pm_projects"), {{"name", name},
                                                                {"path", QString()},
                                                                {"created_at", now},
                                                                {"updated_at", now},
                                                                {"image_count", 0},
                                                                {"current_selected_image_id", 0}});
    const QString folder = pmFolders().freshIdFolder(db, id);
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
    const QString target = pmFolders().folderAfterRename(db, id, p.path, newName);
    writePmProject(db, p.copyWith({.name = newName, .path = target, .updatedAt = now}));
  });
}

QFuture<int> PmProjectRepository::deleteProject(qint64 id) {
  return database_.runWrite([id](SqliteConnection& db) {
    const std::optional<PmProject> read = readPmProject(db, id);
    if (!read) return 0;
    const PmProject p = pmWithResolvedPath(db, *read);
    pmFolders().deleteFolders(db, id, p.path, p.name);
    db.transaction([&] { db.execute(QStringLiteral("DELETE FROM pm_projects WHERE id = ?"), {id}); });
    return 1;
  });
}

}  // namespace zv
