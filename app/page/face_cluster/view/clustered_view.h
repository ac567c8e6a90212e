// The body of a clustered project: the person list (persons, the suspected
// entry, the unclassified entry), the suspected column while it is chosen,
// and the photos of the selection with their face boxes.
#pragma once

#include "data/face_cluster/fc_records.h"

#include <QWidget>

class QLabel;
class QStackedWidget;

namespace zv {
class AppDatabase;
}

namespace zv::fc {

class FcClusteredController;

class FcClusteredView : public QWidget {
  Q_OBJECT
 public:
  FcClusteredView(Project project, AppDatabase* database, QWidget* parent = nullptr);
  ~FcClusteredView() override;

  FcClusteredController* controller() const { return controller_; }

 private:
  void scheduleRebuild();
  void rebuild();
  QWidget* buildPersonList();
  QWidget* buildSuspectedColumn();
  QWidget* buildPhotoPane();

  AppDatabase* database_;
  FcClusteredController* controller_;
  QStackedWidget* stack_;
  QWidget* content_ = nullptr;
  bool rebuild_pending_ = false;
};

}  // namespace zv::fc
