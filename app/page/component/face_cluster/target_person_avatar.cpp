/*
 * Shows a target person's reference face, or a drawn placeholder if there is none to show.
 * targetPersonFace reshapes the person's reference data into the face record that
 * FaceBoxAvatarWidget takes. The constructor decides once which of the two applies, and paintEvent
 * reads that decision from avatar_.
 */
#include "page/component/face_cluster/target_person_avatar.h"

#include "page/component/common/box_layouts.h"
#include "page/component/face_cluster/person_glyph.h"

#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

namespace zv {

namespace {
// Used for the picture and the placeholder alike, so both have the same corners.
constexpr double kRadius = 8;
}

// Builds a self-contained record by copying, so the result does not depend on the person's
// lifetime.
std::optional<fc::FaceModel> targetPersonFace(const fc::TargetPersonModel& person) {
  // The dereferences below rely on this check: both the face and the image are present from here
  // on, and the path is not empty.
  if (!person.face || !person.image || person.image->path.isEmpty()) return std::nullopt;
  const fc::TargetPersonImageModel& ref = *person.image;
  fc::ImageModel image;
  image.id = ref.id;
  image.projectId = ref.projectId;
  image.path = ref.path;
  image.width = ref.width;
  image.height = ref.height;
  image.fileSize = ref.fileSize;
  image.isDeleted = false;
  const fc::TargetPersonFaceModel& f = *person.face;
  fc::FaceModel face;
  face.id = f.id;
  // Matches face.image.id, which ties the face to the photo embedded in it.
  face.imageId = ref.id;
  // Copied as it is, so a person without a cluster gives a face without one.
  face.clusterId = person.clusterId;
  face.x = f.x;
  face.y = f.y;
  face.width = f.width;
  face.height = f.height;
  face.feature = f.feature.value_or(QByteArray());
  face.leftEyeX = f.leftEyeX, face.leftEyeY = f.leftEyeY, face.rightEyeX = f.rightEyeX, face.rightEyeY = f.rightEyeY;
  face.noseX = f.noseX, face.noseY = f.noseY;
  face.leftMouthX = f.leftMouthX, face.leftMouthY = f.leftMouthY;
  face.rightMouthX = f.rightMouthX, face.rightMouthY = f.rightMouthY;
  face.confidence = f.confidence;
  face.image = image;
  return face;
}

TargetPersonAvatarWidget::TargetPersonAvatarWidget(const fc::TargetPersonModel& person, double size,
                                                   int decodeWidthFloor, PhotoSizeResolver resolver, QWidget* parent)
    : QWidget(parent) {
  setObjectName(QStringLiteral("fcTargetPersonAvatar"));
  // toSize rounds to the nearest integer, so a size of 79.6 gives an 80 pixel square.
  setFixedSize(QSizeF(size, size).toSize());
  // Without a face record avatar_ stays null for the life of the widget. A changed person needs a
  // new widget.
  if (const std::optional<fc::FaceModel> face = targetPersonFace(person)) {
    auto* column = columnLayout(this, {0, 0, 0, 0});
    avatar_ = new FaceBoxAvatarWidget(*face, size, decodeWidthFloor, kRadius, std::move(resolver), this);
    column->addWidget(avatar_);
  }
}

// With a picture the child fills the whole widget, so nothing is painted behind it.
void TargetPersonAvatarWidget::paintEvent(QPaintEvent*) {
  if (avatar_) return;
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  QPainterPath clip;
  clip.addRoundedRect(rect(), kRadius, kRadius);
  // White at about 10% opacity (26 of 255) forms the tile, and the glyph goes on top at about 30%
  // (77 of 255).
  p.fillPath(clip, QColor(255, 255, 255, 26));
  paintPersonGlyph(p, rect(), QColor(255, 255, 255, 77));
}

}  // namespace zv

#include "moc_target_person_avatar.cpp"
