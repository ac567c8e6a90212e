// The hover button that holds a title-bar promotion pill: its hover state
// drives the pill's, and its press runs the shell's action.
#pragma once

#include <QAbstractButton>

#include <functional>

namespace zv {

class TitlePromoShell;

class TitlePromoButton : public QAbstractButton {
  Q_OBJECT
 public:
  // Takes [pill] (a TitlePromoShell) as its only content.
  TitlePromoButton(QWidget* pill, std::function<void()> onPressed, QWidget* parent = nullptr);

  TitlePromoShell* pill() const { return pill_; }
  bool isHovered() const { return hovered_; }
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void enterEvent(QEnterEvent* event) override;
  void leaveEvent(QEvent* event) override;

 private:
  void setHovered(bool hovered);
  TitlePromoShell* pill_;
  bool hovered_ = false;
};

}  // namespace zv
