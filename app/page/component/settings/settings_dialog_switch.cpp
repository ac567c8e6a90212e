/*
 * Paints a checkable button as a pill with a knob, deriving all positions from the widget's
 * rectangle and the checked state.
 */
#include "page/component/settings/settings_dialog_switch.h"

#include "constants/theme.h"

#include <QPainter>

namespace zv {

SettingsDialogSwitch::SettingsDialogSwitch(QWidget* parent) : QAbstractButton(parent) {
  setCheckable(true);
  setCursor(Qt::PointingHandCursor);
  setFixedSize(sizeHint());
}

void SettingsDialogSwitch::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  // The half-pixel inset keeps the 1-pixel outline inside the widget: 40 x 20 gives a 39 x 19
  // track with a radius of 9.5.
  const QRectF track = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
  const double radius = track.height() / 2;
  p.setPen(isChecked() ? Qt::NoPen : QPen(theme::white(0.6), 1));
  p.setBrush(isChecked() ? theme::kAccentGreen : Qt::transparent);
  p.drawRoundedRect(track, radius, radius);
  // A gap of 4 on each side leaves a knob of 19 - 8 = 11. Its left edge is at 4.5 when off and at
  // 39.5 - 4 - 11 = 24.5 when on.
  const double knob = track.height() - 8;
  const double x = isChecked() ? track.right() - 4 - knob : track.left() + 4;
  p.setPen(Qt::NoPen);
  p.setBrush(isChecked() ? QColor(Qt::black) : theme::white(0.8));
  p.drawEllipse(QRectF(x, track.top() + 4, knob, knob));
}

}  // namespace zv

#include "moc_settings_dialog_switch.cpp"
