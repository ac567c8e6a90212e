/*
 * Adds faces from a user-drawn frame to a photo of a clustered project. A request goes through
 * run(), which checks that it can start, owns the progress object and the temporary file's path,
 * and turns exceptions into a notice. It awaits runSteps(), which crops, detects, filters, stores,
 * regroups and refreshes the detail controller. running_ keeps a second request out, and
 * cancel_requested_ is the flag that the steps poll between waits. Early returns in runSteps()
 * rely on run() for the cleanup.
 */
#include "controller/optimal_group_photo/ogp_manual_face_addition.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFutureWatcher>
#include <QPromise>

#include <algorithm>
#include <cmath>

#include "controller/optimal_group_photo/ogp_detail_eye_check.h"
#include "controller/optimal_group_photo/ogp_project_detail_controller.h"
#include "data/database.h"
#include "data/optimal_group_photo/ogp_cluster_repository.h"
#include "data/optimal_group_photo/ogp_project_repository.h"
#include "service/errors/error_format.h"
#include "service/model/model_init_manager.h"
#include "service/native/face_cluster_service.h"
#include "service/native/image_operations.h"
#include "service/native/optimal_group_photo_service.h"
#include "service/optimal_group_photo/ogp_manual_face_geometry.h"
#include "service/optimal_group_photo/ogp_recluster_service.h"
#include "utils/data_errors.h"
#include "data/optimal_group_photo/ogp_records.h"
#include "utils/event_bus.h"
#include "utils/gpr_grid_util.h"

