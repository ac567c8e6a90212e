/*
 * Builds a label whose colour enters the style sheet as #AARRGGBB, so a translucent colour keeps
 * its alpha.
 */
#include "page/component/common/tinted_label.h"

#include <QLabel>

#include "constants/theme.h"

namespace zv {

QLabel* tintedLabel(const QString& text, double size, const QColor& colour, QWidget* parent) {
  auto* l = new QLabel(text, parent);
  l->setFont(theme::font(size));
  l->setStyleSheet(QStringLiteral("color:%1;background:transparent;").arg(colour.name(QColor::HexArgb)));
  return l;
}

}  // namespace zv
