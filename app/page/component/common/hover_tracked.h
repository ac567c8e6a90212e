// A small control that draws a hovered look of its own: it keeps whether
// the pointer is over it and repaints as the pointer enters and leaves.
//
//   class OgpBrushPresetCell : public HoverTracked<QAbstractButton> {
//     Q_OBJECT
//     ...  // paintEvent reads isHovered()
//   };
//
// A control that does more on hover (shows a preview, restyles) overrides
// hoverChanged(), which runs after the state changed.
#pragma once

#include <QEnterEvent>
#include <QEvent>

namespace zv {

template <class Base>
class HoverTracked : public Base {
 public:
  using Base::Base;

  bool isHovered() const { return hovered_; }

 protected:
  virtual void hoverChanged() { this->update(); }

  void enterEvent(QEnterEvent* event) override {
    hovered_ = true;
    hoverChanged();
    Base::enterEvent(event);
  }
  void leaveEvent(QEvent* event) override {
    hovered_ = false;
    hoverChanged();
    Base::leaveEvent(event);
  }

 private:
  bool hovered_ = false;
};

}  // namespace zv
