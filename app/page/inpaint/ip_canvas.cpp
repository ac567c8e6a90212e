/*
 * Draws the current photo with its repair preview and unconfirmed mask strokes, and turns mouse,
 * wheel, touch and key input into view changes or controller calls. The controller holds the
 * photos, strokes and brush; the canvas holds the view, where offset_ is the photo's top left
 * corner in the widget and scale_ the widget pixels per photo pixel. sync() brings the canvas in
 * line with the controller and starts the decoding of a new photo or preview on a worker thread.
 * Results come back to the canvas's thread and are dropped when their id, key or generation is no
 * longer current.
 */
#include "page/inpaint/ip_canvas.h"
#include "utils/scaled_image_read.h"

#include "controller/inpaint/ip_project_detail_controller.h"
#include "page/component/screen_util/backslash_key.h"
#include "page/component/screen_util/ime_util.h"
#include "page/component/viewport/preview_zoom.h"

#include <QGestureEvent>
#include <QImageReader>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QNativeGestureEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPinchGesture>
#include <QPointer>
#include <QWheelEvent>

#include <algorithm>
#include <QtConcurrent/QtConcurrentRun>

namespace zv {

namespace {

// Opaque on purpose: paintMask makes the finished layer translucent as a whole.
constexpr QRgb kIpMaskColor = 0xFFFF3300;
constexpr QRgb kIpRingColor = 0xFF00FF88;

// Runs on a worker thread and so touches nothing but the path. The auto transform applies the
// orientation stored in the file, so strokes are painted on the upright picture.
std::shared_ptr<const ImagePyramid> ipDecodePyramid(const QString& path) {
  QImageReader reader(path);
  reader.setAutoTransform(true);
  // Photos of any size: the preview is drawn from the pyramid's levels.
  reader.setAllocationLimit(0);
  const QImage image = readImage(reader);
  return std::make_shared<const ImagePyramid>(image);
}

// A key of the page's list, whatever its state allows.
bool ipPageKey(const QKeyEvent* event) {
  switch (event->key()) {
    case Qt::Key_BracketLeft:
    case Qt::Key_BracketRight:
    case Qt::Key_Up:
    case Qt::Key_Down:
    case Qt::Key_Return:
    case Qt::Key_Enter:
      return true;
    case Qt::Key_R:
    case Qt::Key_Z:
    case Qt::Key_Y:
    case Qt::Key_O:
      return event->modifiers() & Qt::ControlModifier;
    default:
      return isCompareBackslashKey(event) || event->text() == QStringLiteral("【") || event->text() == QStringLiteral("】");
  }
}

}  // namespace

IpCanvas::IpCanvas(IpProjectDetailController* controller, QWidget* parent) : QWidget(parent), controller_(controller) {
  setObjectName(QStringLiteral("ipCanvas"));
  setFocusPolicy(Qt::StrongFocus);
  // Without tracking, moves arrive only while a button is down and the brush ring would not follow
  // the pointer.
  setMouseTracking(true);
  setCursor(Qt::BlankCursor);  // the ring replaces it
  // Single-key shortcuts: no input method may compose them.
  setAttribute(Qt::WA_InputMethodEnabled, false);
  // Qt no longer clears the background, so paintEvent has to fill the whole widget itself.
  setAttribute(Qt::WA_OpaquePaintEvent);
  setAttribute(Qt::WA_AcceptTouchEvents);
  grabGesture(Qt::PinchGesture);
}

bool IpCanvas::busy() const { return controller_->singleRunning() || controller_->batchRunning(); }

void IpCanvas::setComparePressed(bool pressed) {
  if (compare_pressed_ == pressed) return;
  compare_pressed_ = pressed;
  update();
}

// Fits now and keeps fitting on later resizes until the user zooms or pans. With no photo
// dimensions yet, layoutPass returns early and needs_fit_ stays set for a later sync().
void IpCanvas::requestFit() {
  needs_fit_ = true;
  auto_fit_ = true;
  layoutPass();
  update();
}

// On a change of photo the shown_ fields are left alone, so the former picture stays visible until
// the new one is decoded. They are cleared only when no photo is current.
void IpCanvas::sync() {
  const IpImageEditState* c = controller_->current();
  if (!c) {
    photo_id_ = 0;
    pyramid_.reset();
    shown_pyramid_.reset();
    shown_photo_id_ = 0;
  } else if (c->id != photo_id_) {
    photo_id_ = c->id;
    compare_pressed_ = false;
    needs_fit_ = true;
    loadPhoto(c->id, c->path);
  }
  if (c && c->dimensionsLoaded && needs_fit_) layoutPass();
  followPreview();
  update();
}

// The id alone does not identify a request: going from photo A to B and back to A starts three
// decodes, and the first also carries A's id. Its generation is 1 while the current one is 3, so
// it is dropped.
void IpCanvas::loadPhoto(qint64 id, const QString& path) {
  const int generation = ++load_generation_;
  pyramid_ = std::make_shared<const ImagePyramid>();
  QPointer<IpCanvas> self(this);
  QtConcurrent::run([path] { return ipDecodePyramid(path); })
      .then(this, [self, generation, id](std::shared_ptr<const ImagePyramid> decoded) {
        if (!self || generation != self->load_generation_ || id != self->photo_id_) return;
        self->pyramid_ = decoded;
        self->shown_pyramid_ = decoded;
        self->shown_photo_id_ = id;
        self->update();
      });
}

// Records the widget size, then fits if a fit is due, refits after a resize while auto_fit_ holds,
// or else keeps the user's view. The size is stored even without a photo, and needs_fit_ is
// cleared only after a fit with known dimensions.
void IpCanvas::layoutPass() {
  const QSizeF size = QSizeF(this->size());
  const std::optional<QSizeF> old = viewport_;
  if (!old || *old != size) viewport_ = size;
  const IpImageEditState* c = controller_->current();
  if (!c || c->width <= 0 || c->height <= 0 || size.isEmpty()) return;
  if (needs_fit_ || scale_ <= 0) {
    applyFit();
    needs_fit_ = false;
    auto_fit_ = true;
  } else if (old && *old != size) {
    if (auto_fit_) {
      applyFit();
    } else if (!old->isEmpty()) {
      // The zoom follows the width alone, and the photo point at the old centre moves to the new
      // centre. From 800x600 to 400x300 at scale 1 and offset (-100, -50), the centre shows photo
      // point (500, 350); if the limits allow 0.5, the offset becomes 200 - 500 * 0.5 = -50 and
      // 150 - 350 * 0.5 = -25.
      const double next = std::clamp(scale_ * size.width() / old->width(), kMinScale, kMaxScale);
      offset_ = QPointF(size.width() / 2 - (old->width() / 2 - offset_.x()) / scale_ * next,
                        size.height() / 2 - (old->height() / 2 - offset_.y()) / scale_ * next);
      scale_ = next;
      clampOffset();
    }
  }
  emit scaleChanged(scale_);
}

// Fits by height first and falls back to the width if the photo is then too wide. For 4000x3000 in
// 800x800 the height gives 0.267 and a width of 1067, so the scale becomes 0.2 and the offset (0,
// 100). Small photos are enlarged.
void IpCanvas::applyFit() {
  const IpImageEditState* c = controller_->current();
  if (!c || c->width <= 0 || c->height <= 0 || !viewport_) return;
  const double w = viewport_->width();
  const double h = viewport_->height();
  scale_ = h / c->height;
  if (c->width * scale_ > w) scale_ = w / c->width;
  offset_ = QPointF((w - c->width * scale_) / 2, (h - c->height * scale_) / 2);
  clampOffset();
}

// One formula covers both cases on each axis. In a view 800 wide, a photo drawn 1000 wide has sx =
// -200 and x stays in [-200, 0], so no gap opens at an edge; one drawn 600 wide has sx = 200 and x
// stays in [0, 200], so it remains fully visible.
void IpCanvas::clampOffset() {
  const IpImageEditState* c = controller_->current();
  if (!c || !viewport_) return;
  const double sx = viewport_->width() - c->width * scale_;
  const double sy = viewport_->height() - c->height * scale_;
  offset_.setX(std::clamp(offset_.x(), std::min(sx, 0.0), std::max(sx, 0.0)));
  offset_.setY(std::clamp(offset_.y(), std::min(sy, 0.0), std::max(sy, 0.0)));
}

void IpCanvas::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  layoutPass();
}

