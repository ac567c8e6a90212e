// IconFont: one icon of the application's own SVG set, optionally recoloured.
#pragma once

#include <QByteArray>
#include <QPixmap>
#include <QString>
#include <QWidget>
#include <optional>

#include "iconfont/icon_names.h"

namespace zv {

class IconFont : public QWidget {
  Q_OBJECT
 public:
  // [color] is an SVG colour text ("#FFFFFF", "white"); empty keeps the
  // icon's own colours. [size] is the width and height in logical pixels.
  explicit IconFont(IconNames name, const QString& color = {}, double size = 18, QWidget* parent = nullptr);

  void setName(IconNames name);
  void setColor(const QString& color);
  void setIconSize(double size);
  IconNames name() const { return name_; }
  QString color() const { return color_; }
  double iconSize() const { return size_; }

  QSize sizeHint() const override;

  static IconNames getIconNames(IconNames name) { return name; }
  static std::optional<IconNames> getIconNames(const QString& text) { return iconNamesFromText(text); }
  // [color] when present and not empty, else [defaultColor].
  static QString getColor(const QString& color, const QString& defaultColor);

  // The icon's SVG document with every path's fill passed through getColor.
  static QByteArray svg(IconNames name, const QString& color = {});
  // The icon drawn at size x size logical pixels for a device pixel ratio.
  static QPixmap pixmap(IconNames name, const QString& color, double size, double devicePixelRatio = 1.0);

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  IconNames name_;
  QString color_;
  double size_;
};

}  // namespace zv
