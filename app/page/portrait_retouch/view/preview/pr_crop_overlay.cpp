/*
 * Lets the user drag the crop rectangle and angle over the preview, and keeps in step with other
 * editors through the event bus. Mouse events go to the pointer helper, which decides the cursor
 * and computes the next crop; each accepted drag step is stored, repainted and broadcast. Crops
 * from outside arrive by setInputs or by the bus. The last crop passed in is kept apart from the
 * working crop, so that repeated inputs can be told from new ones.
 */
#include "page/portrait_retouch/view/preview/pr_crop_overlay.h"

#include <QMouseEvent>
#include <QPainter>

#include "page/portrait_retouch/view/painters/pr_crop_painters.h"

namespace zv {

namespace {

constexpr double kRotateCursorSize = 20;

// Rectangle and angle: what the overlay shows of a crop.
PrCropTransform shownPart(const PrCropTransform& crop) {
  // Flips and quarter turns keep their defaults, so a change in those alone compares as equal in
  // setInputs and does not reset the working crop.
  PrCropTransform shown;
  shown.left = crop.left;
  shown.top = crop.top;
  shown.right = crop.right;
  shown.bottom = crop.bottom;
  shown.angle = crop.angle;
  return shown;
}

}  // namespace

PrCropOverlay::PrCropOverlay(const QRectF& image, const PrCropTransform& crop, QWidget* parent)
    : QWidget(parent), image_(image), input_crop_(shownPart(crop)), crop_(input_crop_) {
  setObjectName(QStringLiteral("prCropOverlay"));
  // Without tracking, Qt sends moves only while a button is held, and hovering could not change
  // the cursor.
  setMouseTracking(true);
  listener_ = bus().on(QString::fromLatin1(events::kPrCropRectUpdate),
                       [this](const std::any& payload) { onCropRectUpdate(payload); });
  applyCursor();
}

// The listener captures this, so it must be removed before the overlay goes away.
PrCropOverlay::~PrCropOverlay() { bus().off(QString::fromLatin1(events::kPrCropRectUpdate), listener_); }

void PrCropOverlay::setInputs(const QRectF& image, const PrCropTransform& crop) {
  const PrCropTransform shown = shownPart(crop);
  if (image != image_) {
    image_ = image;
    update();
  }
  // Compared with the last input, not with the working crop: if the input angle is 0 and a drag
  // has reached 5, another call with 0 keeps the 5.
  if (shown == input_crop_) return;
  input_crop_ = shown;
  crop_ = shown;
  update();
}

// The namespace is spelled out because the member of the same name hides the free function.
QRectF PrCropOverlay::cropScreenRect() const { return zv::cropScreenRect(image_, crop_); }

void PrCropOverlay::onCropRectUpdate(const std::any& payload) {
  const auto* event = prEventPayload<PrCropRectEvent>(payload);
  // The bus also delivers the overlay's own updates back here; the source name filters them out.
  if (!event || event->source == QStringLiteral("overlay")) return;
  crop_ = shownPart(event->crop);
  update();
}

void PrCropOverlay::emitCropUpdate() {
  PrCropRectEvent event;
  event.crop = crop_;  // no flips, no turns: the panel holds those
  event.source = QStringLiteral("overlay");
  bus().emitEvent(QString::fromLatin1(events::kPrCropRectUpdate), prEventPayload(event));
}

void PrCropOverlay::applyCursor() { setCursor(pointer_.cursor()); }

void PrCropOverlay::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  paintCropOverlay(painter, size(), image_, crop_);
  if (const std::optional<QPointF> at = pointer_.rotateCursorAt()) {
    const QPointF half(kRotateCursorSize / 2, kRotateCursorSize / 2);
    paintRotateCursor(painter, QRectF(*at - half, *at + half));
  }
}

void PrCropOverlay::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return QWidget::mousePressEvent(event);
  pointer_.panStart(event->position(), cropScreenRect(), crop_);
  applyCursor();
  event->accept();
}

void PrCropOverlay::mouseMoveEvent(QMouseEvent* event) {
  const QPointF at = event->position();
  // With no handle held, a move only updates the hover state, repainting when the helper reports a
  // change.
  if (pointer_.activeHandle() == CropDragHandle::none) {
    if (pointer_.hover(at, cropScreenRect())) {
      applyCursor();
      update();
    }
    return;
  }
  const std::optional<PrCropTransform> next = pointer_.panUpdate(at, image_, crop_);
  if (!next) return;
  crop_ = *next;
  update();
  emitCropUpdate();
}

void PrCropOverlay::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return QWidget::mouseReleaseEvent(event);
  // The drag must end before hovering is evaluated again, so the cursor follows the released
  // state.
  pointer_.panEnd();
  // The pointer may rest over another zone than the one the drag began on.
  pointer_.hover(event->position(), cropScreenRect());
  applyCursor();
  update();
}

void PrCropOverlay::leaveEvent(QEvent* event) {
  // Leaving during a drag changes nothing, so the drag can continue outside the overlay.
  if (pointer_.activeHandle() == CropDragHandle::none && pointer_.exit()) {
    applyCursor();
    update();
  }
  QWidget::leaveEvent(event);
}

}  // namespace zv

#include "moc_pr_crop_overlay.cpp"
