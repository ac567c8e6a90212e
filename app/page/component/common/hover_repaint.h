// A small widget that paints itself differently while the pointer is over
// it: it knows whether it is hovered and repaints when that changes.
//
//   class MyTile : public HoverRepaint<QWidget> {
//     Q_OBJECT
//    public:
//     explicit MyTile(QWidget* parent) : HoverRepaint(parent) {}
//    protected:
//     void paintEvent(QPaintEvent*) override;  // reads isHovered()
//   };
//
// [Base] is QWidget or a kind of it (QAbstractButton, ...); its constructors
// are taken as they are. hoverChanged() is where a widget shows or hides
// what only a hovered one has (a remove button, a menu button).
#pragma once

#include <QEnterEvent>
#include <QEvent>

namespace zv {

template <class Base>
class HoverRepaint : public Base {
 public:
  using Base::Base;

  bool isHovered() const { return hovered_; }

 protected:
  virtual void hoverChanged() {}

  void enterEvent(QEnterEvent* event) override {
    setHovered(true);
    Base::enterEvent(event);
  }
  void leaveEvent(QEvent* event) override {
    setHovered(false);
    Base::leaveEvent(event);
  }

 private:
  void setHovered(bool hovered) {
    hovered_ = hovered;
    hoverChanged();
    this->update();
  }

  bool hovered_ = false;
};

}  // namespace zv
