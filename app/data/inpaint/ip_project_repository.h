#pragma once

#include <QFuture>
#include <QList>
#include <QString>

#include <optional>

#include "data/database.h"
#include "data/inpaint/ip_records.h"

namespace zv {

// The rows of ip_projects and the project folders under the inpaint
// projects root. Stateless over the database it is given; every call runs on
// the database's worker and fails its future with the database or
// file-system error. A folder is removed or replaced only while no other
// project keeps its files there, and never outside the projects root.
class IpProjectRepository {
 public:
  explicit IpProjectRepository(AppDatabase& database = AppDatabase::instance());

  // Newest created first; each stored path brought up to date.
  QFuture<QList<IpProject>> getAllProjects();
  QFuture<std::optional<IpProject>> getProject(qint64 id);
  // Every column but image_count, which only updateProjectStats writes.
  QFuture<int> updateProject(IpProject project);
  QFuture<void> updateProjectStats(qint64 projectId);
  // A new row with a fresh `ip_<id>` folder holding `edits` and `cache`.
  QFuture<qint64> createProject(QString name);
  // An id folder stays; an older name folder follows the name.
  QFuture<void> renameProject(qint64 id, QString newName);
  // 0 when there is no such project, else 1. The photos are never touched.
  QFuture<int> deleteProject(qint64 id);

 private:
  AppDatabase& database_;
};

}  // namespace zv
