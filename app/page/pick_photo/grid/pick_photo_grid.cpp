/*
 * Draws the photo cells and turns mouse and key input into PickGridActions callbacks, inside a
 * scroll area that lays the canvas out to its viewport's width. setPhotos() and relayout() fill
 * layout_, whose cell indices match photos_; painting, hit tests and the current and hovered
 * indices rest on that match. Painting a cell also starts its image loading. File details and
 * failure reasons are asked for while painting too, and their arrival triggers another paint.
 * Stars, flags and buttons take their rectangles from the same functions for drawing and for
 * clicks, so the two agree.
 */
#include "page/pick_photo/grid/pick_photo_grid.h"

#include <QApplication>
#include <QFileInfo>
#include <QKeyEvent>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPen>
#include <QPointer>
#include <QScrollBar>
#include <QTimer>
#include <QtConcurrent>

#include "constants/theme.h"
#include "controller/pick_photo/pick_photo_controller.h"
#include "controller/pick_photo/pick_shoot_time_cache.h"
#include "page/component/controls/cached_photo_slot.h"
#include "page/pick_photo/grid/pick_cell_hover_zoom.h"
#include "page/pick_photo/watermark/pp_watermark_layer.h"
#include "service/photo_cache/photo_decode.h"
#include "utils/photo_file_check.h"
#include "utils/pick_file_size.h"
#include "utils/pp_watermark_raster.h"
#include "utils/small/date_format_util.h"

