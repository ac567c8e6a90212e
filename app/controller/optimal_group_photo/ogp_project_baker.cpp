/*
 * Turns a photo's edits into a new base image and detects its faces again. runBake() admits one
 * bake at a time, holds the loading overlay and reports failures. bakeSteps() exports to a
 * temporary file, runs detection on it, commits file and rows together through the bake service,
 * and then clears what the detail controller remembers of the old edits. The controller can
 * disappear during any wait, so the steps check for it again before going on.
 */
#include "controller/optimal_group_photo/ogp_project_baker.h"

#include "controller/optimal_group_photo/ogp_project_detail_controller.h"
#include "controller/optimal_group_photo/ogp_project_exporter.h"
#include "data/database.h"
#include "data/optimal_group_photo/ogp_baked_repository.h"
#include "data/optimal_group_photo/ogp_cluster_repository.h"
#include "service/errors/error_format.h"
#include "service/export/running_exports.h"
#include "service/native/optimal_group_photo_service.h"
#include "service/optimal_group_photo/ogp_bake_swap.h"
#include "service/optimal_group_photo/ogp_preview_cache.h"
#include "utils/data_errors.h"
#include "utils/event_bus.h"
#include "utils/exception_text.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <tuple>

namespace zv::ogp {

namespace {

// Called after waits. The exception leaves bakeSteps() at once, and runBake() then removes the
// temporary file.
void ogpBakeAlive(const QPointer<OgpProjectDetailController>& detail) {
  if (!detail) throw StateError(QStringLiteral("项目已关闭"));
}

}  // namespace

OgpProjectBaker::OgpProjectBaker(OgpProjectDetailController* detail, OgpProjectExporter* exporter, OgpBakeHooks hooks,
                                 QObject* parent)
    : QObject(parent), detail_(detail), exporter_(exporter), hooks_(std::move(hooks)) {
  // One engine serves both the bake service and the direct calls in bakeSteps().
  if (!hooks_.engine) hooks_.engine = std::make_shared<OptimalGroupPhotoService>();
  service_ = std::make_unique<OgpImageBakeService>(detail->database(), hooks_.engine);
}

bool OgpProjectBaker::hasBakedImage(qint64 imageId) const {
  return detail_ && detail_->imageIdsWithBakedBase().contains(imageId);
}

QFuture<void> OgpProjectBaker::bakeImageForImage(qint64 imageId) { return runBake(imageId); }

AsyncTask<void> OgpProjectBaker::runBake(qint64 imageId) {
  // A photo without edits, or a request while another bake runs, ends here without a notice.
  if (!detail_ || !exporter_ || baking_ || !exporter_->imageIsEdited(imageId)) co_return;
  QPointer<OgpProjectBaker> self(this);
  baking_ = true;
  emit changed();
  std::function<void(const QString&)> setMessage;
  std::function<void()> release;
  if (hooks_.acquireLoadingOverlay) std::tie(setMessage, release) = hooks_.acquireLoadingOverlay();
  if (!setMessage) setMessage = [](const QString&) {};
  // Worked out before the steps start, so the failure branch knows the file; bakeSteps() derives
  // the same path from the same folder and image.
  const QString temp = ogpBakedImageTempPath(detail_->project().path, imageId);
  std::exception_ptr failure;
  {
    // One photo: a quit waits for it, as for the photo an export is writing.
    const RunningExportScope running(QStringLiteral("最佳合照烘焙"), 1, [] {});
    try {
      co_await bakeSteps(imageId, setMessage);
    } catch (...) {
      failure = std::current_exception();
    }
  }
  if (failure) {
    qWarning().noquote() << QStringLiteral("OGP 烘焙失败: ") + exceptionText(failure) + QLatin1Char('\n');
    if (QFileInfo::exists(temp)) QFile::remove(temp);
    if (hooks_.showNotice) {
      hooks_.showNotice({OgpNotice::Severity::error, QStringLiteral("烘焙失败"), formatUserError(failure)});
    }
  }
  // Released ahead of the check for this object, since the overlay has to go even when the baker
  // is already destroyed.
  if (release) release();
  if (!self) co_return;
  baking_ = false;
  emit changed();
}

AsyncTask<void> OgpProjectBaker::bakeSteps(qint64 imageId, std::function<void(const QString&)> setMessage) {
  QPointer<OgpProjectDetailController> detail(detail_);
  const QString folder = detail->project().path;
  const QString temp = ogpBakedImageTempPath(folder, imageId);
  const QString baked = QDir::cleanPath(QFileInfo(ogpBakedImagePath(folder, imageId)).absoluteFilePath());

  // Loaded before the export, so that strokes not yet in memory are part of the rendered picture.
  QFuture<void> strokes = detail->ensureCloneStampStrokesLoaded(imageId);
  co_await strokes;
  ogpBakeAlive(detail);
  setMessage(QStringLiteral("正在烘焙编辑效果…"));
  // Writes to the temporary path, which leaves an earlier baked file as it is until the commit.
  QFuture<void> exporting = exporter_->exportSingleImage(
      OgpExportFormat::jpg, imageId, 0, [setMessage](double, const QString& text) { setMessage(text); }, temp, 100);
  co_await exporting;
  ogpBakeAlive(detail);
  // A finished export does not prove that a file was written, and the steps below read it.
  if (!QFileInfo::exists(temp)) throw StateError(QStringLiteral("烘焙输出失败"));

  QFuture<std::optional<OgpImageModel>> resolving = detail->resolveImage(imageId);
  const std::optional<OgpImageModel> image = co_await resolving;
  ogpBakeAlive(detail);
  // Without an image row the bake goes on, but skips the metadata copy here and the new base size
  // later.
  if (image) {
    QFuture<void> exif = hooks_.engine->copyExifToJpegFromSource(temp, image->path);
    co_await exif;
    ogpBakeAlive(detail);
  }
  QFuture<QList<OgpFaceModel>> reading = detail->database().read(
      [imageId](SqliteConnection& c) { return OgpClusterRepository::getFacesForImage(c, imageId); });
  const QList<OgpFaceModel> sources = co_await reading;
  QFuture<bool> bakedAsk = detail->imageUsesBakedFaces(imageId);
  const bool usesBaked = co_await bakedAsk;
  QFuture<QList<OgpFaceModel>> shownAsk = detail->facesOnImage(imageId);
  // Taken before the commit, because the replacement data to clear afterwards belongs to the faces
  // shown until now.
  const QList<OgpFaceModel> shownFaces = co_await shownAsk;
  ogpBakeAlive(detail);

  const auto onProgress = [setMessage](double, const QString& text) { setMessage(text); };
  QFuture<OgpBakedDetection> detecting =
      service_->redetect(temp, detail->project().autoDetectClosedEye, onProgress, sources);
  OgpBakedDetection detection = co_await detecting;
  ogpBakeAlive(detail);
  setMessage(QStringLiteral("正在保存烘焙人脸…"));
  OgpBakeCommit commit;
  commit.imageId = imageId;
  commit.projectId = detail->project().id;
  commit.usesBakedFaces = usesBaked;
  commit.bakedPath = baked;
  // Measured on the temporary file, before commitFile hands it to the swap.
  commit.fileSize = QFileInfo(temp).size();
  commit.detection = std::move(detection);
  // Handed to the service, which calls it as part of the commit. It holds copies of the paths and
  // so does not depend on this object.
  commit.commitFile = [temp, baked, folder, imageId] {
    ogpRemoveFlattenedEditFiles(folder, imageId);
    ogpBakeSwapIn(temp, baked);
  };
  QFuture<void> committing = service_->commit(std::move(commit), folder);
  co_await committing;
  // Reached only when the commit did not throw; after a failed one the backup is left in place.
  QFile::remove(ogpBakeBackupPath(baked));
  setMessage(QStringLiteral("烘焙完成"));
  ogpBakeAlive(detail);

  // What stays in memory and beside the file follows the committed state.
  detail->clearRetouchStateForImageIds({imageId});
  detail->fusedPreviews().forget(imageId);
  detail->resetEditHistory(imageId);
  // Uses the face ids from before the commit.
  for (const OgpFaceModel& face : shownFaces) detail->clearReplacementMeta(face.id);
  // The base may have a new pixel size, so the remembered one is dropped and, if the image is
  // known, worked out again before the views are told to refresh.
  detail->invalidateWorkBaseLogical(imageId);
  if (image) {
    QFuture<OgpLogicalSize> sizing = detail->ensureWorkBaseLogical(*image);
    co_await sizing;
    ogpBakeAlive(detail);
  }
  detail->clearFaceCache();
  detail->bumpFaceDataGeneration();
  detail->bumpFusedPreviewEpochFor(imageId);
  QFuture<void> clearing = hooks_.engine->clearFusionLayerCache();
  co_await clearing;
  ogpBakeAlive(detail);
  QFuture<void> reloading = detail->loadReplacementState();
  co_await reloading;
  ogpBakeAlive(detail);
  const qint64 projectId = detail->project().id;
  // Sent after the reload, so listeners find the committed state; the cover has its own event
  // because it may show this photo.
  bus().emitEvent(QString::fromLatin1(events::kOgpProjectUpdated), projectId);
  bus().emitEvent(QString::fromLatin1(events::kOgpProjectCoverUpdated), projectId);
  if (hooks_.showNotice) {
    hooks_.showNotice({OgpNotice::Severity::info, QStringLiteral("完成"), QStringLiteral("已烘焙为新的工作底图")});
  }
  emit detail->changed();
}

}  // namespace zv::ogp

#include "moc_ogp_project_baker.cpp"
