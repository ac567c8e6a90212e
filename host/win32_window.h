#pragma once

#include <QPoint>
#include <QPointer>
#include <QSize>
#include <QString>
#include <QWidget>

#include <memory>

class QEvent;

namespace zv::host {

class TopLevelWidget;

// The one top-level window of the program. Holds the native window (a
// QWidget here), fills it with the child view, and ends the event loop when
// the window is destroyed, if asked to.
class Win32Window {
 public:
  Win32Window();
  virtual ~Win32Window();
  Win32Window(const Win32Window&) = delete;
  Win32Window& operator=(const Win32Window&) = delete;

  // Creates the window hidden at `origin` with `size`, both in logical
  // pixels (Qt scales them by the screen's device pixel ratio). False when
  // the window or OnCreated fails.
  bool Create(const QString& title, QPoint origin, QSize size);
  // Shows the window; its content has been drawn by then.
  bool Show();
  // Destroys the native window; OnDestroyed runs once.
  void Destroy();

  QWidget* GetHandle() const;
  void AttachChildView(QWidget* child);
  QRect ClientArea() const;
  void SetQuitOnDestroy(bool quit) { quit_on_destroy_ = quit; }

  static int liveWindowCount();
  static bool windowClassRegistered();

  // Gets every event of the native window first; true when consumed.
  virtual bool HandleMessage(QEvent* event);

 protected:
  virtual bool OnCreated() { return true; }
  virtual void OnDestroyed() {}
  QWidget* childView() const { return child_; }

 private:
  friend class TopLevelWidget;
  void onNativeDestroyed();

  QPointer<TopLevelWidget> window_;
  QPointer<QWidget> child_;
  bool quit_on_destroy_ = false;
  bool destroying_ = false;
};

}  // namespace zv::host
