// A button showing one icon of the icon set, recoloured while hovered.
#pragma once

#include "iconfont/icon_names.h"
#include "page/component/common/hover_repaint.h"

#include <QAbstractButton>

namespace zv {

class IconHoverButton : public HoverRepaint<QAbstractButton> {
  Q_OBJECT
 public:
  IconHoverButton(IconNames icon, double size, const QString& hoveredColor, const QString& color,
                  QWidget* parent = nullptr);

  // The colour the icon is drawn in now.
  QString currentColor() const { return isHovered() ? hovered_color_ : color_; }
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  IconNames icon_;
  double size_;
  QString hovered_color_;
  QString color_;
};

}  // namespace zv