namespace zv {

namespace {

constexpr double kPickCellRadius = 8;
constexpr double kPickCheckSize = 24;
constexpr double kPickInfoStripHeight = 52;
constexpr double kPickStarSize = 16;
const QColor kPickStarGold{0xFF, 0xC1, 0x07};
const QColor kPickCellBackground{0x1F, 0x1F, 0x21};

// Centres the image in the cell, either whole or covering it. A 600 x 400 image in a 300 x 300
// cell becomes 300 x 200 when whole and 450 x 300 when covering; the overhang is left for the
// caller's clip to cut.
QRectF pickFittedRect(const QRectF& cell, const QSizeF& image, bool whole) {
  if (image.width() <= 0 || image.height() <= 0) return cell;
  const QSizeF scaled = image.scaled(cell.size(), whole ? Qt::KeepAspectRatio : Qt::KeepAspectRatioByExpanding);
  return QRectF(cell.center().x() - scaled.width() / 2, cell.center().y() - scaled.height() / 2, scaled.width(),
                scaled.height());
}

QPolygonF pickStarPolygon(const QRectF& r) {
  QPolygonF star;
  const QPointF c = r.center();
  const double outer = r.width() / 2, inner = outer * 0.45;
  // Ten corners 36 degrees apart, outer and inner in turn, starting straight up. For a 16 pixel
  // star the radii are 8 and 3.6.
  for (int i = 0; i < 10; ++i) {
    const double a = -M_PI / 2 + i * M_PI / 5;
    const double rad = i % 2 ? inner : outer;
    star << QPointF(c.x() + rad * std::cos(a), c.y() + rad * std::sin(a));
  }
  return star;
}

void paintPickFlag(QPainter& p, const QRectF& r, bool reject, const QColor& color) {
  p.setPen(QPen(color, 1.5));
  p.drawLine(QPointF(r.left() + 3, r.top() + 2), QPointF(r.left() + 3, r.bottom() - 1));
  QPolygonF flag;
  flag << QPointF(r.left() + 3, r.top() + 2) << QPointF(r.right() - 2, r.top() + 5)
       << QPointF(r.left() + 3, r.top() + 9);
  p.setBrush(color);
  p.drawPolygon(flag);
  if (reject) {
    p.drawLine(QPointF(r.left() + 1, r.bottom() - 1), QPointF(r.right() - 1, r.top() + 1));
  }
  p.setBrush(Qt::NoBrush);
}

// The broken-picture mark, and under it that the photo cannot be loaded
// and [why], once known.
void paintBrokenImage(QPainter& p, const QRectF& cell, const QString& why) {
  const QRectF r(cell.center().x() - 20, cell.center().y() - 34, 40, 40);
  p.setPen(QPen(theme::white(0.5), 2));
  p.setBrush(Qt::NoBrush);
  p.drawRoundedRect(r.adjusted(4, 6, -4, -6), 3, 3);
  p.drawLine(QPointF(r.left() + 10, r.bottom() - 12), QPointF(r.center().x(), r.center().y() - 2));
  p.drawLine(QPointF(r.center().x(), r.center().y() - 2), QPointF(r.right() - 10, r.bottom() - 12));
  p.drawLine(QPointF(r.right() - 6, r.top() + 4), QPointF(r.left() + 6, r.bottom() - 4));
  const QRectF lines = cell.adjusted(8, 0, -8, 0);
  p.setPen(theme::white(0.75));
  p.setFont(theme::font(13));
  p.drawText(QRectF(lines.left(), r.bottom() + 4, lines.width(), 20), Qt::AlignCenter, QStringLiteral("无法加载"));
  if (why.isEmpty()) return;
  p.setPen(theme::white(0.5));
  p.setFont(theme::font(12));
  p.drawText(QRectF(lines.left(), r.bottom() + 24, lines.width(), 18), Qt::AlignCenter,
             p.fontMetrics().elidedText(why, Qt::ElideRight, int(lines.width())));
}

}  // namespace

PickPhotoGridCanvas::PickPhotoGridCanvas(PickPhotoController* controller, PickGridActions actions, QWidget* parent)
    : QWidget(parent),
      controller_(controller),
      actions_(std::move(actions)),
      watermark_(new PpWatermarkLayer(this)),
      hover_zoom_(new PickCellHoverZoom(this)) {
  setObjectName(QStringLiteral("pickPhotoGridCanvas"));
  connect(hover_zoom_, &PickCellHoverZoom::changed, this, [this](int index) {
    // The index is checked against the layout in place now, as relayout() can replace the cells
    // while an animation runs.
    if (index >= 0 && index < layout_.cells.size()) update(layout_.cells[index].toAlignedRect());
  });
  // Moves must arrive without a button held, or hovering would not be noticed.
  setMouseTracking(true);
  setAttribute(Qt::WA_OpaquePaintEvent, false);
  // The grid takes the keys once shown or clicked: Enter opens the viewer.
  setFocusPolicy(Qt::StrongFocus);
}

void PickPhotoGridCanvas::setPhotos(QList<LocalPhotoPtr> photos, bool dockVisible) {
  // A mark changes nothing of the grid: the cell under the pointer keeps
  // its hover and its zoom.
  const bool samePhotos = photos == photos_;
  // The old cells and the current photo's path are taken before photos_ and layout_ are replaced;
  // the comparison below and the search for the current photo need them.
  const QList<QRectF> cellsBefore = layout_.cells;
  const QString currentPath = current_ >= 0 && current_ < photos_.size() ? photos_[current_]->path : QString();
  photos_ = std::move(photos);
  // The first photo is current unless the former one is found again by its path, so the keyboard
  // position survives a new order or a filter.
  current_ = photos_.isEmpty() ? -1 : 0;
  for (int i = 0; i < photos_.size(); ++i) {
    if (photos_[i]->path == currentPath) current_ = i;
  }
  dock_visible_ = dockVisible;
  QSet<QString> kept;
  for (const LocalPhotoPtr& p : photos_) kept.insert(p->path);
  // Slots are keyed by path, so photos that stay keep theirs, image included, while the slots of
  // photos gone from the list are deleted.
  for (auto it = slots_.begin(); it != slots_.end();) {
    if (kept.contains(it.key())) {
      ++it;
    } else {
      (*it)->deleteLater();
      it = slots_.erase(it);
    }
  }
  relayout(width());
  if (!samePhotos || layout_.cells != cellsBefore) {
    hovered_ = -1;
    hover_zoom_->reset();
  }
  update();
}

// Works out the cells from the photo sizes and the controller's settings. It needs photos_ and
// dock_visible_ set beforehand, and leaves repainting and the hover to its callers.
void PickPhotoGridCanvas::relayout(int width) {
  QList<QSizeF> sizes;
  sizes.reserve(photos_.size());
  for (const LocalPhotoPtr& p : photos_) sizes << p->size;
  layout_ = pickGridLayout(width, controller_->gridThumbnailSize(), controller_->pickListLayout(), sizes, dock_visible_);
  // Equal minimum and maximum fix the height, so the scroll area cannot squeeze the canvas to its
  // viewport and the content scrolls instead. Rounding up keeps the last fraction of a pixel.
  setMinimumHeight(int(std::ceil(layout_.contentHeight)));
  setMaximumHeight(int(std::ceil(layout_.contentHeight)));
}

QSize PickPhotoGridCanvas::sizeHint() const { return {width(), int(std::ceil(layout_.contentHeight))}; }

int PickPhotoGridCanvas::readyCells() const {
  int n = 0;
  // A failed slot counts at once; a loaded one must also have finished fading in.
  for (CachedPhotoSlot* s : slots_) n += s->ready() && (s->failed() || s->opacity() >= 1.0) ? 1 : 0;
  return n;
}

int PickPhotoGridCanvas::brokenCells() const {
  int n = 0;
  for (CachedPhotoSlot* s : slots_) n += s->failed() ? 1 : 0;
  return n;
}

// Finds or creates the slot for a photo and points it at the right image for this cell size.
// paintCell() calls it on each paint, so cells never scrolled into view get no slot and decode
// nothing from here.
CachedPhotoSlot* PickPhotoGridCanvas::slotFor(const LocalPhoto& photo, const QSizeF& cell) {
  CachedPhotoSlot*& slot = slots_[photo.path];
  if (!slot) slot = new CachedPhotoSlot(this);
  // The retouched file is shown once there is one, though the slot stays keyed by the original
  // path.
  const QString file = photo.retouchedPath.value_or(photo.path);
  const bool whole = controller_->pickThumbFit() == 1;
  const double dpr = devicePixelRatioF();
  // Decoded in device pixels: a 300 x 450 cell on a screen of ratio 2 asks for 600 x 900. The
  // lower bound of 1 avoids an empty box.
  const QSize box(std::max(1, qRound(cell.width() * dpr)), std::max(1, qRound(cell.height() * dpr)));
  // The key holds what the decoding depends on: file, box and fit. A resized cell or another fit
  // therefore gets a different key, such as one ending in #pp600x900c for the whole photo.
  const QString key = file + QStringLiteral("#pp%1x%2%3").arg(box.width()).arg(box.height()).arg(whole ? 'c' : 'f');
  // A file cut short fails here: the lenient reader would fill its missing
  // rows with grey and the cell would pass for a photo.
  slot->setSource(key, [file, box, whole] {
    if (!isReadablePhotoFile(file)) return QImage();
    return decodeUprightFor(file, box, whole ? Qt::KeepAspectRatio : Qt::KeepAspectRatioByExpanding);
  });
  slot->load();
  return slot;
}

bool PickPhotoGridCanvas::remarkOn() const {
  const std::optional<PpProjectSettings>& s = controller_->settings();
  if (!s) return false;
  // Tags count only when the list has text in it; the remark switch is enough alone.
  return (s->statusTags > 0 && !s->tags.value_or(QString()).isEmpty()) || s->statusRemark > 0;
}

QRectF PickPhotoGridCanvas::checkButtonRect(int index) const {
  if (index < 0 || index >= layout_.cells.size()) return {};
  const QRectF c = layout_.cells[index];
  return {c.right() - 10 - kPickCheckSize, c.top() + 10, kPickCheckSize, kPickCheckSize};
}

QRectF PickPhotoGridCanvas::starRect(int index, int star) const {
  if (index < 0 || index >= layout_.cells.size()) return {};
  const QRectF c = layout_.cells[index];
  // Bar: five stars, a divider, two flags, right-aligned 5 from the corner.
  const double barWidth = 5 * 20 + 10 + 2 * 20 + 8;
  const double left = c.right() - 5 - barWidth + 4;
  return {left + (star - 1) * 20, c.top() + 5 + 4, kPickStarSize, kPickStarSize};
}

QRectF PickPhotoGridCanvas::flagRect(int index, int flag) const {
  const QRectF fifth = starRect(index, 5);
  if (fifth.isNull()) return {};
  // Placed from the fifth star, so flags follow when the stars move. The gap of 14 leaves the
  // divider, drawn 7 after the star, in its middle.
  return {fifth.right() + 14 + (flag - 1) * 20, fifth.top(), kPickStarSize, kPickStarSize};
}

QRectF PickPhotoGridCanvas::remarkButtonRect(int index) const {
  if (index < 0 || index >= layout_.cells.size()) return {};
  const QRectF c = layout_.cells[index];
  // Centred across the cell and 18 below its middle, which keeps it clear of the hint text that
  // ends 10 below the middle.
  return {c.center().x() - 37.5, c.center().y() + 18, 75, 26};
}

// Returns -1 in the gaps between cells as well as outside the grid.
int PickPhotoGridCanvas::cellAt(const QPointF& pos) const {
  for (int i = 0; i < layout_.cells.size(); ++i) {
    if (layout_.cells[i].contains(pos)) return i;
  }
  return -1;
}

// Gives what is known of the damage now and starts the inquiry on the first call. Until the answer
// is in the result is empty, and paintBrokenImage() leaves out its second line.
QString PickPhotoGridCanvas::failureOf(const QString& file) {
  // Marked before the work starts, since further paints come while it runs and would each start it
  // again.
  if (!asked_failures_.contains(file)) {
    asked_failures_.insert(file);
    QPointer<PickPhotoGridCanvas> self(this);
    QtConcurrent::run([file] {
      // Runs on a pool thread, so it captures the file name alone; the continuation has the canvas
      // as its context and may touch its members.
      return photoFileDamage(file).value_or(QStringLiteral("图片已损坏或格式不受支持"));
    }).then(this, [self, file](const QString& why) {
      if (!self) return;
      self->failures_.insert(file, why);
      self->update();
    });
  }
  return failures_.value(file);
}

// Reads the same answers as failureOf() but starts no inquiry: empty for a bad index, a photo that
// has not failed, or a reason still on its way.
QString PickPhotoGridCanvas::failureReason(int index) const {
  if (index < 0 || index >= photos_.size()) return {};
  const LocalPhoto& photo = *photos_[index];
  const CachedPhotoSlot* slot = slots_.value(photo.path);
  return slot && slot->failed() ? failures_.value(photo.retouchedPath.value_or(photo.path)) : QString();
}

// Builds the second line of the strip from what has arrived so far. The first call for a path
// starts two separate lookups, file size and shoot time, and each repaints the canvas when done.
// Both describe the original path, not the retouched file.
QString PickPhotoGridCanvas::infoLine(const LocalPhoto& photo) {
  if (!asked_infos_.contains(photo.path)) {
    asked_infos_.insert(photo.path);
    QPointer<PickPhotoGridCanvas> self(this);
    const QString path = photo.path;
    QtConcurrent::run([path] {
      const QFileInfo info(path);
      // -1 marks a file that is not there; below it becomes an empty optional, just like a size
      // still being read.
      return info.exists() ? info.size() : qint64(-1);
    }).then(this, [self, path](qint64 size) {
      if (!self) return;
      self->file_sizes_.insert(path, size);
      self->update();
    });
    PickShootTimeCache::instance().shootTimeMs(path).then(this, [self, path](qint64 ms) {
      if (!self) return;
      self->shoot_times_.insert(path, ms);
      self->update();
    });
  }
  const auto size = file_sizes_.constFind(photo.path);
  std::optional<qint64> bytes;
  if (size != file_sizes_.constEnd() && *size >= 0) bytes = *size;
  // A size that was not measured is passed on as an empty one rather than shown as the photo's
  // dimensions.
  const QString dims = formatPickDimensions(photo.sizeMeasured ? photo.size : QSizeF());
  const auto shot = shoot_times_.constFind(photo.path);
  const QString when = shot == shoot_times_.constEnd() ? QStringLiteral("…") : DateFormatUtil::formatDateTime(*shot);
  return formatPickFileSize(bytes) + QStringLiteral(" · ") + dims + QStringLiteral(" · ") + when;
}

void PickPhotoGridCanvas::paintEvent(QPaintEvent* event) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const QRect visible = event->rect();
  for (int i = 0; i < layout_.cells.size(); ++i) {
    if (layout_.cells[i].intersects(visible)) paintCell(p, i);
  }
}

