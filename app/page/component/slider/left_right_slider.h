// Two centre-zero sliders, "左" and "右", with a link button between them.
#pragma once

#include <QString>
#include <QWidget>
#include <functional>

#include "page/component/common/hover_repaint.h"
#include "page/component/slider/custom_slider.h"

class QLabel;

namespace zv {

class SliderLinkButton : public HoverRepaint<QWidget> {
  Q_OBJECT
 public:
  SliderLinkButton(bool linked, std::function<void()> onToggleLink, QWidget* parent = nullptr);
  bool isLinked() const { return linked_; }
  // A new flag and action from the caller (none: the button is inert).
  void setLinked(bool linked);
  void setOnToggleLink(std::function<void()> onToggleLink);
  // Light when linked, fainter while hovered, none otherwise.
  QColor backgroundColor() const;
  QColor glyphColor() const;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  bool linked_;
  std::function<void()> onToggleLink_;
};

class LeftRightBidirectionalSlider : public QWidget {
  Q_OBJECT
 public:
  LeftRightBidirectionalSlider(bool disabled, bool linked, std::function<void()> onChangeEnd,
                               std::function<void(double)> onLeftChanged, std::function<void()> onToggleLink,
                               std::function<void(double)> onRightChanged, double leftValue, double rightValue,
                               const QString& title, QWidget* parent = nullptr);
  QLabel* titleLabel() const { return title_; }
  QWidget* row() const { return row_; }
  CustomSlider* leftSlider() const { return left_; }
  CustomSlider* rightSlider() const { return right_; }
  SliderLinkButton* linkButton() const { return link_; }
  // Below 200 pixels the row is an empty 36-pixel box.
  bool isCollapsed() const;

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  void updateCollapsed();
  QLabel* title_;
  QWidget* row_;
  CustomSlider* left_;
  SliderLinkButton* link_;
  CustomSlider* right_;
};

LeftRightBidirectionalSlider* buildLeftRightBidirectionalSlider(
    bool disabled, bool linked, std::function<void()> onChangeEnd, std::function<void(double)> onLeftChanged,
    std::function<void()> onToggleLink, std::function<void(double)> onRightChanged, double leftValue,
    double rightValue, const QString& title);

}  // namespace zv
