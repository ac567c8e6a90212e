/*
 * Keeps project rows and their folders on disk in step. Reading a project can also write, because
 * the folder is resolved anew and saved when it differs, so even the plain getters are queued with
 * runWrite. New projects live in a folder named by id, while older rows may still use one named
 * after the project, and rename and delete handle both kinds. Before createProject or
 * deleteProject removes an old folder, folderUsedByAnotherProject is asked whether another row
 * claims it.
 */
#include "data/optimal_group_photo/ogp_project_repository.h"

#include "data/database.h"
#include "data/face_cluster/fc_sql.h"
#include "data/project_folder_use.h"
#include "utils/app_paths.h"
#include "utils/data_errors.h"

#include <QDir>
#include <QFileInfo>

namespace zv::ogp {

namespace {

// Brings two paths to one form for comparison; the result is not what gets stored.
QString cleanFolder(const QString& path) { return QDir::cleanPath(QDir::fromNativeSeparators(path)); }

// Writes the mapped columns of the whole record, not just changed ones, so the project passed in
// must have been fully loaded first. The id is taken out of the values because it selects the row.
int writeProject(SqliteConnection& c, const OgpProject& project) {
  QVariantMap values = project.toMap();
  values.remove(QStringLiteral("id"));
  return c.update(QStringLiteral("ogp_projects"), values, QStringLiteral("id = ?"), {project.id});
}

// The row is saved only when the resolved folder differs from the stored text, so repeated reads
// settle without further writes. A legacy project whose name folder is gone, for example, moves to
// its id folder on the first read. The updatedAt value is left alone, since a read is no edit by
// the user.
OgpProject withResolvedPath(SqliteConnection& c, OgpProject project) {
  const QString resolved = AppPaths::resolveOgpProjectPath(project.id, project.name);
  if (resolved == project.path) return project;
  project.path = resolved;
  writeProject(c, project);
  return project;
}

// Rows claim their stored folder alone.
ProjectFolderRows ogpFolderRows() { return {QStringLiteral("ogp_projects"), {}}; }

}  // namespace

OgpProjectRepository::OgpProjectRepository(AppDatabase& db) : db_(db) {}
OgpProjectRepository::OgpProjectRepository() : db_(AppDatabase::instance()) {}

// The connection must allow writes, since resolving the folder may update the row.
std::optional<OgpProject> OgpProjectRepository::getProject(SqliteConnection& c, qint64 id) {
  const QList<QVariantMap> rows = c.query(QStringLiteral("SELECT * FROM ogp_projects WHERE id = ?"), {id});
  if (rows.isEmpty()) return std::nullopt;
  return withResolvedPath(c, OgpProject::fromMap(rows.first()));
}

void OgpProjectRepository::updateProjectStats(SqliteConnection& c, qint64 id) {
  const QVariant images =
      c.queryValue(QStringLiteral("SELECT COUNT(*) FROM ogp_images WHERE project_id = ? AND is_deleted = 0"), {id});
  // Faces of deleted photos still keep their clusters counted.
  const QString withFaces = QStringLiteral(
      "SELECT COUNT(*) FROM ogp_clusters c WHERE c.project_id = ? %1 AND EXISTS (SELECT 1 FROM ogp_faces f "
      "INNER JOIN ogp_images i ON f.image_id = i.id WHERE f.cluster_id = c.id)");
  // The same query serves both counts. With nothing put in for %1 it counts clusters that have at
  // least one face; with the extra condition it leaves out isolated ones, and a NULL flag counts
  // as not isolated. A normal cluster and an isolated one with faces, plus one without, give 2
  // clusters and 1 person.
  const QVariant clusters = c.queryValue(withFaces.arg(QString()), {id});
  const QVariant persons =
      c.queryValue(withFaces.arg(QStringLiteral("AND (c.is_isolated = 0 OR c.is_isolated IS NULL)")), {id});
  c.execute(QStringLiteral("UPDATE ogp_projects SET image_count = ?, cluster_count = ?, person_count = ?, "
                           "updated_at = ? WHERE id = ?"),
            {images.toLongLong(), clusters.toLongLong(), persons.toLongLong(), fc::nowMs(), id});
}

QFuture<QList<OgpProject>> OgpProjectRepository::getAllProjects() {
  return db_.runWrite([](SqliteConnection& c) {
    QList<OgpProject> projects;
    // The query hands back its rows as a finished list, so withResolvedPath can update the same
    // table inside the loop.
    for (const QVariantMap& row : c.query(QStringLiteral("SELECT * FROM ogp_projects ORDER BY created_at DESC"))) {
      projects.append(withResolvedPath(c, OgpProject::fromMap(row)));
    }
    return projects;
  });
}

QFuture<std::optional<OgpProject>> OgpProjectRepository::getProject(qint64 id) {
  return db_.runWrite([id](SqliteConnection& c) { return getProject(c, id); });
}

QFuture<int> OgpProjectRepository::updateProject(OgpProject project) {
  return db_.runWrite([project](SqliteConnection& c) { return writeProject(c, project); });
}

QFuture<void> OgpProjectRepository::updateProjectStats(qint64 id) {
  return db_.runWrite([id](SqliteConnection& c) { updateProjectStats(c, id); });
}

// The row has to come before the folder, because the folder is named by the id the insert returns.
// The leftover check passes 0 as the id to leave out, since the new project has no row yet.
QFuture<qint64> OgpProjectRepository::createProject(QString name, bool autoDetectClosedEye) {
  return db_.runWrite([name, autoDetectClosedEye](SqliteConnection& c) {
    AppPaths::ensureOgpProjectsRootExists();
    // A leftover name folder goes only when no stored project lives in it.
    if (!folderUsedByAnotherProject(c, ogpFolderRows(), AppPaths::getOgpProjectPath(name), 0)) {
      AppPaths::deleteOgpProjectDataDirByNameIfExists(name);
    }
    const qint64 now = fc::nowMs();
    const qint64 id = c.insert(QStringLiteral("ogp_projects"), {{"name", name},
                                                                {"description", QVariant()},
                                                                {"path", QString("")},
                                                                {"created_at", now},
                                                                {"updated_at", now},
                                                                {"image_count", 0},
                                                                {"person_count", 0},
                                                                {"cluster_count", 0},
                                                                {"is_clustered", 0},
                                                                {"primary_image_id", QVariant()},
                                                                {"auto_detect_closed_eye", autoDetectClosedEye ? 1 : 0}});
    // The path was inserted empty and is filled in here, once the id is known and the directory
    // has been prepared.
    const QString folder = AppPaths::getOgpProjectPathById(id);
    AppPaths::prepareFreshProjectDirectory(folder);
    c.execute(QStringLiteral("UPDATE ogp_projects SET path = ? WHERE id = ?"), {folder, id});
    return id;
  });
}

// A missing project or an unchanged name returns early, and updated_at then stays as it was. A
// project in an id folder changes only its row, while one in a name folder has its directory moved
// as well.
QFuture<void> OgpProjectRepository::renameProject(qint64 id, QString newName) {
  return db_.runWrite([id, newName](SqliteConnection& c) {
    const std::optional<OgpProject> found = getProject(c, id);
    if (!found || found->name == newName) return;
    OgpProject project = *found;
    project.name = newName;
    project.updatedAt = fc::nowMs();
    const QString idFolder = AppPaths::getOgpProjectPathById(id);
    // The id folder does not depend on the name, so nothing on disk needs to move.
    if (AppPaths::isOgpProjectIdBasedPath(found->path) || cleanFolder(found->path) == cleanFolder(idFolder)) {
      writeProject(c, project);
      return;
    }
    const QString target = AppPaths::getOgpProjectPath(newName);
    // When both names lead to the same folder, the disk work is skipped; otherwise the existence
    // check below would take the project's own folder for a clash.
    if (cleanFolder(target) != cleanFolder(found->path)) {
      if (QFileInfo::exists(found->path)) {
        // Never replace a folder: it may hold another project's photos.
        if (QFileInfo::exists(target)) {
          throw StateError(QStringLiteral("目标文件夹已存在，无法重命名项目：%1").arg(target));
        }
        if (!QDir().rename(found->path, target)) {
          throw FileSystemError(QStringLiteral("项目文件夹改名失败：%1").arg(found->path));
        }
      } else if (!QDir().mkpath(target)) {
        throw FileSystemError(QStringLiteral("无法创建项目文件夹：%1").arg(target));
      }
    }
    // The row is written after the disk work, so an exception from a clash or a failed move leaves
    // the old name and path stored.
    project.path = target;
    writeProject(c, project);
  });
}

// Three places may hold this project's files: the stored path, the id folder and the folder of its
// name. Each is checked separately, so a name folder that belongs to another project survives. The
// project's own row still exists at this point, which is why its id is passed to be left out.
// Returns 0 when there is no such project, otherwise 1.
QFuture<int> OgpProjectRepository::deleteProject(qint64 id) {
  return db_.runWrite([id](SqliteConnection& c) {
    const std::optional<OgpProject> project = getProject(c, id);
    if (!project) return 0;
    if (!folderUsedByAnotherProject(c, ogpFolderRows(), project->path, id)) AppPaths::deleteOgpProjectDirAtPathIfExists(project->path);
    if (!folderUsedByAnotherProject(c, ogpFolderRows(), AppPaths::getOgpProjectPathById(id), id)) {
      AppPaths::deleteOgpProjectDataDirByIdIfExists(id);
    }
    if (!folderUsedByAnotherProject(c, ogpFolderRows(), AppPaths::getOgpProjectPath(project->name), id)) {
      AppPaths::deleteOgpProjectDataDirByNameIfExists(project->name);
    }
    // The row goes last because the checks above rely on the path and name read from it. Photos,
    // faces and clusters follow through foreign key cascades.
    c.transaction([&] { c.execute(QStringLiteral("DELETE FROM ogp_projects WHERE id = ?"), {id}); });
    return 1;
  });
}

QFuture<void> OgpProjectRepository::setPrimaryImageId(qint64 id, std::optional<qint64> imageId) {
  return db_.runWrite([id, imageId](SqliteConnection& c) {
    // No image id is bound as NULL, which clears the primary photo.
    c.execute(QStringLiteral("UPDATE ogp_projects SET primary_image_id = ?, updated_at = ? WHERE id = ?"),
              {imageId ? QVariant(*imageId) : QVariant(), fc::nowMs(), id});
  });
}

}  // namespace zv::ogp
