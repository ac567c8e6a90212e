/*
 * Turns a left-button drag into a selection in content pixels and paints it. The mouse handlers
 * keep both ends of the drag in viewport coordinates, relayout() decides which rectangle is drawn,
 * and confirmDrag() converts the finished drag and passes it to the callback. The overlay does not
 * keep that result itself: selection_ changes only through setSelection(), so the owner has to
 * hand the accepted value back. Without a transform a finished drag is dropped and a stored
 * selection is not drawn.
 */
#include "page/optimal_group_photo/ai_edit/ogp_ai_inpaint_overlay.h"

#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QWheelEvent>

#include "page/component/add_face/add_face_geometry.h"
#include "service/optimal_group_photo/ogp_ai_inpaint_defaults.h"

namespace zv::ogp {

namespace {

const QColor kOgpAiSelectionGreen(0x00, 0xE6, 0x4B);

}  // namespace

OgpAiInpaintOverlay::OgpAiInpaintOverlay(QWidget* parent) : QWidget(parent) {
  setAttribute(Qt::WA_TranslucentBackground);
  // Moves matter only during a drag, and without tracking they arrive only while a button is held.
  setMouseTracking(false);
  hint_ = new QLabel(this);
  hint_->setAttribute(Qt::WA_TransparentForMouseEvents);
  hint_->setStyleSheet(QStringLiteral("QLabel { background: rgba(0, 0, 0, 184); color: white; font-size: 12px;"
                                      " border-radius: 6px; padding: 5px 9px; }"));
  hint_->move(12, 10);
  setActive(true);
}

void OgpAiInpaintOverlay::setContentSize(int width, int height) {
  content_width_ = std::max(0, width);
  content_height_ = std::max(0, height);
}

void OgpAiInpaintOverlay::setTransform(std::optional<ZoomableViewportTransform> transform) {
  transform_ = std::move(transform);
  relayout();
}

void OgpAiInpaintOverlay::setSelection(std::optional<QRectF> selection) {
  selection_ = std::move(selection);
  refreshHint();
  relayout();
}

void OgpAiInpaintOverlay::setActive(bool active) {
  active_ = active;
  setAttribute(Qt::WA_TransparentForMouseEvents, !active_);
  setCursor(active_ ? Qt::CrossCursor : Qt::ArrowCursor);
  // Going inactive in mid-drag discards the frame without reporting it. A release that still
  // arrives finds no drag_start_ and does nothing.
  if (!active_ && drag_start_) {
    drag_start_.reset();
    drag_current_.reset();
    relayout();
  }
  refreshHint();
}

void OgpAiInpaintOverlay::setLocked(bool locked) {
  locked_ = locked;
  refreshHint();
}

void OgpAiInpaintOverlay::refreshHint() {
  QString text;
  if (locked_) text = QStringLiteral("重绘中，选区已锁定");
  else if (!selection_) text = QStringLiteral("拖动框选需要 AI 重绘的区域");
  else text = QStringLiteral("拖动可重新框选，右键取消");
  hint_->setText(text);
  hint_->adjustSize();
  // A locked overlay is normally inactive too, so the hint has to stay visible for either state.
  hint_->setVisible(active_ || locked_);
}

std::optional<QRectF> OgpAiInpaintOverlay::confirmedSelectionInViewport() const {
  if (!selection_ || !transform_) return std::nullopt;
  // Content to viewport is scale, then shift: at scale 0.3 and offset (0, 100), content point
  // (1220, 620) lands on (366, 286).
  const double s = transform_->scale;
  return QRectF(selection_->left() * s + transform_->offset.x(), selection_->top() * s + transform_->offset.y(),
                selection_->width() * s, selection_->height() * s);
}

// Repaints only when what is drawn changes: pointer moves that leave the
// rectangle as it was cost nothing.
void OgpAiInpaintOverlay::relayout() {
  std::optional<QRectF> drawn = selectionInViewport(drag_start_, drag_current_);
  // A drag in progress comes first, so the stored frame is hidden while a new one is drawn and
  // returns if the drag is cancelled.
  if (!drawn) drawn = confirmedSelectionInViewport();
  const QRectF clip = transform_ ? transform_->contentRectInViewport().intersected(QRectF(rect())) : QRectF();
  if (drawn == rect_to_draw_ && clip == clip_) return;
  rect_to_draw_ = drawn;
  clip_ = clip;
  update();
}

void OgpAiInpaintOverlay::paintEvent(QPaintEvent*) {
  if (!rect_to_draw_) return;
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  // An empty clip means that no clipping is set, not that nothing is painted.
  if (!clip_.isEmpty()) p.setClipRect(clip_);
  QColor fill = kOgpAiSelectionGreen;
  fill.setAlphaF(0.22);
  QColor line = kOgpAiSelectionGreen;
  line.setAlphaF(0.88);
  p.fillRect(*rect_to_draw_, fill);
  p.setPen(QPen(line, 2));
  p.setBrush(Qt::NoBrush);
  p.drawRect(*rect_to_draw_);
}

void OgpAiInpaintOverlay::mousePressEvent(QMouseEvent* event) {
  if (event->button() == Qt::RightButton) {
    // During a drag the right button cancels just that drag and keeps the earlier selection.
    // Otherwise it asks the owner to clear the selection, which stays drawn until setSelection()
    // is called.
    if (drag_start_) {
      drag_start_.reset();
      drag_current_.reset();
      relayout();
    } else if (selection_ && on_selection_changed_) {
      on_selection_changed_(std::nullopt);
    }
    return;
  }
  if (event->button() != Qt::LeftButton) return;
  drag_start_ = event->position();
  drag_current_ = event->position();
  relayout();
}

void OgpAiInpaintOverlay::mouseMoveEvent(QMouseEvent* event) {
  if (!drag_start_) return;
  drag_current_ = event->position();
  relayout();
}

void OgpAiInpaintOverlay::mouseReleaseEvent(QMouseEvent* event) {
  if (!drag_start_ || event->button() != Qt::LeftButton) return;
  drag_current_ = event->position();
  confirmDrag();
}

// A normal release has already reset drag_start_, so an ungrab after it does not report the
// selection twice.
bool OgpAiInpaintOverlay::event(QEvent* event) {
  // A grab taken away ends the drag as a release would.
  if (event->type() == QEvent::UngrabMouse && drag_start_) confirmDrag();
  return QWidget::event(event);
}

void OgpAiInpaintOverlay::wheelEvent(QWheelEvent* event) {
  // Ignoring the event lets Qt offer it to the parent widget.
  if (on_pointer_signal_) on_pointer_signal_(event);
  else event->ignore();
}

void OgpAiInpaintOverlay::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  // The clip is cut to this widget's rectangle, so a new size can change it.
  relayout();
}

void OgpAiInpaintOverlay::confirmDrag() {
  // Both ends are copied and the drag is reset before the callback runs. The callback may lead
  // straight back into setSelection(), whose relayout() would otherwise still draw the old drag.
  const QPointF start = *drag_start_;
  const QPointF end = drag_current_.value_or(start);
  drag_start_.reset();
  drag_current_.reset();
  relayout();
  if (!transform_) return;
  // The minimum counts content pixels, so the shortest accepted drag depends on the zoom: 48 of
  // them are about 14 viewport pixels at a scale of 0.3, and 96 at a scale of 2.
  const std::optional<QRectF> content =
      viewportDragToImageRect(end, start, content_width_, content_height_, *transform_, kOgpAiInpaintMinBoxPx);
  // Too small: the earlier selection stays, and nothing is said.
  if (!content) return;
  const RectD snapped = ogpSnapRectToPixels(RectD{content->left(), content->top(), content->width(), content->height()},
                                            double(content_width_), double(content_height_));
  if (on_selection_changed_) on_selection_changed_(QRectF(snapped.left, snapped.top, snapped.width, snapped.height));
}

}  // namespace zv::ogp