// Paints in layers from the bottom up: photo, watermark, hover shade or tags, info strip, ribbon
// and badge, marks, focus border. A later layer covers an earlier one, so the order matters.
void PickPhotoGridCanvas::paintCell(QPainter& p, int index) {
  const LocalPhoto& photo = *photos_[index];
  const QRectF cell = layout_.cells[index];
  // A photo being removed leaves its place empty until the list changes. The return comes before
  // save(), so there is nothing to restore.
  if (photo.removing) return;
  const bool hovered = index == hovered_;
  const bool whole = controller_->pickThumbFit() == 1;
  p.save();
  QPainterPath clip;
  clip.addRoundedRect(cell, kPickCellRadius, kPickCellRadius);
  // The clip rounds the corners and also cuts what reaches beyond the cell: a covering photo, the
  // zoom and the ends of the ribbon.
  p.setClipPath(clip);
  p.fillRect(cell, kPickCellBackground);
  CachedPhotoSlot* slot = slotFor(photo, cell.size());
  if (slot->failed()) {
    paintBrokenImage(p, cell, failureOf(photo.retouchedPath.value_or(photo.path)));
  } else if (!slot->image().isNull()) {
    QRectF shown = pickFittedRect(cell, QSizeF(slot->image().size()), whole);
    if (const double zoom = hover_zoom_->scaleOf(index); zoom > 1) {
      const QPointF c = cell.center();
      // Scales about the cell's centre: at 1.05 an edge 150 from the centre moves out to 157.5.
      shown = QRectF(c + (shown.topLeft() - c) * zoom, shown.size() * zoom);
    }
    // The slot's opacity fades the photo in; it goes back to 1 so that the layers above are not
    // faded with it.
    p.setOpacity(slot->opacity());
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.drawImage(shown, slot->image());
    p.setOpacity(1);
  }
  // Taken from the photo's own size rather than the decoded image, so the watermark can be placed
  // while the image is still loading. The zoom is left out: the photo grows beneath a watermark
  // that stays put.
  const QRectF photoRect =
      ppWatermarkImageRect(cell.size(), photo.size, whole ? PpBoxFit::contain : PpBoxFit::cover).translated(cell.topLeft());
  watermark_->paint(p, photoRect);
  const bool infoShown = controller_->pickShowPhotoInfo() > 0;
  if (hovered) {
    p.fillRect(cell, theme::black(0.5));
    p.setPen(theme::white(0.9));
    p.setFont(theme::font(13));
    p.drawText(QRectF(cell.left(), cell.center().y() - 14, cell.width(), 24), Qt::AlignCenter,
               QStringLiteral("点击看大图"));
    if (remarkOn()) {
      const QRectF b = remarkButtonRect(index);
      p.setPen(Qt::NoPen);
      p.setBrush(theme::white(0.16));
      p.drawRoundedRect(b, 13, 13);
      p.setPen(Qt::white);
      p.setFont(theme::font(12));
      p.drawText(b, Qt::AlignCenter, QStringLiteral("✎ 备注"));
    }
  } else if (photo.tags && !photo.tags->isEmpty()) {
    double x = cell.left() + 10;
    // Tags sit 10 above the bottom edge, or above the info strip when it shows: then a tag's top
    // is 52 + 10 + 20 = 82 from the bottom.
    const double y = cell.bottom() - (infoShown ? kPickInfoStripHeight : 0) - 10 - 20;
    p.setFont(theme::font(11));
    for (const QString& tag : photo.tags->split(QLatin1Char(','))) {
      const double w = p.fontMetrics().horizontalAdvance(tag) + 14;
      // The row ends at the first tag that would pass 300 pixels or the cell's edge; tags after it
      // are dropped even if they are shorter.
      if (x + w > cell.left() + 10 + 300 || x + w > cell.right()) break;
      p.setPen(QPen(theme::kAccentGreen, 1));
      p.setBrush(theme::black(0.45));
      p.drawRoundedRect(QRectF(x, y, w, 20), 10, 10);
      p.setPen(theme::kAccentGreen);
      p.drawText(QRectF(x, y, w, 20), Qt::AlignCenter, tag);
      x += w + 6;
    }
  }
  if (infoShown) paintInfoStrip(p, photo, cell);
  if (photo.recommended > 0) {
    // Turned about a point 18 in from the corner, so the band runs across it. The inner save and
    // restore keep the turn from the layers that follow.
    p.save();
    p.translate(cell.left() + 18, cell.top() + 18);
    p.rotate(-45);
    p.fillRect(QRectF(-36, -10, 72, 20), QColor(0xFF, 0xC8, 0x00));
    p.setPen(Qt::black);
    p.setFont(theme::font(11, 600));
    p.drawText(QRectF(-36, -10, 72, 20), Qt::AlignCenter, QStringLiteral("推荐"));
    p.restore();
  }
  if (controller_->project().presetId && !photo.retouchedPath && !hovered) {
    // The offset of 58 is the strip's 52 plus the usual margin of 6.
    const QRectF badge(cell.left() + 6, cell.bottom() - (infoShown ? 58 : 6) - 20, 52, 20);
    p.setPen(Qt::NoPen);
    p.setBrush(theme::black(0.7));
    p.drawRoundedRect(badge, 4, 4);
    p.setPen(QColor(0xFF, 0xAA, 0x00));
    p.setFont(theme::font(11));
    p.drawText(badge, Qt::AlignCenter, QStringLiteral("待初修"));
  }
  paintOverlay(p, index, cell, hovered);
  if (index == current_ && hasFocus()) {
    p.setPen(QPen(QColor(0x00, 0xE6, 0x4B), 2));
    p.setBrush(Qt::NoBrush);
    // Moved in by 1 because the pen is 2 wide and centred on its path; on the cell's edge the clip
    // would cut its outer half away.
    p.drawRoundedRect(cell.adjusted(1, 1, -1, -1), kPickCellRadius, kPickCellRadius);
  }
  p.restore();
}

