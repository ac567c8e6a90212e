/*
 * Ties the shared project repository to the ip tables and folder setup, and gives new rows their
 * brush ratio.
 */
#include "data/inpaint/ip_project_repository.h"

#include "utils/app_paths.h"

namespace zv {

namespace {

// Built on the first call and kept until exit, so the returned reference stays valid.
const KindProjectTable& ipTable() {
  static const KindProjectTable table{ProjectKind::Ip, QStringLiteral("ip_projects"), QStringLiteral("ip_images"),
                                      &AppPaths::ensureIpProjectSubdirs};
  return table;
}

}  // namespace

IpProjectRepository::IpProjectRepository(AppDatabase& database) : KindProjectRepository(database, ipTable()) {}

QFuture<qint64> IpProjectRepository::createProject(QString name) {
  return createWithColumns(std::move(name), {{QStringLiteral("current_selected_image_id"), 0},
                                             {QStringLiteral("brush_ratio"), IpProject::kDefaultBrushRatio}});
}

}  // namespace zv
