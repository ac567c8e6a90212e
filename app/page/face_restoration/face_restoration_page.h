// The face-restoration tool ("人脸超清"): photos gathered from the picker, a
// folder or a drop; a preview of the selected photo restored with the
// current fidelity and options, held to compare with the source; and an
// export of every photo into "超清结果" inside a folder the user picks. The
// page keeps nothing once it closes.
#pragma once

#include <QElapsedTimer>
#include <QImage>
#include <QHash>
#include <QPointer>
#include <QSize>
#include <QStringList>
#include <QWidget>

#include "service/model/async_task.h"

#include <memory>
#include <optional>

class QCheckBox;
class QLabel;
class QPushButton;
class QStackedWidget;
class QVBoxLayout;

class FaceRestorationService;

namespace zv {

class ImagePyramid;
class CustomSlider;
class DialogRoute;
class FeatureModelArea;
class ModelEngine;
class ModelDownloadService;
class PhotoToolIntake;
class ZoomableViewport;
class FaceRestorationStrip;

class FaceRestorationPage : public QWidget, public AsyncStopsWithOwner {
  Q_OBJECT
 public:
  enum class Status { idle, running, done };

  // [route] closes the page; the service and engines default to the
  // program's own.
  FaceRestorationPage(DialogRoute* route, std::shared_ptr<FaceRestorationService> service = nullptr,
                      ModelEngine* modelEngine = nullptr, ModelDownloadService* downloads = nullptr);
  ~FaceRestorationPage() override;

  // What tests and the walks read.
  const QStringList& photos() const { return photos_; }
  int selectedIndex() const { return selected_; }
  Status status() const { return status_; }
  bool modelsReady() const;
  bool modelCheckRunning() const;
  bool previewLoading() const { return preview_loading_; }
  const QImage& preview() const { return preview_; }
  // The canvas's text in place of the photo ("选择一张照片", or why the
  // selected one cannot be shown); empty while a photo is shown.
  QString canvasText() const;
  bool showingSource() const { return source_shown_; }
  double fidelity() const { return fidelity_; }
  QString modelDownloadTaskId() const;
  QPushButton* exportButton() const { return export_button_; }
  QPushButton* compareButton() const { return compare_button_; }
  QCheckBox* centreOnlyBox() const { return centre_only_box_; }
  QCheckBox* faceShapeBox() const { return face_shape_box_; }
  CustomSlider* fidelitySlider() const { return slider_; }
  ZoomableViewport* viewport() const { return viewport_; }
  QLabel* zoomLabel() const { return zoom_label_; }
  FaceRestorationStrip* strip() const { return strip_; }

  // The import entries and the drop, as the menu, the plus button and the
  // drop target run them.
  void addFiles(const QStringList& files, bool appendOnlyNew);
  QFuture<void> handleDrop(const QStringList& paths);
  // Finishes when the folder was walked (the walk runs on a worker).
  QFuture<void> importFolderAsync(const QString& folder);
  void removePhoto(int index);
  void selectPhoto(int index);
  void startExport();
  // The export into [folder] + "/超清结果", without the folder picker.
  void startExportInto(const QString& folder);
  void requestClose();

 protected:
  // The compare button: a white icon under the pointer, and leaving it
  // ends a comparison as releasing does.
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void setCompareIcon(bool hovered);
  QWidget* buildTitleBar();
  QWidget* buildOptionPanel();
  QWidget* buildPreviewPanel();
  void rebuild();
  void pickFilesFromPlus();
  void setPhotos(const QStringList& photos);
  void resetPreviewState();
  void syncPreview();
  void schedulePreviewReload();
  AsyncTask<void> loadRestorePreview(QString path, bool clearOld);
  void showPreviewImage(int generation, const QString& path, QImage image,
                        std::shared_ptr<const ImagePyramid> pyramid);
  void updateViewportContent();
  AsyncTask<void> loadSource(QString path, QSize size);
  AsyncTask<void> runExport(QString outputFolder);
  void finishExportFailure(const QString& error, qint64 elapsedMs);
  void cancelTask();
  void setStatus(Status status);

  DialogRoute* route_;
  std::shared_ptr<FaceRestorationService> service_;
  ModelEngine* model_engine_;
  ModelDownloadService* downloads_;
  bool closed_ = false;

  QStringList photos_;
  int selected_ = 0;
  Status status_ = Status::idle;
  double fidelity_ = 0.5;
  bool centre_only_ = false;
  bool face_shape_ = false;
  bool cancel_ = false;
  std::optional<QString> output_folder_;

  QImage preview_;
  bool preview_loading_ = false;
  int preview_generation_ = 0;
  std::optional<QString> last_path_;
  std::optional<bool> last_centre_only_, last_face_shape_;
  std::optional<double> last_fidelity_;
  bool source_shown_ = false;
  QString source_path_;
  QImage source_;
  // Drawn from pyramids built on a worker: building one from a 3000-pixel
  // picture would hold the interface thread.
  std::shared_ptr<const ImagePyramid> preview_pyramid_, source_pyramid_, shown_pyramid_;
  QString shown_key_;
  std::optional<bool> options_running_;
  double zoom_scale_ = 1.0;
  QHash<QString, QSize> display_sizes_, pixel_sizes_;
  // Photos that cannot be shown, with why: the canvas names the reason
  // instead of keeping the photo shown before.
  QHash<QString, QString> unshowable_;

  QStackedWidget* main_ = nullptr;
  FeatureModelArea* model_area_ = nullptr;
  QWidget* photo_area_ = nullptr;
  FaceRestorationStrip* strip_ = nullptr;
  ZoomableViewport* viewport_ = nullptr;
  QLabel* zoom_label_ = nullptr;
  QLabel* placeholder_ = nullptr;
  QWidget* loading_box_ = nullptr;
  QPushButton* export_button_ = nullptr;
  QPushButton* compare_button_ = nullptr;
  QCheckBox* centre_only_box_ = nullptr;
  QCheckBox* face_shape_box_ = nullptr;
  QList<QLabel*> option_hints_;
  CustomSlider* slider_ = nullptr;
  PhotoToolIntake* intake_ = nullptr;
  QElapsedTimer export_clock_;
};

}  // namespace zv
