// "编辑场景": the scenes of a split project on the left, the photos of the
// active scene on the right. Scenes are created, renamed, merged and
// deleted; photos are moved between scenes by drag and drop or menu, or
// removed from the project; "重新拆分" starts a new split.
#pragma once

#include "data/face_cluster/fc_records.h"

#include <QFuture>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class QGridLayout;
class QLabel;
class QStackedWidget;

namespace zv {
class AppDatabase;
}

namespace zv::fc {

class FcSceneRepository;
class ImageRepository;
class ProjectRepository;

class FcEditScenesDialog : public QWidget {
  Q_OBJECT
 public:
  // [onResplit] runs after the editor closed itself; [close] pops its route.
  FcEditScenesDialog(qint64 projectId, AppDatabase* database, std::function<QFuture<void>()> onResplit,
                     std::function<void()> close, QWidget* parent = nullptr);
  ~FcEditScenesDialog() override;

  // State.
  const std::optional<QList<FcSceneClusterRow>>& rows() const { return rows_; }
  std::optional<qint64> activeSceneId() const;
  const QList<qint64>& selectedSceneOrder() const { return scene_order_; }
  std::optional<int> sceneAnchor() const { return scene_anchor_; }
  const QList<ImageModel>& images() const { return images_; }
  const QList<qint64>& selectedImageIds() const { return selected_images_; }
  bool imagesLoading() const { return images_loading_; }
  QFuture<void> loaded() const { return loaded_; }

  // Selection, with the keys of the click.
  QFuture<void> toggleScene(int index, Qt::KeyboardModifiers mods);
  void toggleImage(qint64 imageId, int index, Qt::KeyboardModifiers mods);
  void selectAllImages();
  void clearImageSelection();
  // A drag from [imageId]: the selection when it holds the photo, else the
  // photo alone (which then becomes the selection).
  QList<qint64> startImageDrag(qint64 imageId);

  // Operations (each emits its bus events, then updates the editor if shown).
  QFuture<void> moveImagesToScene(QList<qint64> imageIds, qint64 targetSceneId);
  QFuture<void> deleteSelectedImages();
  QFuture<void> deleteSelectedScenes();
  QFuture<void> mergeSelectedScenes();
  QFuture<void> createScene(std::optional<QString> name);
  QFuture<void> renameScene(qint64 sceneId, std::optional<QString> name);
  // "复制到…": the other scenes to tick ("没有其他场景可复制" when none), then
  // the selected photos are linked to the ticked ones.
  void showCopyToScenesDialog();
  QFuture<void> copyImagesToScenes(QList<qint64> targetSceneIds);
  void resplit();

 protected:
  void keyPressEvent(QKeyEvent* event) override;

 private:
  QFuture<void> load();
  QFuture<void> loadImages(qint64 sceneId);
  QFuture<void> reloadAfterImageOps();
  void redraw();
  QWidget* buildSceneList();
  QWidget* buildImagePanel();
  void showSceneMenu(int index, Qt::KeyboardModifiers mods, const QPoint& at);
  void showImageMenu(qint64 imageId, int index, Qt::KeyboardModifiers mods, const QPoint& at);
  void askCreateScene();
  void emitChanged(bool imagesDeleted = false) const;
  void fail(const QString& prefix, const std::exception& e);

  qint64 project_id_;
  AppDatabase* database_;
  std::function<QFuture<void>()> on_resplit_;
  std::function<void()> close_;
  std::unique_ptr<FcSceneRepository> scenes_;
  std::unique_ptr<ImageRepository> images_repo_;
  std::unique_ptr<ProjectRepository> projects_;
  std::optional<QList<FcSceneClusterRow>> rows_;
  std::optional<QString> error_;
  QList<qint64> scene_order_;
  std::optional<int> scene_anchor_;
  QList<ImageModel> images_;
  bool images_loading_ = false;
  QList<qint64> selected_images_;
  std::optional<int> image_anchor_;
  QFuture<void> loaded_;
  QLabel* count_;
  QStackedWidget* body_;
  QWidget* content_ = nullptr;
};

// The editor over [context]'s window (90 % of it); completes when closed.
QFuture<void> showEditScenesDialog(QWidget* context, qint64 projectId, AppDatabase* database,
                                   std::function<QFuture<void>()> onResplit);

}  // namespace zv::fc
