#pragma once

#include <QPointer>
#include <QWidget>

#include <functional>
#include <vector>

namespace zv {

// The application's drawing surface inside the host window. The root
// application is installed here; callers can wait for the next drawn frame.
class AppView : public QWidget {
  Q_OBJECT
 public:
  explicit AppView(QWidget* parent = nullptr);

  void setRoot(QWidget* root);
  QWidget* root() const { return root_; }

  // Runs `callback` once, after the view's next frame. While the window is
  // still hidden nothing is painted, so the frame counts as drawn once the
  // content is laid out on the next turn of the event loop.
  void runAfterNextFrame(std::function<void()> callback);

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  void flushFrameCallbacks();

  QPointer<QWidget> root_;
  std::vector<std::function<void()>> frame_callbacks_;
};

}  // namespace zv
