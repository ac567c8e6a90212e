/*
 * Finds out which faces have shut eyes, stores the result and picks the photo with the fewest
 * defects. The single-photo check and the project-wide batch follow the same path: gather faces,
 * hand their boxes to the engine, follow its progress stream, then await the result, write it and
 * discard cached faces. Both work through the detail controller's database and face cache, so a
 * cache entry has to go once its rows have changed. The public methods start coroutines, and
 * engine or write errors become a notice and a false result instead of reaching the caller.
 */
#include "controller/optimal_group_photo/ogp_detail_eye_check.h"

#include <QCoreApplication>
#include <QDebug>
#include <QFileInfo>
#include <QFutureWatcher>
#include <QPromise>

#include <algorithm>

#include "controller/optimal_group_photo/ogp_project_detail_controller.h"
#include "data/database.h"
#include "data/optimal_group_photo/ogp_baked_repository.h"
#include "data/optimal_group_photo/ogp_cluster_repository.h"
#include "data/optimal_group_photo/ogp_image_repository.h"
#include "service/errors/ai_engine_error.h"
#include "service/errors/error_format.h"
#include "service/model/model_init_manager.h"
#include "service/native/eye_detection_service.h"
#include "service/optimal_group_photo/ogp_face_mark_issue.h"
#include "utils/data_errors.h"

