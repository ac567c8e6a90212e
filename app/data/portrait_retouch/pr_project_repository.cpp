#include "data/portrait_retouch/pr_project_repository.h"

#include "data/kind_project_rows.h"
#include "utils/app_paths.h"
#include "utils/data_errors.h"
#include "utils/export_name.h"
#include "utils/import_path_filter.h"
#include "utils/raw_preview_cache_files.h"

#include <QDateTime>
#include <QDir>

namespace zv {

namespace {

qint64 prNowMs() { return QDateTime::currentMSecsSinceEpoch(); }

const KindProjectTable& prTable() {
  static const KindProjectTable table{ProjectKind::Pr, QStringLiteral("pr_projects"), QStringLiteral("pr_images")};
  return table;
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

PrProjectRepository::PrProjectRepository(AppDatabase& database)
    : KindProjectRepository(database, prTable()) {}

QFuture<qint64> PrProjectRepository::createProject(QString name) {
  return database_.runWrite([name](SqliteConnection& db) {
    AppPaths::ensurePrProjectsRootExists();
    deleteKindProjectFolderIfFree(db, prTable(), AppPaths::getPrProjectPath(name), -1);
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

QFuture<int> PrProjectRepository::deleteProject(qint64 id) {
  return database_.runWrite([id](SqliteConnection& db) {
    const std::optional<PrProject> p = readResolvedKindProject<PrProject>(db, prTable(), id);
    if (!p) return 0;
    const QList<qint64> raws = rawImageIds(db, id);
    if (!raws.isEmpty() && !p->path.isEmpty()) {
      evictCameraRawPreviewCacheForImageIds(raws, QDir(p->path).filePath(QStringLiteral("cache")));
    }
    deleteKindProjectFoldersAndRow(db, prTable(), id, p->name, p->path);
    return 1;
  });
}

}  // namespace zv
