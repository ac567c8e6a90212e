/*
 * Gives all Qt tool tips the theme's colours and font by changing a copy of their palette and
 * setting it back.
 */
#include "page/component/controls/tool_tip_look.h"

#include <QPalette>
#include <QToolTip>

#include "constants/theme.h"

namespace zv {

void installToolTipLook() {
  QPalette palette = QToolTip::palette();
  // Setting one colour group leaves the others unchanged, so each is set.
  for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
    palette.setColor(group, QPalette::ToolTipBase, theme::kCardBackground);
    palette.setColor(group, QPalette::ToolTipText, theme::kText);
  }
  QToolTip::setPalette(palette);
  QToolTip::setFont(theme::font(12));
}

}  // namespace zv
