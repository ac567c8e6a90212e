#pragma once

#include "page/component/window/window_options.h"

#include <QObject>
#include <QPointer>
#include <QRect>
#include <QWidget>

#include <functional>

namespace zv {

// The window-management layer over the program's one top-level window.
// Bound by the host when the window is created; every call on an unbound
// manager is a no-op that reports false or an empty value.
class WindowManager : public QObject {
  Q_OBJECT
 public:
  static WindowManager& instance();

  void bind(QWidget* topLevel);
  QWidget* window() const { return window_; }
  bool isBound() const { return !window_.isNull(); }

  // Applies `options` in a fixed order, then runs `onReady`.
  void waitUntilReadyToShow(const WindowOptions& options, std::function<void()> onReady);

  void setTitleBarHidden(bool hidden);
  bool isTitleBarHidden() const;
  void setResizable(bool resizable);
  bool isResizable() const { return resizable_; }
  void setSize(QSize size);
  QSize size() const;
  void setMinimumSize(QSize size);
  void setMaximumSize(QSize size);
  void setPosition(QPoint topLeft);
  QRect frameGeometry() const;
  void center();
  void setTitle(const QString& title);
  void setSkipTaskbar(bool skip);
  void setAlwaysOnTop(bool onTop);
  void setBackgroundColor(const QColor& color);

  void show();
  void hide();
  void focus();
  bool isVisible() const;
  bool isMinimized() const;
  bool isMaximized() const;
  bool isFullScreen() const;
  void minimize();
  void maximize();
  void unmaximize();
  void restore();
  // Back from the task bar in the state it left in: a maximised window
  // comes back maximised.
  void unminimize();
  void setFullScreen(bool fullScreen);
  void close();

 private:
  WindowManager() = default;
  void setFlag(Qt::WindowType flag, bool on);

  QPointer<QWidget> window_;
  bool resizable_ = true;
  QSize minimum_size_;
};

}  // namespace zv
