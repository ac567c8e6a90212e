// "导入目标人物": the reference photos of the persons to sort a project by,
// and whether they are single-person or group photos. On "确定" the dialog
// closes and hands the choice to the opener.
#pragma once

#include <QStringList>
#include <QWidget>

#include <functional>

class QLabel;
class QPushButton;
class QRadioButton;

namespace zv {

class ImportTargetPersonDialog : public QWidget {
  Q_OBJECT
 public:
  // [pickFiles] is the chooser of JPEG and PNG files (empty when cancelled);
  // [onConfirm] gets the paths and the single-person flag after [close].
  ImportTargetPersonDialog(std::function<QStringList()> pickFiles,
                           std::function<void(QStringList, bool)> onConfirm, std::function<void()> close,
                           QWidget* parent = nullptr);

  const QStringList& selectedPaths() const { return paths_; }
  bool isSinglePersonPhoto() const { return single_; }
  QPushButton* chooseButton() const { return choose_; }
  QLabel* countLabel() const { return count_; }
  QRadioButton* singleButton() const { return single_button_; }
  QRadioButton* groupButton() const { return group_button_; }
  QPushButton* confirmButton() const { return confirm_; }

 private:
  void redraw();

  std::function<QStringList()> pick_files_;
  std::function<void(QStringList, bool)> on_confirm_;
  std::function<void()> close_;
  QStringList paths_;
  bool single_ = true;
  QPushButton* choose_;
  QLabel* count_;
  QRadioButton* single_button_;
  QRadioButton* group_button_;
  QPushButton* confirm_;
};

// Opens the dialog over [context]'s window (at most 400 wide).
void showImportTargetPersonDialogFor(QWidget* context, std::function<QStringList(QWidget*)> pickFiles,
                                     std::function<void(QStringList paths, bool isSinglePersonPhoto)> onConfirm);

}  // namespace zv
