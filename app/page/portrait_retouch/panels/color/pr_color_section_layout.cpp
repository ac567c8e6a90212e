/*
 * Builds the layout pieces that the section bodies share, with zero spacing so that callers place
 * each gap themselves.
 */
#include <QBoxLayout>
#include <QLabel>

#include "constants/theme.h"
#include "page/portrait_retouch/panels/color/pr_color_section_bodies.h"

namespace zv {

QBoxLayout* prColorColumn(QWidget* owner, int margin) {
  auto* column = new QVBoxLayout(owner);
  column->setContentsMargins(margin, margin, margin, margin);
  column->setSpacing(0);
  return column;
}

QWidget* prColorCard(QWidget* parent, QBoxLayout** column) {
  auto* card = new QWidget(parent);
  card->setObjectName(QStringLiteral("prColorCard"));
  // Lets a plain widget paint the background its style sheet sets. The sheet selects by object
  // name, so child widgets don't inherit the card's look; the HexArgb format keeps the alpha that
  // name() drops by default.
  card->setAttribute(Qt::WA_StyledBackground, true);
  card->setStyleSheet(QStringLiteral("#prColorCard{background:%1;border-radius:4px;}")
                          .arg(theme::black(0.3).name(QColor::HexArgb)));
  *column = prColorColumn(card, 10);
  return card;
}

QLabel* prColorCaption(const QString& text, QWidget* parent) {
  auto* label = new QLabel(text, parent);
  label->setFont(theme::font(12));
  label->setStyleSheet(QStringLiteral("color:%1;background:transparent;").arg(theme::white(0.7).name(QColor::HexArgb)));
  return label;
}

}  // namespace zv
