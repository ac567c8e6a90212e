#pragma once

#include <QFuture>
#include <QString>

#include "data/database.h"
#include "data/kind_project_rows.h"
#include "data/portrait_retouch/pr_project.h"

namespace zv {

// The rows of pr_projects and the project folders under the projects root.
// A folder is removed only while no other project resolves to it, and
// never outside the projects root.
class PrProjectRepository : public KindProjectRepository<PrProject> {
 public:
  explicit PrProjectRepository(AppDatabase& database = AppDatabase::instance());

  // A new row with a fresh, empty `pr_<id>` folder; the new id. Deleting
  // a project also drops its RAW photos' decoded previews.
  QFuture<qint64> createProject(QString name);
};

}  // namespace zv
