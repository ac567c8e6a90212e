#pragma once

#include <QFuture>
#include <QList>
#include <QString>

#include <optional>

#include "data/database.h"
#include "data/portrait_retouch/pr_project.h"

namespace zv {

// The rows of pr_projects and the project folders under the projects root.
// Stateless over the database it is given; every call runs on the
// database's worker and fails its future with the database or file-system
// error. A folder is removed only while no other project resolves to it,
// and never outside the projects root.
class PrProjectRepository {
 public:
  explicit PrProjectRepository(AppDatabase& database = AppDatabase::instance());

  // Newest created first; each path brought up to date (and written back).
  QFuture<QList<PrProject>> getAllProjects();
  QFuture<std::optional<PrProject>> getProject(qint64 id);
  // Writes every column of the record; the number of rows changed.
  QFuture<int> updateProject(PrProject project);
  // Recounts the photos and moves updated_at to now.
  QFuture<void> updateProjectStats(qint64 projectId);
  // A new row with a fresh, empty `pr_<id>` folder; the new id.
  QFuture<qint64> createProject(QString name);
  // An id folder keeps its place; an older name folder follows the name.
  QFuture<void> renameProject(qint64 id, QString newName);
  // 0 when there is no such project, else 1. The photos are never touched.
  QFuture<int> deleteProject(qint64 id);

 private:
  AppDatabase& database_;
};

}  // namespace zv
