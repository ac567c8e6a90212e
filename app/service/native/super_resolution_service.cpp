/*
 * Loads one of two model files and runs photo enlargements one behind another on a shared queue.
 * superResolveImage hands the queue a step that starts the engine's progress stream, a step that
 * takes the outcome text, and a promise for that text. Progress reaches the caller through a
 * watcher, while the text passes through outcomeOf, which turns a marked text into an exception.
 * Enlarging loads no model itself, so ensureModelLoaded has to come first for the same scale.
 */
#include "super_resolution_service.h"

#include <QFutureWatcher>
#include <QPromise>

#include <algorithm>
#include <memory>

#include "engine_errors.h"
#include "engine_run_queue.h"
#include "service/model/async_task.h"
#include "service/model/feature_model_check.h"
#include "service/model/model_paths.h"
#include "super_resolution_operations.h"
#include "system_operations.h"

namespace {

// The relative file name is used twice: to find the path on disk and as the entry name given to
// the engine. The path has to be resolved before the load can start.
zv::AsyncTask<void> loadSuperResolutionModel(int scale) {
  const QString file = SuperResolutionService::relativeModelFile(scale);
  const QString path = co_await zv::ModelPaths::resolveModelFile(file);
  co_await loadModel(QStringLiteral("super_resolution"), path, file);
}

}  // namespace

QFuture<zv::ModelCheckResult> SuperResolutionService::checkRealEsrGanModels(zv::ModelEngine& engine) {
  return zv::checkSuperResolutionModels(engine);
}

QFuture<void> SuperResolutionService::ensureModelLoaded(int scale) { return loadSuperResolutionModel(scale); }

QFuture<QString> SuperResolutionService::superResolveImage(const QString& inputPath, Progress onProgress,
                                                           const QString& outputPath, int scale) {
  // Shared with the queue, because the promise is fulfilled after this function has returned.
  auto result = std::make_shared<QPromise<QString>>();
  // Captures copies, since the queue may start the step after the caller's strings are gone. The
  // max keeps a negative scale from wrapping: -1 would become 4294967295 as quint32, and 0 is sent
  // instead.
  auto run = [inputPath, outputPath, scale] {
    return superResolveImageWithProgress(inputPath, outputPath, quint32(std::max(scale, 0)), kQuality);
  };
  auto take = [] { return takeSuperResolveImageResult(); };
  QFuture<zv::bridge::ClusterProgress> progress = zv::runThenTake<zv::bridge::ClusterProgress, QString>(
      zv::superResolutionQueue(), run, take, result);
  if (onProgress) {
    auto* watcher = new QFutureWatcher<zv::bridge::ClusterProgress>(zv::engine_run_queue_detail::loopContext());
    // Both signals are connected before setFuture, so results that are already there are still
    // reported. The range excludes its end: from 0 to 3 delivers results 0, 1 and 2.
    QObject::connect(watcher, &QFutureWatcher<zv::bridge::ClusterProgress>::resultsReadyAt, watcher,
                     [watcher, onProgress](int from, int to) {
                       for (int i = from; i < to; ++i) {
                         const zv::bridge::ClusterProgress p = watcher->future().resultAt(i);
                         onProgress(progressFraction(p.fraction), QString::fromStdString(p.message));
                       }
                     });
    // The watcher deletes itself once the stream finishes, which also happens when the run fails.
    QObject::connect(watcher, &QFutureWatcher<zv::bridge::ClusterProgress>::finished, watcher, &QObject::deleteLater);
    watcher->setFuture(progress);
  }
  // outcomeOf runs only when a text arrived; a failed run passes its exception straight to the
  // returned future. An exception thrown by outcomeOf becomes that future's failure.
  return result->future().then(&outcomeOf);
}

QFuture<QString> SuperResolutionService::releaseEngine() { return releaseSuperResolution(); }

QString SuperResolutionService::relativeModelFile(int scale) {
  return scale == 2 ? QStringLiteral("real_esrgan/RealESRGAN_x2.onnx") : QStringLiteral("real_esrgan/RealESRGAN_x4.onnx");
}

double SuperResolutionService::progressFraction(double fraction) {
  // Exactly 1.0 counts as a fraction, so it means complete. 45 becomes 0.45, and 150 becomes 1.5
  // and is then clamped to 1.
  const double f = fraction > 1.0 ? fraction / 100.0 : fraction;
  return std::clamp(f, 0.0, 1.0);
}

QString SuperResolutionService::outcomeOf(const QString& taken) {
  const QString marker = QString::fromLatin1(kErrorMarker);
  // Only a marker at the very start counts. It ends with a line break, so cutting it off leaves
  // the bare error text.
  if (taken.startsWith(marker)) throw EngineException(taken.mid(marker.size()));
  return taken;
}
