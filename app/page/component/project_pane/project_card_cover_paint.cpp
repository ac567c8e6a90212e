/*
 * Supplies and paints the photos of a card's cover: a slot names its cache entry and how to decode
 * it, and at paint time its picture is drawn at the current fade inside the clip.
 */
#include "page/component/project_pane/project_card_cover_paint.h"

#include <QPainter>
#include <QPainterPath>

#include "page/component/controls/cached_photo_slot.h"
#include "page/component/controls/cover_fit_paint.h"
#include "service/photo_cache/photo_decode.h"

namespace zv {

CachedPhotoSlot* projectCardCoverSlot(QWidget* owner, const QString& keyPrefix, const QString& path, int decodeWidth) {
  auto* slot = new CachedPhotoSlot(owner);
  // The width is part of the key, so one photo asked for at two sizes gets two entries.
  slot->setSource(QStringLiteral("%1|%2|%3").arg(keyPrefix, path).arg(decodeWidth), [path, decodeWidth] {
    return decodeUprightFor(path, QSize(decodeWidth, decodeWidth), Qt::KeepAspectRatioByExpanding);
  });
  return slot;
}

void clipToProjectCardCover(QPainter& p, const QRectF& area) {
  QPainterPath clip;
  // Runs 8 past the bottom so that the lower rounded corners, of radius 4, fall outside the area;
  // the second clip then cuts a straight bottom edge.
  clip.addRoundedRect(area.adjusted(0, 0, 0, 8), 4, 4);
  p.save();
  p.setClipPath(clip);
  p.setClipRect(area, Qt::IntersectClip);
}

void paintFadingCoverPhoto(QPainter& p, const CachedPhotoSlot& slot, const QRectF& cell) {
  p.save();
  p.setOpacity(slot.opacity());
  paintImageCovered(p, slot.image(), cell);
  p.restore();
}

}  // namespace zv
