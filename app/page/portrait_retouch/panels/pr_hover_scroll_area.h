// The vertical scroll view of an adjust panel: its only scrollbar is a thin
// thumb that stays visible while the pointer is inside and otherwise fades
// (600 ms delay, 300 ms fade); minimum thumb length 18.
#pragma once

#include <QScrollArea>
#include <QTimer>
#include <QVariantAnimation>

#include <functional>

namespace zv {

class PrHoverScrollArea : public QScrollArea {
  Q_OBJECT
 public:
  explicit PrHoverScrollArea(QWidget* parent = nullptr);
  bool isHovering() const { return hovering_; }
  double thumbOpacity() const { return thumb_alpha_; }
  // Called after each change of the hover flag.
  void setOnHoverChanged(std::function<void(bool)> onHoverChanged) { on_hover_ = std::move(onHoverChanged); }

 protected:
  void enterEvent(QEnterEvent* event) override;
  void leaveEvent(QEvent* event) override;

 private:
  void setThumbOpacity(double alpha);

  bool hovering_ = false;
  double thumb_alpha_ = -1;
  QTimer fade_delay_;
  QVariantAnimation fade_;
  std::function<void(bool)> on_hover_;
};

}  // namespace zv