// Layers go from back to front: photo, preview, mask, brush ring. Offset and scale mean nothing
// before the dimensions are loaded, so only a notice is drawn until then.
void IpCanvas::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.fillRect(rect(), Qt::black);
  const IpImageEditState* c = controller_->current();
  if (!c) return;
  if (!c->dimensionsLoaded) {
    p.setPen(QColor(255, 255, 255, 160));
    p.drawText(rect(), Qt::AlignCenter, QStringLiteral("加载中..."));
    return;
  }
  const QRectF photoRect(offset_, QSizeF(c->width, c->height) * scale_);
  if (shown_pyramid_ && !shown_pyramid_->isNull()) {
    // While another photo is being decoded, the former one keeps its last rectangle instead of
    // being stretched to the new photo's proportions.
    if (shown_photo_id_ == photo_id_) shown_rect_ = photoRect;
    drawPyramid(p, *shown_pyramid_, shown_rect_);
  }
  // The preview covers the photo beneath it, so leaving it out while the compare key is held
  // reveals the original.
  if (const QImage* preview = controller_->shownPreview(); preview && !compare_pressed_) {
    if (preview_pyramid_ && preview_key_ == preview->cacheKey()) {
      drawPyramid(p, *preview_pyramid_, photoRect);
    } else {
      // Until a worker has made its halved copies: a smooth scaling of the
      // whole preview would hold the interface for tens of milliseconds.
      p.setRenderHint(QPainter::SmoothPixmapTransform, false);
      p.drawImage(photoRect, *preview);
    }
  }
  // No stroke can be started in these states, so mask and ring are left out. A batch run alone
  // shows no notice here.
  if (busy() || compare_pressed_) {
    if (controller_->singleRunning()) {
      const QRectF box(12, height() - 48, 200, 36);
      p.setRenderHint(QPainter::Antialiasing);
      p.setPen(Qt::NoPen);
      p.setBrush(QColor(0, 0, 0, 180));
      p.drawRoundedRect(box, 6, 6);
      p.setPen(Qt::white);
      p.drawText(box, Qt::AlignCenter, QStringLiteral("正在修复，请稍候..."));
    }
    return;
  }
  paintMask(p);
  if (hover_) {
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor::fromRgba(kIpRingColor), 1.5));
    p.setBrush(Qt::NoBrush);
    // The brush radius is in photo pixels, so the ring grows with the zoom. The lower bound keeps
    // it visible: radius 20 at scale 0.05 would be 1 pixel and is drawn as 1.5.
    const double r = std::clamp(controller_->brushRadiusLogical() * scale_, 1.5, 2000.0);
    p.drawEllipse(*hover_, r, r);
  }
}

