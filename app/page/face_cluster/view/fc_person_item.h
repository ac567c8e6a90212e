// One entry of the person list or of the suspected column: the cluster's
// representative face (a rounded square with the photo count for a person,
// a circle for a suspected cluster, a placeholder circle without a face),
// its editable name, the selection look, a click and right click that
// select with the held keys, and the drop side for dragged photos.
#pragma once

#include "data/face_cluster/fc_records.h"
#include "page/face_cluster/view/fc_person_actions.h"

#include <QWidget>

#include <functional>

namespace zv {
class EditableNameWidget;
class FaceBoxAvatarWidget;
}  // namespace zv

namespace zv::fc {

class FcClusteredController;

class FcPersonItem : public FcPhotoDropTile {
  Q_OBJECT
 public:
  // [width]: the tile's width; the height follows the list's aspect ratio.
  FcPersonItem(FcClusteredController* controller, const ClusterModel& cluster, int index, bool isolated, int width,
               QWidget* parent = nullptr);

  // Avatar side: 100 while the person list is expanded, else 60.
  static int avatarSide(bool expanded) { return expanded ? 100 : 60; }

  qint64 clusterId() const { return cluster_id_; }
  bool isIsolated() const { return isolated_; }
  // The face avatar, or null while the placeholder circle shows.
  FaceBoxAvatarWidget* avatar() const { return avatar_; }
  // The photo-count badge (persons only), or null.
  QWidget* badge() const { return badge_; }
  EditableNameWidget* nameEditor() const { return name_; }

  // The look the item has now, first match wins.
  enum class Look { dropHover, current, selected, hovered, plain };
  Look look() const;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  FcClusteredController* controller_;
  ClusterModel cluster_;
  qint64 cluster_id_;
  int index_;
  bool isolated_;
  int side_;
  FaceBoxAvatarWidget* avatar_ = nullptr;
  QWidget* badge_ = nullptr;
  EditableNameWidget* name_;
};

}  // namespace zv::fc
