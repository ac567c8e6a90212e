#include "data/portrait_matting/pm_project_repository.h"

#include "utils/app_paths.h"

namespace zv {

namespace {

const KindProjectTable& pmTable() {
  static const KindProjectTable table{ProjectKind::Pm, QStringLiteral("pm_projects"), QStringLiteral("pm_images"),
                                      &AppPaths::ensurePmProjectSubdirs};
  return table;
}

}  // namespace

PmProjectRepository::PmProjectRepository(AppDatabase& database)
    : KindProjectRepository(database, pmTable()) {}

QFuture<qint64> PmProjectRepository::createProject(QString name) {
  return createWithColumns(std::move(name), {{QStringLiteral("current_selected_image_id"), 0}});
}

}  // namespace zv
