// The state behind the scene editor of a project split into scenes: the
// scene rows, the scene and photo selections with their range anchors, the
// photos of the active scene (the last one selected), and the editor's
// operations: rename, merge, copy of photos into other scenes and the
// reload after photo operations. Holds no widgets: changed() announces every
// change, info bars go out as notice(). Every operation checks after its
// waits that the editor is still shown before touching its state.
#pragma once

#include "controller/face_cluster/fc_progress_events.h"
#include "data/face_cluster/fc_records.h"
#include "service/model/async_task.h"

#include <QList>
#include <QObject>
#include <QSet>

#include <functional>
#include <memory>
#include <optional>

namespace zv {
class AppDatabase;
}

namespace zv::fc {

class FcSceneRepository;
class ImageRepository;
class ProjectRepository;

class FcSceneEditorController : public QObject {
  Q_OBJECT
 public:
  // [isShown]: whether the editor is still on screen (none: always).
  FcSceneEditorController(qint64 projectId, AppDatabase* database = nullptr, std::function<bool()> isShown = {},
                          QObject* parent = nullptr);
  ~FcSceneEditorController() override;

  qint64 projectId() const { return project_id_; }
  // None until the first load has finished.
  const std::optional<QList<FcSceneClusterRow>>& scenes() const { return scenes_; }
  const std::optional<QString>& loadError() const { return load_error_; }
  const QList<qint64>& sceneSelectionOrder() const { return scene_selection_order_; }
  const QSet<qint64>& selectedSceneIds() const { return selected_scene_ids_; }
  std::optional<int> sceneAnchorIndex() const { return scene_anchor_; }
  const QList<ImageModel>& sceneImages() const { return scene_images_; }
  bool isLoadingImages() const { return is_loading_images_; }
  // Photo ids in the order they were selected.
  const QList<qint64>& selectedImageIds() const { return selected_image_ids_; }
  std::optional<int> imageAnchorIndex() const { return image_anchor_; }
  std::optional<qint64> activeSceneClusterId() const;

  // Selection as the editor's clicks and keys decide it. A scene selection
  // whose active scene changed loads that scene's photos.
  QFuture<void> setSceneSelection(QList<qint64> order, std::optional<int> anchor);
  void setImageSelection(QList<qint64> ids, std::optional<int> anchor);

  // A click on the scene at [index] of the rows: Shift replaces the
  // selection with the range from the anchor (which stays), Ctrl or Meta
  // toggles the scene, a plain click selects it alone; an empty selection
  // falls back to the first scene. The active scene's photos load again.
  QFuture<void> toggleSceneClusterSelection(int index, bool shift, bool ctrl);
  // A click on the photo at [index]: Shift adds the range from the anchor,
  // Ctrl or Meta toggles it, a plain click selects it alone; the anchor
  // moves to [index].
  void toggleImageSelection(qint64 imageId, int index, bool shift, bool ctrl);
  void selectAllSceneImages();
  void clearSceneImageSelection();
  // A drag starting on an unselected photo makes it the only selected one.
  void onImageDragStarted(qint64 imageId);
  // What a drag from [imageId] carries: the selection when it holds the
  // photo, else the photo alone.
  QList<qint64> dragPayloadFor(qint64 imageId) const;

  QFuture<void> load();
  QFuture<void> loadImagesForClusterId(qint64 sceneClusterId);
  QFuture<void> handleSceneRename(qint64 sceneClusterId, std::optional<QString> newName);
  QFuture<void> mergeSelectedScenes();
  // The scenes the selected photos can be copied to: all of [scenes] but the
  // active one. None when there is no active scene; an empty list after
  // the notice "没有其他场景可复制".
  std::optional<QList<FcSceneClusterRow>> copyTargets(const QList<FcSceneClusterRow>& scenes);
  QFuture<void> copyImagesToScenes(QList<qint64> targetSceneIds);
  QFuture<void> reloadAfterImageOps();
  // Moves [imageIds] from the active scene to [targetSceneId] (not the active one).
  QFuture<void> moveImagesToScene(QList<qint64> imageIds, qint64 targetSceneId);
  // Removes the selected photos from the project.
  QFuture<void> deleteSelectedSceneImages();
  // Deletes the selected scenes; their photos stay.
  QFuture<void> deleteSelectedSceneClusters();
  QFuture<void> createSceneClusterWithOptionalName(std::optional<QString> name);

