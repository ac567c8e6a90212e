#pragma once

#include <QFuture>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

#include "controller/face_cluster/fc_progress_events.h"
#include "data/face_cluster/fc_records.h"
#include "service/model/async_task.h"

namespace zv {
class AppDatabase;
struct PhotoPickHooks;
}

namespace zv::fc {

class ImageRepository;
class ProjectRepository;
class FcFaceEngine;

// What the unclustered view provides: the host's file and folder choosers
// and the global loading overlay with a cancel action.
struct FcUnclusterViewHooks {
  // JPEG and PNG files ("images": jpg, jpeg, png); empty when cancelled.
  std::function<QFuture<QStringList>()> pickImageFiles;
  // A folder; empty when cancelled.
  std::function<QFuture<QString>()> pickFolder;
  // Shows the overlay with `message` and a cancel button running `onCancel`.
  std::function<void(const QString& message, std::function<void()> onCancel)> showLoading;
  std::function<void(const QString& message)> setLoadingMessage;
  std::function<void()> releaseLoading;
};

// The state behind the photo grid of a project not clustered yet: the photo
// selection with its Shift anchor, the imports (files, folder, dropped
// paths) and the removal of photos. The photo list itself is the
// project-detail controller's; the view passes the list it shows.
class FcUnclusterController : public QObject {
  Q_OBJECT
 public:
  FcUnclusterController(Project project, FcFaceEngine* engine, AppDatabase* database = nullptr,
                        QObject* parent = nullptr);
  ~FcUnclusterController() override;

  void setViewHooks(FcUnclusterViewHooks hooks);

  const Project& project() const { return project_; }
  const QSet<qint64>& selectedImageIds() const { return selected_image_ids_; }
  std::optional<int> imageAnchorIndex() const { return image_anchor_; }
  bool isImportCancelled() const { return import_cancelled_; }

  void toggleSelection(qint64 imageId, int index, const QList<ImageModel>& images, bool isCtrlPressed,
                       bool isShiftPressed);
  void selectAllImages(const QList<ImageModel>& images);
  void clearSelection();
  bool isSelected(qint64 imageId) const { return selected_image_ids_.contains(imageId); }

  // Removes the selected photos of `images` from the project.
  QFuture<void> deleteSelectedImages(QList<ImageModel> images);
  QFuture<void> selectPhotos();
  QFuture<void> selectFolder();
  QFuture<void> importFromDroppedImagePaths(QStringList paths);
  // The overlay's cancel action.
  void cancelImport();
  // The background fill of missing photo sizes started by the last import.
  QFuture<void> dimensionFill() const { return dimension_fill_; }

 signals:
  void changed();
  void notice(const zv::fc::FcNotice& notice);

 private:
  AsyncTask<void> importImages(QStringList paths);
  zv::PhotoPickHooks pickHooks() const;
  AsyncTask<void> fillMissingDimensions();
  AsyncTask<void> runDelete(QList<ImageModel> images);

  Project project_;
  FcFaceEngine* engine_;
  std::unique_ptr<ProjectRepository> projects_repo_;
  std::unique_ptr<ImageRepository> images_repo_;
  FcUnclusterViewHooks hooks_;
  bool import_cancelled_ = false;
  QSet<qint64> selected_image_ids_;
  std::optional<int> image_anchor_;
  QFuture<void> dimension_fill_;
};

}  // namespace zv::fc
