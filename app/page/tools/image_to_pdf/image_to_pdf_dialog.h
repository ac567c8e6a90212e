// "图片转 PDF": the ordered photo grid with sorting and preview, the page
// settings and the export's progress.
#pragma once

#include "controller/tools/image_to_pdf_tool_controller.h"
#include "page/tools/tool_photo_list_dialog.h"

class QButtonGroup;
class QComboBox;
class QRadioButton;
class QStackedWidget;

namespace zv {

class AppFlyoutController;

struct ImageToPdfDialogServices : ToolPhotoListServices {
  ImageToPdfToolController::Export exportPdf;
  // A PDF path for a merged export, a folder otherwise; empty when cancelled.
  std::function<QString(QWidget*, bool merged)> pickDestination;
};
ImageToPdfDialogServices defaultImageToPdfDialogServices();

class ImageToPdfDialog : public ToolPhotoListDialog<ImageToPdfToolController, ImageToPdfDialogServices> {
  Q_OBJECT
 public:
  explicit ImageToPdfDialog(QSize window, ImageToPdfDialogServices services, QWidget* parent = nullptr);
  ~ImageToPdfDialog() override;

  QPushButton* exportButton() const { return export_; }
  QPushButton* sortButton() const { return sort_; }
  // The sort menu under the sort button.
  void openSortMenu();

 private:
  bool running() const override { return controller_->exporting; }
  void sync();
  void showPreview(const QString& path);

  AppFlyoutController* flyout_;
  QPushButton* sort_;
  QPushButton* clear_;
  QPushButton* add_;
  QComboBox* paper_;
  QRadioButton* portrait_;
  QRadioButton* landscape_;
  QComboBox* margin_;
  QRadioButton* merged_;
  QRadioButton* perImage_;
  ToolProgressBox progress_;
  QPushButton* export_;
};

}  // namespace zv
