#pragma once

#include <QFuture>
#include <QList>
#include <QString>

#include <optional>

#include "data/face_cluster/fc_records.h"

namespace zv {
class AppDatabase;
}

namespace zv::fc {

// The rows of fc_projects and the project folders on disk. Stateless over
// the database it is given; every call runs on the database worker and
// fails its future with the database or file-system error.
class ProjectRepository {
 public:
  explicit ProjectRepository(AppDatabase& db);
  ProjectRepository();  // the process-wide database

  // Newest created first; each path resolved (and written back when moved).
  QFuture<QList<Project>> getAllProjects();
  QFuture<std::optional<Project>> getProject(qint64 id);
  QFuture<int> updateProject(Project project);
  // Stores the live photo, cluster and person counts and updated_at.
  QFuture<void> updateProjectStats(qint64 projectId);
  // Creates the row and a fresh id folder; returns the new id.
  QFuture<qint64> createProject(QString name, std::optional<QString> description);
  // Only the name for id folders; a legacy folder follows the name.
  QFuture<void> renameProject(qint64 id, QString newName);
  // Deletes the folders (never one another project uses) and the row; 0
  // when there is no such project.
  QFuture<int> deleteProject(qint64 id);
  QFuture<void> updateFileNameAutoNamedFlag(qint64 projectId, bool flag);

 private:
  AppDatabase& db_;
};

}  // namespace zv::fc
