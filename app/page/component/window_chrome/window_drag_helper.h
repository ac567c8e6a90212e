// Moves the top-level window when a drag starts on a widget: the system move
// where the platform offers it, else the window follows the pointer.
#pragma once

#include <QObject>
#include <QPoint>
#include <QPointer>
#include <QWidget>

namespace zv {

class WindowDragHelper : public QObject {
  Q_OBJECT
 public:
  explicit WindowDragHelper(QWidget* area);

  // Feed from the area's (or its children's) mouse events; true when the
  // event belonged to a window move and was consumed.
  bool handlePress(const QPointF& globalPos);
  bool handleMove(const QPointF& globalPos, Qt::MouseButtons buttons);
  bool handleRelease();
  bool isMoving() const { return moving_; }

  // The move itself: the platform's system move, or false when it has none.
  static bool startSystemMove(QWidget* window);

 signals:
  void moveStarted();

 private:
  QPointer<QWidget> area_;
  bool pressed_ = false;
  bool moving_ = false;
  bool manual_ = false;
  QPointF pressGlobal_;
  QPoint windowStart_;
};

}  // namespace zv
