// Sets a line edit's text with the caret at the end (in UTF-16 units).
#pragma once

#include <QLineEdit>

namespace zv {

inline void setTextCaretAtEnd(QLineEdit* edit, const QString& text) {
  edit->setText(text);
  edit->setCursorPosition(int(text.size()));
}

}  // namespace zv
