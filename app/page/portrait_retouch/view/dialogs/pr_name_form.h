// The one-field form of the preset name dialogs: an optional caption, a text
// box that takes the focus, "取消" and "确定".
#pragma once

#include <QString>

class QLineEdit;
class QPushButton;
class QWidget;

namespace zv {

struct PrNameForm {
  QLineEdit* field = nullptr;
  QPushButton* cancel = nullptr;
  QPushButton* confirm = nullptr;
};

// Lays the form out on `body` (which has no layout yet); no caption when
// `caption` is empty.
PrNameForm buildPrNameForm(QWidget* body, const QString& caption, const QString& text);

}  // namespace zv
