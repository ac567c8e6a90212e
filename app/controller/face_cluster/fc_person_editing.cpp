// The person editing operations of the clustered view.
#include "controller/face_cluster/fc_clustered_controller.h"

#include "data/face_cluster/cluster_repository.h"
#include "data/face_cluster/face_repository.h"
#include "data/face_cluster/image_repository.h"
#include "data/face_cluster/project_repository.h"
#include "utils/data_errors.h"

#include <QDateTime>
#include <QDebug>
#include <QRegularExpression>
#include <QVariantMap>

namespace zv::fc {

namespace {

// An edit of the person list whose failure is logged after [label] and
// still reaches the caller. A handler may not wait, so the edit runs as a
// task of its own and is awaited here.
AsyncTask<void> loggedEdit(QString label, QFuture<void> edit) {
  // The bare throw passes the original exception on, so the future handed to the caller still
  // fails with it. The second handler covers exceptions that carry no text, for which the label
  // alone is logged.
  try {
    co_await edit;
  } catch (const std::exception& e) {
    qWarning().noquote() << label + errorText(e);
    throw;
  } catch (...) {
    qWarning().noquote() << label;
    throw;
  }
}

}  // namespace

// Reports success only. A failed edit leaves its coroutine before reaching this call and is seen
// through its future instead.
void FcClusteredController::info(const QString& title, const QString& content) {
  emit notice(FcNotice{FcNotice::Severity::Success, title, content});
}

// Gives a name fit for messages. A missing or empty name and an id not in the list both fall back
// to the id, so an unnamed person 7 reads "人物 #7". The fallback is not stored.
QString FcClusteredController::nameOf(qint64 clusterId) const {
  for (const ClusterModel& c : all_clusters_) {
    if (c.id == clusterId && c.name && !c.name->isEmpty()) return *c.name;
  }
  return QStringLiteral("人物 #%1").arg(clusterId);
}

// Takes the highest number in use plus one and does not fill gaps: "人物3" and "人物10" give "人物11",
// and a list without numbered names gives "人物1".
QString FcClusteredController::getNextDefaultClusterName() const {
  static const QRegularExpression kNumbered(QStringLiteral("人物([0-9]+)"));
  qint64 best = 0;
  for (const ClusterModel& c : clusters()) {
    if (!c.name || c.name->isEmpty()) continue;
    // The pattern is not anchored, so a longer name that contains "人物12" counts as 12 too.
    const QRegularExpressionMatch m = kNumbered.match(*c.name);
    if (!m.hasMatch()) continue;
    bool ok = false;
    const qint64 n = m.captured(1).toLongLong(&ok);
    // A run of digits too long for 64 bits fails to convert and counts as 0, so it cannot disturb
    // the maximum.
    best = std::max(best, ok ? n : 0);
  }
  return QStringLiteral("人物%1").arg(best + 1);
}

// Replaces the whole list with the stored rows. The new rows come in the repository's order, so
// the sort has to be applied again after each read.
AsyncTask<void> FcClusteredController::reReadPersons() {
  all_clusters_ = co_await clusters_repo_->getProjectClusters(project_.id);
  applySort();
}

AsyncTask<void> FcClusteredController::reReadUnclassifiedCount() {
  unclassified_image_count_ = co_await clusters_repo_->getUnclassifiedImageCount(project_.id);
}

// The set answers whether a person is selected and the list keeps the order of selection. Both
// must hold the same ids, so they are replaced together, before the load suspends this coroutine.
AsyncTask<void> FcClusteredController::selectOnly(qint64 clusterId) {
  selected_cluster_ids_ = {clusterId};
  selected_cluster_order_ = {clusterId};
  co_await loadClusterImages(clusterId);
}

// Filters the selection down to isolated persons, in the order they were selected. With 5, 2 and 9
// selected and 2 already confirmed, the result is 5, 9. Ids that are no longer in the list drop
// out as well.
QList<qint64> FcClusteredController::selectedSuspectedIds() const {
  QList<qint64> out;
  for (qint64 id : selected_cluster_order_) {
    for (const ClusterModel& c : all_clusters_) {
      if (c.id == id && c.isIsolated) out << id;
    }
  }
  return out;
}

// Merges the given persons into the one with the most images and returns its id. Ids not in the
// list are ignored, and with fewer than two left nothing is written and the result is empty.
AsyncTask<std::optional<qint64>> FcClusteredController::mergeSelected(QList<qint64> ids) {
  QList<ClusterModel> chosen;
  for (const ClusterModel& c : all_clusters_) {
    if (ids.contains(c.id)) chosen << c;
  }
  if (chosen.size() < 2) co_return std::nullopt;
  // Image counts of 3, 7 and 5 make the second person the target and the other two its sources.
  // The sort is stable, so on a tie the person that comes first in the current list wins, whatever
  // the order of selection.
  std::stable_sort(chosen.begin(), chosen.end(),
                   [](const ClusterModel& a, const ClusterModel& b) { return a.imageCount > b.imageCount; });
  QList<qint64> others;
  for (qsizetype i = 1; i < chosen.size(); ++i) others << chosen[i].id;
  co_return co_await clusters_repo_->mergeClusters(others, chosen.first().id);
}

QFuture<void> FcClusteredController::createCluster(std::optional<QString> name) {
  // The coroutine outlives this function's locals, so the lambda captures nothing: the controller
  // and the name are parameters, which are kept in the coroutine's own frame. The other edits
  // below follow the same pattern.
  auto edit = [](FcClusteredController* self, std::optional<QString> name) -> AsyncTask<void> {
    const QString trimmed = name ? name->trimmed() : QString();
    // A name of blanks alone is stored as no name, not as an empty string.
    const std::optional<QString> clusterName = trimmed.isEmpty() ? std::nullopt : std::optional<QString>(trimmed);
    QFuture<ClusterModel> creating = self->clusters_repo_->createCluster(clusterName, self->project_.id);
    const ClusterModel created = co_await creating;
    // The list is read again before the selection, so the new person is already in it when its
    // images are loaded.
    co_await self->reReadPersons();
    co_await self->selectOnly(created.id);
    self->cluster_anchor_.reset();
    bus().emitEvent(events::kFcProjectUpdated, self->project_.id);
    self->notify();
  };
  return tracked(loggedEdit(QStringLiteral("❌ 创建聚类失败: "), edit(this, std::move(name))));
}

// Changes the stored name and then patches the copies in memory, without reading the list again.
// Blank input removes the name. This edit does not pass through loggedEdit, so a failure is
// reported by the returned future alone.
QFuture<void> FcClusteredController::renameCluster(qint64 clusterId, std::optional<QString> name) {
  return tracked([](FcClusteredController* self, qint64 id, std::optional<QString> name) -> AsyncTask<void> {
    const QString trimmed = name ? name->trimmed() : QString();
    const std::optional<QString> stored = trimmed.isEmpty() ? std::nullopt : std::optional<QString>(trimmed);
    co_await self->clusters_repo_->updateClusterName(id, stored);
    for (ClusterModel& c : self->all_clusters_) {
      if (c.id != id) continue;
      c.name = stored;
      c.updatedAt = QDateTime::currentMSecsSinceEpoch();
      // The current person is a separate copy of the list entry and would keep showing the old
      // name if it were not replaced too.
      if (self->current_cluster_ && self->current_cluster_->id == id) self->current_cluster_ = c;
    }
    // Listeners get a null newName when the name was removed.
    bus().emitEvent(events::kFcClusterRenamed,
                    QVariantMap{{"clusterId", id}, {"newName", stored ? QVariant(*stored) : QVariant()}});
    self->notify();
  }(this, clusterId, std::move(name)));
}

QFuture<void> FcClusteredController::deleteClusters() {
  auto edit = [](FcClusteredController* self) -> AsyncTask<void> {
    if (self->selected_cluster_ids_.isEmpty()) co_return;
    // A copy, because the message at the end needs the number of deleted persons after the view
    // has been reset.
    const QList<qint64> ids = self->selected_cluster_order_;
    co_await self->clusters_repo_->deleteClusters(ids);
    // The project's figures and both re-reads come after the deletion, since they are derived from
    // the rows it changes.
    co_await self->projects_repo_->updateProjectStats(self->project_.id);
    co_await self->reReadPersons();
    co_await self->reReadUnclassifiedCount();
    self->resetView();
    self->is_suspected_selected_ = self->is_unclassified_selected_ = false;
    self->cluster_anchor_.reset();
    bus().emitEvent(events::kFcProjectUpdated, self->project_.id);
    self->notify();
    self->info(QStringLiteral("删除成功"), QStringLiteral("已删除 %1 个人物").arg(ids.size()));
  };
  return tracked(loggedEdit(QStringLiteral("❌ 删除聚类失败: "), edit(this)));
}

QFuture<void> FcClusteredController::mergeClusters() {
  auto edit = [](FcClusteredController* self) -> AsyncTask<void> {
    if (self->selected_cluster_ids_.size() < 2) co_return;
    // Taken before the merge, because selectOnly leaves a single id in the selection. Three merged
    // persons are reported as 3, not 1.
    const int count = int(self->selected_cluster_ids_.size());
    const std::optional<qint64> target = co_await self->mergeSelected(self->selected_cluster_order_);
    co_await self->projects_repo_->updateProjectStats(self->project_.id);
    co_await self->reReadPersons();
    if (target) co_await self->selectOnly(*target);
    self->cluster_anchor_.reset();
    bus().emitEvent(events::kFcProjectUpdated, self->project_.id);
    self->notify();
    self->info(QStringLiteral("合并成功"), QStringLiteral("已合并 %1 个人物").arg(count));
  };
  return tracked(loggedEdit(QStringLiteral("❌ 合并聚类失败: "), edit(this)));
}

// Moves the selected photos from the last selected person to the target by reassigning the faces
// that tie them to the source. Nothing happens without a selected photo or a source person.
QFuture<void> FcClusteredController::moveImagesToCluster(qint64 targetClusterId) {
  auto edit = [](FcClusteredController* self, qint64 target) -> AsyncTask<void> {
    const std::optional<qint64> source = self->lastSelectedClusterId();
    if (self->selected_image_ids_.isEmpty() || !source) co_return;
    const QList<qint64> photos(self->selected_image_ids_.begin(), self->selected_image_ids_.end());
    co_await self->faces_repo_->batchUpdateFacesClusterIdByImageAndCluster(photos, target, *source);
    // Both sides changed, so both counts are renewed. The target may have been empty and now needs
    // a representative face, while the source may have lost the one it had.
    co_await self->clusters_repo_->updateClusterImageCount(*source);
    co_await self->clusters_repo_->updateClusterImageCount(target);
    co_await self->clusters_repo_->ensureRepresentativeFace(target);
    co_await self->clusters_repo_->clearRepresentativeFaceIfNeeded(*source);
    co_await self->projects_repo_->updateProjectStats(self->project_.id);
    co_await self->reReadPersons();
    co_await self->loadClusterImages(*source);
    // Edits that touch photos or a representative face send the cover event, as the project's
    // cover may depend on them. Creating, deleting, merging and confirming persons send
    // kFcProjectUpdated instead.
    bus().emitEvent(events::kFcProjectCoverUpdated, self->project_.id);
    self->notify();
    self->info(QStringLiteral("移动成功"),
               QStringLiteral("已将 %1 张照片移动到 %2").arg(photos.size()).arg(self->nameOf(target)));
  };
  return tracked(loggedEdit(QStringLiteral("❌ 移动图片失败: "), edit(this, targetClusterId)));
}

// Gives photos of the unclassified view to a person. A photo with unassigned faces has those
// assigned, and one without gets a placeholder face, so that every moved photo is tied to the
// target by a face row.
QFuture<void> FcClusteredController::moveUnclassifiedToCluster(qint64 targetClusterId) {
  auto edit = [](FcClusteredController* self, qint64 target) -> AsyncTask<void> {
    if (self->selected_image_ids_.isEmpty() || !self->is_unclassified_selected_) co_return;
    const QList<qint64> photos(self->selected_image_ids_.begin(), self->selected_image_ids_.end());
    const QList<ImageModel> live = co_await self->images_repo_->getProjectImages(self->project_.id);
    QHash<qint64, ImageModel> byId;
    for (const ImageModel& m : live) byId.insert(m.id, m);
    // All photos are checked before the first write, so a photo that has since disappeared stops
    // the edit with nothing moved. It also ensures that the lookup by id further down finds an
    // entry.
    for (qint64 id : photos) {
      if (!byId.contains(id)) throw StateError(QStringLiteral("照片不存在: %1").arg(id));
    }
    for (qint64 id : photos) {
      const QList<FaceModel> faces = co_await self->faces_repo_->getImageFaces(id);
      // False for a photo with no faces at all, as any_of on an empty range is false, and such a
      // photo takes the placeholder branch.
      const bool hasFree = std::any_of(faces.begin(), faces.end(), [](const FaceModel& f) { return !f.clusterId; });
      if (hasFree) {
        QList<qint64> one;
        one << id;
        co_await self->faces_repo_->batchSetUnclassifiedFacesClusterId(target, one);
      } else {
        const ImageModel& m = byId[id];
        // The height goes before the width here. An unknown size is replaced by 100 on that side.
        co_await self->faces_repo_->createPlaceholderFace(target, id, m.height.value_or(100), m.width.value_or(100));
      }
    }
    co_await self->clusters_repo_->updateClusterImageCount(target);
    co_await self->clusters_repo_->ensureRepresentativeFace(target);
    co_await self->projects_repo_->updateProjectStats(self->project_.id);
    co_await self->reReadPersons();
    co_await self->reReadUnclassifiedCount();
    co_await self->reloadUnclassifiedImages();
    bus().emitEvent(events::kFcProjectCoverUpdated, self->project_.id);
    self->notify();
    self->info(QStringLiteral("移动成功"),
               QStringLiteral("已将 %1 张照片从未分类移动到 %2").arg(photos.size()).arg(self->nameOf(target)));
  };
  return tracked(loggedEdit(QStringLiteral("❌ 从未分类移动图片失败: "), edit(this, targetClusterId)));
}

QFuture<void> FcClusteredController::copyImagesToClusters(QList<qint64> targetClusterIds) {
  auto edit = [](FcClusteredController* self, QList<qint64> requested) -> AsyncTask<void> {
    const std::optional<qint64> source = self->lastSelectedClusterId();
    QList<qint64> targets;
    for (qint64 id : requested) {
      // Drops the source itself and repeated ids while keeping the order: source 4 with a request
      // for 4, 7, 7, 9 leaves 7, 9. Without a source the list stays empty and the edit ends below.
      if (source && id != *source && !targets.contains(id)) targets << id;
    }
    if (self->selected_image_ids_.isEmpty() || !source || targets.isEmpty()) co_return;
    const QList<qint64> photos(self->selected_image_ids_.begin(), self->selected_image_ids_.end());
    for (qint64 target : targets) {
      // The source keeps its faces, so its count and representative face need no update. Each
      // target is completed before the next one starts.
      co_await self->faces_repo_->batchCopyFacesByImageAndCluster(photos, *source, target);
      co_await self->clusters_repo_->updateClusterImageCount(target);
      co_await self->clusters_repo_->ensureRepresentativeFace(target);
    }
    co_await self->projects_repo_->updateProjectStats(self->project_.id);
    co_await self->reReadPersons();
    bus().emitEvent(events::kFcProjectCoverUpdated, self->project_.id);
    self->notify();
    QString content;
    if (targets.size() == 1) {
      content = QStringLiteral("已将 %1 张照片复制到 %2").arg(photos.size()).arg(self->nameOf(targets.first()));
    } else {
      QStringList names;
      for (qint64 t : targets) names << self->nameOf(t);
      const QString joined = names.join(QStringLiteral("、"));
      // The length counts the separators too: two names of 60 characters make 121 with the mark
      // between them, so the message gives the number of persons instead of their names.
      content = joined.size() <= 120
                    ? QStringLiteral("已将 %1 张照片复制到：%2").arg(photos.size()).arg(joined)
                    : QStringLiteral("已将 %1 张照片复制到 %2 个人物").arg(photos.size()).arg(targets.size());
    }
    self->info(QStringLiteral("复制成功"), content);
  };
  return tracked(loggedEdit(QStringLiteral("❌ 复制图片失败: "), edit(this, std::move(targetClusterIds))));
}

// Deletion depends on the view. In the unclassified view the image records themselves are deleted.
// In a person's view the faces are only detached from that person, and the image records stay.
QFuture<void> FcClusteredController::deleteSelectedImages() {
  auto edit = [](FcClusteredController* self) -> AsyncTask<void> {
    if (self->selected_image_ids_.isEmpty()) co_return;
    const QList<qint64> photos(self->selected_image_ids_.begin(), self->selected_image_ids_.end());
    const std::optional<qint64> person = self->lastSelectedClusterId();
    if (self->is_unclassified_selected_) {
      co_await self->images_repo_->deleteImages(photos);
    } else if (person) {
      co_await self->faces_repo_->batchClearFacesClusterIdByImageAndCluster(*person, photos);
      co_await self->clusters_repo_->updateClusterImageCount(*person);
      co_await self->clusters_repo_->clearRepresentativeFaceIfNeeded(*person);
    }
    co_await self->projects_repo_->updateProjectStats(self->project_.id);
    co_await self->reReadPersons();
    // Either branch can change this number: deleted images leave the unclassified ones, and a
    // detached photo may join them.
    co_await self->reReadUnclassifiedCount();
    if (person) {
      co_await self->loadClusterImages(*person);
    } else if (self->is_unclassified_selected_) {
      co_await self->reloadUnclassifiedImages();
    } else {
      // With no person and no unclassified view there is nothing to load again, so the image list
      // and the state that refers to it are emptied by hand.
      self->cluster_images_.clear();
      self->selected_image_ids_.clear();
      self->image_anchor_.reset();
      self->clearSceneTabsState();
    }
    bus().emitEvent(events::kFcProjectCoverUpdated, self->project_.id);
    self->notify();
    self->info(QStringLiteral("删除成功"), QStringLiteral("已删除 %1 张照片").arg(photos.size()));
  };
  return tracked(loggedEdit(QStringLiteral("❌ 删除图片失败: "), edit(this)));
}

// Makes a face from the selected photo the person's representative one. It does nothing in the
// unclassified view, without a person, or when no selected photo is displayed.
QFuture<void> FcClusteredController::setRepresentativeFaceFromSelectedImage() {
  return tracked([](FcClusteredController* self) -> AsyncTask<void> {
    const std::optional<qint64> person = self->lastSelectedClusterId();
    if (self->is_unclassified_selected_ || !person) co_return;
    std::optional<ImageModel> photo;
    // With several photos selected, the first in display order is used, not the one clicked first.
    for (const ImageModel& m : self->displayedClusterImages()) {
      if (self->selected_image_ids_.contains(m.id)) {
        photo = m;
        break;
      }
    }
    if (!photo) co_return;
    const std::optional<FaceModel> face = co_await self->clusters_repo_->getFaceByImageAndCluster(photo->id, *person);
    if (!face) throw StateError(QStringLiteral("该照片在此人物中无人脸"));
    co_await self->clusters_repo_->updateClusterRepresentativeFace(*person, face->id);
    // The face is read back through the representative-face query, so the list entry holds the
    // record in the form that query returns. The entry and the current person's copy are then
    // patched in place.
    const std::optional<FaceModel> record = co_await self->clusters_repo_->getRepresentativeFace(face->id);
    for (ClusterModel& c : self->all_clusters_) {
      if (c.id != *person) continue;
      c.representativeFaceId = face->id;
      c.representativeFace = record;
      if (self->current_cluster_ && self->current_cluster_->id == c.id) self->current_cluster_ = c;
    }
    bus().emitEvent(events::kFcProjectCoverUpdated, self->project_.id);
    self->notify();
  }(this));
}

// Confirms the isolated persons in the selection and leaves the suspected view. Confirmed persons
// that are also selected are skipped and not counted in the message.
QFuture<void> FcClusteredController::convertIsolatedToConfirmed() {
  auto edit = [](FcClusteredController* self) -> AsyncTask<void> {
    const QList<qint64> ids = self->selectedSuspectedIds();
    if (ids.isEmpty()) co_return;
    for (qint64 id : ids) co_await self->clusters_repo_->updateClusterIsolated(id);
    co_await self->projects_repo_->updateProjectStats(self->project_.id);
    co_await self->reReadPersons();
    self->resetView();
    self->is_suspected_selected_ = false;
    self->isolated_anchor_.reset();
    bus().emitEvent(events::kFcProjectUpdated, self->project_.id);
    self->notify();
    self->info(QStringLiteral("转换成功"), QStringLiteral("已将 %1 个疑似分类转为确定分类").arg(ids.size()));
  };
  return tracked(loggedEdit(QStringLiteral("❌ 转为确定分类失败: "), edit(this)));
}

QFuture<void> FcClusteredController::mergeAndConvertIsolatedToConfirmed() {
  return tracked(loggedEdit(QStringLiteral("❌ 合并并转为确定分类失败: "), runMergeSuspected(true)));
}

QFuture<void> FcClusteredController::mergeIsolatedClusters() {
  return tracked(loggedEdit(QStringLiteral("❌ 合并孤立簇失败: "), runMergeSuspected(false)));
}

// Shared by the two merge operations above; confirm decides whether the merged person also stops
// being isolated. At least two isolated persons have to be selected. The ids are copied up front,
// so the message can still count them after the selection has shrunk to the target.
AsyncTask<void> FcClusteredController::runMergeSuspected(bool confirm) {
  const QList<qint64> ids = selectedSuspectedIds();
  if (ids.size() < 2) co_return;
  const std::optional<qint64> target = co_await mergeSelected(ids);
  // Done before the list is read again, so the new list already shows the target as confirmed.
  if (target && confirm) co_await clusters_repo_->updateClusterIsolated(*target);
  co_await projects_repo_->updateProjectStats(project_.id);
  co_await reReadPersons();
  if (target) co_await selectOnly(*target);
  isolated_anchor_.reset();
  bus().emitEvent(events::kFcProjectUpdated, project_.id);
  notify();
  if (confirm) {
    info(QStringLiteral("操作成功"), QStringLiteral("已合并 %1 个疑似分类并转为确定分类").arg(ids.size()));
  } else {
    info(QStringLiteral("合并成功"), QStringLiteral("已合并 %1 个疑似分类").arg(ids.size()));
  }
}

QFuture<void> FcClusteredController::deleteIsolatedClusters() {
  auto edit = [](FcClusteredController* self) -> AsyncTask<void> {
    const QList<qint64> ids = self->selectedSuspectedIds();
    if (ids.isEmpty()) co_return;
    co_await self->clusters_repo_->deleteClusters(ids);
    co_await self->projects_repo_->updateProjectStats(self->project_.id);
    co_await self->reReadPersons();
    co_await self->reReadUnclassifiedCount();
    self->resetView();
    // Checked against the freshly read list. If three persons were suspected and two were deleted,
    // one remains and the flag is not cleared here; deleting all three clears it.
    if (self->isolatedClusters().isEmpty()) self->is_suspected_selected_ = false;
    self->isolated_anchor_.reset();
    bus().emitEvent(events::kFcProjectUpdated, self->project_.id);
    self->notify();
    self->info(QStringLiteral("删除成功"), QStringLiteral("已删除 %1 个疑似分类").arg(ids.size()));
  };
  return tracked(loggedEdit(QStringLiteral("❌ 删除孤立簇失败: "), edit(this)));
}

}  // namespace zv::fc
