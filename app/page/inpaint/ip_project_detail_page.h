// The page of one inpaint project ("穿帮修复") over the whole window: the
// title bar with the repaired count, export and close; the photo list, the
// canvas with its toolbar and the brush panel with the two repair buttons
// once there are photos, else the model check, download or add area. The
// page owns the project's controller.
#pragma once

#include <QFuture>
#include <QPoint>
#include <QStringList>
#include <QWidget>

#include <memory>

#include "data/inpaint/ip_records.h"
#include "page/inpaint/ip_screen_services.h"

class QLabel;
class QPushButton;
class QScrollArea;
class QStackedWidget;
class QVariantAnimation;

namespace zv {

class AppFlyoutController;
class CustomSlider;
class DialogRoute;
class FeatureModelArea;
class IpCanvas;
class IpProjectDetailController;
class PhotoToolPhotoColumn;
struct ProjectPageIntake;

class IpProjectDetailPage : public QWidget {
  Q_OBJECT
 public:
  IpProjectDetailPage(IpProject project, IpScreenServices services, DialogRoute* route,
                      QStringList initialImportPaths = {}, QWidget* parent = nullptr);
  ~IpProjectDetailPage() override;

  IpProjectDetailController* controller() const { return controller_; }
  IpCanvas* canvas() const { return canvas_; }
  QPushButton* exportButton() const { return export_; }
  QPushButton* singleButton() const { return single_; }
  QPushButton* batchButton() const { return batch_; }

  // "导出": a folder, then every repaired photo into its "修复结果".
  void startExport();
  // "批量修复" (and Ctrl+Enter): the confirmation, then the batch.
  void onBatchRepairPressed();
  void addFilesViaDialog();
  void importFolder();
  // "选择文件夹" and "选择照片" at the pointer over a faint barrier.
  void showUploadMenu(QPoint globalPos);
  // "下载模型": the download dialog for what is missing, then a fresh check.
  void onDownloadModelPressed();
  QFuture<void> handleDrop(const QStringList& paths);
  void tryClose();

 private:
  void sync();
  void rebuildList();
  void scrollListToIndex(int index);
  // Dimmed to half and deaf to the pointer while a repair runs.
  void setBrushSectionInert(bool inert);
  QWidget* buildRightPanel();
  ProjectPageIntake intake();

  IpScreenServices services_;
  DialogRoute* route_;
  IpProjectDetailController* controller_;
  QLabel* count_;
  QPushButton* export_;
  QStackedWidget* body_;
  FeatureModelArea* model_area_;
  std::unique_ptr<PhotoToolPhotoColumn> photos_;
  QScrollArea* list_;
  int scrolled_index_ = -1;
  QVariantAnimation* list_scroll_;
  AppFlyoutController* upload_flyout_;
  QPushButton* add_;
  IpCanvas* canvas_;
  QLabel* zoom_;
  QPushButton* compare_;
  QWidget* brush_section_;
  bool brush_inert_ = false;
  CustomSlider* brush_;
  QPushButton* single_;
  QPushButton* batch_;
};

}  // namespace zv
