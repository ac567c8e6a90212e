// The one-field form of the naming dialogs: a labelled text box above
// "取消" and an accept button, on the body of a dialog.
#pragma once

#include <QString>

class QLineEdit;
class QPushButton;
class QWidget;

namespace zv {

struct NameForm {
  QLineEdit* field = nullptr;
  QPushButton* cancel = nullptr;
  QPushButton* accept = nullptr;  // 88 wide
};

// Lays the form out on [body] (which must have no layout yet); the field
// takes the focus once shown.
NameForm buildNameForm(QWidget* body, const QString& label, const QString& placeholder, const QString& acceptText);

}  // namespace zv