// Scales by the pyramid's own size, so a picture whose size differs from the photo's still fills
// [target].
void IpCanvas::drawPyramid(QPainter& p, const ImagePyramid& pyramid, const QRectF& target) {
  p.save();
  p.setClipRect(rect());
  p.translate(target.topLeft());
  const QSize px = pyramid.size();
  const double sx = target.width() / px.width();
  const double sy = target.height() / px.height();
  p.scale(sx, sy);
  // The visible part in picture pixels, which limits the drawing to what is on screen. With
  // target.left() at -100 and sx at 0.5, it starts at picture column 200.
  const QRectF exposed =
      QRectF(QPointF(-target.left() / sx, -target.top() / sy), QSizeF(width() / sx, height() / sy))
          .intersected(QRectF(QPointF(0, 0), QSizeF(px)));
  p.setRenderHint(QPainter::SmoothPixmapTransform);
  // The last argument is in device pixels per picture pixel: sx 0.25 on a display with ratio 2
  // gives 0.5.
  pyramid.draw(p, exposed, sx * devicePixelRatioF());
  p.restore();
}

// QImage::cacheKey() tells whether the preview is a new one, so repeated sync() calls do not start
// the work again. The key is stored before the worker starts, which lets the continuation
// recognise a preview replaced in the meantime.
void IpCanvas::followPreview() {
  const QImage* preview = controller_->shownPreview();
  if (!preview) {
    preview_key_ = 0;
    preview_pyramid_.reset();
    return;
  }
  if (preview->cacheKey() == preview_key_) return;
  preview_key_ = preview->cacheKey();
  preview_pyramid_.reset();
  QPointer<IpCanvas> self(this);
  const qint64 key = preview_key_;
  // The copy shares its pixels and keeps them alive for the worker, even if the controller
  // replaces its preview.
  QtConcurrent::run([image = *preview] { return std::make_shared<const ImagePyramid>(image); })
      .then(this, [self, key](std::shared_ptr<const ImagePyramid> pyramid) {
        if (!self || key != self->preview_key_) return;
        self->preview_pyramid_ = std::move(pyramid);
        self->update();
      });
}

