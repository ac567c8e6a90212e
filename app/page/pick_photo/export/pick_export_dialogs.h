// The exports of a confirmed pick: the copy dialogs of check mode ("导出选片"
// over the picked photos) and of star mode (by the star and flag filter),
// the star mode's text and spreadsheet lists, and check mode's lists of the
// picked photos. Each shows the loading overlay while it writes and ends
// with "已导出 …", "已保存" or "导出失败: " and what failed.
#pragma once

#include <QFuture>
#include <QString>
#include <QWidget>

#include <functional>

#include "controller/pick_photo/local_photo.h"
#include "service/pick_photo/pick_photo_export.h"

class QCheckBox;
class QLabel;
class QPushButton;
class QRadioButton;

namespace zv {

class DialogRoute;
class PickExportFilterPanel;
class PickPhotoController;
struct PickStarExportFilter;

// The platform's pickers; tests put their own answers in.
struct PickExportPickers {
  std::function<QString(QWidget* parent)> folder;
  std::function<QString(QWidget* parent, const QString& suggestedName)> saveFile;
};
void setPickExportPickersForTesting(PickExportPickers pickers);
// Usage events of the copy exports go here in tests.
void setPickExportTrackForTesting(PickExportTrack track);

// The copy procedure over `photos` with the overlay and the outcome's info
// bar. The future ends once the outcome is shown.
QFuture<PickExportOutcome> runPickExportWithOverlay(QWidget* context, const QList<LocalPhotoPtr>& photos,
                                                    PickExportOptions options);

enum class PickListKind { text, spreadsheet };

// The body of "导出选片": check mode when `starMode` is false.
class PickExportPhotosBody : public QWidget {
  Q_OBJECT
 public:
  PickExportPhotosBody(DialogRoute* route, PickPhotoController* controller, bool starMode);
  ~PickExportPhotosBody() override;
  // The photos "导出" takes now.
  QList<LocalPhotoPtr> exportPhotos() const;
  QPushButton* exportButton() const { return export_; }
  QCheckBox* rawBox() const { return raw_; }
  QPushButton* rawChooseButton() const { return raw_choose_; }
  QLabel* rawFolderLabel() const { return raw_folder_label_; }
  QRadioButton* retouchedRadio() const { return retouched_; }
  QRadioButton* originalRadio() const { return original_; }
  QWidget* typeRow() const { return type_row_; }
  QLabel* summary() const { return summary_; }
  PickExportFilterPanel* filterPanel() const { return filter_panel_; }
  void startExport();

 private:
  void rebuild();
  DialogRoute* route_;
  PickPhotoController* controller_;
  bool star_mode_;
  std::unique_ptr<PickStarExportFilter> filter_;
  QList<LocalPhotoPtr> filtered_;
  QString raw_folder_;
  PickExportFilterPanel* filter_panel_ = nullptr;
  QLabel* summary_ = nullptr;
  QWidget* type_row_;
  QRadioButton* retouched_;
  QRadioButton* original_;
  QCheckBox* raw_;
  QWidget* raw_row_;
  QLabel* raw_folder_label_;
  QPushButton* raw_choose_;
  QPushButton* export_;
};

// The body of star mode's "导出TXT" and "导出Excel".
class PickStarListBody : public QWidget {
  Q_OBJECT
 public:
  PickStarListBody(DialogRoute* route, PickPhotoController* controller, PickListKind kind);
  ~PickStarListBody() override;
  QList<LocalPhotoPtr> filtered() const { return filtered_; }
  QPushButton* exportButton() const { return export_; }
  PickExportFilterPanel* filterPanel() const { return filter_panel_; }
  void startExport();

 private:
  void rebuild();
  DialogRoute* route_;
  PickPhotoController* controller_;
  PickListKind kind_;
  std::unique_ptr<PickStarExportFilter> filter_;
  QList<LocalPhotoPtr> filtered_;
  PickExportFilterPanel* filter_panel_;
  QPushButton* export_;
};

void showExportPhotosDialog(QWidget* context, PickPhotoController* controller, bool starMode);
void showStarListExportDialog(QWidget* context, PickPhotoController* controller, PickListKind kind);
// Check mode: the picked photos' names, after "确定将已选照片导出到…吗？".
void exportPickedList(QWidget* context, PickPhotoController* controller, PickListKind kind);

}  // namespace zv
