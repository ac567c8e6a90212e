/*
 * Draws a 90 by 104 tile for one scene and turns mouse releases on it into callbacks. The
 * constructor fixes the selection state and the count text and hands the cover slot a decode job;
 * painting then asks the slot to load and uses its image once ready. The border and fill show one
 * state at a time, with a hovering drop ahead of the selection.
 */
#include "page/face_cluster/view/scene_tile.h"

#include "constants/theme.h"
#include "page/component/controls/cached_photo_slot.h"
#include "page/component/face_cluster/editable_name_widget.h"
#include "page/face_cluster/view/fc_person_actions.h"
#include "page/face_cluster/view/round_avatar_paint.h"
#include "service/photo_cache/photo_decode.h"

#include <QDragEnterEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>

namespace zv::fc {

SceneTile::SceneTile(const FcSceneClusterRow& row, bool selected, bool active, EditableNameWidget* name)
    : selected_(selected), active_(active), count_(QString::number(row.imageCount)), cover_(new CachedPhotoSlot(this)) {
  setFixedSize(90, 104);
  setCursor(Qt::PointingHandCursor);
  setAttribute(Qt::WA_Hover);
  if (row.coverPath && !row.coverPath->isEmpty()) {
    const QString path = *row.coverPath;
    // The job captures the path by value, since it may run after `row` is gone.
    cover_->setSource(QStringLiteral("cover|%1|200").arg(path), [path] {
      return decodeUprightFor(path, QSize(200, 200), Qt::KeepAspectRatioByExpanding);
    });
  }
  name->setParent(this);
  name->setGeometry(4, 76, width() - 8, 22);
}

void SceneTile::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const QRectF box = QRectF(rect()).adjusted(1, 1, -1, -1);
  if (drop.hover) {
    p.setPen(QPen(theme::kAccentGreen, 2));
    p.setBrush(theme::withOpacity(theme::kAccentGreen, 0.3));
  } else if (selected_) {
    p.setPen(QPen(active_ ? theme::kAccentGreen : theme::withOpacity(theme::kAccentGreen, 0.6), active_ ? 2 : 1.5));
    p.setBrush(theme::withOpacity(theme::kAccentGreen, 0.2));
  } else {
    p.setPen(QPen(theme::white(0.1), 2));
    p.setBrush(underMouse() ? theme::white(0.05) : Qt::transparent);
  }
  p.drawRoundedRect(box, 8, 8);
  // Centred: (90 - 60) / 2 = 15, so the circle spans 15 to 75 across and 10 to 70 down, clear of
  // the name at 76.
  const QRectF circle((width() - 60) / 2.0, 10, 60, 60);
  cover_->load();
  // Until the cover is ready a null image is passed; when the helper returns false an outline
  // stands in the circle.
  if (!fcPaintRoundImage(p, circle, cover_->ready() ? cover_->image() : QImage())) {
    p.setPen(QPen(theme::white(0.4), 1.5));
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(QRectF(circle.center() - QPointF(12, 9), QSizeF(24, 18)), 2, 2);
  }
  fcPaintCircleBadge(p, circle, count_);
}

void SceneTile::mouseReleaseEvent(QMouseEvent* e) {
  // A release outside the tile, after dragging off it, counts as no click.
  if (!rect().contains(e->position().toPoint())) return;
  if (e->button() == Qt::RightButton && onContext) onContext(e->modifiers(), e->globalPosition().toPoint());
  if (e->button() == Qt::LeftButton && onClick) onClick(e->modifiers());
}

}  // namespace zv::fc
