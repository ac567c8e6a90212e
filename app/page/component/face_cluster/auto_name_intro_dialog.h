// "OCR 命名": explains how to photograph name cards, lets the user choose
// fast or accurate recognition and, optionally, a separate folder of
// reference photos, then hands the choice back to the page.
#pragma once

#include <QWidget>

#include <functional>

class QCheckBox;
class QLineEdit;
class QPushButton;
class QRadioButton;

namespace zv {

struct AutoNameIntroCallbacks {
  std::function<void(bool fastOcr)> onStart;
  // The folder chooser; an empty answer is a cancel.
  std::function<QString()> pickFolder;
  std::function<void(const QString& folder, bool fastOcr)> onStartWithReferenceFolder;
  // Closes the dialog (pops its route).
  std::function<void()> close;
};

class AutoNameIntroDialog : public QWidget {
  Q_OBJECT
 public:
  explicit AutoNameIntroDialog(AutoNameIntroCallbacks callbacks, QWidget* parent = nullptr);

  QRadioButton* fastButton() const { return fast_; }
  QRadioButton* accurateButton() const { return accurate_; }
  QCheckBox* referenceBox() const { return use_reference_; }
  QLineEdit* folderEdit() const { return folder_; }
  QPushButton* browseButton() const { return browse_; }
  QPushButton* startButton() const { return start_; }

 private:
  void onStart();
  void setUseReference(bool on);

  AutoNameIntroCallbacks callbacks_;
  QRadioButton* fast_;
  QRadioButton* accurate_;
  QCheckBox* use_reference_;
  QWidget* folder_row_;
  QLineEdit* folder_;
  QPushButton* browse_;
  QPushButton* start_;
};

// Opens the dialog as a modal route over [context]'s window.
void showAutoNameIntroDialog(QWidget* context, AutoNameIntroCallbacks callbacks);

}  // namespace zv
