/*
 * Builds a caption, a text box and a right-aligned row of two buttons on the given body, and
 * returns pointers to the parts. It connects no signals, so the caller wires the buttons; the
 * widgets belong to the body and the pointers are valid only while they live.
 */
#include "page/component/dialog/name_form.h"

#include "page/component/common/box_layouts.h"
#include "page/component/controls/app_buttons.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

namespace zv {

NameForm buildNameForm(QWidget* body, const QString& label, const QString& placeholder, const QString& acceptText) {
  NameForm form;
  auto* v = columnLayout(body, {20, 16, 20, 20}, 8);
  auto* caption = new QLabel(label, body);
  caption->setStyleSheet(QStringLiteral("color:white;font-size:13px;"));
  form.field = new QLineEdit(body);
  form.field->setPlaceholderText(placeholder);
  form.field->setStyleSheet(QStringLiteral(
      "QLineEdit{color:white;background:#1E1E20;border:1px solid #3B3B3B;border-radius:4px;padding:6px;}"));
  v->addWidget(caption);
  v->addWidget(form.field);
  v->addSpacing(12);
  auto* row = new QHBoxLayout;
  row->addStretch();
  form.cancel = makeStandardButton(QStringLiteral("取消"), body);
  form.accept = makeFilledButton(acceptText, body);
  form.accept->setFixedWidth(88);
  row->addWidget(form.cancel);
  row->addWidget(form.accept);
  v->addLayout(row);
  body->setMinimumWidth(328);
  // Runs once control returns to the event loop, after the caller's setup. With the field as
  // context, the call is dropped if the field is destroyed first.
  QTimer::singleShot(0, form.field, qOverload<>(&QWidget::setFocus));
  return form;
}

}  // namespace zv
