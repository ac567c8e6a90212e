#pragma once

#include <QHash>
#include <QList>
#include <QObject>
#include <QString>
#include <optional>

#include "data/group_photo_roster/gpr_project_repository.h"
#include "data/group_photo_roster/gpr_store_repository.h"

namespace zv {

class AppDatabase;

// The roster project list: its two repositories on the shared database, the
// projects shown, the loading flag and each card's cover photo. changed()
// announces every change.
class GprProjectController : public QObject {
  Q_OBJECT
 public:
  // None: the process-wide database.
  explicit GprProjectController(AppDatabase* database = nullptr, QObject* parent = nullptr);

  GprProjectRepository& projectRepository() { return project_repository_; }
  GprStoreRepository& storeRepository() { return store_repository_; }
  const QList<GprProject>& projects() const { return projects_; }
  bool isLoading() const { return is_loading_; }
  // Project id to the cover image of its card (none while it has no photo).
  const QHash<qint64, std::optional<QString>>& projectCovers() const { return project_covers_; }

 signals:
  void changed();

 private:
  GprProjectRepository project_repository_;
  GprStoreRepository store_repository_;
  QList<GprProject> projects_;
  bool is_loading_ = false;
  QHash<qint64, std::optional<QString>> project_covers_;
};

}  // namespace zv
