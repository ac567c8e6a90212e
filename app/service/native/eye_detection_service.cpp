/*
 * Loads the eye-state model on demand and runs eye checks through the engine's queues. A load
 * resolves the model's path and hands it to the engine, while the static loaded flag and pending
 * future let short-lived instances share the outcome. A check pairs a run with its take in one
 * queue unit and returns two futures, one for progress and one for the result. The checks do not
 * load the model themselves, so ensureModelLoaded has to complete before them.
 */
#include "eye_detection_service.h"

#include "engine_run_queue.h"

#include "service/model/async_task.h"
#include "service/model/model_paths.h"
#include "system_operations.h"

bool EyeDetectionService::loaded_ = false;
std::optional<QFuture<void>> EyeDetectionService::pending_;

namespace {

zv::AsyncTask<void> resolveAndLoad() {
  const QString file = QString::fromLatin1(EyeDetectionService::kModelFile);
  const QString path = co_await zv::ModelPaths::resolveModelFile(file);
  co_await loadModel(QString::fromLatin1(EyeDetectionService::kModelId), path, file);
}

// One unit of the slot's queue: the run, then its take. A run that failed
// stored nothing, so its own error (a decode failure, a missing model) is
// the result rather than the empty slot's text.
template <typename R>
EyeRun<R> runAndTake(zv::EngineRunQueue& queue, std::function<QFuture<zv::bridge::ClusterProgress>()> start,
                     std::function<QFuture<R>()> take) {
  // Shared because the start step stores the run's future here and the take step later reads it to
  // learn whether the run failed.
  auto stream = std::make_shared<QFuture<zv::bridge::ClusterProgress>>();
  auto result = std::make_shared<QPromise<R>>();
  auto progress = zv::runThenTake<zv::bridge::ClusterProgress, R>(
      queue,
      [stream, start = std::move(start)] {
        *stream = start();
        return *stream;
      },
      [stream, take = std::move(take)]() -> QFuture<R> {
        try {
          // Rethrows the run's exception, if any, so take() is not called after a failed run.
          stream->waitForFinished();
        } catch (...) {
          return QtFuture::makeExceptionalFuture<R>(std::current_exception());
        }
        return take();
      },
      result);
  return {progress, result->future()};
}

}  // namespace

QFuture<void> EyeDetectionService::loadModelInternal() { return resolveAndLoad(); }

QFuture<void> EyeDetectionService::ensureModelLoaded() {
  if (loaded_) return QtFuture::makeReadyFuture();
  if (pending_) return *pending_;
  // Captures nothing: the coroutine can outlive this closure, and its by-value parameter lives on
  // in the coroutine frame.
  auto settle = [](QFuture<void> load) -> zv::AsyncTask<void> {
    try {
      co_await load;
    } catch (...) {
      // Cleared before the rethrow, so a caller that reacts to the failure can already start a new
      // load.
      pending_.reset();
      throw;
    }
    pending_.reset();
    loaded_ = true;
  };
  QFuture<void> tracked = settle(loadModelInternal());
  // A load that was already over has settled above; only a running one is shared.
  if (!tracked.isFinished()) pending_ = tracked;
  return tracked;
}

EyeRun<EyeStateWithFaceMinOpenResult> EyeDetectionService::detectClosedEyesForFaceBoxes(const QString& imagePath,
                                                                                        const QList<FaceBox>& boxes) {
  return runAndTake<EyeStateWithFaceMinOpenResult>(
      zv::eyeResultQueue(), [imagePath, boxes] { return detectEyeStateAndMinOpenForFaceBboxesWithProgress(imagePath, boxes); },
      &takeEyeStateDetectionResultForFaceBoxes);
}

EyeRun<std::vector<OgpEyeBatchOutput>> EyeDetectionService::detectClosedEyesForPhotos(
    const QList<OgpEyeBatchInput>& images) {
  return runAndTake<std::vector<OgpEyeBatchOutput>>(
      zv::eyeBatchQueue(), [images] { return detectOgpEyeStateBatchWithProgress(images); }, &takeOgpEyeStateBatchResult);
}

void EyeDetectionService::resetForTesting() {
  loaded_ = false;
  pending_.reset();
}
