// "导出分片结果": which persons to export, where to, with or without their
// avatars, scene subfolders, how group photos are handled and how large the
// photos may be. The dialog writes nothing; on "确定" it closes and hands
// the choice to the page, which starts the export.
#pragma once

#include "controller/face_cluster/fc_detail_services.h"
#include "data/face_cluster/fc_records.h"

#include <QFuture>
#include <QWidget>

#include <functional>
#include <optional>
#include <tuple>

class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QCheckBox;

namespace zv::fc {

struct FcExportDialogParams {
  int clusterCount = 0;  // confirmed persons
  QString projectName;
  qint64 projectId = 0;
  int maxFaceCount = 1;  // most faces on one photo of a confirmed person
  bool isFileNameAutoNamed = false;
  bool isSceneSplit = false;
  // The most faces on one photo of the given persons (none or empty: all).
  std::function<QFuture<int>(std::optional<QList<qint64>>)> maxFaceCountFor;
  // The confirmed persons for the person selector.
  std::function<QFuture<QList<ClusterModel>>()> loadPersons;
  // The folder chooser; empty when cancelled.
  std::function<QString()> pickFolder;
};

// The export folder for [projectName] inside [folder]: the cleaned name
// followed by "_人脸分片".
QString fcExportPath(const QString& folder, const QString& projectName);

// The minimum faces per group photo typed in the box: a decimal number, 2
// when the text is not one, kept within 2..maxFaceCount.
int fcMinFacesFromText(const QString& text, int maxFaceCount);

class FcExportDialog : public QWidget {
  Q_OBJECT
 public:
  // [onConfirm] gets the options (outputDir the derived export path).
  FcExportDialog(FcExportDialogParams params, std::function<void(const FcExportOptions&)> onConfirm,
                 std::function<void()> close, QWidget* parent = nullptr);

  const FcExportOptions& options() const { return options_; }
  int currentMaxFaceCount() const { return current_max_faces_; }
  std::optional<QString> exportDirectory() const { return directory_; }
  QLabel* countLabel() const { return count_; }
  QLabel* folderLabel() const { return folder_; }
  QPushButton* chooseFolderButton() const { return choose_folder_; }
  QPushButton* selectPersonsLink() const { return select_persons_; }
  QPushButton* confirmButton() const { return confirm_; }
  QLineEdit* minFacesEdit() const { return min_faces_; }
  QWidget* groupModeRow() const { return group_rows_; }
  QWidget* minFacesRow() const { return min_faces_row_; }
  QWidget* sceneRow() const { return scene_rows_; }
  QCheckBox* namedCoverBox() const { return named_cover_; }
  QRadioButton* radio(const QString& objectName) const;

  // The person selector's answer (none: cancelled).
  void applySelectedPersons(std::optional<QList<qint64>> ids);

 private:
  void redraw();
  void selectPersons();
  void handleConfirm();

  QWidget* radioRow(const QList<std::tuple<QString, QString, std::function<void()>, std::function<bool()>>>& specs,
                    QWidget* trailing = nullptr);

  FcExportDialogParams params_;
  // Each radio button with the test of the state it shows.
  QList<std::pair<QRadioButton*, std::function<bool()>>> radios_;
  std::function<void(const FcExportOptions&)> on_confirm_;
  std::function<void()> close_;
  FcExportOptions options_;
  std::optional<QString> directory_;
  int current_max_faces_;
  QLabel* count_;
  QPushButton* select_persons_;
  QLabel* folder_;
  QPushButton* choose_folder_;
  QWidget* scene_rows_;
  QWidget* group_rows_;
  QWidget* min_faces_row_;
  QLineEdit* min_faces_;
  QLabel* min_faces_hint_;
  QCheckBox* named_cover_;
  QPushButton* confirm_;
};

// Opens the dialog over [context]'s window; [onConfirm] runs after it closed.
void showFcExportDialog(QWidget* context, FcExportDialogParams params,
                        std::function<void(const FcExportOptions&)> onConfirm);

}  // namespace zv::fc
