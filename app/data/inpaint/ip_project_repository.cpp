#include "data/inpaint/ip_project_repository.h"

#include "data/project_folder_moves.h"
#include "utils/app_paths.h"

#include <QDateTime>

namespace zv {

namespace {

std::optional<IpProject> readIpProject(SqliteConnection& db, qint64 id) {
  const QList<QVariantMap> rows = db.query(QStringLiteral("SELECT * FROM ip_projects WHERE id = ?"), {id});
  if (rows.isEmpty()) return std::nullopt;
  return IpProject::fromMap(rows.first());
}

int writeIpProject(SqliteConnection& db, const IpProject& p) {
  QVariantMap values = p.toMap();
  values.remove(QStringLiteral("id"));
  values.remove(QStringLiteral("image_count"));
  return db.update(QStringLiteral("ip_projects"), values, QStringLiteral("id = ?"), {p.id});
}

IpProject ipWithResolvedPath(SqliteConnection& db, const IpProject& p) {
  const QString resolved = AppPaths::resolveIpProjectPath(p.id, p.name);
  if (resolved == p.path) return p;
  const IpProject moved = p.copyWith({.path = resolved});
  writeIpProject(db, moved);
  return moved;
}

const ProjectFolderKind& ipFolders() {
  static const ProjectFolderKind kind{ProjectKind::Ip, QStringLiteral("ip_projects"), &AppPaths::ensureIpProjectSubdirs};
  return kind;
}

}  // namespace

IpProjectRepository::IpProjectRepository(AppDatabase& database) : database_(database) {}

QFuture<QList<IpProject>> IpProjectRepository::getAllProjects() {
  return database_.runWrite([](SqliteConnection& db) {
    QList<IpProject> out;
    for (const QVariantMap& row : db.query(QStringLiteral("SELECT * FROM ip_projects ORDER BY created_at DESC"))) {
      out << ipWithResolvedPath(db, IpProject::fromMap(row));
    }
    return out;
  });
}

QFuture<std::optional<IpProject>> IpProjectRepository::getProject(qint64 id) {
  return database_.runWrite([id](SqliteConnection& db) -> std::optional<IpProject> {
    const std::optional<IpProject> p = readIpProject(db, id);
    if (!p) return std::nullopt;
    return ipWithResolvedPath(db, *p);
  });
}

QFuture<int> IpProjectRepository::updateProject(IpProject project) {
  return database_.runWrite([project](SqliteConnection& db) { return writeIpProject(db, project); });
}

QFuture<void> IpProjectRepository::updateProjectStats(qint64 projectId) {
  return database_.runWrite([projectId](SqliteConnection& db) {
    const qint64 count =
        db.queryValue(QStringLiteral("SELECT COUNT(*) as count FROM ip_images WHERE project_id = ?"), {projectId})
            .toLongLong();
    db.execute(QStringLiteral("UPDATE ip_projects SET image_count = ?, updated_at = ? WHERE id = ?"),
               {count, QDateTime::currentMSecsSinceEpoch(), projectId});
  });
}

QFuture<qint64> IpProjectRepository::createProject(QString name) {
  return database_.runWrite([name](SqliteConnection& db) {
    ipFolders().prepareCreation(db, name);
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    const qint64 id = db.insert(QStringLiteral("ip_projects"), {{"name", name},
                                                                {"path", QString()},
                                                                {"created_at", now},
                                                                {"updated_at", now},
                                                                {"image_count", 0},
                                                                {"current_selected_image_id", 0},
                                                                {"brush_ratio", IpProject::kDefaultBrushRatio}});
    const QString folder = ipFolders().freshIdFolder(db, id);
    db.execute(QStringLiteral("UPDATE ip_projects SET path = ? WHERE id = ?"), {folder, id});
    return id;
  });
}

QFuture<void> IpProjectRepository::renameProject(qint64 id, QString newName) {
  return database_.runWrite([id, newName](SqliteConnection& db) {
    const std::optional<IpProject> read = readIpProject(db, id);
    if (!read) return;
    const IpProject p = ipWithResolvedPath(db, *read);
    if (p.name == newName) return;
    const QString target = ipFolders().folderAfterRename(db, id, p.path, newName);
    writeIpProject(db, p.copyWith({.name = newName, .path = target, .updatedAt = QDateTime::currentMSecsSinceEpoch()}));
  });
}

QFuture<int> IpProjectRepository::deleteProject(qint64 id) {
  return database_.runWrite([id](SqliteConnection& db) {
    const std::optional<IpProject> read = readIpProject(db, id);
    if (!read) return 0;
    const IpProject p = ipWithResolvedPath(db, *read);
    ipFolders().deleteFolders(db, id, p.path, p.name);
    db.transaction([&] { db.execute(QStringLiteral("DELETE FROM ip_projects WHERE id = ?"), {id}); });
    return 1;
  });
}

}  // namespace zv
