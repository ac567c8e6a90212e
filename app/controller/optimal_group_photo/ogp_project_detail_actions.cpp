// The detail controller's answers to direct actions on the screen:
// thumbnail taps, star ratings, deleting photos and faces, the tool choice.
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QPointer>
#include <QRegularExpression>

#include <algorithm>

#include "controller/optimal_group_photo/ogp_project_detail_controller.h"
#include "data/database.h"
#include "data/optimal_group_photo/ogp_baked_repository.h"
#include "data/optimal_group_photo/ogp_cluster_repository.h"
#include "data/optimal_group_photo/ogp_donor_links.h"
#include "data/optimal_group_photo/ogp_image_repository.h"
#include "data/optimal_group_photo/ogp_project_repository.h"
#include "service/ai_image/ai_inpaint_remote_config.h"
#include "service/errors/error_format.h"
#include "service/optimal_group_photo/ogp_preview_cache.h"
#include "service/optimal_group_photo/ogp_smart_replace_region.h"
#include "utils/app_paths.h"
#include "utils/data_errors.h"
#include "utils/ogp_face_geometry.h"

namespace zv::ogp {

namespace {

// Only a working JPEG the import developed into the project's cache folder
// may go with its photo: a row's path is never trusted to point there.
bool ogpIsProjectWorkingJpeg(const QString& projectFolder, const QString& path) {
  // Ordinary file names fail here before the disk is asked anything: raw_0123456789abcdef.jpg goes
  // on to the folder test, IMG_0001.jpg does not. The hex digits must be lower case and exactly
  // sixteen.
  static const QRegularExpression name(QStringLiteral("^raw_[0-9a-f]{16}\\.jpg$"));
  const QFileInfo file(path);
  if (!name.match(file.fileName()).hasMatch()) return false;
  // Canonical paths resolve links and dots, so two spellings of one folder compare equal. For a
  // folder that does not exist the result is empty, and without the isEmpty test below two missing
  // folders would count as a match.
  const QString cache = QFileInfo(AppPaths::ipProjectCacheDir(projectFolder)).canonicalFilePath();
  const QString dir = file.dir().canonicalPath();
  return !cache.isEmpty() && dir == cache && !file.isSymLink();
}

}  // namespace

// Takes the set as given, without bounds checks and without emitting changed; the order list is
// brought in line at once, because deletion reads the order rather than the set.
void OgpProjectDetailController::setMultiSelectedIndices(QSet<int> indices) {
  multi_selected_indices_ = std::move(indices);
  syncMultiSelectionOrder();
}

// Rebuilds the order list from the set: indices still selected keep their places, newcomers follow
// in ascending order. With order [4, 0] and set {0, 1, 3, 4} the result is [4, 0, 1, 3]. Call it
// after every change that may add to the set.
void OgpProjectDetailController::syncMultiSelectionOrder() {
  QList<int> order;
  for (int i : std::as_const(multi_selection_order_))
    if (multi_selected_indices_.contains(i) && !order.contains(i)) order << i;
  QList<int> added;
  for (int i : std::as_const(multi_selected_indices_))
    if (!order.contains(i)) added << i;
  // A QSet iterates in no fixed order; sorting makes the places of several newcomers, such as
  // those of a range tap, repeatable.
  std::sort(added.begin(), added.end());
  multi_selection_order_ = order + added;
}

// Reads the modifier keys at the moment of the tap, from the service if one is supplied and
// otherwise from the live keyboard, then hands the tap on as plain, range or toggle.
void OgpProjectDetailController::handleThumbTap(int index) {
  const Qt::KeyboardModifiers mods =
      services_.keyboardModifiers ? services_.keyboardModifiers() : QGuiApplication::queryKeyboardModifiers();
  handleThumbTap(index, ogpThumbTapKindFor(mods));
}

void OgpProjectDetailController::handleThumbTap(int index, OgpThumbTapKind kind) {
  const int count = int(images_.size());
  // Turns away every index when the list is empty too, which the clamp below relies on: with a
  // count of 0 its upper bound would lie under its lower one.
  if (index < 0 || index >= count) return;
  // The stored index may point past the end of a list that has shrunk, so the tap is worked out
  // from a clamped one.
  const int prev = std::clamp(selected_index_, 0, count - 1);
  const OgpThumbSelection after = ogpApplyThumbTap({prev, multi_selected_indices_}, index, count, kind);
  selected_index_ = after.current;
  multi_selected_indices_ = after.others;
  syncMultiSelectionOrder();
  // Everything in this block belongs to the photo on show. A range or toggle that leaves the
  // current photo in place must skip it, or the user would lose the clone source and the framed
  // region while merely selecting.
  if (selected_index_ != prev) {
    clearFaceCache();
    clone_stamp_source_.reset();
    eraser_protection_shape_.reset();
    // A region framed on the photo left behind must not come back with it.
    ai_inpaint_.selection.reset();
    ai_inpaint_.selectionImageId.reset();
    // The warm-up is kept so that others can wait for it; the tap itself waits for neither this
    // nor the two loads that follow.
    preview_warmup_ = warmPreviewBaseForSelected();
    if (services_.hydrateFusedPreviewForSelected) services_.hydrateFusedPreviewForSelected();
    ensureCloneStampStrokesLoaded(images_[selected_index_].id);
  }
  // The current photo is kept out of the extra selection and its order, so that it is not counted
  // twice when the selection is deleted.
  multi_selected_indices_.remove(selected_index_);
  multi_selection_order_.removeAll(selected_index_);
  emit changed();
}

// Foretells, without changing anything, whether handleThumbTap would show another photo for the
// keys held now. Its cases must stay in step with what the tap really does.
bool OgpProjectDetailController::thumbTapWouldChangePreview(int index) const {
  if (index < 0 || index >= images_.size()) return false;
  const Qt::KeyboardModifiers mods =
      services_.keyboardModifiers ? services_.keyboardModifiers() : QGuiApplication::queryKeyboardModifiers();
  switch (ogpThumbTapKindFor(mods)) {
    // A range grows from the current photo and leaves it current, whichever thumbnail ends it.
    case OgpThumbTapKind::range:
      return false;
    // Toggling the current photo off hands its role to another selected one, so the preview
    // changes if there is one. With nothing else selected the photo stays current.
    case OgpThumbTapKind::toggle:
      return index == selected_index_ && !multi_selected_indices_.isEmpty();
    case OgpThumbTapKind::plain:
      break;
  }
  return index != selected_index_;
}

// A thumbnail outside the selection is deleted alone; one inside it stands for the whole
// selection, current photo first and the others in the order they were added. With photo 2 current
// and 4, then 0 toggled in, asking for 0 gives the ids of 2, 4, 0. An index out of range gives an
// empty list.
QList<qint64> OgpProjectDetailController::imageIdsToDeleteForItem(int index) const {
  if (images_.isEmpty() || index < 0 || index >= images_.size()) return {};
  if (index != selected_index_ && !multi_selected_indices_.contains(index)) return {images_[index].id};
  QList<qint64> ids;
  if (selected_index_ >= 0 && selected_index_ < images_.size()) ids << images_[selected_index_].id;
  for (int i : multi_selection_order_)
    if (i >= 0 && i < images_.size() && i != selected_index_) ids << images_[i].id;
  return ids;
}

// An empty request ends here, so it writes nothing, shows no notice and sends no deletion event.
QFuture<void> OgpProjectDetailController::deleteImageIds(QList<qint64> imageIds) {
  if (imageIds.isEmpty()) return QtFuture::makeReadyFuture();
  return runDeleteImages(std::move(imageIds));
}

// Works in stages: edits and baked results of each photo, working files on disk, the photo rows
// with the replacements that depend on them, then recomposition of the photos that lost a
// replacement. The deletion event comes last. After each await the controller may be gone, hence
// the repeated tests of self before a member is touched.
AsyncTask<void> OgpProjectDetailController::runDeleteImages(QList<qint64> imageIds) {
  QPointer<OgpProjectDetailController> self(this);
  std::optional<QString> failure;
  QList<OgpDonorLink> orphaned;
  try {
    clearRetouchStateForImageIds(imageIds);
    // Copied so that the database jobs can carry it along without reaching back into the
    // controller.
    const QString folder = project_.path;
    for (qint64 id : imageIds) {
      edit_histories_.remove(id);
      QFuture<void> aiRemoving = db_.runWrite(
          [id, folder](SqliteConnection& c) { OgpAiInpaintEditRepository::removeAllForImage(c, id, folder); });
      co_await aiRemoving;
      if (!self) co_return;
      image_ids_with_ai_edits_.remove(id);
      // Baked faces and the baked image go in one transaction, so a failure between the two cannot
      // leave one without the other.
      QFuture<void> bakedRemoving = db_.runWrite([id](SqliteConnection& c) {
        c.transaction([&] {
          OgpBakedFaceRepository::removeForImage(c, id);
          OgpBakedImageRepository::removeForImage(c, id);
        });
      });
      co_await bakedRemoving;
      if (!self) co_return;
      // The files follow the committed rows: if the write throws, control leaves for the catch and
      // the baked image is still on disk for the rows that name it.
      QFile::remove(ogpBakedImagePath(folder, id));
      QFile::remove(ogpBakedImageTempPath(folder, id));
      image_ids_with_baked_base_.remove(id);
      work_base_logical_sizes_.remove(id);
    }
    for (const OgpImageModel& image : std::as_const(images_)) {
      // A photo without a source path was added directly, so its path is the user's own file and
      // stays on disk. Photos with a source are the candidates for removal.
      if (!imageIds.contains(image.id) || !image.sourcePath || image.sourcePath->isEmpty()) continue;
      if (!QFileInfo::exists(image.path)) continue;
      if (ogpIsProjectWorkingJpeg(folder, image.path)) {
        QFile::remove(image.path);
      } else {
        qWarning().noquote() << QStringLiteral("OGP 删除照片: 保留不在缓存目录中的文件 ") + image.path;
      }
    }
    // The optional is tested before it is read: a project may have no primary photo.
    const bool primaryGoes = project_.primaryImageId && imageIds.contains(*project_.primaryImageId);
    const qint64 projectId = project_.id;
    // Replacements that take their face from a photo that goes would fail
    // every later preview and export of their own photo: they go too.
    QFuture<QList<OgpDonorLink>> deleting = db_.runWrite([imageIds, projectId, primaryGoes](SqliteConnection& c) {
      return c.transaction([&] {
        // The list has to be taken before the rows are removed. It serves twice: here to delete
        // the replacements, and after the commit to count them and find the photos to recompose.
        const QList<OgpDonorLink> links = ogpReplacementsWithDonorsOnImages(c, imageIds);
        QList<qint64> rows;
        for (const OgpDonorLink& l : links) rows << l.replacementId;
        ogpRemoveReplacementsById(c, rows);
        OgpImageRepository::deleteImages(c, imageIds);
        OgpProjectRepository::updateProjectStats(c, projectId);
        // Without this the project would go on naming a deleted photo as its primary one.
        if (primaryGoes) {
          c.execute(QStringLiteral("UPDATE ogp_projects SET primary_image_id = NULL WHERE id = ?"), {projectId});
        }
        return links;
      });
    });
    orphaned = co_await deleting;
    if (!self) co_return;
    // The transaction changed the project's row, so the copy in memory is read afresh. If no row
    // comes back the old copy stays.
    QFuture<std::optional<OgpProject>> reading =
        db_.read([projectId](SqliteConnection& c) { return OgpProjectRepository::getProject(c, projectId); });
    const std::optional<OgpProject> project = co_await reading;
    if (!self) co_return;
    if (project) project_ = *project;
  } catch (const std::exception& e) {
    qWarning().noquote() << QStringLiteral("OGP 删除照片失败: ") + errorText(e);
    failure = formatUserError(e);
  }
  if (!self) co_return;
  // On failure the selection is kept and no deletion event goes out; the user sees the notice
  // alone.
  if (failure) {
    notice(OgpNotice::Severity::error, QStringLiteral("删除失败"), *failure);
    co_return;
  }
  // The selection holds positions, not ids. Once photos drop out of the list the same numbers
  // would mean other photos.
  multi_selected_indices_.clear();
  multi_selection_order_.clear();
  if (!orphaned.isEmpty()) {
    // One photo may have lost several replacements; the set has it recomposed once, while the
    // notice counts the replacements.
    QSet<qint64> concerned;
    for (const OgpDonorLink& l : orphaned) concerned.insert(l.targetImageId);
    notice(OgpNotice::Severity::warning, QStringLiteral("提示"),
           QStringLiteral("已移除 %1 处使用被删照片人脸的替换").arg(orphaned.size()));
    for (qint64 id : concerned) {
      edit_histories_.remove(id);
      std::optional<QString> regenFailure;
      const std::function<void(const QString&)> silent;
      // The try sits inside the loop so that one photo that cannot be recomposed does not keep the
      // rest from their turn.
      try {
        co_await regenerateAfterEdit(id, silent);
      } catch (const std::exception& e) {
        regenFailure = formatUserError(e);
      }
      if (!self) co_return;
      if (regenFailure) notice(OgpNotice::Severity::error, QStringLiteral("错误"), *regenFailure);
    }
  }
  // The controller listens to this event itself and reloads its list then; until that reload
  // images_ still holds the deleted photos.
  bus().emitEvent(QString::fromLatin1(events::kOgpImagesDeleted), project_.id);
}

QFuture<void> OgpProjectDetailController::setImageStarRating(qint64 imageId, int rating) {
  // Everything the coroutine needs comes in as parameters, which are copied into its frame.
  // Captures would live in the temporary lambda, which is gone once the coroutine first suspends.
  return [](QPointer<OgpProjectDetailController> self, qint64 imageId, int rating) -> AsyncTask<void> {
    // A rating of 8 is stored as 5 and one of -2 as 0.
    const int clamped = std::clamp(rating, 0, 5);
    std::optional<QString> failure;
    try {
      QFuture<void> storing = self->db_.runWrite(
          [imageId, clamped](SqliteConnection& c) { OgpImageRepository::updateImageStarRating(c, imageId, clamped); });
      co_await storing;
    } catch (const std::exception& e) {
      qWarning().noquote() << QStringLiteral("OGP 星标保存失败: ") + errorText(e);
      failure = formatUserError(e);
    }
    if (!self) co_return;
    if (failure) {
      self->notice(OgpNotice::Severity::error, QStringLiteral("星标设置失败"), *failure);
      co_return;
    }
    // The list is changed after the write has succeeded, so the stars shown match the stored ones.
    // If the photo has left the list meanwhile, no signal is sent.
    for (OgpImageModel& image : self->images_) {
      if (image.id != imageId) continue;
      image = image.copyWith(clamped);
      emit self->changed();
      break;
    }
  }(this, imageId, rating);
}

QFuture<int> OgpProjectDetailController::countFaceUsedAsDonorOnOtherImages(OgpFaceModel face) {
  // Replacements name donors by the id of the detected face, so a baked face is looked up through
  // its original. With no original the id is 0 and the answer is zero without a query.
  const qint64 faceId = face.isBakedFace ? face.originalFaceId.value_or(0) : face.id;
  const qint64 imageId = face.imageId;
  if (faceId == 0) return QtFuture::makeReadyFuture(0);
  return db_.read([faceId, imageId](SqliteConnection& c) {
    return OgpReplacementRepository::countAsDonorOnOtherImages(c, faceId, imageId);
  });
}

QFuture<void> OgpProjectDetailController::deleteFace(OgpFaceModel face) { return runDeleteFace(std::move(face)); }

AsyncTask<void> OgpProjectDetailController::runDeleteFace(OgpFaceModel face) {
  QPointer<OgpProjectDetailController> self(this);
  std::function<void(const QString&)> progress;
  std::function<void()> release;
  if (services_.acquireLoadingOverlay) std::tie(progress, release) = services_.acquireLoadingOverlay();
  std::optional<QString> failure;
  try {
    QFuture<std::optional<OgpImageModel>> resolving = resolveImage(face.imageId);
    const std::optional<OgpImageModel> image = co_await resolving;
    if (!self) co_return;
    if (!image) throw StateError(QStringLiteral("目标图不存在"));
    const qint64 imageId = image->id;
    // Strokes load lazily. They have to be in memory before the pruning below, which works on that
    // list.
    QFuture<void> loading = ensureCloneStampStrokesLoaded(imageId);
    co_await loading;
    if (!self) co_return;
    QFuture<OgpLogicalSize> sizing = ensureWorkBaseLogical(*image);
    const OgpLogicalSize size = co_await sizing;
    if (!self) co_return;
    // The face is given in pixels of the work base, the strokes in preview units; the rectangle is
    // therefore mapped into the preview content before the two are compared.
    const QSizeF content = ogpPreviewContentSize(size.width, size.height);
    const QRectF square = ogpCalculateFaceRect(face, QRectF(QPointF(0, 0), content),
                                               QSizeF(double(size.width), double(size.height)));
    const QList<OgpCloneStampStroke> strokes = cloneStampStrokesFor(imageId);
    const QList<OgpCloneStampStroke> kept =
        ogpPruneCloneStrokesInRoi(strokes, OgpRoi{square.left(), square.top(), square.right(), square.bottom()});
    if (kept.size() != strokes.size()) {
      strokes_->setStrokes(imageId, kept);
      strokes_->scheduleSave(imageId);
    }
    // Asked before the deletion, because reloading the replacement state below wipes out the
    // answer.
    const bool wasReplaced = hasReplacementForFace(face.id);
    // A baked face is removed with the detected face it stands for; its own
    // id never names a row of ogp_faces.
    const std::optional<qint64> detectedId =
        face.isBakedFace ? face.originalFaceId : std::optional<qint64>(face.id);
    const std::optional<qint64> bakedId = face.isBakedFace ? std::optional<qint64>(face.id) : std::nullopt;
    const qint64 projectId = project_.id;
    QFuture<QSet<qint64>> deleting = db_.runWrite([detectedId, bakedId, imageId, projectId](SqliteConnection& c) {
      return c.transaction([&] {
        QSet<qint64> others;
        // The photos that borrowed this face are looked up first: deleting the face takes along
        // the replacements that lead to them.
        if (detectedId) others = ogpTargetImagesUsingDonorFace(c, *detectedId, imageId);
        if (bakedId) c.execute(QStringLiteral("DELETE FROM ogp_baked_faces WHERE id = ?"), {*bakedId});
        if (detectedId) OgpClusterRepository::deleteFaceById(c, *detectedId);
        OgpProjectRepository::updateProjectStats(c, projectId);
        return others;
      });
    });
    const QSet<qint64> donorTargets = co_await deleting;
    if (!self) co_return;
    // Brings the maps up to date before recomposing, so that the regeneration does not work from
    // replacements that are gone.
    co_await runLoadReplacementState();
    if (!self) co_return;
    QFuture<std::optional<OgpProject>> reading =
        db_.read([projectId](SqliteConnection& c) { return OgpProjectRepository::getProject(c, projectId); });
    const std::optional<OgpProject> project = co_await reading;
    if (!self) co_return;
    if (project) project_ = *project;
    // Its own photo, and every photo that took this face as donor: their
    // replacements went with it.
    QList<qint64> regenerate;
    // Two cases need their own photo recomposed: the deleted face itself was replaced, perhaps as
    // the last one there, or other replacements remain on the photo.
    if (wasReplaced || image_ids_with_replacements_.contains(imageId)) regenerate << imageId;
    for (qint64 id : donorTargets) regenerate << id;
    for (qint64 id : regenerate) {
      co_await regenerateAfterEdit(id, progress);
      if (!self) co_return;
    }
    for (qint64 id : donorTargets) resetEditHistory(id);
    QFuture<void> rebuilding = rebuildEditHistory(imageId);
    co_await rebuilding;
    if (!self) co_return;
    // Cached lists still hold the deleted face. They go before the signal, so that whoever answers
    // it reads the faces anew.
    clearFaceCache();
    emit changed();
    emitProjectUpdated();
    notice(OgpNotice::Severity::success, QStringLiteral("完成"), QStringLiteral("已删除人脸"));
  } catch (const std::exception& e) {
    qWarning().noquote() << QStringLiteral("OGP 删除人脸失败: ") + errorText(e);
    failure = formatUserError(e);
  }
  if (release) release();
  if (!self) co_return;
  if (failure) notice(OgpNotice::Severity::error, QStringLiteral("错误"), *failure);
}

void OgpProjectDetailController::setRetouchTool(OgpRetouchTool tool) {
  // This test comes before any state is touched: while AI inpainting is off, choosing it leaves
  // the old tool active and sends no signal.
  if (tool == OgpRetouchTool::aiInpaint) {
    const bool enabled =
        services_.aiInpaintEnabled ? services_.aiInpaintEnabled() : AiInpaintRemoteConfig::instance().enabled();
    if (!enabled) return;
  }
  if (tool == retouch_tool_) return;
  const OgpRetouchTool old = retouch_tool_;
  retouch_tool_ = tool;
  if (tool != OgpRetouchTool::cloneStamp) clone_stamp_source_.reset();
  // Leaving the eraser drops the protection regions of all photos, not just those of the current
  // one.
  if (old == OgpRetouchTool::eraser) {
    eraser_protection_shape_.reset();
    eraser_protection_regions_.clear();
  }
  // Softens a brush that is both hard and nearly opaque: 0.8 and 0.9 become 0.25 and 0.55 for the
  // eraser, or 0.35 and 0.5 for blur. Both limits must be exceeded, so a hardness of exactly 0.6
  // is left alone. The old values are not restored when another tool is chosen.
  if ((tool == OgpRetouchTool::eraser || tool == OgpRetouchTool::blur) && brush_hardness_ > 0.6 &&
      brush_opacity_ > 0.85) {
    brush_hardness_ = tool == OgpRetouchTool::eraser ? 0.25 : 0.35;
    brush_opacity_ = tool == OgpRetouchTool::eraser ? 0.55 : 0.5;
  }
  emit changed();
}

}  // namespace zv::ogp
