// The one cut of a face avatar out of its photo, used by every avatar of the
// face-clustering screens: the photo is decoded upright (so a photo stored
// sideways with an EXIF orientation is cut where the face really is) at the
// shared decode tier, and the ID-photo square is scaled to the avatar's side.
#pragma once

#include "page/component/face_cluster/face_avatar_geometry.h"

#include <QImage>
#include <QString>

#include <optional>

namespace zv {

struct FaceAvatarCut {
  QString path;
  // Upright photo pixels.
  AvatarFace face;
  // The size the face refers to; the file's upright size when none.
  std::optional<QSize> photoSize;
  double displaySize = 0;
  int minDecodeWidth = 0;
  double devicePixelRatio = 1;
};

// Equal for requests that give the same picture.
QString faceAvatarKey(const FaceAvatarCut& request);

// The avatar, a square of displaySize x devicePixelRatio pixels; null when the
// photo cannot be read in full or the crop is degenerate. Safe on any thread.
QImage cutFaceAvatar(const FaceAvatarCut& request);

}  // namespace zv
