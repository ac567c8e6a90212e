// A see-through layer over its parent that only paints (badges, outlines
// over a child picture) and lets every pointer event through.
#pragma once

#include <QEvent>
#include <QPainter>
#include <QWidget>

#include <functional>

namespace zv {

class PaintedOverlay : public QWidget {
 public:
  PaintedOverlay(QWidget* parent, std::function<void(QPainter&)> paint) : QWidget(parent), paint_(std::move(paint)) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setGeometry(parent->rect());
    parent->installEventFilter(this);
    raise();
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    paint_(p);
  }
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (watched == parentWidget() && event->type() == QEvent::Resize) setGeometry(parentWidget()->rect());
    return false;
  }

 private:
  std::function<void(QPainter&)> paint_;
};

}  // namespace zv
