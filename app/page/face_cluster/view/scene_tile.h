// One scene of the scene editor: its cover (decoded on a worker) in a 60
// circle with the photo count, the editable name below; a drop target for photos of other scenes.
#pragma once

#include "data/face_cluster/fc_records.h"
#include "page/face_cluster/view/fc_person_actions.h"

#include <QWidget>

#include <functional>

namespace zv {
class CachedPhotoSlot;
class EditableNameWidget;
}

namespace zv::fc {

class SceneTile : public FcPhotoDropTile {
 public:
  // The tile takes [name] as its child.
  SceneTile(const FcSceneClusterRow& row, bool selected, bool active, EditableNameWidget* name);

  std::function<void(Qt::KeyboardModifiers)> onClick;
  std::function<void(Qt::KeyboardModifiers, QPoint)> onContext;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  bool selected_;
  bool active_;
  QString count_;
  CachedPhotoSlot* cover_;
};

}  // namespace zv::fc
