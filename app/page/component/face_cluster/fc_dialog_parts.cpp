/*
 * Builds the parts from which the face-clustering dialogs are put together, and wires the
 * behaviour they share: radio buttons that restyle themselves, a cancel button that runs a close
 * action, and a guarded route closer to serve as that action. The builders return new widgets or
 * layouts without a parent, so the caller has to place them in its own layout to hand over
 * ownership.
 */
#include "page/component/face_cluster/fc_dialog_parts.h"

#include "constants/theme.h"
#include "page/component/common/box_layouts.h"
#include "page/component/controls/app_buttons.h"
#include "page/component/dialog/dialog_route.h"
#include "page/component/progress/progress_ring.h"

#include <QButtonGroup>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace zv {

QHBoxLayout* fcDialogHeading(const QString& title, QLabel* count) {
  auto* head = new QHBoxLayout;
  head->setSpacing(10);
  auto* label = new QLabel(title);
  label->setFont(theme::font(16, 600));
  label->setStyleSheet(QStringLiteral("color:white;"));
  head->addWidget(label, 0, Qt::AlignBottom);
  head->addWidget(count, 0, Qt::AlignBottom);
  head->addStretch();
  return head;
}

QLabel* fcSectionLabel(const QString& text) {
  auto* label = new QLabel(text);
  label->setFont(theme::font(12));
  label->setStyleSheet(QStringLiteral("color:%1;background:transparent;").arg(theme::kValueText.name()));
  return label;
}

QWidget* fcRadioRow() {
  auto* row = new QWidget;
  rowLayout(row, {0, 0, 0, 0}, 20);
  return row;
}

QRadioButton* fcRadio(const QString& text) {
  auto* button = new QRadioButton(text);
  button->setFont(theme::font(12));
  button->setMinimumHeight(16);
  button->setCursor(Qt::PointingHandCursor);
  // The caption colour is fixed in the style sheet at the time it is set, so it must be set again
  // at each toggle. In an exclusive group the button losing the choice toggles too and turns grey
  // again.
  QObject::connect(button, &QRadioButton::toggled, button, [button] { fcStyleRadio(button); });
  fcStyleRadio(button);
  return button;
}

QWidget* fcRadioGroupRow(const QList<QRadioButton*>& buttons, QWidget* trailing) {
  QWidget* row = fcRadioRow();
  auto* group = new QButtonGroup(row);
  // The cast is unchecked and relies on fcRadioRow giving its row a horizontal layout; change both
  // together.
  auto* layout = static_cast<QHBoxLayout*>(row->layout());
  for (QRadioButton* b : buttons) {
    group->addButton(b);
    layout->addWidget(b);
  }
  layout->addStretch();
  if (trailing) layout->addWidget(trailing);
  return row;
}

// Both indicator states measure 16 across, 14 + 2 x 1 unchecked and 8 + 2 x 4 checked, so the
// caption does not shift when the choice changes.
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

QPushButton* fcDialogActions(QBoxLayout* column, const QString& confirmText, std::function<void()> close) {
  auto* actions = new QHBoxLayout;
  actions->setSpacing(10);
  auto* cancel = makeStandardButton(QStringLiteral("取消"));
  auto* confirm = makeFilledButton(confirmText);
  for (QPushButton* b : {cancel, confirm}) {
    b->setFixedHeight(40);
    actions->addWidget(b, 1);
  }
  column->addLayout(actions);
  // An empty close is allowed and makes the click do nothing. The confirm button is left
  // unconnected for the caller.
  QObject::connect(cancel, &QPushButton::clicked, cancel, [close = std::move(close)] {
    if (close) close();
  });
  return confirm;
}

QScrollArea* fcScrolled(QWidget* inner) {
  auto* scroll = new QScrollArea;
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setWidgetResizable(true);
  scroll->setStyleSheet(QStringLiteral("QScrollArea,QScrollArea>QWidget>QWidget{background:transparent;}"));
  scroll->setWidget(inner);
  return scroll;
}

// Callers switch pages by index, so the order of the addWidget calls matters. The first page
// added, the ring, is the one shown at the start.
QStackedWidget* fcGridBody(QWidget* empty, int gap, QGridLayout*& grid) {
  auto* body = new QStackedWidget;
  auto* loading = new QWidget;
  auto* lv = new QVBoxLayout(loading);
  lv->addWidget(new ProgressRing(36, 4, loading), 0, Qt::AlignCenter);
  body->addWidget(loading);
  body->addWidget(empty);
  auto* host = new QWidget;
  grid = new QGridLayout(host);
  grid->setContentsMargins(0, 0, 0, 0);
  grid->setSpacing(gap);
  grid->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  body->addWidget(fcScrolled(host));
  return body;
}

std::function<void()> fcRouteCloser(DialogRoute* route) {
  // The closer may outlive the route: the QPointer turns null when the route is deleted, and the
  // call then does nothing.
  QPointer<DialogRoute> r(route);
  return [r] {
    if (r && !r->isPopped()) r->pop();
  };
}

}  // namespace zv
