/*
 * Builds a caption, a text field and a button row on a widget the caller supplies, and returns
 * pointers to the parts the caller must wire up. No signal is connected here, so Enter and both
 * buttons do nothing until the caller connects them. The widgets are children of the body and die
 * with it; the returned struct owns nothing.
 */
#include "page/portrait_retouch/view/dialogs/pr_name_form.h"

#include "page/component/controls/app_buttons.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

namespace zv {

PrNameForm buildPrNameForm(QWidget* body, const QString& caption, const QString& text) {
  PrNameForm form;
  // Constructing the layout with the body installs it there, and a widget holds only one layout.
  auto* column = new QVBoxLayout(body);
  column->setContentsMargins(20, 16, 20, 20);
  column->setSpacing(8);
  if (!caption.isEmpty()) {
    auto* label = new QLabel(caption, body);
    label->setStyleSheet(QStringLiteral("color:#999999;font-size:13px;"));
    column->addWidget(label);
  }
  form.field = new QLineEdit(text, body);
  form.field->setObjectName(QStringLiteral("prPresetName"));
  form.field->setPlaceholderText(QStringLiteral("请输入预设名称"));
  form.field->setStyleSheet(QStringLiteral(
      "QLineEdit{color:white;background:#1E1E20;border:1px solid #3B3B3B;border-radius:4px;padding:6px;}"));
  column->addWidget(form.field);
  column->addSpacing(12);
  auto* row = new QHBoxLayout;
  row->addStretch();
  form.cancel = makeStandardButton(QStringLiteral("取消"), body);
  form.confirm = makeFilledButton(QStringLiteral("确定"), body);
  row->addWidget(form.cancel);
  row->addWidget(form.confirm);
  column->addLayout(row);
  body->setMinimumWidth(320);
  QTimer::singleShot(0, form.field, qOverload<>(&QWidget::setFocus));
  return form;
}

}  // namespace zv