// Needs a current photo, which paintEvent has checked. Strokes are drawn on a separate layer so
// that erasing clears mask colour and not the photo below.
void IpCanvas::paintMask(QPainter& p) {
  const IpImageEditState* c = controller_->current();
  QList<IpStrokeData> strokes;
  // Skips the confirmed strokes: with 5 strokes and 3 confirmed, those at index 3 and 4 are drawn.
  // The stroke still being painted comes last, on top.
  if (c->confirmedStrokeCount < c->strokes.size()) strokes = c->strokes.mid(qsizetype(std::max<qint64>(0, c->confirmedStrokeCount)));
  if (controller_->currentStroke()) strokes << *controller_->currentStroke();
  if (strokes.isEmpty()) return;
  const qreal dpr = devicePixelRatioF();
  const QSize px = (QSizeF(size()) * dpr).toSize();
  // The layer is kept between paints and reallocated only when the size in device pixels changes,
  // so it must be cleared before each use.
  if (mask_layer_.size() != px) mask_layer_ = QImage(px, QImage::Format_ARGB32_Premultiplied);
  mask_layer_.setDevicePixelRatio(dpr);
  mask_layer_.fill(Qt::transparent);
  {
    QPainter m(&mask_layer_);
    m.setRenderHint(QPainter::Antialiasing);
    m.setClipRect(QRectF(offset_, QSizeF(c->width, c->height) * scale_));
    for (const IpStrokeData& s : strokes) {
      const double r = std::clamp(s.brushRadius * scale_, 1.0, 4000.0);
      // Clear removes what earlier strokes left, so the strokes have to be drawn in the order they
      // were made.
      m.setCompositionMode(s.isErase ? QPainter::CompositionMode_Clear : QPainter::CompositionMode_SourceOver);
      const QColor colour = QColor::fromRgba(kIpMaskColor);
      m.setPen(Qt::NoPen);
      m.setBrush(colour);
      // The discs make a stroke of a single point visible, since the path below needs at least
      // two. Its pen is 2 * r wide to match them.
      for (const QPointF& point : s.points) m.drawEllipse(toCanvas(point), r, r);
      if (s.points.size() > 1) {
        QPainterPath path(toCanvas(s.points.first()));
        for (qsizetype i = 1; i < s.points.size(); ++i) path.lineTo(toCanvas(s.points[i]));
        m.setBrush(Qt::NoBrush);
        m.setPen(QPen(colour, 2 * r, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        m.drawPath(path);
      }
    }
  }
  p.save();
  // 0x66 / 255 is 0.4. Applied once to the whole layer, it keeps crossing strokes from adding up
  // to a darker colour.
  p.setOpacity(0x66 / 255.0);
  p.drawImage(QPointF(0, 0), mask_layer_);
  p.restore();
}

// Shared end of wheel and pinch zooming; an empty value means no change. Clearing auto_fit_ makes
// the next resize keep the user's view instead of fitting again.
void IpCanvas::applyZoom(const std::optional<std::pair<QPointF, double>>& next) {
  if (!next) return;
  offset_ = next->first;
  scale_ = next->second;
  auto_fit_ = false;
  clampOffset();
  emit scaleChanged(scale_);
  update();
}

void IpCanvas::wheelZoom(QPointF anchor, double dy) {
  const IpImageEditState* c = controller_->current();
  if (!c || c->width <= 0) return;
  // The height goes before the width here, the reverse of clampZoomAnchorToImageRect in event().
  applyZoom(computePreviewWheelZoom(offset_, anchor, scale_, dy, c->height, c->width, kMinScale, kMaxScale));
}

void IpCanvas::pinchZoom(QPointF anchor, double pinchScale) {
  const IpImageEditState* c = controller_->current();
  if (!c || c->width <= 0) return;
  applyZoom(computePreviewPinchZoom(offset_, anchor, scale_, pinchScale, c->height, c->width, kMinScale, kMaxScale));
}

void IpCanvas::wheelEvent(QWheelEvent* event) {
  event->accept();
  trackpad_.wheel(*event, [this](QPointF at, double dy) { wheelZoom(at, dy); });
}

bool IpCanvas::event(QEvent* event) {
  if (event->type() == QEvent::NativeGesture) {
    auto* ng = static_cast<QNativeGestureEvent*>(event);
    trackpad_.nativeGesture(*ng, ng->position(), [this](QPointF at, double ratio) { pinchZoom(at, ratio); });
    return true;
  }
  if (event->type() == QEvent::Gesture) {
    auto* ge = static_cast<QGestureEvent*>(event);
    if (auto* pinch = static_cast<QPinchGesture*>(ge->gesture(Qt::PinchGesture))) {
      ge->accept(pinch);
      // The first finger's press arrives as a mouse press: a pinch is no stroke.
      if (pinch->state() == Qt::GestureStarted) {
        controller_->cancelStroke();
        panning_ = false;
      }
      const IpImageEditState* c = controller_->current();
      // The step of a touch pinch follows its scale since it began, on every
      // update, and never while a repair runs.
      if ((pinch->state() == Qt::GestureStarted || pinch->state() == Qt::GestureUpdated) && !busy() && c &&
          c->width > 0) {
        // A fifth of the pinch's total change is applied again on every update, so the spread of
        // the fingers sets a speed. A total of 1.5 gives 1.1, and two such updates multiply the
        // scale by 1.21.
        const double factor = 1 + (pinch->totalScaleFactor() - 1) * 0.2;
        if (std::abs(factor - 1) > 1e-6) {
          const QPointF focal = clampZoomAnchorToImageRect(mapFromGlobal(pinch->centerPoint()), offset_, scale_,
                                                           c->width, c->height);
          const double next = std::clamp(scale_ * factor, kMinScale, kMaxScale);
          // Keeps the photo point under the fingers in place. With focal 300, offset 100, scale 1
          // and next 1.1, the offset becomes 300 - 200 * 1.1 = 80.
          applyZoom(std::pair(focal - (focal - offset_) / scale_ * next, next));
        }
      }
      return true;
    }
  }
  return QWidget::event(event);
}

// The middle button, or Ctrl with the left one, pans; other presses start a stroke, with the right
// button passed on as the flag.
void IpCanvas::mousePressEvent(QMouseEvent* event) {
  if (busy() || compare_pressed_) return;
  setFocus(Qt::MouseFocusReason);
  const bool ctrl = event->modifiers() & Qt::ControlModifier;
  if (event->button() == Qt::MiddleButton || (event->button() == Qt::LeftButton && ctrl)) {
    panning_ = true;
    pan_anchor_ = event->position();
    return;
  }
  controller_->startStroke(toImageCoords(event->position()), event->button() == Qt::RightButton);
}

void IpCanvas::mouseMoveEvent(QMouseEvent* event) {
  // Updated even while busy, so the ring appears at the right place once the repair ends.
  hover_ = event->position();
  if (busy()) return;
  // A dialog opened during a drag takes its release: the drag ended there,
  // and a move without the button neither pans nor paints.
  if ((panning_ || controller_->currentStroke()) &&
      !(event->buttons() & (Qt::LeftButton | Qt::RightButton | Qt::MiddleButton))) {
    mouseReleaseEvent(event);
    update();
    return;
  }
  const IpImageEditState* c = controller_->current();
  if (panning_) {
    if (viewport_ && c && c->width > 0 && c->height > 0) {
      auto_fit_ = false;
      offset_ += event->position() - pan_anchor_;
      clampOffset();
      // The anchor moves along even where the offset was clamped, so dragging back from an edge
      // moves the photo at once.
      pan_anchor_ = event->position();
    }
  } else if (controller_->currentStroke()) {
    controller_->extendStroke(toImageCoords(event->position()));
  }
  update();
}

// A release during a repair changes nothing. A pan or stroke left open by it is ended by the next
// move without a button, which calls this method again.
void IpCanvas::mouseReleaseEvent(QMouseEvent*) {
  if (busy()) return;
  if (panning_) {
    panning_ = false;
    return;
  }
  controller_->commitStroke();
}

void IpCanvas::leaveEvent(QEvent* event) {
  hover_.reset();
  update();
  QWidget::leaveEvent(event);
}

void IpCanvas::focusInEvent(QFocusEvent* event) {
  ImeUtil::disable();
  QWidget::focusInEvent(event);
}

// Once the focus is gone, key releases go to another widget. Without this reset a held bracket
// would keep changing the brush and a held compare key would keep the preview hidden.
void IpCanvas::focusOutEvent(QFocusEvent* event) {
  controller_->cancelBrushRepeat();
  left_bracket_held_ = right_bracket_held_ = false;
  setComparePressed(false);
  QWidget::focusOutEvent(event);
}

void IpCanvas::keyPressEvent(QKeyEvent* event) {
  if (!handleKey(event)) QWidget::keyPressEvent(event);
}

void IpCanvas::keyReleaseEvent(QKeyEvent* event) {
  if (!handleKey(event)) QWidget::keyReleaseEvent(event);
}

// Handles presses and releases alike and returns whether the key was used up; on false the caller
// passes the event to QWidget.
bool IpCanvas::handleKey(QKeyEvent* event) {
  // The system's own repeats of the page's keys: the brush repeat is the
  // page's. Other keys' repeats go on to the widget they are for.
  if (event->isAutoRepeat()) return ipPageKey(event);
  const bool down = event->type() == QEvent::KeyPress;
  const Qt::KeyboardModifiers mods = event->modifiers();
  const bool ctrl = mods & Qt::ControlModifier;
  if (isCompareBackslashKey(event)) {
    const bool allowed = controller_->shownPreview() && !controller_->singleRunning() &&
                         !(mods & (Qt::ControlModifier | Qt::MetaModifier | Qt::AltModifier | Qt::ShiftModifier));
    if (!allowed) return false;
    setComparePressed(down);
    return true;
  }
  const bool left = event->key() == Qt::Key_BracketLeft || event->text() == QStringLiteral("【");
  const bool right = event->key() == Qt::Key_BracketRight || event->text() == QStringLiteral("】");
  if (!down) {
    if (left) {
      left_bracket_held_ = false;
      // Only the repeat of the released key's own direction stops. If the right bracket is pressed
      // while the left is held, releasing the left leaves the increase running.
      if (controller_->brushRepeat() == IpBrushRepeat::decrease) controller_->cancelBrushRepeat();
    } else if (right) {
      right_bracket_held_ = false;
      if (controller_->brushRepeat() == IpBrushRepeat::increase) controller_->cancelBrushRepeat();
    }
    return false;
  }
  if (left || right) {
    (left ? left_bracket_held_ : right_bracket_held_) = true;
    const IpBrushRepeat wanted = left ? IpBrushRepeat::decrease : IpBrushRepeat::increase;
    if (controller_->brushRepeat() != wanted) {
      controller_->cancelBrushRepeat();
      QPointer<IpCanvas> self(this);
      // The repeat can ask through this callback whether the bracket is still held; a destroyed
      // canvas answers no.
      controller_->startBrushRepeat(left, [self, left] { return self && self->bracketHeld(left); });
    }
    update();
    return true;
  }
  const int n = int(controller_->images().size());
  const int index = controller_->currentIndex();
  switch (event->key()) {
    case Qt::Key_R:
      if (!ctrl) return false;
      controller_->clearMask();
      return true;
    case Qt::Key_Z:
      // Ctrl+Shift+Z does the same as Ctrl+Y below.
      if (!ctrl) return false;
      (mods & Qt::ShiftModifier) ? controller_->redo() : controller_->undo();
      return true;
    case Qt::Key_Y:
      if (!ctrl) return false;
      controller_->redo();
      return true;
    case Qt::Key_O:
      if (!ctrl) return false;
      emit addFilesRequested();
      return true;
    case Qt::Key_Up:
      // At either end of the list the key is not used up. With 3 images, Down at index 2 returns
      // false.
      if (n < 2 || index <= 0) return false;
      controller_->selectImage(index - 1);
      return true;
    case Qt::Key_Down:
      if (n < 2 || index >= n - 1) return false;
      controller_->selectImage(index + 1);
      return true;
    case Qt::Key_Return:
    case Qt::Key_Enter:
      // Ctrl+Enter only emits a signal and leaves the batch to its receiver, while plain Enter
      // starts the single repair directly.
      if (ctrl) {
        if (!controller_->canRunBatchInpaint()) return false;
        emit batchRequested();
        return true;
      }
      if (!controller_->canRunSingleInpaint()) return false;
      controller_->runInpaint();
      return true;
    default:
      return false;
  }
}

}  // namespace zv

#include "moc_ip_canvas.cpp"
