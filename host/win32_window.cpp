/*
 * Wraps one QWidget as a top-level window whose owner sees its events first. Create builds the
 * widget hidden and lets OnCreated fill it; an accepted close and a direct call both end in
 * Destroy, which cuts the widget's link to its owner before deletion. The owner count and the icon
 * flag are process-wide and unlocked, so all of this belongs to the GUI thread.
 */
#include "host/win32_window.h"

#include <QApplication>
#include <QCloseEvent>
#include <QEvent>
#include <QIcon>
#include <QPalette>
#include <QVBoxLayout>

namespace zv::host {

namespace {
int g_live_windows = 0;
bool g_class_registered = false;

// The window "class" of this port: what every top-level window shares.
void registerWindowClass() {
  if (g_class_registered) return;
  QApplication::setWindowIcon(QIcon(QStringLiteral(":/host/app_icon.svg")));
  g_class_registered = true;
}

void unregisterWindowClass() { g_class_registered = false; }
}  // namespace

class TopLevelWidget : public QWidget {
 public:
  explicit TopLevelWidget(Win32Window* owner) : owner_(owner) {
    setAttribute(Qt::WA_DeleteOnClose, false);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, QColor(16, 16, 18));
    setPalette(pal);
    setAutoFillBackground(true);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
  }

  void detach() { owner_ = nullptr; }

 protected:
  bool event(QEvent* e) override {
    // A consumed event skips QWidget::event, the dispatcher that calls closeEvent, so consuming a
    // close event also skips the teardown there.
    if (owner_ && owner_->HandleMessage(e)) return true;
    return QWidget::event(e);
  }

  void closeEvent(QCloseEvent* e) override {
    QWidget::closeEvent(e);
    // Whether to close is the application's call (it may have ignored the
    // event); once accepted, the window is gone.
    if (e->isAccepted() && owner_) owner_->onNativeDestroyed();
  }

 private:
  Win32Window* owner_;
};

Win32Window::Win32Window() { ++g_live_windows; }

Win32Window::~Win32Window() {
  --g_live_windows;
  // The subclass part is already gone here, so OnDestroyed resolves to this class's empty version;
  // a subclass that needs its own must have called Destroy earlier.
  Destroy();
  if (g_live_windows == 0) unregisterWindowClass();
}

int Win32Window::liveWindowCount() { return g_live_windows; }
bool Win32Window::windowClassRegistered() { return g_class_registered; }

bool Win32Window::Create(const QString& title, QPoint origin, QSize size) {
  Destroy();
  registerWindowClass();
  if (!QGuiApplication::primaryScreen()) return false;
  window_ = new TopLevelWidget(this);
  window_->setWindowTitle(title);
  window_->setGeometry(QRect(origin, size));
  return OnCreated();
}

bool Win32Window::Show() {
  if (!window_) return false;
  window_->show();
  return true;
}

void Win32Window::Destroy() {
  if (!window_ || destroying_) return;
  destroying_ = true;
  // Runs while window_ and child_ are still set, so an override can use them; destroying_ turns a
  // nested Destroy into a no-op.
  OnDestroyed();
  TopLevelWidget* w = window_.data();
  window_.clear();
  child_.clear();
  w->detach();
  w->hide();
  // Deferred because Destroy may be running inside this widget's own closeEvent.
  w->deleteLater();
  destroying_ = false;
}

void Win32Window::onNativeDestroyed() {
  Destroy();
  if (quit_on_destroy_) QCoreApplication::exit(0);
}

QWidget* Win32Window::GetHandle() const { return window_.data(); }

void Win32Window::AttachChildView(QWidget* child) {
  if (!window_ || !child) return;
  child->setParent(window_);
  window_->layout()->addWidget(child);
  child_ = child;
  child->setFocus();
}

QRect Win32Window::ClientArea() const { return window_ ? window_->rect() : QRect(); }

bool Win32Window::HandleMessage(QEvent* event) {
  switch (event->type()) {
    case QEvent::WindowActivate:
      if (child_) child_->setFocus();
      return false;
    default:
      return false;
  }
}

}  // namespace zv::host
