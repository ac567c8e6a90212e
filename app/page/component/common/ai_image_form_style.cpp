/*
 * Builds the input fields and buttons of the image forms with one shared look. Each function
 * creates the widget under the given parent, applies size and style, and connects the callback if
 * there is one. An empty callback is left unconnected, because calling an empty std::function
 * throws.
 */
#include "page/component/common/ai_image_form_style.h"

#include <QFontMetrics>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>

#include "page/component/controls/app_buttons.h"

namespace zv {

namespace {

const char* kAiInputSheet =
    "QLineEdit, QPlainTextEdit { background: transparent; color: white; border: 1px solid rgba(255,255,255,46);"
    " border-radius: 6px; }"
    "QLineEdit:focus, QPlainTextEdit:focus { border-color: #00E64B; }";

void setAiPlaceholderColour(QWidget* w) {
  QPalette p = w->palette();
  p.setColor(QPalette::PlaceholderText, QColor(255, 255, 255, 46));
  w->setPalette(p);
}

}  // namespace

QLineEdit* AiImageFormStyle::inputBox(const QString& text, const QString& placeholder, bool masked,
                                      std::function<void(const QString&)> onChanged, QWidget* parent) {
  auto* box = new QLineEdit(text, parent);
  box->setPlaceholderText(placeholder);
  box->setFixedHeight(40);
  box->setTextMargins(10, 5, 6, 6);
  box->setStyleSheet(QString::fromLatin1(kAiInputSheet));
  setAiPlaceholderColour(box);
  if (masked) {
    box->setEchoMode(QLineEdit::Password);
    // Copying a key out of the field is not offered.
    box->setContextMenuPolicy(Qt::NoContextMenu);
  }
  // textEdited reports typing but not setText(), so callers can fill the field from code without
  // their callback running.
  if (onChanged) QObject::connect(box, &QLineEdit::textEdited, box, std::move(onChanged));
  return box;
}

QPlainTextEdit* AiImageFormStyle::promptBox(bool enabled, std::function<void(const QString&)> onChanged,
                                            QWidget* parent) {
  auto* box = new QPlainTextEdit(parent);
  box->setPlaceholderText(QStringLiteral("描述选区内要生成的内容…"));
  box->setStyleSheet(QString::fromLatin1(kAiInputSheet) + QStringLiteral("QPlainTextEdit { font-size: 13px; }"));
  setAiPlaceholderColour(box);
  box->setEnabled(enabled);
  // Takes 145 % of the font's line spacing in whole pixels, multiplying first to lose less to
  // rounding. A spacing of 16 gives 23, so the box is between 23 * 6 + 16 = 154 and 23 * 8 + 16 =
  // 200 high.
  const int line = QFontMetrics(box->font()).lineSpacing() * 145 / 100;
  box->setMinimumHeight(line * 6 + 16);
  box->setMaximumHeight(line * 8 + 16);
  if (onChanged) {
    // Unlike the single-line field, this signal also fires when code sets the text. It carries no
    // text, so the callback reads it from the box.
    QObject::connect(box, &QPlainTextEdit::textChanged, box, [box, onChanged] { onChanged(box->toPlainText()); });
  }
  return box;
}

QPushButton* AiImageFormStyle::button(std::function<void()> onPressed, QWidget* parent) {
  QPushButton* b = makeStandardButton(QStringLiteral("取消重绘"), parent);
  b->setFixedHeight(40);
  b->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  // The button is both sender and receiver, so the connection lasts exactly as long as the button.
  if (onPressed) QObject::connect(b, &QPushButton::clicked, b, std::move(onPressed));
  return b;
}

QPushButton* AiImageFormStyle::filledButton(const QString& text, std::function<void()> onPressed, QWidget* parent) {
  QPushButton* b = makeFilledButton(text, parent);
  b->setFixedHeight(40);
  b->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  if (onPressed) QObject::connect(b, &QPushButton::clicked, b, std::move(onPressed));
  return b;
}

}  // namespace zv
