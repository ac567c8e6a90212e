// "文件名命名": explains naming persons after a folder of avatar photos (the
// file name is the person's name), takes the folder and starts the naming.
#pragma once

#include <QWidget>

#include <functional>

class QLineEdit;
class QPushButton;

namespace zv {

class ReferenceAutoNameIntroDialog : public QWidget {
  Q_OBJECT
 public:
  // [pickFolder] returns a folder, empty when cancelled; [onStart] gets the
  // trimmed folder after [close].
  ReferenceAutoNameIntroDialog(std::function<QString()> pickFolder, std::function<void(QString)> onStart,
                               std::function<void()> close, QWidget* parent = nullptr);

  QLineEdit* folderEdit() const { return folder_; }
  QPushButton* browseButton() const { return browse_; }
  QPushButton* startButton() const { return start_; }

 private:
  void onStart();

  std::function<QString()> pick_folder_;
  std::function<void(QString)> on_start_;
  std::function<void()> close_;
  QLineEdit* folder_;
  QPushButton* browse_;
  QPushButton* start_;
};

// Opens the dialog over [context]'s window (at most 500 wide).
void showReferenceAutoNameIntroDialog(QWidget* context, std::function<QString()> pickFolder,
                                      std::function<void(QString folder)> onStart);

}  // namespace zv
