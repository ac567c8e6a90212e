#pragma once

#include <QFuture>
#include <QList>
#include <QString>

#include <optional>

#include "data/database_fwd.h"
#include "data/optimal_group_photo/ogp_records.h"

namespace zv::ogp {

// ogp_projects and the project folders. Reads resolve each project's folder
// (id folder, else an existing legacy name folder) and store it when it
// changed. A folder that another project row names as its path is never
// removed or replaced. Folder work runs on the database worker.
class OgpProjectRepository {
 public:
  explicit OgpProjectRepository(AppDatabase& db);
  OgpProjectRepository();

  static std::optional<OgpProject> getProject(SqliteConnection& c, qint64 id);
  static void updateProjectStats(SqliteConnection& c, qint64 id);

  QFuture<QList<OgpProject>> getAllProjects();
  QFuture<std::optional<OgpProject>> getProject(qint64 id);
  QFuture<int> updateProject(OgpProject project);
  QFuture<void> updateProjectStats(qint64 id);
  QFuture<qint64> createProject(QString name, bool autoDetectClosedEye);
  // StateError "目标文件夹已存在" when a legacy folder would move onto an existing folder.
  QFuture<void> renameProject(qint64 id, QString newName);
  QFuture<int> deleteProject(qint64 id);
  QFuture<void> setPrimaryImageId(qint64 id, std::optional<qint64> imageId);

 private:
  AppDatabase& db_;
};

}  // namespace zv::ogp
