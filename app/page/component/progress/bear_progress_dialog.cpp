/*
 * Builds a framed card as one column: an optional ring with the bear, a message label and a row of
 * action widgets. The constructor makes these widgets once and then fills them through setMessage
 * and setActions, so the first content and later changes follow the same rule that an empty part
 * is hidden. The static button makers return a box around the button, ready to be handed in as an
 * action.
 */
#include "page/component/progress/bear_progress_dialog.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "constants/theme.h"
#include "page/component/common/box_layouts.h"
#include "page/component/controls/app_buttons.h"
#include "page/component/progress/bear_progress_indicator.h"

namespace zv {

BearProgressDialog::BearProgressDialog(const Config& config, QList<QWidget*> actions, QWidget* parent)
    : QFrame(parent) {
  setObjectName(QStringLiteral("BearProgressDialog"));
  setMaximumWidth(qRound(config.maxWidth));
  // The rule is bound to the object name set above, so fill and border do not spread to the child
  // widgets.
  setStyleSheet(QStringLiteral("#BearProgressDialog{background:#2B2B2B;border:1px solid rgba(255,255,255,0.08);"
                               "border-radius:8px;}"));
  auto* outer = columnLayout(this, {24, 24 + 12, 24, 24}, 16);
  if (config.showIndicator) {
    indicator_ = new BearProgressIndicator(config.progress);
    outer->addWidget(indicator_, 0, Qt::AlignHCenter);
  }
  message_ = new QLabel;
  message_->setAlignment(Qt::AlignCenter);
  message_->setWordWrap(true);
  message_->setFont(theme::font(14));
  message_->setStyleSheet(QStringLiteral("color:#FFFFFF;background:transparent;"));
  outer->addWidget(message_);
  actionRow_ = new QWidget;
  actionLayout_ = columnLayout(actionRow_, {0, 8, 0, 0}, 8);
  outer->addWidget(actionRow_);
  setMessage(config.message);
  setActions(std::move(actions));
}

// Without an indicator the value is dropped, not kept for later.
void BearProgressDialog::setProgress(std::optional<double> progress) {
  if (indicator_) indicator_->setProgress(progress);
}

void BearProgressDialog::setMessage(const QString& message) {
  message_->setText(message);
  message_->setVisible(!message.isEmpty());
}

// A widget still in the row is deleted by this call, so each call needs fresh widgets.
void BearProgressDialog::setActions(QList<QWidget*> actions) {
  // Deferred: the old button may be the one whose click led here.
  while (QLayoutItem* item = actionLayout_->takeAt(0)) {
    if (QWidget* w = item->widget()) {
      // Deletion waits for the event loop, so hiding keeps the old button from showing beside the
      // new ones until then.
      w->hide();
      w->deleteLater();
    }
    // takeAt hands the layout item to the caller; deleting it leaves the widget itself alone.
    delete item;
  }
  for (QWidget* w : actions) actionLayout_->addWidget(w);
  actionRow_->setVisible(!actions.isEmpty());
}

QWidget* BearProgressDialog::centeredAction(QPushButton* button) {
  button->setFixedSize(200, 40);
  auto* box = new QWidget;
  auto* row = rowLayout(box, {0, 0, 0, 0});
  row->addStretch();
  row->addWidget(button);
  row->addStretch();
  return box;
}

QWidget* BearProgressDialog::cancelButton(std::function<void()> action) {
  auto* b = makeStandardButton(QStringLiteral("取消"));
  // With the button as context the connection ends when it is deleted; an empty action makes the
  // click do nothing.
  QObject::connect(b, &QPushButton::clicked, b, [action] {
    if (action) action();
  });
  return centeredAction(b);
}

QWidget* BearProgressDialog::disabledCancelButton() {
  auto* b = makeStandardButton(QStringLiteral("取消"));
  b->setEnabled(false);
  return centeredAction(b);
}

QWidget* BearProgressDialog::dismissButton(std::function<void()> action, const QString& label) {
  auto* b = makeStandardButton(label);
  QObject::connect(b, &QPushButton::clicked, b, [action] {
    if (action) action();
  });
  return centeredAction(b);
}

}  // namespace zv

#include "moc_bear_progress_dialog.cpp"
