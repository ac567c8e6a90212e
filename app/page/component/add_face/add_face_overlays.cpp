/*
 * Lets the user drag a rectangle over a photo and reports it in image pixels. There are two ways
 * in: AddFaceRegionOverlay takes every left drag, while AddFaceModifierDragLayer lets the mouse
 * through until Alt comes into play. Both keep the drag as two optional viewport points, clear
 * them on release and hand copies to confirmAddFaceViewportDrag(), which converts them and calls
 * the callback or shows a warning. The toggle button carries the labels for entering and leaving
 * the selection mode.
 */
#include "page/component/add_face/add_face_overlays.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>

#include "constants/theme.h"
#include "page/component/add_face/add_face_geometry.h"
#include "page/component/add_face/add_face_region_painter.h"
#include "page/component/controls/app_buttons.h"
#include "page/component/feedback/view_util.h"

namespace zv {

namespace {

// The label ignores the mouse, so a drag can start on top of it. It is sized at once because the
// callers place things by its height and width before any layout runs.
QLabel* makeHint(const QString& text, QWidget* parent) {
  auto* hint = new QLabel(text, parent);
  hint->setFont(theme::font(12));
  hint->setStyleSheet(QStringLiteral("color:rgba(255,255,255,0.9);background:rgba(0,0,0,0.72);border-radius:4px;"
                                     "padding:4px 8px;"));
  hint->setAttribute(Qt::WA_TransparentForMouseEvents);
  hint->adjustSize();
  return hint;
}

}  // namespace

// Asks the system for the current key state, so it is right even when the key press was never
// delivered to this application.
bool addFacePrimaryModifierHeld() { return QGuiApplication::queryKeyboardModifiers().testFlag(Qt::AltModifier); }

// The end point comes before the start point in the parameters. Nothing is reported if either is
// missing or the overlay has no area.
void confirmAddFaceViewportDrag(QWidget* overlay, const std::optional<QPointF>& end,
                                const std::optional<QPointF>& start, int imageWidth, int imageHeight,
                                const AddFaceConfirm& onConfirm,
                                const std::optional<ZoomableViewportTransform>& transform) {
  if (!end || !start || !overlay || overlay->size().isEmpty()) return;
  // A transform that doesn't match the image and the overlay is replaced by the fitted view here.
  const auto t = addFaceEffectiveTransform(imageWidth, imageHeight, transform, QSizeF(overlay->size()));
  const auto rect = viewportDragToImageRect(*start, *end, imageWidth, imageHeight, t);
  // The drag is dropped with a warning, and the user can simply try again.
  if (!rect) {
    ViewUtil::showInfoBar({.content = QStringLiteral("框选区域过小，请拖大后再试"),
                           .title = QStringLiteral("提示"),
                           .severity = InfoBarSeverity::warning,
                           .context = QPointer<QWidget>(overlay)});
    return;
  }
  // A copy: confirming may tear down the layer that holds the callback.
  const AddFaceConfirm confirm = onConfirm;
  if (confirm) confirm(*rect);
}

AddFaceRegionOverlay::AddFaceRegionOverlay(int imageWidth, int imageHeight,
                                           std::optional<ZoomableViewportTransform> transform,
                                           AddFaceConfirm onConfirm, std::function<void()> onCancel, QWidget* parent)
    : QWidget(parent),
      imageWidth_(imageWidth),
      imageHeight_(imageHeight),
      transform_(std::move(transform)),
      onConfirm_(std::move(onConfirm)) {
  setCursor(Qt::CrossCursor);
  hint_ = makeHint(QStringLiteral("拖动框选漏掉人脸的区域"), this);
  hint_->move(12, 10);
  cancel_ = makeStandardButton(QStringLiteral("取消"), this, 12);
  cancel_->setFixedHeight(hint_->height());
  // QRect::right() is the last pixel inside, hence the + 1 before the gap of 8. A hint 150 wide at
  // x 12 has right() 161, which puts the button at 170.
  cancel_->move(hint_->geometry().right() + 1 + 8, 10);
  connect(cancel_, &QPushButton::clicked, this, [onCancel] {
    if (onCancel) onCancel();
  });
}

std::optional<QRectF> AddFaceRegionOverlay::selection() const { return selectionInViewport(dragStart_, dragCurrent_); }

void AddFaceRegionOverlay::paintEvent(QPaintEvent*) {
  QPainter p(this);
  paintAddFaceRegion(p, rect(), selection(), true);
}

void AddFaceRegionOverlay::mousePressEvent(QMouseEvent* event) {
  // Other buttons start nothing, yet their events are accepted below and so don't travel on to the
  // parent.
  if (event->button() == Qt::LeftButton) pressAt_ = event->position();
  event->accept();
}

void AddFaceRegionOverlay::mouseMoveEvent(QMouseEvent* event) {
  event->accept();
  if (!pressAt_) return;
  // A pan starts after the usual small movement.
  if (!dragStart_ && (event->position() - *pressAt_).manhattanLength() < QApplication::startDragDistance()) return;
  // The drag begins at the press point and not where the threshold was passed, so the first few
  // pixels belong to the rectangle.
  if (!dragStart_) dragStart_ = pressAt_;
  dragCurrent_ = event->position();
  update();
}

void AddFaceRegionOverlay::mouseReleaseEvent(QMouseEvent* event) {
  event->accept();
  pressAt_.reset();
  // A click that never became a drag ends here, without a warning about its size.
  if (!dragStart_) return;
  // The points are copied and cleared before the report, so the rectangle is gone from the screen
  // whatever the callback does.
  const auto start = dragStart_, end = dragCurrent_;
  dragStart_.reset();
  dragCurrent_.reset();
  update();
  // Has to stay the last step: the callback may remove this overlay, and no member may be used
  // after that.
  confirmAddFaceViewportDrag(this, end, start, imageWidth_, imageHeight_, onConfirm_, transform_);
}

AddFaceModifierDragLayer::AddFaceModifierDragLayer(bool enabled, int imageWidth, int imageHeight,
                                                   std::optional<ZoomableViewportTransform> transform,
                                                   AddFaceConfirm onConfirm, QWidget* parent)
    : QWidget(parent),
      enabled_(enabled),
      imageWidth_(imageWidth),
      imageHeight_(imageHeight),
      transform_(std::move(transform)),
      onConfirm_(std::move(onConfirm)) {
  hint_ = makeHint(QStringLiteral("Alt+拖动框选补检"), this);
  hint_->hide();
  setCursor(Qt::CrossCursor);
  if (enabled_) {
    // Alt may be held already when the layer is created, and no key press would follow to tell it
    // so.
    modifierHeld_ = addFacePrimaryModifierHeld();
    // Installed on the application, so Alt is noticed whichever widget has the keyboard focus.
    qApp->installEventFilter(this);
    connect(qApp, &QGuiApplication::applicationStateChanged, this,
            &AddFaceModifierDragLayer::onApplicationStateChanged);
  }
  // Sets the mouse transparency and the hint for the starting state, also when the layer is
  // disabled.
  syncActive();
}

AddFaceModifierDragLayer::~AddFaceModifierDragLayer() {
  if (enabled_) qApp->removeEventFilter(this);
}

std::optional<QRectF> AddFaceModifierDragLayer::selection() const {
  return selectionInViewport(dragStart_, dragCurrent_);
}

bool AddFaceModifierDragLayer::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::KeyPress || event->type() == QEvent::KeyRelease) {
    onKeyEvent(static_cast<QKeyEvent*>(event));
  }
  return QWidget::eventFilter(watched, event);  // never consumes
}

