// "批量压缩": the photo grid with its drop area, the mode switch and the
// settings, and the run's progress; rebuilt from the controller on change.
#pragma once

#include <QPointer>

#include "controller/tools/batch_compress_tool_controller.h"
#include "page/tools/tool_photo_list_dialog.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QSlider;
class QStackedWidget;

namespace zv {

// The engine and the pickers the dialog uses (tests swap them).
struct BatchCompressDialogServices : ToolPhotoListServices {
  BatchCompressToolController::Compress compress;
  std::function<QString(QWidget*)> pickFolder;
};
BatchCompressDialogServices defaultBatchCompressDialogServices();

class BatchCompressDialog : public ToolPhotoListDialog<BatchCompressToolController, BatchCompressDialogServices> {
  Q_OBJECT
 public:
  explicit BatchCompressDialog(QSize window, BatchCompressDialogServices services, QWidget* parent = nullptr);

  QPushButton* startButton() const { return start_; }

 private:
  bool running() const override { return controller_->running; }
  void sync();

  QPushButton* modeSize_;
  QPushButton* modeTarget_;
  QStackedWidget* modeStack_;
  QSlider* quality_;
  QLabel* qualityValue_;
  QLineEdit* longEdge_;
  QLineEdit* target_;
  QComboBox* unit_;
  QPushButton* folder_;
  ToolProgressBox progress_;
  QPushButton* start_;
};

}  // namespace zv
