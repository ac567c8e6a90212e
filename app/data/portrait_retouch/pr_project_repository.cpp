#include "data/portrait_retouch/pr_project_repository.h"

#include "utils/app_paths.h"
#include "utils/import_path_filter.h"
#include "utils/raw_preview_cache_files.h"

#include <QDir>

namespace zv {

namespace {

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

void evictRawPreviews(SqliteConnection& db, const PrProject& p) {
  const QList<qint64> raws = rawImageIds(db, p.id);
  if (!raws.isEmpty() && !p.path.isEmpty()) {
    evictCameraRawPreviewCacheForImageIds(raws, QDir(p.path).filePath(QStringLiteral("cache")));
  }
}

}  // namespace

PrProjectRepository::PrProjectRepository(AppDatabase& database)
    : KindProjectRepository(database, prTable(), &evictRawPreviews) {}

QFuture<qint64> PrProjectRepository::createProject(QString name) {
  return createWithColumns(std::move(name), {{QStringLiteral("current_selected_image_id"), 0},
                                             {QStringLiteral("current_panel"), 1},
                                             {QStringLiteral("realtime_color_adjust"), 0}});
}

}  // namespace zv