  // The editor went away: nothing touches the state any more, and the
  // controller deletes itself once its running operations have ended.
  void release();

 signals:
  void changed();
  void notice(const zv::fc::FcNotice& notice);

 private:
  AsyncTask<void> runLoad();
  AsyncTask<void> runLoadImages(qint64 sceneClusterId);
  AsyncTask<void> runRename(qint64 sceneClusterId, std::optional<QString> newName);
  AsyncTask<void> runMerge();
  AsyncTask<void> runCopy(QList<qint64> targetSceneIds);
  AsyncTask<void> runReloadAfterImageOps();
  // After a photo operation: reloads, then the success notice [title] with
  // [text] of the reloaded state; both only while the editor is shown.
  AsyncTask<void> reloadThenReport(QString title, std::function<QString()> text);
  AsyncTask<void> runMove(QList<qint64> imageIds, qint64 from, qint64 to, QString targetName);
  AsyncTask<void> runDeleteImages(QList<qint64> imageIds);
  AsyncTask<void> runDeleteScenes(QList<qint64> sceneIds);
  AsyncTask<void> runCreate(std::optional<QString> name);
  // After a change of the scenes: the project's counts stored and
  // announced, then the rows read again and [active] (none: the first
  // scene, if any) selected and shown with its photos. The rows; none once
  // the editor is no longer shown.
  AsyncTask<std::optional<QList<FcSceneClusterRow>>> showScenesAfterChange(std::optional<qint64> active);
  // What shows a failed operation: the error bar "错误" with [prefix] and
  // the failure's text, while the editor is shown.
  std::function<void(const QString& failure)> errorBar(QString prefix = {});
  // Keeps the controller alive until [task] has ended.
  QFuture<void> track(QFuture<void> task);
  void selectOnly(std::optional<qint64> id, std::optional<int> anchor);
  bool shown() const { return !released_ && (!is_shown_ || is_shown_()); }
  void inform(FcNotice::Severity severity, const QString& title, const QString& content);

  qint64 project_id_;
  std::function<bool()> is_shown_;
  std::unique_ptr<FcSceneRepository> scene_repo_;
  std::unique_ptr<ImageRepository> image_repo_;
  std::unique_ptr<ProjectRepository> project_repo_;
  std::optional<QList<FcSceneClusterRow>> scenes_;
  std::optional<QString> load_error_;
  QSet<qint64> selected_scene_ids_;
  QList<qint64> scene_selection_order_;
  std::optional<int> scene_anchor_;
  QList<ImageModel> scene_images_;
  bool is_loading_images_ = false;
  QList<qint64> selected_image_ids_;
  std::optional<int> image_anchor_;
  int running_ = 0;
  bool released_ = false;
};

// "场景 #" + id for a scene id not among [rows]; else the scene's name.
QString sceneNameForReport(const QList<FcSceneClusterRow>& rows, qint64 id);

// The copy of photos into further scenes, shared by every editor: links
// [imageIds] to each of [targetSceneIds] (existing links are not repeated),
// recounts the project and announces the change.
AsyncTask<void> copyImagesIntoScenes(FcSceneRepository scenes, ProjectRepository projects, qint64 projectId,
                                     QList<qint64> imageIds, QList<qint64> targetSceneIds);
// "已将 N 张照片复制到：" + the target names in ticking order, joined by "、".
QString copiedToScenesReport(const QList<FcSceneClusterRow>& rows, qsizetype photos, const QList<qint64>& targetSceneIds);

}  // namespace zv::fc
