// The page of one matting project over the whole window: the title bar with
// the project's name, count and exports; the photo strip, the preview and
// the settings (background, edge, sync) once there are photos, else the add
// area or the model download. The page owns the project's controller.
#pragma once

#include <QPoint>
#include <QStringList>
#include <QWidget>

#include <memory>

#include "data/portrait_matting/pm_records.h"
#include "page/portrait_matting/pm_screen_services.h"

class QCheckBox;
class QLabel;
class QPushButton;
class QSlider;
class QStackedWidget;

namespace zv {

class AppFlyoutController;
class DialogRoute;
class FeatureModelArea;
class IdPhotoSpecPickerField;
class PmBackgroundGrid;
class PmPreviewPanel;
class PmProjectDetailController;
class PhotoToolPhotoColumn;
struct ProjectPageIntake;

class PmProjectDetailPage : public QWidget {
  Q_OBJECT
 public:
  PmProjectDetailPage(PmProject project, PmScreenServices services, DialogRoute* route,
                      QStringList initialImportPaths = {}, QWidget* parent = nullptr);
  ~PmProjectDetailPage() override;

  PmProjectDetailController* controller() const { return controller_; }
  PmPreviewPanel* previewPanel() const { return preview_; }
  PmBackgroundGrid* backgroundGrid() const { return grid_; }
  QPushButton* exportButton() const { return export_; }
  // "导出": a folder, then the batch into its "抠图结果".
  void startExport();
  // "拼版导出": the models and the photos checked, then the layout dialog.
  void showLayoutExportDialog();
  // "同步到全部照片".
  void showSyncToAllDialog();
  QPushButton* layoutExportButton() const { return layout_export_; }
  QPushButton* syncButton() const { return sync_; }
  QCheckBox* idPhotoCropBox() const { return id_crop_; }
  IdPhotoSpecPickerField* idPhotoSpecField() const { return spec_field_; }
  // The add button and the add area.
  void addFilesViaDialog();
  void importFolder();
  // "选择文件夹" and "选择照片" at the click, over a faint backdrop.
  void showUploadMenu(QPoint globalPos);
  AppFlyoutController* uploadFlyout() const { return flyout_; }
  QFuture<void> handleDrop(const QStringList& paths);
  void tryClose();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void sync();
  void rebuildStrip();
  ProjectPageIntake intake();

  PmScreenServices services_;
  DialogRoute* route_;
  PmProjectDetailController* controller_;
  QLabel* count_;
  QPushButton* layout_export_;
  QPushButton* export_;
  QStackedWidget* body_;
  FeatureModelArea* model_area_;
  AppFlyoutController* flyout_;
  std::unique_ptr<PhotoToolPhotoColumn> photos_;
  QPushButton* add_;
  PmPreviewPanel* preview_;
  PmBackgroundGrid* grid_;
  QSlider* edge_;
  QPushButton* sync_;
  QCheckBox* id_crop_;
  QLabel* id_crop_label_;
  IdPhotoSpecPickerField* spec_field_;
};

}  // namespace zv
