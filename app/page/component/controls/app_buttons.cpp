/*
 * Makes the application's push buttons: both public functions pass their own style sheet to
 * appButton, which sets the font, the hand cursor and the sheet.
 */
#include "page/component/controls/app_buttons.h"

#include "constants/theme.h"

namespace zv {

namespace {

QPushButton* appButton(const QString& text, QWidget* parent, int fontSize, const QString& styleSheet) {
  auto* b = new QPushButton(text, parent);
  b->setFont(theme::font(fontSize));
  b->setCursor(Qt::PointingHandCursor);
  b->setStyleSheet(styleSheet);
  return b;
}

}  // namespace

QPushButton* makeStandardButton(const QString& text, QWidget* parent, int fontSize) {
  // Among equally specific rules the last match wins, and a button pressed with the mouse is
  // hovered too, so :pressed has to stay below :hover.
  return appButton(text, parent, fontSize, QStringLiteral(
      "QPushButton{background:#2D2D2F;color:#FFFFFF;border:1px solid #3A3A3C;border-radius:4px;padding:0 12px;}"
      "QPushButton:hover{background:#353538;}"
      "QPushButton:pressed{background:#29292B;color:rgba(255,255,255,0.78);}"
      "QPushButton:disabled{background:#2A2A2C;color:rgba(255,255,255,0.36);border-color:#303032;}"));
}

QPushButton* makeFilledButton(const QString& text, QWidget* parent, int fontSize) {
  // With no border, this look needs no border colour for the disabled state.
  return appButton(text, parent, fontSize, QStringLiteral(
      "QPushButton{background:#00E64B;color:#000000;border:none;border-radius:4px;padding:0 12px;}"
      "QPushButton:hover{background:#19E95D;}"
      "QPushButton:pressed{background:#00C842;}"
      "QPushButton:disabled{background:#3A3A3C;color:rgba(255,255,255,0.36);}"));
}

}  // namespace zv
