/*
 * Keeps the state behind an editor for one project's scenes and photos: the rows, both selections,
 * the photos of the active scene, and the writes that change them. Public calls start coroutines
 * through track(), which counts running tasks so that release() can put off deletion until they
 * end. A typical edit writes through a repository, refreshes the project stats, publishes bus
 * events, reloads the rows and the active scene's photos, then sends a notice. State changes are
 * announced with changed(). Because the view can go away during a wait, shown() is tested again
 * before state is touched or a notice is sent.
 */
#include "controller/face_cluster/fc_scene_editor_controller.h"
#include "service/errors/error_format.h"

#include "data/database.h"
#include "data/face_cluster/image_repository.h"
#include "data/face_cluster/project_repository.h"
#include "data/face_cluster/scene_repository.h"
#include "utils/data_errors.h"
#include "utils/event_bus.h"

#include <QDateTime>
#include <QVariantMap>

#include <algorithm>

namespace zv::fc {

namespace {

// A null db selects the repository's default constructor; otherwise the repository is built on the
// given database.
template <typename Repo>
std::unique_ptr<Repo> ownedRepoOn(AppDatabase* db) {
  return db ? std::make_unique<Repo>(*db) : std::make_unique<Repo>();
}

void emitSceneRenamed(qint64 id, const QString& name) {
  bus().emitEvent(events::kFcSceneClusterRenamed, QVariantMap{{QStringLiteral("sceneClusterId"), id},
                                                               {QStringLiteral("newName"), name}});
}

// Runs [run]; the text of its failure goes to [failed]. Handlers may not
// wait, so the run is a task of its own, awaited here.
AsyncTask<void> catchingFailure(QFuture<void> run, std::function<void(const QString& failure)> failed) {
  // The text is kept here and delivered after the handler has ended. Only exceptions derived from
  // std::exception are turned into text; others pass on to whoever awaits this task.
  std::optional<QString> failure;
  try {
    co_await run;
  } catch (const std::exception& e) {
    failure = formatUserError(e);
  }
  if (failure) failed(*failure);
}

// Gives the position in the list, or nullopt when no row has the id. A position holds only for the
// list it was looked up in, so code that waits in between has to look it up again.
std::optional<int> indexOf(const QList<FcSceneClusterRow>& rows, qint64 id) {
  for (int i = 0; i < rows.size(); ++i) {
    if (rows[i].cluster.id == id) return i;
  }
  return std::nullopt;
}

}  // namespace

// A scene that is not in rows is reported by number, so id 12 becomes "场景 #12". A row that is
// found gives its name as it is, even when that is blank.
QString sceneNameForReport(const QList<FcSceneClusterRow>& rows, qint64 id) {
  const std::optional<int> i = indexOf(rows, id);
  return i ? rows[*i].cluster.name : QStringLiteral("场景 #%1").arg(id);
}

// Everything is taken by value because a coroutine keeps its parameters across waits, while a
// reference could outlive what it refers to. The events go out after the stats update, so a
// listener that reads the project on hearing them finds the new figures.
AsyncTask<void> copyImagesIntoScenes(FcSceneRepository scenes, ProjectRepository projects, qint64 projectId,
                                     QList<qint64> imageIds, QList<qint64> targetSceneIds) {
  co_await scenes.copyImagesToSceneClusters(imageIds, targetSceneIds);
  co_await projects.updateProjectStats(projectId);
  bus().emitEvent(events::kFcProjectUpdated, projectId);
  bus().emitEvent(events::kFcProjectCoverUpdated, projectId);
}

// Names follow the order of targetSceneIds. With 3 photos and scenes A and B the text is "已将 3
// 张照片复制到：A、B".
QString copiedToScenesReport(const QList<FcSceneClusterRow>& rows, qsizetype photos, const QList<qint64>& targetSceneIds) {
  QStringList names;
  for (qint64 id : targetSceneIds) names << sceneNameForReport(rows, id);
  return QStringLiteral("已将 %1 张照片复制到：%2").arg(photos).arg(names.join(QStringLiteral("、")));
}

FcSceneEditorController::FcSceneEditorController(qint64 projectId, AppDatabase* database, std::function<bool()> isShown,
                                                 QObject* parent)
    : QObject(parent),
      project_id_(projectId),
      is_shown_(std::move(isShown)),
      scene_repo_(ownedRepoOn<FcSceneRepository>(database)),
      image_repo_(ownedRepoOn<ImageRepository>(database)),
      project_repo_(ownedRepoOn<ProjectRepository>(database)) {}

FcSceneEditorController::~FcSceneEditorController() = default;

// The active scene, whose photos are shown, is the one selected last. With the order {3, 7} it is
// 7, and removing 7 makes it 3.
std::optional<qint64> FcSceneEditorController::activeSceneClusterId() const {
  if (scene_selection_order_.isEmpty()) return std::nullopt;
  return scene_selection_order_.last();
}

void FcSceneEditorController::inform(FcNotice::Severity severity, const QString& title, const QString& content) {
  emit notice(FcNotice{severity, title, content});
}

// Resets the id set, the order list and the anchor together, since the set and the list must hold
// the same ids. It does not emit changed(); callers do so once the rest of their state is in
// place.
void FcSceneEditorController::selectOnly(std::optional<qint64> id, std::optional<int> anchor) {
  selected_scene_ids_.clear();
  scene_selection_order_.clear();
  if (id) {
    selected_scene_ids_.insert(*id);
    scene_selection_order_ << *id;
  }
  scene_anchor_ = anchor;
}

QFuture<void> FcSceneEditorController::setSceneSelection(QList<qint64> order, std::optional<int> anchor) {
  const std::optional<qint64> before = activeSceneClusterId();
  scene_selection_order_ = order;
  selected_scene_ids_ = QSet<qint64>(order.begin(), order.end());
  scene_anchor_ = anchor;
  emit changed();
  const std::optional<qint64> active = activeSceneClusterId();
  // Photos are loaded only when the active scene differs from before. Going from {3, 7} to {5, 7}
  // keeps 7 active, so the photos and their selection stay as they are.
  if (active && active != before) return loadImagesForClusterId(*active);
  if (!active) {
    scene_images_.clear();
    selected_image_ids_.clear();
    image_anchor_.reset();
    emit changed();
  }
  return QtFuture::makeReadyFuture();
}

void FcSceneEditorController::setImageSelection(QList<qint64> ids, std::optional<int> anchor) {
  selected_image_ids_ = ids;
  image_anchor_ = anchor;
  emit changed();
}

// A failure is stored in load_error_ for the view to show, not sent as a notice as the editing
// calls do.
QFuture<void> FcSceneEditorController::load() {
  return track(catchingFailure(runLoad(), [this](const QString& failure) {
    if (!shown()) return;
    load_error_ = failure;
    emit changed();
  }));
}

AsyncTask<void> FcSceneEditorController::runLoad() {
  const QList<FcSceneClusterRow> rows = co_await scene_repo_->listSceneClusterRows(project_id_);
  if (!shown()) co_return;
  // An empty project stores an empty list, which differs from an unset scenes_: the unset state
  // makes rename, merge, move and scene clicks return early.
  if (rows.isEmpty()) {
    scenes_ = rows;
    selectOnly(std::nullopt, std::nullopt);
    scene_images_.clear();
    emit changed();
    co_return;
  }
  // The first scene and anchor 0 are set before changed() goes out, so listeners see rows and
  // selection that match. The photos follow in a second step.
  selectOnly(rows.first().cluster.id, 0);
  scenes_ = rows;
  emit changed();
  co_await runLoadImages(rows.first().cluster.id);
}

QFuture<void> FcSceneEditorController::loadImagesForClusterId(qint64 sceneClusterId) {
  return track(runLoadImages(sceneClusterId));
}

AsyncTask<void> FcSceneEditorController::runLoadImages(qint64 sceneClusterId) {
  if (!shown()) co_return;
  is_loading_images_ = true;
  // The photo selection and its anchor refer to the grid being replaced, so they are dropped
  // before the wait and not when the new photos arrive.
  selected_image_ids_.clear();
  image_anchor_.reset();
  emit changed();
  // Not cancelled by a later load: the last load to finish fills the grid.
  const QList<ImageModel> images = co_await scene_repo_->listSceneClusterImages(sceneClusterId);
  if (!shown()) co_return;
  scene_images_ = images;
  is_loading_images_ = false;
  emit changed();
}

QFuture<void> FcSceneEditorController::handleSceneRename(qint64 sceneClusterId, std::optional<QString> newName) {
  return track(runRename(sceneClusterId, std::move(newName)));
}

// Stores the trimmed name, then patches the row in memory without reading the list again. A
// missing, blank or failed name sends the rename event with the old name; a name equal to the old
// one after trimming sends nothing, so " A " on a scene called "A" ends here.
AsyncTask<void> FcSceneEditorController::runRename(qint64 sceneClusterId, std::optional<QString> newName) {
  if (!scenes_) co_return;
  const std::optional<int> index = indexOf(*scenes_, sceneClusterId);
  if (!index) co_return;
  const QString old = (*scenes_)[*index].cluster.name;
  const QString text = newName ? newName->trimmed() : QString();
  if (text.isEmpty()) {
    // The editor shows the old name again.
    emitSceneRenamed(sceneClusterId, old);
    co_return;
  }
  if (text == old) co_return;
  // co_await is not allowed in a catch handler, and the flag also lets the failure path run as
  // plain code after it.
  bool stored = true;
  try {
    co_await scene_repo_->updateSceneClusterName(sceneClusterId, text);
  } catch (const std::exception&) {
    stored = false;
  }
  if (!stored) {
    emitSceneRenamed(sceneClusterId, old);
    co_return;
  }
  if (!shown() || !scenes_) co_return;
  QList<FcSceneClusterRow> rows = *scenes_;
  // The position is looked up again because the list may have been replaced while the name was
  // being written.
  if (const std::optional<int> now = indexOf(rows, sceneClusterId)) {
    rows[*now].cluster.name = text;
    rows[*now].cluster.updatedAt = QDateTime::currentMSecsSinceEpoch();
  }
  scenes_ = rows;
  emit changed();
  emitSceneRenamed(sceneClusterId, text);
}

QFuture<void> FcSceneEditorController::mergeSelectedScenes() { return track(runMerge()); }

// Merges the selected scenes into the one with the most photos. With counts 3, 9 and 9 in list
// order, the second scene is the target and the third and first are the sources.
AsyncTask<void> FcSceneEditorController::runMerge() {
  if (!scenes_ || selected_scene_ids_.size() < 2) co_return;
  QList<FcSceneClusterRow> chosen;
  for (const FcSceneClusterRow& row : *scenes_) {
    if (selected_scene_ids_.contains(row.cluster.id)) chosen << row;
  }
  // Equal counts keep their list order.
  std::stable_sort(chosen.begin(), chosen.end(),
                   [](const FcSceneClusterRow& a, const FcSceneClusterRow& b) { return a.imageCount > b.imageCount; });
  const qint64 target = chosen.first().cluster.id;
  QList<qint64> sources;
  for (int i = 1; i < chosen.size(); ++i) sources << chosen[i].cluster.id;
  // Failures go to the caller, which shows them; what was written stays.
  co_await scene_repo_->mergeSceneClusters(sources, target);
  const std::optional<QList<FcSceneClusterRow>> rows = co_await showScenesAfterChange(target);
  if (!rows || !shown()) co_return;
  // The number counts the scenes merged away, not the target: three selected scenes report 2.
  inform(FcNotice::Severity::Success, QStringLiteral("合并成功"), QStringLiteral("已合并 %1 个场景").arg(sources.size()));
}

// Returns nullopt when no scene is active, and an empty list, together with a notice, when the
// active scene is the only one.
std::optional<QList<FcSceneClusterRow>> FcSceneEditorController::copyTargets(const QList<FcSceneClusterRow>& scenes) {
  const std::optional<qint64> active = activeSceneClusterId();
  if (!active) return std::nullopt;
  QList<FcSceneClusterRow> targets;
  for (const FcSceneClusterRow& row : scenes) {
    if (row.cluster.id != *active) targets << row;
  }
  if (targets.isEmpty()) inform(FcNotice::Severity::Info, QStringLiteral("提示"), QStringLiteral("没有其他场景可复制"));
  return targets;
}

QFuture<void> FcSceneEditorController::copyImagesToScenes(QList<qint64> targetSceneIds) {
  return track(catchingFailure(runCopy(std::move(targetSceneIds)), errorBar()));
}

AsyncTask<void> FcSceneEditorController::runCopy(QList<qint64> targetSceneIds) {
  // A copy is taken because the reload at the end clears the selection, while the report still
  // needs the number of photos.
  const QList<qint64> imageIds = selected_image_ids_;
  if (imageIds.isEmpty() || targetSceneIds.isEmpty()) co_return;
  co_await copyImagesIntoScenes(*scene_repo_, *project_repo_, project_id_, imageIds, targetSceneIds);
  // Made before the wait: a lambda built inside a co_await expression loses its captures.
  const std::function<QString()> report = [this, n = imageIds.size(), targetSceneIds] {
    return copiedToScenesReport(scenes_.value_or(QList<FcSceneClusterRow>()), n, targetSceneIds);
  };
  co_await reloadThenReport(QStringLiteral("复制成功"), report);
}

// The text is passed as a function so that it is built after the reload, and only if the view is
// still shown.
AsyncTask<void> FcSceneEditorController::reloadThenReport(QString title, std::function<QString()> text) {
  if (!shown()) co_return;
  co_await runReloadAfterImageOps();
  if (shown()) inform(FcNotice::Severity::Success, title, text());
}

QFuture<void> FcSceneEditorController::reloadAfterImageOps() { return track(runReloadAfterImageOps()); }

// Reads the rows again while keeping as much of the scene selection as still exists. If {4, 8} was
// selected and 8 is gone, 4 stays and becomes active; if none is left, the first row is selected.
AsyncTask<void> FcSceneEditorController::runReloadAfterImageOps() {
  selected_image_ids_.clear();
  image_anchor_.reset();
  const QList<FcSceneClusterRow> rows = co_await scene_repo_->listSceneClusterRows(project_id_);
  if (!shown()) co_return;
  QSet<qint64> live;
  for (const FcSceneClusterRow& row : rows) live.insert(row.cluster.id);
  // The set is cut down first because the order list is then filtered against it, which keeps the
  // two in step.
  selected_scene_ids_.intersect(live);
  scene_selection_order_.removeIf([this](qint64 id) { return !selected_scene_ids_.contains(id); });
  if (scene_selection_order_.isEmpty() && !rows.isEmpty()) selectOnly(rows.first().cluster.id, 0);
  const std::optional<qint64> active = activeSceneClusterId();
  if (active && !live.contains(*active)) {
    if (rows.isEmpty()) selectOnly(std::nullopt, std::nullopt);
    else selectOnly(rows.first().cluster.id, 0);
  }
  scenes_ = rows;
  emit changed();
  if (const std::optional<qint64> now = activeSceneClusterId()) {
    co_await runLoadImages(*now);
  } else {
    scene_images_.clear();
    is_loading_images_ = false;
    emit changed();
  }
}

// Each public operation that starts a coroutine goes through here. The continuation takes the
// finished future instead of a result, so the count also goes down when the task failed.
QFuture<void> FcSceneEditorController::track(QFuture<void> task) {
  ++running_;
  task.then(this, [this](QFuture<void>) {
    if (--running_ == 0 && released_) deleteLater();
  });
  return task;
}

// Use this in place of delete: running coroutines still hold this. The parent is cleared so that
// its destruction cannot delete the controller early; with no task running, deletion is scheduled
// at once, otherwise the last task to end does it.
void FcSceneEditorController::release() {
  released_ = true;
  setParent(nullptr);
  if (running_ == 0) deleteLater();
}

// Shift selects the range from the anchor and leaves the anchor in place, so anchor 4 and a click
// on 2 give rows 2, 3 and 4. Ctrl toggles one scene, and a plain click selects just that one; both
// move the anchor. Unlike setSceneSelection(), it reloads the photos even when the active scene is
// unchanged.
QFuture<void> FcSceneEditorController::toggleSceneClusterSelection(int index, bool shift, bool ctrl) {
  if (!scenes_ || index < 0 || index >= scenes_->size()) return QtFuture::makeReadyFuture();
  const QList<FcSceneClusterRow>& rows = *scenes_;
  QList<qint64> order = scene_selection_order_;
  std::optional<int> anchor = scene_anchor_;
  if (shift && anchor) {
    // In list order, so the range's last scene becomes the active one.
    order.clear();
    const int lo = std::min(*anchor, index), hi = std::max(*anchor, index);
    for (int i = lo; i <= hi && i < rows.size(); ++i) order << rows[i].cluster.id;
  } else if (ctrl) {
    const qint64 id = rows[index].cluster.id;
    if (!order.removeOne(id)) order << id;
    anchor = index;
  } else {
    order = {rows[index].cluster.id};
    anchor = index;
  }
  // Reached when ctrl removes the last selected scene: the first row takes its place, so a click
  // never leaves the list without an active scene.
  if (order.isEmpty() && !rows.isEmpty()) {
    order = {rows.first().cluster.id};
    anchor = 0;
  }
  scene_selection_order_ = order;
  selected_scene_ids_ = QSet<qint64>(order.begin(), order.end());
  scene_anchor_ = anchor;
  emit changed();
  if (const std::optional<qint64> active = activeSceneClusterId()) return loadImagesForClusterId(*active);
  return QtFuture::makeReadyFuture();
}

// Shift adds the range to what is already selected and then moves the anchor. With anchor 2, a
// shift click on 5 adds 2 to 5, and a second one on 7 continues from 5. Without a usable anchor,
// shift falls through to the ctrl or plain case.
void FcSceneEditorController::toggleImageSelection(qint64 imageId, int index, bool shift, bool ctrl) {
  if (shift && image_anchor_ && *image_anchor_ < scene_images_.size()) {
    const int lo = std::min(*image_anchor_, index), hi = std::max(*image_anchor_, index);
    for (int i = lo; i <= hi && i < scene_images_.size(); ++i) {
      if (!selected_image_ids_.contains(scene_images_[i].id)) selected_image_ids_ << scene_images_[i].id;
    }
  } else if (ctrl) {
    if (!selected_image_ids_.removeOne(imageId)) selected_image_ids_ << imageId;
  } else {
    selected_image_ids_ = {imageId};
  }
  image_anchor_ = index;
  emit changed();
}

void FcSceneEditorController::selectAllSceneImages() {
  selected_image_ids_.clear();
  for (const ImageModel& image : scene_images_) selected_image_ids_ << image.id;
  // The anchor goes to the last photo, index 4 of 5, so a following shift click ranges back from
  // the end.
  if (!scene_images_.isEmpty()) image_anchor_ = int(scene_images_.size()) - 1;
  emit changed();
}

void FcSceneEditorController::clearSceneImageSelection() {
  selected_image_ids_.clear();
  image_anchor_.reset();
  emit changed();
}

// Dragging a photo within the selection keeps the whole selection; dragging one outside it
// replaces the selection with that photo and moves the anchor there.
void FcSceneEditorController::onImageDragStarted(qint64 imageId) {
  if (selected_image_ids_.contains(imageId)) return;
  selected_image_ids_ = {imageId};
  for (int i = 0; i < scene_images_.size(); ++i) {
    if (scene_images_[i].id == imageId) image_anchor_ = i;
  }
  emit changed();
}

// Follows the same rule as onImageDragStarted() but changes nothing: a selected photo carries the
// whole selection, another one only itself.
QList<qint64> FcSceneEditorController::dragPayloadFor(qint64 imageId) const {
  if (selected_image_ids_.contains(imageId)) return selected_image_ids_;
  return {imageId};
}

// Moves out of the active scene, so dropping onto that same scene does nothing. The source id is
// fixed here, because the user may select another scene while the move runs.
QFuture<void> FcSceneEditorController::moveImagesToScene(QList<qint64> imageIds, qint64 targetSceneId) {
  const std::optional<qint64> active = activeSceneClusterId();
  if (!scenes_ || imageIds.isEmpty() || !active || *active == targetSceneId) return QtFuture::makeReadyFuture();
  // Named from the rows before the move.
  QString target = QStringLiteral("场景 #%1").arg(targetSceneId);
  // A blank name also falls back to the numbered form, unlike in sceneNameForReport().
  if (const std::optional<int> i = indexOf(*scenes_, targetSceneId); i && !(*scenes_)[*i].cluster.name.isEmpty()) {
    target = (*scenes_)[*i].cluster.name;
  }
  return track(catchingFailure(runMove(std::move(imageIds), *active, targetSceneId, target),
                               errorBar(QStringLiteral("移动失败: "))));
}

// A throw in any step skips the ones after it, including the success notice, and ends in the error
// notice set up by the caller.
AsyncTask<void> FcSceneEditorController::runMove(QList<qint64> imageIds, qint64 from, qint64 to, QString targetName) {
  co_await scene_repo_->moveImagesFromSceneToScene(imageIds, from, to);
  co_await project_repo_->updateProjectStats(project_id_);
  bus().emitEvent(events::kFcProjectUpdated, project_id_);
  bus().emitEvent(events::kFcProjectCoverUpdated, project_id_);
  const std::function<QString()> report = [n = imageIds.size(), targetName] {
    return QStringLiteral("已将 %1 张照片移动到 %2").arg(n).arg(targetName);
  };
  co_await reloadThenReport(QStringLiteral("移动成功"), report);
}

QFuture<void> FcSceneEditorController::deleteSelectedSceneImages() {
  if (selected_image_ids_.isEmpty()) return QtFuture::makeReadyFuture();
  // The ids are passed as a copy, since the reload clears selected_image_ids_ before the report
  // counts them.
  return track(catchingFailure(runDeleteImages(selected_image_ids_), errorBar(QStringLiteral("删除失败: "))));
}

AsyncTask<void> FcSceneEditorController::runDeleteImages(QList<qint64> imageIds) {
  co_await scene_repo_->deleteImageSceneLinks(imageIds);
  co_await image_repo_->deleteImages(imageIds);
  co_await project_repo_->updateProjectStats(project_id_);
  bus().emitEvent(events::kFcProjectUpdated, project_id_);
  bus().emitEvent(events::kFcImagesDeleted, project_id_);
  bus().emitEvent(events::kFcProjectCoverUpdated, project_id_);
  const std::function<QString()> report = [n = imageIds.size()] { return QStringLiteral("已删除 %1 张照片").arg(n); };
  co_await reloadThenReport(QStringLiteral("删除成功"), report);
}

QFuture<void> FcSceneEditorController::deleteSelectedSceneClusters() {
  if (scene_selection_order_.isEmpty()) return QtFuture::makeReadyFuture();
  return track(catchingFailure(runDeleteScenes(scene_selection_order_), errorBar()));
}

AsyncTask<void> FcSceneEditorController::runDeleteScenes(QList<qint64> sceneIds) {
  co_await scene_repo_->deleteSceneClusters(sceneIds);
  // Passing nullopt makes the first remaining scene active.
  const std::optional<QList<FcSceneClusterRow>> rows = co_await showScenesAfterChange(std::nullopt);
  if (!rows || !shown()) co_return;
  inform(FcNotice::Severity::Success, QStringLiteral("删除成功"),
         rows->isEmpty() ? QStringLiteral("已删除全部场景") : QStringLiteral("已删除 %1 个场景").arg(sceneIds.size()));
}

QFuture<void> FcSceneEditorController::createSceneClusterWithOptionalName(std::optional<QString> name) {
  return track(catchingFailure(runCreate(std::move(name)), errorBar()));
}

// The scene is inserted first because the rename needs its id. A missing or empty name leaves the
// name as the insert set it.
AsyncTask<void> FcSceneEditorController::runCreate(std::optional<QString> name) {
  const qint64 id = co_await scene_repo_->insertEmptySceneCluster(project_id_);
  if (name && !name->isEmpty()) co_await scene_repo_->updateSceneClusterName(id, *name);
  const std::optional<QList<FcSceneClusterRow>> rows = co_await showScenesAfterChange(id);
  if (rows && shown()) inform(FcNotice::Severity::Success, QStringLiteral("已新建场景"), QStringLiteral("可在右侧拖入或复制照片"));
}

// Shared ending for merge, delete and create: publishes the change, reads the rows again and makes
// the given scene active, or the first row if none is given. The stats and events come before the
// shown() test, so the rest of the program hears of the change even when the view is gone. nullopt
// means the view went away; an empty list means no scenes remain.
AsyncTask<std::optional<QList<FcSceneClusterRow>>> FcSceneEditorController::showScenesAfterChange(
    std::optional<qint64> active) {
  co_await project_repo_->updateProjectStats(project_id_);
  bus().emitEvent(events::kFcProjectUpdated, project_id_);
  bus().emitEvent(events::kFcProjectCoverUpdated, project_id_);
  if (!shown()) co_return std::nullopt;
  const QList<FcSceneClusterRow> rows = co_await scene_repo_->listSceneClusterRows(project_id_);
  if (!shown()) co_return std::nullopt;
  if (!active && !rows.isEmpty()) active = rows.first().cluster.id;
  selectOnly(active, active ? indexOf(rows, *active) : std::nullopt);
  scenes_ = rows;
  if (!active) {
    scene_images_.clear();
    // No photo load follows when there is no active scene, so the loading flag has to be reset
    // here.
    is_loading_images_ = false;
    emit changed();
    co_return rows;
  }
  emit changed();
  co_await runLoadImages(*active);
  co_return rows;
}

// Builds the failure handler for catchingFailure(). The prefix is copied into the lambda, which
// runs long after this call has returned, and a failure after the view is gone gives no notice.
std::function<void(const QString&)> FcSceneEditorController::errorBar(QString prefix) {
  return [this, prefix](const QString& failure) {
    if (shown()) inform(FcNotice::Severity::Error, QStringLiteral("错误"), prefix + failure);
  };
}

}  // namespace zv::fc

#include "moc_fc_scene_editor_controller.cpp"
