#pragma once

#include <QFuture>
#include <QString>

#include "data/database.h"
#include "data/inpaint/ip_records.h"
#include "data/kind_project_rows.h"

namespace zv {

// The rows of ip_projects and the project folders under the inpaint
// projects root. A folder is removed or replaced only while no other
// project keeps its files there, and never outside the projects root.
class IpProjectRepository : public KindProjectRepository<IpProject> {
 public:
  explicit IpProjectRepository(AppDatabase& database = AppDatabase::instance());

  // A new row with a fresh `ip_<id>` folder holding `edits` and `cache`.
  QFuture<qint64> createProject(QString name);
};

}  // namespace zv