void PickPhotoGridCanvas::paintInfoStrip(QPainter& p, const LocalPhoto& photo, const QRectF& cell) {
  const QRectF strip(cell.left(), cell.bottom() - kPickInfoStripHeight, cell.width(), kPickInfoStripHeight);
  QLinearGradient shade(strip.topLeft(), strip.bottomLeft());
  shade.setColorAt(0, theme::black(0));
  shade.setColorAt(1, theme::black(0.75));
  p.fillRect(strip, shade);
  p.setPen(Qt::white);
  p.setFont(theme::font(12, 600));
  const QRectF first(strip.left() + 10, strip.top() + 8, strip.width() - 20, 18);
  p.drawText(first, Qt::AlignLeft | Qt::AlignVCenter, p.fontMetrics().elidedText(photo.name, Qt::ElideRight, int(first.width())));
  p.setPen(theme::white(0.7));
  p.setFont(theme::font(11));
  const QRectF second(strip.left() + 10, strip.top() + 28, strip.width() - 20, 16);
  p.drawText(second, Qt::AlignLeft | Qt::AlignVCenter,
             p.fontMetrics().elidedText(infoLine(photo), Qt::ElideRight, int(second.width())));
}

// Draws the marks for the mode in use: stars and flags in mode 1, otherwise one round button.
void PickPhotoGridCanvas::paintOverlay(QPainter& p, int index, const QRectF& cell, bool hovered) {
  const LocalPhoto& photo = *photos_[index];
  Q_UNUSED(cell);
  if (controller_->pickMode() == 1) {
    // An unmarked cell shows the bar under the pointer only; one with a star or flag keeps it.
    if (!hovered && photo.stars == 0 && photo.flag == 0) return;
    const QRectF first = starRect(index, 1);
    const QRectF bar(first.left() - 4, first.top() - 4, 5 * 20 + 10 + 2 * 20 + 8, kPickStarSize + 8);
    p.setPen(Qt::NoPen);
    p.setBrush(theme::black(0.6));
    p.drawRoundedRect(bar, 6, 6);
    for (int i = 1; i <= 5; ++i) {
      const QPolygonF star = pickStarPolygon(starRect(index, i));
      if (photo.stars >= i) {
        p.setPen(Qt::NoPen);
        p.setBrush(kPickStarGold);
      } else {
        p.setPen(QPen(hovered ? theme::white(1) : theme::white(0.6), 1.2));
        p.setBrush(Qt::NoBrush);
      }
      p.drawPolygon(star);
    }
    const QRectF fifth = starRect(index, 5);
    p.setPen(QPen(theme::white(0.25), 1));
    p.drawLine(QPointF(fifth.right() + 7, fifth.top()), QPointF(fifth.right() + 7, fifth.bottom()));
    paintPickFlag(p, flagRect(index, 1), false, photo.flag == 1 ? QColor(Qt::white) : QColor(0x80, 0x80, 0x80));
    paintPickFlag(p, flagRect(index, 2), true, photo.flag == 2 ? QColor(Qt::white) : QColor(0x80, 0x80, 0x80));
    return;
  }
  const QRectF r = checkButtonRect(index);
  const bool picked = photo.status == 1;
  // In pass mode a picked photo carries a cross on a dark disc instead of the green tick.
  if (picked && controller_->isPassMode()) {
    p.setPen(Qt::NoPen);
    p.setBrush(theme::black(0.5));
    p.drawEllipse(r);
    p.setPen(QPen(Qt::white, 2));
    const QPointF c = r.center();
    p.drawLine(c + QPointF(-5, -5), c + QPointF(5, 5));
    p.drawLine(c + QPointF(-5, 5), c + QPointF(5, -5));
  } else if (picked) {
    p.setPen(QPen(theme::kAccentGreen, 2));
    p.setBrush(theme::kAccentGreen);
    p.drawEllipse(r);
    p.setPen(QPen(Qt::black, 2.2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    QPolygonF tick;
    tick << r.center() + QPointF(-6, 0) << r.center() + QPointF(-2, 4) << r.center() + QPointF(6, -4);
    p.drawPolyline(tick);
  } else {
    p.setPen(QPen(Qt::white, 2));
    p.setBrush(theme::black(0.35));
    p.drawEllipse(r);
  }
}

void PickPhotoGridCanvas::mouseMoveEvent(QMouseEvent* event) {
  const int at = cellAt(event->position());
  if (at != hovered_) {
    const int old = hovered_;
    hovered_ = at;
    hover_zoom_->setHovered(at);
    // Both the cell left and the cell entered are repainted, since shade, hint, tags and buttons
    // depend on hovered_. The bound on the old index covers a layout that has shrunk since.
    if (old >= 0 && old < layout_.cells.size()) update(layout_.cells[old].toAlignedRect().adjusted(-2, -2, 2, 2));
    if (at >= 0) update(layout_.cells[at].toAlignedRect().adjusted(-2, -2, 2, 2));
  }
  setCursor(at >= 0 ? Qt::PointingHandCursor : Qt::ArrowCursor);
  QWidget::mouseMoveEvent(event);
}

void PickPhotoGridCanvas::leaveEvent(QEvent* event) {
  if (hovered_ >= 0 && hovered_ < layout_.cells.size()) {
    update(layout_.cells[hovered_].toAlignedRect().adjusted(-2, -2, 2, 2));
  }
  hovered_ = -1;
  hover_zoom_->setHovered(-1);
  QWidget::leaveEvent(event);
}

// Acts on release. The cell becomes current first, then the right button asks for the menu and the
// left one tries the marks, then the remark button, and opens the photo if none was hit. A release
// in a gap does nothing.
void PickPhotoGridCanvas::mouseReleaseEvent(QMouseEvent* event) {
  const QPointF pos = event->position();
  const int index = cellAt(pos);
  if (index < 0) return;
  const LocalPhotoPtr photo = photos_[index];
  setCurrent(index);
  if (event->button() == Qt::RightButton) {
    if (actions_.menu) actions_.menu(photo, event->globalPosition().toPoint());
    return;
  }
  if (event->button() != Qt::LeftButton) return;
  if (controller_->pickMode() == 1) {
    for (int i = 1; i <= 5; ++i) {
      // Two pixels more on each side make the 16 pixel stars 20 wide, equal to their spacing, so
      // no click falls between two of them.
      if (starRect(index, i).adjusted(-2, -2, 2, 2).contains(pos)) {
        // Choosing the value already set passes 0, which takes the mark off. The photo itself is
        // not changed here.
        if (actions_.stars) actions_.stars(photo, photo->stars == i ? 0 : i);
        return;
      }
    }
    for (int f = 1; f <= 2; ++f) {
      if (flagRect(index, f).adjusted(-2, -2, 2, 2).contains(pos)) {
        if (actions_.flag) actions_.flag(photo, photo->flag == f ? 0 : f);
        return;
      }
    }
  } else if (checkButtonRect(index).adjusted(-10, -10, 10, 10).contains(pos)) {
    // The target reaches 10 beyond the 24 pixel button, so it is 44 square and extends right into
    // the cell's corner.
    if (actions_.check) actions_.check(photo);
    return;
  }
  // The remark button is drawn on the hovered cell alone, so it can be hit there alone.
  if (hovered_ == index && remarkOn() && remarkButtonRect(index).contains(pos)) {
    if (actions_.remark) actions_.remark(photo);
    return;
  }
  if (actions_.open) actions_.open(photo);
}

// Ignores an index outside the list or already current; otherwise repaints the old and the new
// cell, as the border moves from one to the other.
void PickPhotoGridCanvas::setCurrent(int index) {
  if (index < 0 || index >= photos_.size() || index == current_) return;
  const int before = current_;
  current_ = index;
  if (before >= 0 && before < layout_.cells.size()) update(layout_.cells[before].toAlignedRect());
  update(layout_.cells.value(index).toAlignedRect());
}

void PickPhotoGridCanvas::focusInEvent(QFocusEvent* event) {
  QWidget::focusInEvent(event);
  // The border is drawn only while the canvas has the focus, so gaining it, like losing it below,
  // repaints the current cell.
  if (current_ >= 0 && current_ < layout_.cells.size()) update(layout_.cells[current_].toAlignedRect());
}

void PickPhotoGridCanvas::focusOutEvent(QFocusEvent* event) {
  QWidget::focusOutEvent(event);
  if (current_ >= 0 && current_ < layout_.cells.size()) update(layout_.cells[current_].toAlignedRect());
}

void PickPhotoGridCanvas::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // The route hosting the page takes the focus after its content shows,
  // so this looks a turn later; a field or a dialog over the page keeps it.
  QPointer<PickPhotoGridCanvas> self(this);
  QTimer::singleShot(0, this, [self] {
    // The canvas may have been destroyed or hidden again within that turn.
    if (!self || !self->isVisible()) return;
    QWidget* focused = QApplication::focusWidget();
    if (!focused || focused->window() != self->window() || focused->isAncestorOf(self)) self->setFocus(Qt::OtherFocusReason);
  });
}

// Up and down step by the column count in photo order: with 3 columns, down from 4 goes to 7. In
// the masonry that need not be the cell right below. Keys not handled here go to the base class.
void PickPhotoGridCanvas::keyPressEvent(QKeyEvent* event) {
  const int n = int(photos_.size());
  if (n == 0 || current_ < 0) return QWidget::keyPressEvent(event);
  const int columns = std::max(1, layout_.columns);
  int next = current_;
  switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
      if (actions_.open) actions_.open(photos_[current_]);
      return;
    case Qt::Key_Left: next = current_ - 1; break;
    case Qt::Key_Right: next = current_ + 1; break;
    case Qt::Key_Up: next = current_ - columns; break;
    case Qt::Key_Down: next = current_ + columns; break;
    default: return QWidget::keyPressEvent(event);
  }
  // Held within the list: with 8 photos, down from 6 in 3 columns gives 9 and ends on 7.
  setCurrent(std::clamp(next, 0, n - 1));
  // A scroll area puts its viewport between itself and its widget, hence the grandparent. Half the
  // cell as margin around its centre brings the whole cell into view.
  if (auto* area = qobject_cast<QScrollArea*>(parentWidget() ? parentWidget()->parentWidget() : nullptr)) {
    const QRect cell = layout_.cells.value(current_).toAlignedRect();
    area->ensureVisible(cell.center().x(), cell.center().y(), cell.width() / 2, cell.height() / 2);
  }
}

