#pragma once

#include <QFuture>
#include <QList>
#include <QString>

#include <optional>

#include "data/smart_pick/smart_pick_records.h"

namespace zv {

class AppDatabase;
class SqliteConnection;

// The rows of sp_projects and each project's folder under the smart-pick
// projects root, named after the cleaned project name. The folder holds no
// files of ours (the photos stay where they were imported from), yet two
// names can clean to one folder name: a folder another project row uses,
// or one that is not empty, is never removed or replaced; such a project
// gets a folder of its own ("<name>_2", ...). Database and folder errors
// fail the future unchanged.
class SpProjectRepository {
 public:
  explicit SpProjectRepository(AppDatabase& db);
  SpProjectRepository();  // the process-wide database

  // Newest first.
  QFuture<QList<SpProject>> getAllProjects();
  QFuture<std::optional<SpProject>> getProject(qint64 id);
  // The new id; the settings are stored in their fixed key order.
  QFuture<qint64> createProject(QString name, SpSmartPickSettings settings);
  // Rows changed: every column of the project but its id.
  QFuture<int> updateProject(SpProject project);
  // Moves the folder to the new name's one when that is free; the name and
  // update time are written even when the folder stays.
  QFuture<void> renameProject(qint64 id, QString newName);
  // 1, or 0 when there is no such project. The photo rows go with the row;
  // the folder is removed unless another project row uses it.
  QFuture<int> deleteProject(qint64 id);
  // total_photo_count and normal_photo_count from the photo rows.
  QFuture<void> updateProjectStats(qint64 id);
  QFuture<void> startPickSession(qint64 id);
  QFuture<void> completePickSession(qint64 id);
  QFuture<void> stopPickSession(qint64 id);

  static std::optional<SpProject> readProject(SqliteConnection& c, qint64 id);

 private:
  AppDatabase& db_;
};

}  // namespace zv
