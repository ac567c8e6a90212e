// The reference face of a target person as a rounded avatar, or a person
// placeholder when the person has no reference face or photo.
#pragma once

#include "data/face_cluster/target_person_repository.h"
#include "page/component/face_cluster/face_box_avatar.h"

#include <QWidget>

#include <optional>

namespace zv {

// The face record the avatar shows: the reference face on its reference
// photo (no feature bytes become empty ones); none without a face or a
// photo path.
std::optional<fc::FaceModel> targetPersonFace(const fc::TargetPersonModel& person);

class TargetPersonAvatarWidget : public QWidget {
  Q_OBJECT
 public:
  TargetPersonAvatarWidget(const fc::TargetPersonModel& person, double size = 140, int decodeWidthFloor = 300,
                           PhotoSizeResolver resolver = enginePhotoSizeResolver(), QWidget* parent = nullptr);
  // Null while the placeholder is shown.
  FaceBoxAvatarWidget* avatar() const { return avatar_; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  FaceBoxAvatarWidget* avatar_ = nullptr;
};

}  // namespace zv
