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
class FcRoundTile;

class FcClusteredView : public QWidget {
  Q_OBJECT
 public:
  FcClusteredView(Project project, AppDatabase* database, QWidget* parent = nullptr);
  ~FcClusteredView() override;

  FcClusteredController* controller() const { return controller_; }

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  void wirePersonTile(FcRoundTile* tile, const ClusterModel& cluster, int index, bool isolated);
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
  int selected_at_press_ = 0;
};

}  // namespace zv::fc