namespace zv::ogp {
namespace {

// The import passes 0.4 here; a framed face is small and often poorly lit,
// so the detector is asked to keep weaker faces.
constexpr double kManualFaceDetectSetting = 0.28;

// Feeds the pipeline's progress items to onItem until the stream ends (true)
// or isCancelled holds at an item (false, nobody listens any more).
QFuture<bool> followManualFaceProgress(const QFuture<bridge::OgpImportImageProgress>& stream,
                                       std::function<bool()> isCancelled,
                                       std::function<void(const bridge::OgpImportImageProgress&)> onItem) {
  // Shared because QPromise can be moved but not copied, while both signal handlers below hold it
  // through their copies of settle.
  auto promise = std::make_shared<QPromise<bool>>();
  promise->start();
  auto* watcher = new QFutureWatcher<bridge::OgpImportImageProgress>();
  // The handlers use the watcher as their context, so they run on the application's main thread
  // whichever thread started this.
  watcher->moveToThread(QCoreApplication::instance()->thread());
  auto done = std::make_shared<bool>(false);
  // Whichever comes first, a cancel or the end of the stream, settles the promise; done turns the
  // other into a no-op. The watcher goes through deleteLater because settle runs inside one of its
  // own signals.
  auto settle = [promise, done, watcher](bool value) {
    if (*done) return;
    *done = true;
    promise->addResult(value);
    promise->finish();
    watcher->disconnect();
    watcher->deleteLater();
  };
  QObject::connect(watcher, &QFutureWatcherBase::resultsReadyAt, watcher,
                   [watcher, isCancelled, onItem, settle, done](int begin, int end) {
                     // One signal may announce several results, the range begin to end without
                     // end. The cancel is asked before each item, so no text of the engine is
                     // shown after it.
                     for (int i = begin; i < end && !*done; ++i) {
                       if (isCancelled()) {
                         settle(false);
                         return;
                       }
                       onItem(watcher->resultAt(i));
                     }
                   });
  // True says that the stream ended, not that it found anything.
  QObject::connect(watcher, &QFutureWatcherBase::finished, watcher, [settle] { settle(true); });
  // Set after both connections, so results that are already there are still announced.
  watcher->setFuture(stream);
  return promise->future();
}

// Rounds halves away from zero: 2.5 gives 3 and -2.5 gives -3. NaN and infinity pass through
// unchanged, which the finite check in runSteps() relies on.
double manualFaceRound(double v) { return v < 0 ? -std::floor(-v + 0.5) : std::floor(v + 0.5); }

}  // namespace

void OgpManualAddFaceProgress::set(double fraction, const QString& message) {
  if (closed_) return;
  fraction_ = std::clamp(fraction, 0.0, 1.0);
  message_ = message;
  emit changed();
}

void OgpManualAddFaceProgress::close(const QString& message) {
  // The first close wins. A cancelled run closes with "已取消" in runSteps(), and the close at the
  // end of run() then changes nothing.
  if (closed_) return;
  closed_ = true;
  fraction_ = 1.0;
  message_ = message;
  running_ = false;
  emit changed();
}

// Both controllers are held by reference and must outlive this object. The engines, the size
// reader and the cropper are filled in here, so later code calls them without a test; modelsReady,
// showNotice and showProgress may stay empty and are tested where they are used.
OgpManualFaceAddition::OgpManualFaceAddition(OgpProjectDetailController& detail, OgpDetailEyeCheck& eyes,
                                             OgpManualAddFaceServices services, QObject* parent)
    : QObject(parent), detail_(detail), eyes_(eyes), services_(std::move(services)) {
  if (!services_.groupPhoto) services_.groupPhoto = std::make_shared<OptimalGroupPhotoService>();
  if (!services_.faces) services_.faces = std::make_shared<FaceClusterService>();
  if (!services_.imageDimensions) services_.imageDimensions = [](const QString& p) { return getImageDimensions(p); };
  if (!services_.cropToJpeg) {
    services_.cropToJpeg = [](const QString& path, double x, double y, double w, double h, const QString& out) {
      return cropImageRegionToJpeg(path, x, y, w, h, out);
    };
  }
  connect(&detail_, &OgpProjectDetailController::closing, this, [this] {
    if (running_) cancelManualAddFace();
  });
}

bool OgpManualFaceAddition::modelsReady() const {
  return services_.modelsReady ? services_.modelsReady() : ModelInitManager::instance().modelsReady();
}

void OgpManualFaceAddition::notice(OgpNotice::Severity severity, const QString& title, const QString& text) const {
  if (services_.showNotice) services_.showNotice({severity, title, text});
}

void OgpManualFaceAddition::cancelManualAddFace() {
  // Set before the engines are told, so the request stands even if one of those calls throws.
  cancel_requested_ = true;
  // Fire and forget: the run itself notices the flag.
  try {
    services_.groupPhoto->cancelImportTasks();
    services_.faces->cancelAllFaceTasks();
  } catch (const std::exception& e) {
    qWarning().noquote() << QStringLiteral("OGP manual add face cancel: ") + errorText(e);
  }
}

QFuture<void> OgpManualFaceAddition::addFacesInSelectedRegion(qint64 imageId, const QRectF& region) {
  // A refused request gets a finished future, so a caller can wait on the result either way.
  if (running_) return QtFuture::makeReadyFuture();
  return run(imageId, region);
}

// The region is taken by value because the coroutine outlives the call, and with it a reference to
// the caller's rectangle.
AsyncTask<void> OgpManualFaceAddition::run(qint64 imageId, QRectF region) {
  const QString hint = QStringLiteral("提示");
  if (!modelsReady()) {
    notice(OgpNotice::Severity::warning, hint, QStringLiteral("识别功能还未就绪，请稍后再试"));
    co_return;
  }
  // Claimed before the first wait, so a second request meanwhile is ignored.
  running_ = true;
  std::optional<OgpImageModel> image;
  try {
    QFuture<std::optional<OgpImageModel>> resolving = detail_.resolveImage(imageId);
    image = co_await resolving;
  } catch (const std::exception& e) {
    qWarning().noquote() << QStringLiteral("OGP manual add face resolve: ") + errorText(e);
  }
  // Given back for the checks below, which return without any cleanup. There is no wait between
  // here and the second claim, so no other request on this thread can slip in.
  running_ = false;
  if (!image) co_return;
  if (!detail_.project().isClustered) {
    notice(OgpNotice::Severity::warning, hint, QStringLiteral("正在按人脸整理照片，请稍后再试"));
    co_return;
  }
  // Measured in the pixels of the image row. runSteps() measures again after scaling and clipping:
  // a frame 60 wide with 40 inside the photo passes here and is refused there.
  if (region.width() < kOgpManualFaceMinSide || region.height() < kOgpManualFaceMinSide) {
    notice(OgpNotice::Severity::warning, hint, QStringLiteral("框选区域过小，请拖大后再试"));
    co_return;
  }

  running_ = true;
  // Drops a cancel left over from a time when nothing ran. It comes before the dialog is shown, so
  // a cancel pressed while the dialog is being drawn still counts.
  cancel_requested_ = false;
  emit detail_.changed();
  // Owned by this coroutine; the dialog and the step callbacks get a raw pointer that is valid
  // until run() ends.
  auto progress = std::make_unique<OgpManualAddFaceProgress>();
  if (services_.showProgress) {
    QFuture<void> shown = services_.showProgress(progress.get());
    co_await shown;
  }
  // Filled in by runSteps() through the pointer, so the file can be removed here whether the steps
  // return early, throw or finish.
  QString tempPath;
  std::optional<QString> failure;
  try {
    QFuture<void> steps = runSteps(*image, region, progress.get(), &tempPath);
    co_await steps;
  } catch (const std::exception& e) {
    qWarning().noquote() << QStringLiteral("OGP manual add face(imageId=%1): ").arg(imageId) + errorText(e);
    failure = formatUserError(e);
  }
  if (failure) notice(OgpNotice::Severity::error, QStringLiteral("错误"), *failure);
  if (!tempPath.isEmpty() && QFileInfo::exists(tempPath)) QFile::remove(tempPath);
  // Cleared before the two signals below, so their listeners already see the addition as ended.
  running_ = false;
  // "完成" also closes a run that was refused inside the steps or failed; the notice tells those
  // apart.
  progress->close(cancel_requested_ ? QStringLiteral("已取消") : QStringLiteral("完成"));
  cancel_requested_ = false;
  emit detail_.changed();
}

// The photo is a copy in the coroutine's own frame, so the pointer to it stays valid across the
// waits. An exception ends up in run(), which shows it.
AsyncTask<void> OgpManualFaceAddition::runSteps(OgpImageModel photo, QRectF region, OgpManualAddFaceProgress* progress,
                                                QString* tempPath) {
  const QString hint = QStringLiteral("提示");
  auto cancelled = [this] { return cancel_requested_; };
  const qint64 imageId = photo.id;
  const OgpImageModel* image = &photo;
  const qint64 projectId = detail_.project().id;
  // A missing or zero size becomes 1, which keeps the scale from stored to decoded pixels from
  // dividing by zero.
  const double storedW = double(std::clamp<qint64>(image->width.value_or(1), 1, 99999));
  const double storedH = double(std::clamp<qint64>(image->height.value_or(1), 1, 99999));

  progress->set(0.05, QStringLiteral("正在读取照片尺寸…"));
  QFuture<bridge::ImageDimensions> measuring = services_.imageDimensions(image->path);
  const bridge::ImageDimensions dims = co_await measuring;
  const double w = dims.width, h = dims.height;
  // The file may decode to another size than the row holds: with 1000 x 750 stored and 4000 x 3000
  // decoded, 100..300 becomes 400..1200. Clipping to the photo can shrink the frame, hence the
  // second size check.
  const QRectF frame = ogpScaleFrameToDecoded(region, storedW, storedH, w, h).intersected(QRectF(0, 0, w, h));
  if (frame.width() < kOgpManualFaceMinSide || frame.height() < kOgpManualFaceMinSide) {
    notice(OgpNotice::Severity::warning, hint, QStringLiteral("框选区域过小，请拖大后再试"));
    co_return;
  }
  // Wider than the frame, so the detector can also find faces outside it; the centre test further
  // down drops those.
  const QRectF cropRect = ogpManualFaceCropRect(frame, w, h);
  *tempPath = QDir(QDir::tempPath())
                  .filePath(QStringLiteral("ogp_add_face_%1_%2_%3.jpg")
                                .arg(projectId)
                                .arg(imageId)
                                .arg(QDateTime::currentMSecsSinceEpoch()));

  progress->set(0.1, QStringLiteral("正在裁切框选区域…"));
  QFuture<bridge::GprCropRegionJpegResult> cropping = services_.cropToJpeg(
      image->path, cropRect.left(), cropRect.top(), cropRect.width(), cropRect.height(), *tempPath);
  const bridge::GprCropRegionJpegResult crop = co_await cropping;
  const QString cropPath = QDir::cleanPath(QFileInfo(*tempPath).absoluteFilePath());
  const double rw = manualFaceRound(crop.regionWidth), rh = manualFaceRound(crop.regionHeight);
  // Converting NaN or infinity to an unsigned integer is undefined, so both are refused first. A
  // negative size becomes 0 below.
  if (!std::isfinite(rw) || !std::isfinite(rh)) throw StateError(QStringLiteral("框选区域尺寸无效"));

  progress->set(0.18, QStringLiteral("正在识别框选区域人脸…"));
  bridge::OgpImportPipelineImageInput input;
  input.path = cropPath.toStdString();
  input.sourceWidth = std::uint32_t(std::max(0.0, rw));
  input.sourceHeight = std::uint32_t(std::max(0.0, rh));
  // The false leaves closed-eye detection out of this pass; the eye check near the end does it
  // once the faces are stored.
  QFuture<bridge::OgpImportImageProgress> stream =
      services_.groupPhoto->runImportPipelineBatch({input}, false, kManualFaceDetectSetting);
  QFuture<bool> following = followManualFaceProgress(stream, cancelled, [progress](const auto& item) {
    QString label = QString::fromStdString(item.message).trimmed();
    if (label.isEmpty()) {
      label = item.stage == "queued" ? QStringLiteral("排队等待…") : QStringLiteral("正在识别框选区域人脸…");
    }
    // Maps the pipeline's 0..1 onto 0.18..0.40, so half done shows as 0.29.
    progress->set(0.18 + 0.22 * std::clamp(item.fraction, 0.0, 1.0), label);
  });
  co_await following;
  // Asks the flag rather than the awaited value, so a cancel that came after the last item counts
  // too.
  if (cancelled()) {
    progress->close(QStringLiteral("已取消"));
    co_return;
  }

  // The stream carries progress alone; the faces come from this separate call once it has ended.
  QFuture<bridge::OgpImportPipelineBatchOutput> taking = services_.groupPhoto->takeImportPipelineBatchResult();
  const bridge::OgpImportPipelineBatchOutput output = co_await taking;
  if (output.imageResults.empty() || output.imageResults.front().faces.empty()) {
    notice(OgpNotice::Severity::warning, hint, QStringLiteral("框选区域内未检测到人脸"));
    co_return;
  }
  const bridge::ImageFaceResult& found = output.imageResults.front();

  QFuture<QList<OgpFaceModel>> reading = detail_.facesOnImage(imageId);
  const QList<OgpFaceModel> current = co_await reading;
  std::vector<GprFaceRect> known;
  for (const OgpFaceModel& f : current) known.push_back({f.x, f.y, f.width, f.height});
  bridge::ImageFaceResult kept;
  // The photo's own path, not the crop's, because the boxes below are in the photo's pixels.
  kept.path = image->path.toStdString();
  int skipped = 0;
  for (size_t j = 0; j < found.faces.size(); ++j) {
    const bridge::FaceDetection& d = found.faces[j];
    const bridge::FaceBox box = ogpMapBoxFromCrop(d.box, crop);
    const double cx = box.x + box.width / 2.0, cy = box.y + box.height / 2.0;
    // The centre decides, so a face that sticks out over the frame's edge still counts. The right
    // and bottom edges are exclusive.
    if (cx < frame.left() || cx >= frame.right() || cy < frame.top() || cy >= frame.bottom()) continue;
    if (gprGroupFaceBoxSuppressedByList(known, box.x, box.y, box.width, box.height)) {
      ++skipped;
      continue;
    }
    // An accepted face joins the known ones at once, so a second detection of it in the same crop
    // counts as a repeat.
    known.push_back({box.x, box.y, box.width, box.height});
    bridge::FaceDetection added;
    added.box = box;
    added.score = d.score;
    added.landmarks = ogpMapLandmarkFromCrop(d.landmarks, crop);
    kept.faces.push_back(added);
    // Faces and embeddings are matched by index, so a face without an embedding gets an empty one
    // to keep the lists in step.
    kept.embeddings.push_back(j < found.embeddings.size() ? found.embeddings[j] : std::vector<float>());
  }
  if (kept.faces.empty()) {
    notice(OgpNotice::Severity::warning, hint,
           skipped == 0 ? QStringLiteral("框选区域内未检测到可添加的人脸") : QStringLiteral("检测到的人脸均与已有记录重复"));
    co_return;
  }

  progress->set(0.42, QStringLiteral("正在写入人脸…"));
  // The flag is not asked between here and the regrouping, so a cancel in this stretch still
  // leaves the new faces stored.
  QFuture<bridge::ImageFaceResult> enriching = services_.groupPhoto->enrichWithLandmarks106(kept);
  const bridge::ImageFaceResult enriched = co_await enriching;
  const QString photoPath = image->path;
  // Works on copies. The rows go in without a cluster, and the regrouping below assigns one.
  QFuture<void> storing = detail_.database().runWrite([photoPath, enriched, projectId](SqliteConnection& c) {
    OgpClusterRepository::insertOgpFacesFromImageResultUnclustered(c, photoPath, enriched, projectId);
  });
  co_await storing;
  // The cached list of this photo lacks the new rows.
  detail_.dropCachedFaces(imageId);

  progress->set(0.46, QStringLiteral("正在重新整理人物分组…"));
  OgpReclusterCallbacks callbacks;
  callbacks.isCancelled = cancelled;
  callbacks.onProgress = [this, progress](double f, const QString& m) {
    // Regrouping fills 0.46..0.94, so half done shows as 0.70. The flag keeps late progress from
    // replacing the text after a cancel.
    if (!cancel_requested_) progress->set(0.46 + 0.48 * std::clamp(f, 0.0, 1.0), m);
  };
  QFuture<bool> reclustering = reclusterFromCachedFaces(detail_.database(), *services_.faces, projectId, callbacks);
  const bool regrouped = co_await reclustering;
  // Asked before the result, so that a regrouping stopped by the user is not reported as a failed
  // one.
  if (cancelled()) {
    progress->close(QStringLiteral("已取消"));
    co_return;
  }
  if (!regrouped) {
    notice(OgpNotice::Severity::warning, hint, QStringLiteral("人脸已添加，但人物分组失败，请稍后重试或重新导入照片"));
    co_return;
  }

  progress->set(0.94, QStringLiteral("正在检测眼睛状态…"));
  QFuture<bool> eyeCheck = eyes_.detectClosedEyeForImage(imageId, [this, progress](double f, const QString& m) {
    if (!cancel_requested_) {
      // Ends at 0.99; the full bar is left to close().
      progress->set(0.94 + 0.05 * std::clamp(f, 0.0, 1.0), m.isEmpty() ? QStringLiteral("正在检测眼睛状态…") : m);
    }
  });
  co_await eyeCheck;
  if (cancelled()) {
    progress->close(QStringLiteral("已取消"));
    co_return;
  }

  QFuture<std::optional<OgpProject>> reloading = detail_.database().read(
      [projectId](SqliteConnection& c) { return OgpProjectRepository::getProject(c, projectId); });
  const std::optional<OgpProject> project = co_await reloading;
  // If the row is gone, the controller keeps the project it has. Caches and replacement state are
  // renewed before the event goes out, so its listeners find the new faces.
  if (project) detail_.setProject(*project);
  detail_.clearFaceCache();
  QFuture<void> replacementState = detail_.loadReplacementState();
  co_await replacementState;
  bus().emitEvent(QString::fromLatin1(events::kOgpProjectUpdated), projectId);
  emit detail_.changed();
  QString done = QStringLiteral("已添加 %1 个人脸并完成人物分组").arg(enriched.faces.size());
  if (skipped >= 1) done += QStringLiteral("，已跳过 %1 个重复").arg(skipped);
  notice(OgpNotice::Severity::info, QStringLiteral("成功"), done);
}

}  // namespace zv::ogp

#include "moc_ogp_manual_face_addition.cpp"
