// The toolkit's file dialog as the program's pickers use it: 打开 takes the
// files selected in the folder shown, however they came to be selected.
#pragma once

#include <QFileDialog>

namespace zv {

class PickerFileDialog : public QFileDialog {
  Q_OBJECT
 public:
  PickerFileDialog(QWidget* parent, const QString& title);

  void accept() override;
};

}  // namespace zv