// For the Alt key itself the event type decides, because the modifier flags may not reflect the
// key that is just changing. With any other key the flags are used, which also corrects an Alt
// change that was missed.
void AddFaceModifierDragLayer::onKeyEvent(QKeyEvent* event) {
  if (!enabled_) return;
  bool held;
  if (event->type() == QEvent::KeyRelease && event->key() == Qt::Key_Alt) held = false;
  else if (event->type() == QEvent::KeyPress && event->key() == Qt::Key_Alt) held = true;
  else held = event->modifiers().testFlag(Qt::AltModifier);
  // An application filter can see the same key event several times as it passes from widget to
  // parent, and held keys repeat. Just real changes go on.
  if (held != modifierHeld_) setModifierHeld(held);
}

// After Alt+Tab the release of Alt goes to another application. Without this reset the layer would
// still count the key as held, so leaving the application ends the state and drops a running drag
// without a report.
void AddFaceModifierDragLayer::onApplicationStateChanged(Qt::ApplicationState state) {
  if (state != Qt::ApplicationActive && (modifierHeld_ || dragStart_)) {
    modifierHeld_ = false;
    dragStart_.reset();
    dragCurrent_.reset();
    syncActive();
  }
}

void AddFaceModifierDragLayer::setModifierHeld(bool held) {
  modifierHeld_ = held;
  if (!held) {
    dragStart_.reset();  // releasing Alt cancels a drag without a report
    dragCurrent_.reset();
  }
  syncActive();
}

