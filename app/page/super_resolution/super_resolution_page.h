// The super-resolution tool ("图像超分"), in a dialog over 80 % of the
// window: JPEG and PNG photos gathered from a folder, the picker or a drop,
// enlarged two or four times one after the other into "超分结果" inside a
// folder the user picks, with the engine's progress under a bar. The page
// keeps nothing once it closes.
#pragma once

#include <QElapsedTimer>
#include <QPointer>
#include <QStringList>
#include <QWidget>

#include "service/model/async_task.h"

#include <memory>
#include <optional>

class QLabel;
class QProgressBar;
class QPushButton;
class QRadioButton;
class QStackedWidget;

class SuperResolutionService;

namespace zv {

class DialogRoute;
class FeatureModelArea;
class ModelDownloadService;
class ModelEngine;
class PhotoToolIntake;
class SuperResolutionGrid;

class SuperResolutionPage : public QWidget, public AsyncStopsWithOwner {
  Q_OBJECT
 public:
  enum class Status { idle, running, done };

  // [route] closes the page; the service and engines default to the
  // program's own.
  SuperResolutionPage(DialogRoute* route, std::shared_ptr<SuperResolutionService> service = nullptr,
                      ModelEngine* modelEngine = nullptr, ModelDownloadService* downloads = nullptr);
  ~SuperResolutionPage() override;

  // What tests and the walks read.
  const QStringList& photos() const { return photos_; }
  int scale() const { return scale_; }
  std::optional<QString> outputFolder() const { return output_folder_; }
  Status status() const { return status_; }
  double progress() const { return progress_; }
  const QString& progressText() const { return progress_text_; }
  bool modelsReady() const;
  bool modelCheckRunning() const;
  QWidget* card() const { return card_; }
  SuperResolutionGrid* grid() const { return grid_; }
  QPushButton* startButton() const { return start_button_; }
  QPushButton* resultButton() const { return result_button_; }
  QRadioButton* scaleButton(int scale) const;
  QLabel* folderLabel() const { return folder_label_; }
  QPushButton* folderBox() const { return folder_box_; }

  // The import entries, the drop and the panel's controls as the menu, the
  // drop target and the buttons run them.
  void addFiles(const QStringList& files);
  QFuture<void> handleDrop(const QStringList& paths);
  // Finishes when the folder was walked (the walk runs on a worker).
  QFuture<void> importFolderAsync(const QString& folder);
  void removePhoto(int index);
  void setScale(int scale);
  // The output folder becomes [chosen] + "/超分结果".
  void selectDesPathInto(const QString& chosen);
  void start();
  void requestClose();

  // "超分完成：成功处理 S 张图片" or "超分完成：成功 S 张，失败 F 张".
  static QString summary(int succeeded, int failed);

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  QWidget* buildWorkArea();
  QWidget* buildPanel();
  void rebuild();
  void rebuildPanel();
  void selectDesPath();
  AsyncTask<void> runStart();
  void failRun(const QString& error);
  void cancelTask();
  void setStatus(Status status);
  // [stays]: until closed, for an outcome that counts failures.
  // [details]: every line of a list the content names only in part.
  void showMessage(const QString& title, const QString& content, int severity, bool stays = false,
                   const QStringList& details = {});

  DialogRoute* route_;
  std::shared_ptr<SuperResolutionService> service_;
  ModelEngine* model_engine_;
  ModelDownloadService* downloads_;
  bool closed_ = false;

  QStringList photos_;
  int scale_ = 2;
  std::optional<QString> output_folder_;
  Status status_ = Status::idle;
  bool cancel_ = false;
  int run_generation_ = 0;
  double progress_ = 0;
  QString progress_text_;
  QElapsedTimer clock_;

  QWidget* card_ = nullptr;
  QLabel* count_label_ = nullptr;
  QStackedWidget* main_ = nullptr;
  FeatureModelArea* model_area_ = nullptr;
  SuperResolutionGrid* grid_ = nullptr;
  QRadioButton* x2_ = nullptr;
  QRadioButton* x4_ = nullptr;
  QLabel* folder_label_ = nullptr;
  QPushButton* folder_box_ = nullptr;
  QPushButton* folder_button_ = nullptr;
  QStackedWidget* action_ = nullptr;
  QPushButton* start_button_ = nullptr;
  QProgressBar* bar_ = nullptr;
  QLabel* bar_text_ = nullptr;
  QPushButton* result_button_ = nullptr;
  PhotoToolIntake* intake_ = nullptr;
};

}  // namespace zv
