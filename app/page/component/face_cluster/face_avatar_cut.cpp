/*
 * Turns one avatar request into a cache key or into the finished picture. cutFaceAvatar checks the
 * file, settles the photo size the face refers to, gets the crop square and decode plan from the
 * geometry functions, then scales that part of the decoded photo into a new image. A step that
 * fails ends in a null image.
 */
#include "page/component/face_cluster/face_avatar_cut.h"

#include "service/photo_cache/photo_decode.h"
#include "utils/photo_file_check.h"

#include <QPainter>

#include <cmath>

namespace zv {

namespace {

int sidePixels(const FaceAvatarCut& r) {
  // Ratios below 1 count as 1, and the side is at least one pixel.
  return std::max(1, int(std::ceil(r.displaySize * std::max(1.0, r.devicePixelRatio))));
}

}  // namespace

QString faceAvatarKey(const FaceAvatarCut& r) {
  QString key = QStringLiteral("avatar|%1|%2,%3,%4,%5").arg(r.path).arg(r.face.box.x()).arg(r.face.box.y())
                    .arg(r.face.box.width()).arg(r.face.box.height());
  for (const std::optional<QPointF>& p : r.face.points) {
    // A missing point still adds its own mark, so the later points keep their place in the key.
    key += p ? QStringLiteral("|%1,%2").arg(p->x()).arg(p->y()) : QStringLiteral("|-");
  }
  if (r.photoSize) key += QStringLiteral("|%1x%2").arg(r.photoSize->width()).arg(r.photoSize->height());
  return key + QStringLiteral("|%1|%2|%3").arg(sidePixels(r)).arg(r.minDecodeWidth).arg(r.devicePixelRatio);
}

QImage cutFaceAvatar(const FaceAvatarCut& r) {
  // Cut short, the lenient reader would fill the missing rows with grey.
  if (!isReadablePhotoFile(r.path)) return {};
  const QSize upright = uprightPhotoSize(r.path);
  if (upright.isEmpty()) return {};
  const QSize photo = r.photoSize && !r.photoSize->isEmpty() ? *r.photoSize : upright;
  const CropSquare crop = computeIdPhotoCropSquareLogical(r.face, photo.width(), photo.height());
  const std::optional<AvatarDecodePlan> plan =
      planAvatarDecode(crop, photo, r.displaySize, r.minDecodeWidth, r.devicePixelRatio);
  if (!plan) return {};
  const QImage decoded = decodeUprightAt(r.path, plan->decoded);
  if (decoded.isNull()) return {};
  // The crop is in photo pixels and has to be scaled to decoded ones: at a scale of 0.5, a square
  // of 600 at left 1000 is read as 300 at 500.
  const QRectF source(crop.left * plan->scale, crop.top * plan->scale, crop.size * plan->scale,
                      crop.size * plan->scale);
  const int side = sidePixels(r);
  QImage avatar(side, side, QImage::Format_ARGB32_Premultiplied);
  // A new QImage holds uninitialised pixels, and the photo is blended over them.
  avatar.fill(Qt::transparent);
  QPainter p(&avatar);
  p.setRenderHint(QPainter::SmoothPixmapTransform);
  p.drawImage(QRectF(0, 0, side, side), decoded, source);
  p.end();
  return avatar;
}

}  // namespace zv
