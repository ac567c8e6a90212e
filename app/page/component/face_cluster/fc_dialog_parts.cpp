#include "page/component/face_cluster/fc_dialog_parts.h"

#include "constants/theme.h"
#include "page/component/dialog/dialog_route.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QRadioButton>

namespace zv {

QLabel* fcSectionLabel(const QString& text) {
  auto* label = new QLabel(text);
  label->setFont(theme::font(12));
  label->setStyleSheet(QStringLiteral("color:%1;background:transparent;").arg(theme::kValueText.name()));
  return label;
}

QWidget* fcRadioRow() {
  auto* row = new QWidget;
  auto* layout = new QHBoxLayout(row);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(20);
  return row;
}

QRadioButton* fcRadio(const QString& text) {
  auto* button = new QRadioButton(text);
  button->setFont(theme::font(12));
  button->setMinimumHeight(16);
  button->setCursor(Qt::PointingHandCursor);
  QObject::connect(button, &QRadioButton::toggled, button, [button] { fcStyleRadio(button); });
  fcStyleRadio(button);
  return button;
}

void fcStyleRadio(QRadioButton* button) {
  const QColor colour = button->isChecked() ? theme::kText : theme::kValueText;
  // The indicator is drawn here, not by the platform style, so that the
  // chosen button reads as chosen on the dark dialogs.
  button->setStyleSheet(
      QStringLiteral("QRadioButton{color:%1;background:transparent;spacing:6px;}"
                     "QRadioButton::indicator{width:14px;height:14px;border-radius:8px;"
                     "border:1px solid rgba(255,255,255,0.5);background:transparent;}"
                     "QRadioButton::indicator:hover{border-color:white;}"
                     "QRadioButton::indicator:checked{width:8px;height:8px;border:4px solid %2;background:white;}")
          .arg(colour.name(), theme::kAccentGreen.name()));
}

std::function<void()> fcRouteCloser(DialogRoute* route) {
  QPointer<DialogRoute> r(route);
  return [r] {
    if (r && !r->isPopped()) r->pop();
  };
}

}  // namespace zv