namespace zv::ogp {
namespace {

constexpr const char* kEyeCheckModule = "optimal_group_photo";

// Engine fractions come as 0..1 or as percentages.
double eyeCheckFraction(double f) { return std::clamp(f > 1 ? f / 100.0 : f, 0.0, 1.0); }

// Feeds each progress item of the stream to onItem as it arrives. True when
// the stream ended; false as soon as isCancelled holds at an item (the run
// goes on in the engine, nobody listens any more). A failed stream also
// ends true: its error reaches the caller through the run's result.
QFuture<bool> followEyeProgress(const QFuture<bridge::ClusterProgress>& stream, std::function<bool()> isCancelled,
                                std::function<void(const bridge::ClusterProgress&)> onItem) {
  // Shared, because the copies of settle held by both connections must complete the same promise.
  auto promise = std::make_shared<QPromise<bool>>();
  promise->start();
  auto* watcher = new QFutureWatcher<bridge::ClusterProgress>();
  // Moved to the application's thread before the future is set, so that items are delivered by its
  // event loop whichever thread started the run.
  watcher->moveToThread(QCoreApplication::instance()->thread());
  auto done = std::make_shared<bool>(false);
  // Settles once: a cancel at an item may be followed by the stream's finished signal, and a
  // second finish must not touch the promise. The watcher is deleted later because this runs
  // inside one of its own signals.
  auto settle = [promise, done, watcher](bool value) {
    if (*done) return;
    *done = true;
    promise->addResult(value);
    promise->finish();
    watcher->disconnect();
    watcher->deleteLater();
  };
  // The range is half open: begin 0 and end 2 handle items 0 and 1. Cancellation is looked at
  // before an item is passed on, so between items a cancel goes unnoticed until the next one
  // arrives or the stream ends.
  QObject::connect(watcher, &QFutureWatcherBase::resultsReadyAt, watcher,
                   [watcher, isCancelled, onItem, settle, done](int begin, int end) {
                     for (int i = begin; i < end && !*done; ++i) {
                       if (isCancelled && isCancelled()) {
                         settle(false);
                         return;
                       }
                       onItem(watcher->resultAt(i));
                     }
                   });
  QObject::connect(watcher, &QFutureWatcherBase::finished, watcher, [settle] { settle(true); });
  // Set after the connections are made, so that a stream which already has results or has ended is
  // still reported.
  watcher->setFuture(stream);
  return promise->future();
}

// A message of nothing but spaces also gives way to the fallback.
QString eyeProgressMessage(const bridge::ClusterProgress& item, const QString& fallback) {
  const QString text = QString::fromStdString(item.message).trimmed();
  return text.isEmpty() ? fallback : text;
}

// Unknown values keep their place as empty entries, because the values are matched to faces by
// position.
QList<std::optional<double>> eyeOpennessOf(const std::vector<std::optional<float>>& values) {
  QList<std::optional<double>> out;
  for (const std::optional<float>& v : values) out << (v ? std::optional<double>(*v) : std::nullopt);
  return out;
}

QList<bool> eyeClosedFlagsOf(const std::vector<bool>& flags) { return QList<bool>(flags.begin(), flags.end()); }

FaceBox eyeBoxOf(const OgpFaceModel& f) { return {float(f.x), float(f.y), float(f.width), float(f.height)}; }

}  // namespace

OgpDetailEyeCheck::OgpDetailEyeCheck(OgpProjectDetailController& detail, OgpEyeCheckServices services,
                                     QObject* parent)
    : QObject(parent), detail_(detail), services_(std::move(services)) {}

bool OgpDetailEyeCheck::modelsReady() const {
  return services_.basicModelsReady ? services_.basicModelsReady() : ModelInitManager::instance().modelsReady();
}

// Without an injected factory, each call makes a new service.
std::shared_ptr<EyeDetectionService> OgpDetailEyeCheck::eyeService() const {
  return services_.eyes ? services_.eyes() : std::make_shared<EyeDetectionService>();
}

void OgpDetailEyeCheck::notice(const OgpNotice& n) const {
  if (services_.showNotice) services_.showNotice(n);
}

// Rethrows the stored error to learn its type. The engine's own user message is preferred to the
// general error format, and something that is not a std::exception gets the generic text.
// Inference failures are also tracked.
void OgpDetailEyeCheck::reportEyeFailure(const std::exception_ptr& error) const {
  QString shown;
  try {
    std::rethrow_exception(error);
  } catch (const std::exception& e) {
    qWarning().noquote() << QStringLiteral("OGP closed-eye check failed: ") + errorText(e);
    if (isAiEngineInferenceFailed(e)) trackAiEngineError(e, QString::fromLatin1(kEyeCheckModule));
    const std::optional<QString> engineText = extractAiEngineUserMessage(e);
    shown = engineText ? QStringLiteral("闭眼检测失败：") + *engineText : formatUserError(QStringLiteral("闭眼检测失败："), e);
  } catch (...) {
    shown = QStringLiteral("闭眼检测失败：") + QString::fromUtf8(kGenericErrorText);
  }
  notice({OgpNotice::Severity::warning, QStringLiteral("提示"), shown});
}

QFuture<void> OgpDetailEyeCheck::refreshLeastDefectImage(bool selectLeastDefect) {
  return runRefreshLeastDefect(selectLeastDefect);
}

AsyncTask<void> OgpDetailEyeCheck::runRefreshLeastDefect(bool selectLeastDefect) {
  if (!detail_.project().isClustered || detail_.images().isEmpty()) {
    least_defect_image_id_.reset();
  } else {
    QFuture<QHash<qint64, QList<OgpFaceModel>>> loading = detail_.loadAllFacesByImageId();
    const QHash<qint64, QList<OgpFaceModel>> byImage = co_await loading;
    const std::optional<OgpImageModel> picked = ogpPickLeastDefectImage(byImage, detail_.images());
    least_defect_image_id_ = picked ? std::optional<qint64>(picked->id) : std::nullopt;
    if (selectLeastDefect && picked) {
      // The list is asked for again after the wait, since it may have changed meanwhile; a picked
      // photo that is no longer in it leaves the selection alone.
      const QList<OgpImageModel>& images = detail_.images();
      const auto it = std::find_if(images.begin(), images.end(),
                                   [&](const OgpImageModel& m) { return m.id == picked->id; });
      const int index = int(it - images.begin());
      // When the picked photo is already selected, the multi-selection and the clone source are
      // kept. Otherwise both are cleared before the warm-ups start for the new selection.
      if (it != images.end() && index != detail_.selectedIndex()) {
        detail_.setSelectedIndex(index);
        detail_.setMultiSelectedIndices({});
        detail_.setCloneStampSource(std::nullopt);
        detail_.startSelectedWarmups();
      }
    }
  }
  // Sent on both paths, so listeners also learn that there is no least-defect photo any more.
  emit detail_.changed();
}

QFuture<bool> OgpDetailEyeCheck::detectClosedEyeForImage(qint64 imageId, Progress onProgress) {
  return runDetectForImage(imageId, std::move(onProgress));
}

AsyncTask<bool> OgpDetailEyeCheck::runDetectForImage(qint64 imageId, Progress onProgress) {
  if (!modelsReady()) {
    notice({OgpNotice::Severity::warning, QStringLiteral("提示"), QStringLiteral("识别功能还未就绪，请稍后再试")});
    co_return false;
  }
  QFuture<std::optional<OgpImageModel>> resolving = detail_.resolveImage(imageId);
  const std::optional<OgpImageModel> image = co_await resolving;
  if (!image) co_return false;
  QFuture<QList<OgpFaceModel>> reading = detail_.facesOnImage(imageId);
  const QList<OgpFaceModel> faces = co_await reading;
  // Only faces without a stored openness are analysed. The engine's answers come back in the order
  // of these boxes, so the same list has to be used to build the updates.
  QList<OgpFaceModel> pending;
  for (const OgpFaceModel& f : faces) {
    if (!f.minEyeOpenProb) pending << f;
  }
  // Nothing to analyse counts as success, without progress, a write or a changed signal.
  if (pending.isEmpty()) co_return true;
  const QString path = detail_.workBaseAbsPathFor(*image);
  QList<FaceBox> boxes;
  for (const OgpFaceModel& f : pending) boxes << eyeBoxOf(f);
  const QString fallback = QStringLiteral("正在检测闭眼…");
  if (onProgress) onProgress(0.08, fallback);

  std::exception_ptr failure;
  try {
    const EyeRun<EyeStateWithFaceMinOpenResult> run = eyeService()->detectClosedEyesForFaceBoxes(path, boxes);
    QFuture<bool> following = followEyeProgress(run.progress, {}, [onProgress, fallback](const auto& item) {
      // The engine's part fills 0.08 to 0.98: a fraction of 0.5, or 50 given as a percentage,
      // shows as 0.53. The last step to 1.0 waits for the write.
      if (onProgress) onProgress(0.08 + 0.9 * eyeCheckFraction(item.fraction), eyeProgressMessage(item, fallback));
    });
    co_await following;
    QFuture<EyeStateWithFaceMinOpenResult> taking = run.result;
    // An engine failure is thrown here and not at the progress wait, which ends normally for a
    // failed stream.
    const EyeStateWithFaceMinOpenResult result = co_await taking;
    const QList<OgpEyeStatusUpdate> updates = ogpBuildEyeStatusUpdates(eyeClosedFlagsOf(result.faceClosedEyes), pending,
                                                                       eyeOpennessOf(result.faceMinEyeOpen));
    if (!updates.isEmpty()) {
      // Baked faces live in a table of their own, so this decides which repository the updates go
      // to.
      QFuture<bool> bakedCheck = detail_.imageUsesBakedFaces(imageId);
      const bool baked = co_await bakedCheck;
      QFuture<void> writing = detail_.database().runWrite([updates, baked](SqliteConnection& c) {
        if (baked) {
          OgpBakedFaceRepository::updateFacesEyeStatusBatch(c, updates);
        } else {
          OgpClusterRepository::updateFacesEyeStatusBatch(c, updates);
        }
      });
      co_await writing;
    }
  } catch (...) {
    failure = std::current_exception();
  }
  if (failure) {
    reportEyeFailure(failure);
    co_return false;
  }
  // The cached faces go before the signal, so that a listener reading them again gets the new eye
  // state.
  detail_.dropCachedFaces(imageId);
  if (onProgress) onProgress(1.0, QStringLiteral("闭眼检测完成"));
  emit detail_.changed();
  co_return true;
}

QFuture<bool> OgpDetailEyeCheck::ensureClosedEyeBatchForAutoBest(std::function<bool()> isCancelled,
                                                                  Progress onProgress) {
  return runBatch(std::move(isCancelled), std::move(onProgress));
}

// Returns false when the models are not ready, on a cancel and on a failure, but shows a notice
// only for the failure. Photos without pending eyes are skipped, and a project with none pending
// succeeds without calling the engine.
AsyncTask<bool> OgpDetailEyeCheck::runBatch(std::function<bool()> isCancelled, Progress onProgress) {
  auto report = [&onProgress](double f, const QString& m) {
    if (onProgress) onProgress(f, m);
  };
  auto cancelled = [&isCancelled] { return isCancelled && isCancelled(); };
  if (!modelsReady()) co_return false;
  report(0, QStringLiteral("正在检查闭眼状态…"));
  const qint64 projectId = detail_.project().id;
  QFuture<QList<OgpImageModel>> listing = detail_.database().read(
      [projectId](SqliteConnection& c) { return OgpImageRepository::getProjectImages(c, projectId); });
  const QList<OgpImageModel> images = co_await listing;
  if (images.isEmpty()) {
    report(1, QString());
    co_return true;
  }
  QList<OgpEyeBatchInput> inputs;
  // Results are matched to photos by path and not by order, so the key has to be the same absolute
  // path the engine is given.
  QHash<QString, QList<OgpFaceModel>> facesByPath;
  for (const OgpImageModel& image : images) {
    if (cancelled()) co_return false;
    QList<OgpFaceModel> faces;
    const auto cached = detail_.faceCache().constFind(image.id);
    // A cached entry is usable if it holds source faces, judged by its first face; an empty one
    // counts too. A baked entry is passed over and the source rows are read, because the batch
    // analyses the source file and writes to the source table.
    const bool cachedSource = cached != detail_.faceCache().cend() &&
                              (cached->isEmpty() || !cached->first().isBakedFace);
    if (cachedSource) {
      faces = *cached;
    } else {
      const qint64 imageId = image.id;
      QFuture<QList<OgpFaceModel>> reading = detail_.database().read(
          [imageId](SqliteConnection& c) { return OgpClusterRepository::getFacesForImage(c, imageId); });
      faces = co_await reading;
      // A baked photo's entry must hold its baked rows, which the screen shows.
      if (!detail_.imageIdsWithBakedBase().contains(image.id)) detail_.cacheFaces(image.id, faces);
    }
    if (!ogpImageNeedsClosedEyeDetection(faces)) continue;
    const QString path = QFileInfo(image.path).absoluteFilePath();
    OgpEyeBatchInput input;
    input.path = path.toStdString();
    // Unlike the single-photo check, this sends every face of the photo, including those that
    // already have a value.
    for (const OgpFaceModel& f : faces) input.faceBoxes.push_back(eyeBoxOf(f));
    inputs << input;
    facesByPath.insert(path, faces);
  }
  if (inputs.isEmpty()) {
    report(1, QStringLiteral("已就绪"));
    co_return true;
  }

  std::exception_ptr failure;
  bool stopped = false;
  try {
    const EyeRun<std::vector<OgpEyeBatchOutput>> run = eyeService()->detectClosedEyesForPhotos(inputs);
    const QString fallback = QStringLiteral("正在检查闭眼");
    // Holding report by reference relies on this coroutine staying suspended until the follower
    // settles, after which no item is delivered.
    QFuture<bool> following = followEyeProgress(run.progress, isCancelled, [&report, fallback](const auto& item) {
      report(eyeCheckFraction(item.fraction), eyeProgressMessage(item, fallback));
    });
    const bool ended = co_await following;
    // The second test catches a cancel that came after the last item, when the stream still ended
    // normally; the result is then neither awaited nor stored.
    if (!ended || cancelled()) {
      stopped = true;
    } else {
      QFuture<std::vector<OgpEyeBatchOutput>> taking = run.result;
      const std::vector<OgpEyeBatchOutput> outputs = co_await taking;
      QList<OgpEyeStatusUpdate> updates;
      for (const OgpEyeBatchOutput& out : outputs) {
        const QList<OgpFaceModel> faces = facesByPath.value(QString::fromStdString(out.path));
        // A path that was not among the inputs yields an empty list and is skipped.
        if (faces.isEmpty()) continue;
        updates << ogpBuildEyeStatusUpdates(eyeClosedFlagsOf(out.faceClosedEyes), faces,
                                            eyeOpennessOf(out.faceMinEyeOpen));
      }
      if (!updates.isEmpty()) {
        // The updates of all photos go into one write, and the whole cache is cleared after it, as
        // several photos may have changed.
        QFuture<void> writing = detail_.database().runWrite(
            [updates](SqliteConnection& c) { OgpClusterRepository::updateFacesEyeStatusBatch(c, updates); });
        co_await writing;
        detail_.clearFaceCache();
      }
    }
  } catch (...) {
    failure = std::current_exception();
  }
  if (stopped) co_return false;
  if (failure) {
    reportEyeFailure(failure);
    co_return false;
  }
  report(1, QStringLiteral("闭眼检查完成"));
  co_return true;
}

}  // namespace zv::ogp

#include "moc_ogp_detail_eye_check.cpp"
