#pragma once

#include <QFuture>
#include <QList>
#include <QString>
#include <optional>

#include "data/group_photo_roster/gpr_models.h"

namespace zv {

class AppDatabase;

// The rows of gpr_projects and the project folders. New projects live in
// `gpr_<id>`; older ones in a folder named after the project, which moves
// with the name. Names are not unique, so no folder another project row
// uses is ever removed or overwritten.
class GprProjectRepository {
 public:
  explicit GprProjectRepository(AppDatabase& db);
  GprProjectRepository();  // the process-wide database

  // Newest created first; each path resolved (and written back when moved).
  QFuture<QList<GprProject>> getAllProjects();
  // None, and nothing written, for an unknown id.
  QFuture<std::optional<GprProject>> getProject(qint64 id);
  QFuture<int> updateProject(GprProject project);
  QFuture<void> updateProjectStats(qint64 projectId);
  QFuture<qint64> createProject(QString name);
  // Only the name for id folders. A legacy folder follows the name; a
  // target folder that already exists refuses the rename (FileSystemError).
  QFuture<void> renameProject(qint64 id, QString newName);
  // 1 when the project existed, 0 otherwise.
  QFuture<int> deleteProject(qint64 id);

 private:
  AppDatabase& db_;
};

}  // namespace zv
