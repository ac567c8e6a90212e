// The rows of one kind's projects table whose data folders live under that
// kind's projects root: a photo row table beside it, an id folder
// (`<prefix><id>`) for new projects and a folder named after the project for
// older ones. The steps here run on the database's worker inside a
// repository's call; every folder is removed, replaced or moved only while
// no other row of the table keeps its files there.
#pragma once

#include <QDateTime>
#include <QFuture>
#include <QList>
#include <QString>
#include <QVariantMap>

#include <functional>
#include <optional>

#include "data/database.h"
#include "data/project_folder_use.h"
#include "data/sqlite/sqlite_connection.h"
#include "utils/app_paths.h"
#include "utils/data_errors.h"

namespace zv {

struct KindProjectTable {
  ProjectKind kind;
  QString projects;  // the projects table
  QString images;    // its photo rows, by project_id
  // The sub-folders a fresh project folder gets; none: it stays empty.
  void (*ensureSubdirs)(const QString& folder) = nullptr;
};

// Whether a row other than `exceptId` keeps its files in `folder` (its
// stored path or the folder its id and name resolve to).
bool kindProjectFolderTaken(SqliteConnection& db, const KindProjectTable& t, const QString& folder, qint64 exceptId);
void deleteKindProjectFolderIfFree(SqliteConnection& db, const KindProjectTable& t, const QString& folder,
                                   qint64 exceptId);
// A new row of `columns` plus the name, the times, no photos and its fresh,
// emptied `<prefix><id>` folder (with its sub-folders); the new id. A free
// left-over folder of the name goes first; an id folder another row keeps
// its files in is refused (FileSystemError).
qint64 insertKindProjectInFreshFolder(SqliteConnection& db, const KindProjectTable& t, const QString& name,
                                      QVariantMap columns);
// Recounts the project's photos into image_count and moves updated_at.
void updateKindProjectStats(SqliteConnection& db, const KindProjectTable& t, qint64 projectId);
// Its stored folder, its id folder and its name folder, each when free;
// then the row (its photos go by the cascade). The photos stay on disk.
void deleteKindProjectFoldersAndRow(SqliteConnection& db, const KindProjectTable& t, qint64 id, const QString& name,
                                    const QString& path);
// Where a renamed project keeps its files: an id folder stays put (empty
// result), a name folder moves to the new name's folder, replacing one there
// only while it is free. Throws FileSystemError when it cannot.
std::optional<QString> moveKindProjectFolderForRename(SqliteConnection& db, const KindProjectTable& t, qint64 id,
                                                      const QString& path, const QString& newName);

template <class Project>
std::optional<Project> readKindProject(SqliteConnection& db, const KindProjectTable& t, qint64 id) {
  const QList<QVariantMap> rows = db.query(
      QStringLiteral("SELECT * FROM %1 WHERE id = ?").arg(SqliteConnection::checkedIdentifier(t.projects)), {id});
  if (rows.isEmpty()) return std::nullopt;
  return Project::fromMap(rows.first());
}

// Every column but id and image_count: the count is the rows' (a page's copy
// read before an import must not write an old count back).
template <class Project>
int writeKindProject(SqliteConnection& db, const KindProjectTable& t, const Project& p) {
  QVariantMap values = p.toMap();
  values.remove(QStringLiteral("id"));
  values.remove(QStringLiteral("image_count"));
  return db.update(t.projects, values, QStringLiteral("id = ?"), {p.id});
}

// The project with the folder it should use now, written back when that
// differs from the stored path.
template <class Project>
Project kindProjectWithResolvedPath(SqliteConnection& db, const KindProjectTable& t, const Project& p) {
  const QString resolved = AppPaths::resolveProjectPath(t.kind, p.id, p.name);
  if (resolved == p.path) return p;
  const Project moved = withRowChanges(p, {.path = resolved});
  writeKindProject(db, t, moved);
  return moved;
}

template <class Project>
std::optional<Project> readResolvedKindProject(SqliteConnection& db, const KindProjectTable& t, qint64 id) {
  const std::optional<Project> p = readKindProject<Project>(db, t, id);
  if (!p) return std::nullopt;
  return kindProjectWithResolvedPath(db, t, *p);
}

// Newest created first, each path brought up to date.
template <class Project>
QList<Project> allKindProjects(SqliteConnection& db, const KindProjectTable& t) {
  QList<Project> out;
  const QString sql = QStringLiteral("SELECT * FROM %1 ORDER BY created_at DESC")
                          .arg(SqliteConnection::checkedIdentifier(t.projects));
  for (const QVariantMap& row : db.query(sql)) out << kindProjectWithResolvedPath(db, t, Project::fromMap(row));
  return out;
}

// Nothing for a missing project or the same name; else the name, the
// folder when it follows the name, and updated_at.
template <class Project>
void renameKindProject(SqliteConnection& db, const KindProjectTable& t, qint64 id, const QString& newName) {
  const std::optional<Project> p = readResolvedKindProject<Project>(db, t, id);
  if (!p || p->name == newName) return;
  const qint64 now = QDateTime::currentMSecsSinceEpoch();
  const std::optional<QString> moved = moveKindProjectFolderForRename(db, t, id, p->path, newName);
  writeKindProject(db, t, moved ? withRowChanges(*p, {.name = newName, .path = *moved, .updatedAt = now})
                                : withRowChanges(*p, {.name = newName, .updatedAt = now}));
}

// The calls every repository of such a table shares; each kind adds its
// own columns at creation and its own clean-up before a deletion. Stateless
// over the database it is given: every call runs on the database's worker
// and fails its future with the database or file-system error.
template <class Project>
class KindProjectRepository {
 public:
  // Newest created first; each stored path brought up to date.
  QFuture<QList<Project>> getAllProjects() {
    return database_.runWrite([t = table_](SqliteConnection& db) { return allKindProjects<Project>(db, t); });
  }
  QFuture<std::optional<Project>> getProject(qint64 id) {
    return database_.runWrite(
        [t = table_, id](SqliteConnection& db) { return readResolvedKindProject<Project>(db, t, id); });
  }
  // Every column but image_count, which only updateProjectStats writes.
  QFuture<int> updateProject(Project project) {
    return database_.runWrite(
        [t = table_, project](SqliteConnection& db) { return writeKindProject(db, t, project); });
  }
  // Recounts the photos and moves updated_at to now.
  QFuture<void> updateProjectStats(qint64 projectId) {
    return database_.runWrite(
        [t = table_, projectId](SqliteConnection& db) { updateKindProjectStats(db, t, projectId); });
  }
  // An id folder keeps its place; an older name folder follows the name.
  QFuture<void> renameProject(qint64 id, QString newName) {
    return database_.runWrite(
        [t = table_, id, newName](SqliteConnection& db) { renameKindProject<Project>(db, t, id, newName); });
  }
  // 0 when there is no such project, else 1. The photos are never touched.
  QFuture<int> deleteProject(qint64 id) {
    return database_.runWrite([t = table_, id, before = before_delete_](SqliteConnection& db) {
      const std::optional<Project> p = readResolvedKindProject<Project>(db, t, id);
      if (!p) return 0;
      if (before) before(db, *p);
      deleteKindProjectFoldersAndRow(db, t, id, p->name, p->path);
      return 1;
    });
  }

 protected:
  using BeforeDelete = std::function<void(SqliteConnection& db, const Project& project)>;
  KindProjectRepository(AppDatabase& database, KindProjectTable table, BeforeDelete beforeDelete = {})
      : database_(database), table_(std::move(table)), before_delete_(std::move(beforeDelete)) {}

  // The kind's own columns beside the shared ones.
  QFuture<qint64> createWithColumns(QString name, QVariantMap columns) {
    return database_.runWrite([t = table_, name, columns](SqliteConnection& db) {
      return insertKindProjectInFreshFolder(db, t, name, columns);
    });
  }

  AppDatabase& database_;
  KindProjectTable table_;
  BeforeDelete before_delete_;
};

}  // namespace zv