// Has to be called after each change to modifierHeld_ or dragStart_, because the mouse
// transparency and the hint are derived from them.
void AddFaceModifierDragLayer::syncActive() {
  const bool active = enabled_ && isActive();
  // While inactive, mouse events pass through to the widgets below, so the photo can be used as
  // usual.
  setAttribute(Qt::WA_TransparentForMouseEvents, !active);
  // The hint shows while Alt is held and goes away once the drag begins.
  hint_->setVisible(enabled_ && modifierHeld_ && !dragStart_);
  // Placed from the current height, 12 pixels from the bottom left: a layer 600 high with a hint
  // of 24 puts it at y 564.
  hint_->move(12, height() - 12 - hint_->height());
  update();
}

void AddFaceModifierDragLayer::paintEvent(QPaintEvent*) {
  if (!enabled_ || !dragStart_) return;
  QPainter p(this);
  paintAddFaceRegion(p, rect(), selection(), false);
}

void AddFaceModifierDragLayer::mousePressEvent(QMouseEvent* event) {
  // Reads the modifiers of the mouse event itself and not modifierHeld_, so the state at the
  // moment of the press counts.
  if (enabled_ && event->modifiers().testFlag(Qt::AltModifier)) {
    // Both points start out equal and there is no minimum movement here. An Alt+click therefore
    // reaches the confirm step as an empty rectangle and gets the warning about its size.
    dragStart_ = dragCurrent_ = event->position();
    syncActive();
    event->accept();
    return;
  }
  // Not ours, so the event goes on to the parent.
  event->ignore();
}

void AddFaceModifierDragLayer::mouseMoveEvent(QMouseEvent* event) {
  if (!dragStart_) return event->ignore();
  dragCurrent_ = event->position();
  update();
}

void AddFaceModifierDragLayer::mouseReleaseEvent(QMouseEvent* event) {
  if (!dragStart_) return event->ignore();
  const auto start = dragStart_, end = dragCurrent_;
  dragStart_.reset();
  dragCurrent_.reset();
  // Runs after the points are cleared, so the hint returns if Alt is still held and another drag
  // can follow. It also comes before the report, which may remove this layer.
  syncActive();
  confirmAddFaceViewportDrag(this, end, start, imageWidth_, imageHeight_, onConfirm_, transform_);
}

AddFaceModeToggleButton::AddFaceModeToggleButton(bool active, bool busy, std::function<void()> onPressed,
                                                 QWidget* parent)
    : QPushButton(parent) {
  setFixedHeight(28);
  setFont(theme::font(12));
  setCursor(Qt::PointingHandCursor);
  setStyleSheet(QStringLiteral(
      "QPushButton{background:#2D2D2F;color:#FFFFFF;border:1px solid #3A3A3C;border-radius:4px;padding:0 10px;}"
      "QPushButton:hover{background:#353538;}"
      "QPushButton:disabled{color:rgba(255,255,255,0.36);}"));
  // The callback is copied into the connection and may be empty. The button doesn't change its own
  // state on a click; that is done through setState().
  connect(this, &QPushButton::clicked, this, [onPressed] {
    if (onPressed) onPressed();
  });
  setState(active, busy);
}

// The label follows active even while busy, when the button is disabled and takes no clicks.
void AddFaceModeToggleButton::setState(bool active, bool busy) {
  active_ = active;
  setEnabled(!busy);
  // The glyphs: a plus (size 10) to enter, a cross (size 8) to leave.
  setText(active ? QStringLiteral("✕  取消框选") : QStringLiteral("＋  手动框脸"));
  setToolTip(active ? QStringLiteral("退出框选模式") : QStringLiteral("在照片上拖动框选，补检未识别的人脸"));
}

}  // namespace zv

#include "moc_add_face_overlays.cpp"