PickPhotoGrid::PickPhotoGrid(PickPhotoController* controller, PickGridActions actions, QWidget* parent)
    : QScrollArea(parent), canvas_(new PickPhotoGridCanvas(controller, std::move(actions))) {
  setObjectName(QStringLiteral("pickPhotoGrid"));
  // Focus given to the scroll area goes to the canvas, which handles the keys.
  setFocusProxy(canvas_);
  setFrameShape(QFrame::NoFrame);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setWidgetResizable(true);
  setStyleSheet(QStringLiteral("QScrollArea{background:transparent;}"));
  viewport()->setAutoFillBackground(false);
  // The canvas was created without a parent; from here the scroll area owns it.
  setWidget(canvas_);
  // The page's own dark background shows between the cells.
  canvas_->setAutoFillBackground(false);
}

void PickPhotoGrid::setPhotos(QList<LocalPhotoPtr> photos, bool dockVisible) {
  canvas_->setPhotos(std::move(photos), dockVisible);
}

void PickPhotoGrid::resizeEvent(QResizeEvent* event) {
  QScrollArea::resizeEvent(event);
  // Comes after the base class has resized the viewport. The new width can change the number of
  // columns, and so the canvas's height.
  canvas_->relayout(viewport()->width());
}

}  // namespace zv

#include "moc_pick_photo_grid.cpp"
