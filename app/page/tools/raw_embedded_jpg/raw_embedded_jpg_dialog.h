// "快速Raw转JPG": the two folders, the run's progress and its cancel.
#pragma once

#include "controller/tools/raw_embedded_jpg_tool_controller.h"
#include "page/tools/tool_run_dialog.h"

namespace zv {

// Work the dialog hands out: extract and scan go to the controller, while the dialog calls
// pickFolder itself.
struct RawEmbeddedJpgDialogServices {
  RawEmbeddedJpgToolController::Extract extract;
  RawEmbeddedJpgToolController::Scan scan;
  // May be empty; the dialog checks before calling, and a click on a folder row then does nothing.
  std::function<QString(QWidget*, const QString& title)> pickFolder;
};
RawEmbeddedJpgDialogServices defaultRawEmbeddedJpgDialogServices();

class RawEmbeddedJpgDialog : public ToolRunDialog<RawEmbeddedJpgToolController, RawEmbeddedJpgDialogServices> {
  Q_OBJECT
 public:
  explicit RawEmbeddedJpgDialog(QSize window,
                                RawEmbeddedJpgDialogServices services = defaultRawEmbeddedJpgDialogServices(),
                                QWidget* parent = nullptr);

  QPushButton* startButton() const { return start_; }

 private:
  // Redraws from the controller, at construction and at each changed signal.
  void sync();

  ToolFolderButtons raw_;
  ToolFolderButtons out_;
  ToolProgressBox progress_;
  QPushButton* cancel_;
  QPushButton* start_;
};

}  // namespace zv
