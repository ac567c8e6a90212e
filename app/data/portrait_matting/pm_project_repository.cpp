#include "data/portrait_matting/pm_project_repository.h"

#include "data/kind_project_rows.h"
#include "utils/app_paths.h"
#include "utils/data_errors.h"

#include <QDateTime>

namespace zv {

namespace {

const KindProjectTable& pmTable() {
  static const KindProjectTable table{ProjectKind::Pm, QStringLiteral("pm_projects"), QStringLiteral("pm_images")};
  return table;
}

}  // namespace

PmProjectRepository::PmProjectRepository(AppDatabase& database)
    : KindProjectRepository(database, pmTable()) {}

QFuture<qint64> PmProjectRepository::createProject(QString name) {
  return database_.runWrite([name](SqliteConnection& db) {
    AppPaths::ensurePmProjectsRootExists();
    deleteKindProjectFolderIfFree(db, pmTable(), AppPaths::getPmProjectPath(name), -1);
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
    if (kindProjectFolderTaken(db, pmTable(), folder, id)) {
      throw FileSystemError(QStringLiteral("项目文件夹已被其他项目使用: ") + folder);
    }
    AppPaths::prepareFreshProjectDirectory(folder);
    AppPaths::ensurePmProjectSubdirs(folder);
    db.execute(QStringLiteral("UPDATE pm_projects SET path = ? WHERE id = ?"), {folder, id});
    return id;
  });
}

QFuture<int> PmProjectRepository::deleteProject(qint64 id) {
  return database_.runWrite([id](SqliteConnection& db) {
    const std::optional<PmProject> p = readResolvedKindProject<PmProject>(db, pmTable(), id);
    if (!p) return 0;
    deleteKindProjectFoldersAndRow(db, pmTable(), id, p->name, p->path);
    return 1;
  });
}

}  // namespace zv
