// Centres its content in the window after measuring it and, when draggable,
// lets the user drag it around. Content that grows or shrinks re-centres
// until the user has moved it; after that it stays where it was put.
#pragma once

#include <QPointer>
#include <QRect>
#include <QWidget>
#include <optional>

namespace zv {

class MyFloatingDialog : public QWidget {
  Q_OBJECT
 public:
  MyFloatingDialog(QWidget* content, bool draggable, QWidget* parent = nullptr);

  double left() const { return left_; }
  double top() const { return top_; }
  bool movedByUser() const { return movedByUser_; }
  QWidget* content() const { return content_; }
  // Adds a drag delta as a drag on the surface does.
  void dragBy(QPointF delta);

 protected:
  // For content built afterwards inside this widget: see setContent.
  MyFloatingDialog(bool draggable, QWidget* parent);
  void setContent(QWidget* content);
  bool eventFilter(QObject* watched, QEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  void measure();
  void place();

  QPointer<QWidget> content_;
  bool draggable_;
  double left_ = -1;
  double top_ = -1;
  QRect lastBounds_;
  std::optional<QSize> lastSize_;
  bool movedByUser_ = false;
  bool pressed_ = false;
  QPointF lastGlobal_;
};

}  // namespace zv
