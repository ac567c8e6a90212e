// What every tool dialog shares: the frame with its 50-high header and close
// button, the modal route the pane opens it in, and the hooks that turn a
// controller's notices into info bars.
#pragma once

#include <QFuture>
#include <QLabel>
#include <QPushButton>
#include <QWidget>

#include <functional>

#include "controller/tools/tool_run_hooks.h"

class QVBoxLayout;

namespace zv {

class ToolDialogFrame : public QWidget {
  Q_OBJECT
 public:
  ToolDialogFrame(const QString& title, QWidget* parent = nullptr);

  QVBoxLayout* body() const { return body_; }
  QWidget* header() const { return header_; }
  QPushButton* closeButton() const { return close_; }
  // Runs instead of closing at once (a question first); null closes.
  void setCloseGuard(std::function<bool()> guard) { guard_ = std::move(guard); }
  // The guard most tools use: no close while [busy] holds, at once while
  // [empty] holds, otherwise after "[title]" with [content] is confirmed.
  void setCloseQuestion(std::function<bool()> busy, std::function<bool()> empty, const QString& title,
                        const QString& content);
  void setCloseEnabled(bool enabled);
  void closeDialog();
  QSize sizeHint() const override { return fixed_.isValid() ? fixed_ : QWidget::sizeHint(); }
  void setFrameSize(QSize size);
  // [share] of [window] each way.
  void setWindowShare(QSize window, double share);

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QWidget* header_;
  QPushButton* close_;
  QVBoxLayout* body_;
  std::function<bool()> guard_;
  QSize fixed_;
};

// A 1-pixel line in #0E0E10.
QWidget* toolDivider(bool vertical, QWidget* parent = nullptr);

// Opens the tool's dialog over the window of [context] as the pane does:
// black barrier at 54 %, Esc closes, a click on the barrier does not.
// [build] makes the dialog with the route as its parent.
void showToolDialog(QWidget* context, const std::function<QWidget*(QWidget* route)>& build);

// Info bars in [context] (once it has gone, in the window it was last shown
// in), usage events through the tracking service, and the file manager.
ToolRunHooks toolRunHooks(QWidget* context);

// A run goes on when its dialog is dismissed by Esc: [controller] leaves the
// dialog and is deleted once [run] has finished, its summary shown.
void keepToolRunAfterClose(QObject* controller, const QFuture<void>& run);
// [started] becomes the run a dialog keeps unless its run is still going (a
// second press during a run comes back at once).
void keepLatestToolRun(QFuture<void>& run, const QFuture<void>& started);

// The window size a dialog sizes itself from.
QSize toolWindowSize(const QWidget* context);

}  // namespace zv
