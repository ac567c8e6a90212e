/*
 * Draws the window buttons and connects them to the enclosing top-level window. The maximise glyph
 * is derived from the window's real state: after a click, on each show, and on state or size
 * events seen through an event filter on the window. Closing runs the given action if there is
 * one, and otherwise depends on the style.
 */
#include "page/component/window_chrome/window_buttons.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QPainter>

#include "page/component/common/box_layouts.h"
#include "page/component/dialog/dialog_route.h"

namespace zv {

WindowGlyphButton::WindowGlyphButton(WindowGlyph glyph, QWidget* parent) : HoverRepaint(parent), glyph_(glyph) {
  setFixedSize(32, 30);
  setCursor(Qt::ArrowCursor);
  // Clicking a title bar button leaves the keyboard focus where it was.
  setFocusPolicy(Qt::NoFocus);
}

void WindowGlyphButton::setGlyph(WindowGlyph glyph) {
  glyph_ = glyph;
  update();
}

void WindowGlyphButton::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setOpacity(isHovered() ? 1.0 : 0.5);
  paintWindowGlyph(p, glyph_, rect(), 11, Qt::white);
}

WindowButtons::WindowButtons(bool dialogStyle, bool showMaximize, std::function<void()> onClose, QWidget* parent)
    : QWidget(parent), dialogStyle_(dialogStyle), onClose_(std::move(onClose)) {
  setFixedHeight(44);
  auto* row = rowLayout(this, {8, 0, 8, 0}, 5);
  // In dialog style the minimise and maximise pointers stay null, so users of the getters must
  // check them.
  if (!dialogStyle) {
    minimize_ = new WindowGlyphButton(WindowGlyph::minimize, this);
    connect(minimize_, &QAbstractButton::clicked, this, [this] { window()->showMinimized(); });
    row->addWidget(minimize_);
    if (showMaximize) {
      maximize_ = new WindowGlyphButton(WindowGlyph::maximize, this);
      connect(maximize_, &QAbstractButton::clicked, this, [this] {
        if (window()->isMaximized()) window()->showNormal();
        else window()->showMaximized();
        syncMaximizeGlyph();
      });
      row->addWidget(maximize_);
    }
  }
  close_ = new WindowGlyphButton(WindowGlyph::close, this);
  connect(close_, &QAbstractButton::clicked, this, &WindowButtons::onClose);
  row->addWidget(close_);
}

void WindowButtons::onClose() {
  // A given action replaces the default completely: no route is popped and no window closed after
  // it.
  if (onClose_) {
    onClose_();
    return;
  }
  if (dialogStyle_) {
    // The window is closed only if there was no route to pop.
    if (!popCurrentRoute(this)) window()->close();
    return;
  }
  // The root application's close handling decides (it may ask first).
  window()->close();
}

void WindowButtons::showEvent(QShowEvent*) {
  // The maximised state follows the window, also when it changes by other means.
  if (maximize_ && watchedWindow_ != window()) {
    // The buttons may have been moved to another window since the last show, so the old filter is
    // taken off first. The QPointer is null if that window has been destroyed.
    if (watchedWindow_) watchedWindow_->removeEventFilter(this);
    watchedWindow_ = window();
    watchedWindow_->installEventFilter(this);
  }
  syncMaximizeGlyph();
}

bool WindowButtons::eventFilter(QObject* watched, QEvent* event) {
  // A resize of a maximised window ends its maximised state without a
  // state change event.
  if (watched == watchedWindow_ && (event->type() == QEvent::WindowStateChange || event->type() == QEvent::Resize)) {
    syncMaximizeGlyph();
  }
  // The event is only observed and goes on to the window as usual.
  return QWidget::eventFilter(watched, event);
}

void WindowButtons::syncMaximizeGlyph() {
  // Does nothing without a maximise button, so showEvent can call it in every style.
  if (maximize_) maximize_->setGlyph(window()->isMaximized() ? WindowGlyph::restore : WindowGlyph::maximize);
}

}  // namespace zv

#include "moc_window_buttons.cpp"
