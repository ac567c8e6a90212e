/*
 * Wraps the bound top-level widget so that callers can change its state, size and flags without
 * checking that it exists. The widget is held through a QPointer, so once it is destroyed the null
 * checks treat the manager as unbound. The resizable flag and the minimum size are kept here as
 * well as on the widget, because locking the size overwrites the widget's own limits. Window flags
 * go through one helper that shows the window again after a change.
 */
#include "page/component/window/window_manager.h"

#include <QGuiApplication>
#include <QScreen>

namespace zv {

WindowManager& WindowManager::instance() {
  static WindowManager manager;
  return manager;
}

void WindowManager::bind(QWidget* topLevel) { window_ = topLevel; }

void WindowManager::waitUntilReadyToShow(const WindowOptions& options, std::function<void()> onReady) {
  // Without a window onReady is not run either, so bind must come first.
  if (!window_) return;
  setTitleBarHidden(options.titleBarHidden);
  // An unset option still takes a full-screen window out of full screen; if the window is not full
  // screen, it changes nothing.
  if (options.fullScreen.has_value() || isFullScreen()) setFullScreen(options.fullScreen.value_or(false));
  if (isMaximized()) unmaximize();
  if (isMinimized()) restore();
  if (options.size) setSize(*options.size);
  // Centring reads the frame size, so it has to follow the resize above.
  if (options.center) center();
  if (options.minimumSize) setMinimumSize(*options.minimumSize);
  if (options.maximumSize) setMaximumSize(*options.maximumSize);
  if (options.alwaysOnTop) setAlwaysOnTop(*options.alwaysOnTop);
  if (options.backgroundColor) setBackgroundColor(*options.backgroundColor);
  setSkipTaskbar(options.skipTaskbar);
  if (!options.title.isEmpty()) setTitle(options.title);
  if (onReady) onReady();
}

void WindowManager::setFlag(Qt::WindowType flag, bool on) {
  // Leaving early when the flag already has the wanted value spares the window a needless hide and
  // show.
  if (!window_ || window_->windowFlags().testFlag(flag) == on) return;
  const bool wasVisible = window_->isVisible();
  window_->setWindowFlag(flag, on);
  // Changing flags re-creates the native window hidden.
  if (wasVisible) window_->show();
}

void WindowManager::setTitleBarHidden(bool hidden) { setFlag(Qt::FramelessWindowHint, hidden); }

bool WindowManager::isTitleBarHidden() const {
  return window_ && window_->windowFlags().testFlag(Qt::FramelessWindowHint);
}

void WindowManager::setResizable(bool resizable) {
  // Recorded even while unbound, since setSize and the limit setters go by it later.
  resizable_ = resizable;
  if (!window_) return;
  if (resizable) {
    // Locking made minimum and maximum equal to the locked size, so both are replaced here: the
    // minimum from the stored value, the maximum by Qt's widest limit. A maximum set earlier is
    // not remembered and must be set again after this call.
    window_->setMinimumSize(minimum_size_);
    window_->setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
  } else {
    window_->setFixedSize(window_->size());
  }
}

void WindowManager::setSize(QSize size) {
  if (!window_) return;
  if (!resizable_) {
    // A plain resize could not leave the locked size, so the lock itself moves to the new one.
    window_->setFixedSize(size);
  } else {
    window_->resize(size);
  }
}

QSize WindowManager::size() const { return window_ ? window_->size() : QSize(); }

void WindowManager::setMinimumSize(QSize size) {
  // Stored even while the size is locked; the next setResizable(true) applies it.
  minimum_size_ = size;
  if (window_ && resizable_) window_->setMinimumSize(size);
}

void WindowManager::setMaximumSize(QSize size) {
  if (window_ && resizable_) window_->setMaximumSize(size);
}

void WindowManager::setPosition(QPoint topLeft) {
  if (window_) window_->move(topLeft);
}

QRect WindowManager::frameGeometry() const { return window_ ? window_->frameGeometry() : QRect(); }

void WindowManager::center() {
  if (!window_) return;
  QScreen* screen = window_->screen() ? window_->screen() : QGuiApplication::primaryScreen();
  if (!screen) return;
  const QRect avail = screen->availableGeometry();
  const QSize s = window_->frameGeometry().size();
  // The available area's origin is added so that screens away from (0, 0) work. A 1280 by 720
  // frame in a 1920 by 1040 area at the origin goes to (320, 160).
  window_->move(avail.x() + (avail.width() - s.width()) / 2, avail.y() + (avail.height() - s.height()) / 2);
}

void WindowManager::setTitle(const QString& title) {
  if (window_) window_->setWindowTitle(title);
}

void WindowManager::setSkipTaskbar(bool skip) {
  // Qt has no taskbar flag of its own; a tool window stays out of it.
  setFlag(Qt::Tool, skip);
}

void WindowManager::setAlwaysOnTop(bool onTop) { setFlag(Qt::WindowStaysOnTopHint, onTop); }

void WindowManager::setBackgroundColor(const QColor& color) {
  if (!window_) return;
  QPalette pal = window_->palette();
  pal.setColor(QPalette::Window, color);
  window_->setPalette(pal);
}

void WindowManager::show() {
  if (window_) window_->show();
}

void WindowManager::hide() {
  if (window_) window_->hide();
}

void WindowManager::focus() {
  if (!window_) return;
  window_->raise();
  window_->activateWindow();
}

bool WindowManager::isVisible() const { return window_ && window_->isVisible(); }
bool WindowManager::isMinimized() const { return window_ && window_->isMinimized(); }
bool WindowManager::isMaximized() const { return window_ && window_->isMaximized(); }
bool WindowManager::isFullScreen() const { return window_ && window_->isFullScreen(); }

void WindowManager::minimize() {
  if (window_) window_->showMinimized();
}

void WindowManager::maximize() {
  if (window_) window_->showMaximized();
}

void WindowManager::unmaximize() {
  if (window_ && window_->isMaximized()) window_->showNormal();
}

void WindowManager::restore() {
  // Unlike unminimize, this also ends a maximised state.
  if (window_ && (window_->isMinimized() || window_->isMaximized())) window_->showNormal();
}

void WindowManager::unminimize() {
  if (!window_ || !window_->isMinimized()) return;
  // Clears just the minimised bit, so a maximised bit beside it survives; showNormal would drop
  // both.
  window_->setWindowState((window_->windowState() & ~Qt::WindowMinimized) | Qt::WindowActive);
}

void WindowManager::setFullScreen(bool fullScreen) {
  if (!window_) return;
  if (fullScreen) {
    // Leaving full screen is done only from full screen, so passing false does not un-maximise a
    // maximised window.
    window_->showFullScreen();
  } else if (window_->isFullScreen()) {
    window_->showNormal();
  }
}

void WindowManager::close() {
  if (window_) window_->close();
}

}  // namespace zv

#include "moc_window_manager.cpp"
