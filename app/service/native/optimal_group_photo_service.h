#pragma once

// The engine's group-photo import pipeline, fused previews and exports from
// the application's side.
//
// A batch returns its progress stream at once; its output is taken from the
// engine right after the stream ends, inside one queued unit (see
// engine_run_queue.h), and kept by this instance until takeImportPipelineBatchResult
// hands it over, so one batch can never be handed another's output. The
// preview and export runs go through runOgpSlotUnit for the same reason.
// Engine failures pass on unchanged (EngineException with the engine's text).

#include <QByteArray>
#include <QFuture>
#include <QString>

#include <functional>
#include <memory>
#include <vector>

#include "engine_run_queue.h"
#include "zorvik/bridge/records.hpp"

namespace zv {

using OgpImportImageProgress = zv::bridge::OgpImportImageProgress;
using OgpImportPipelineImageInput = zv::bridge::OgpImportPipelineImageInput;
using OgpImportPipelineBatchOutput = zv::bridge::OgpImportPipelineBatchOutput;
using OgpFusionComposeStep = zv::bridge::OgpFusionComposeStep;

// (fraction 0..1, the engine's message).
using OgpProgressCallback = std::function<void(double, const QString&)>;

// The engine's group-photo result slots: a run fills one, a take empties it.
// Both are shared by the whole process.
enum class OgpResultSlot { preview, exportBatch };

EngineRunQueue& ogpResultSlotQueue(OgpResultSlot slot);

// The engine's progress fraction for a callback: a value above 1 is a
// percentage; then clamped to 0..1, not-a-number giving 1.
double ogpRelayedFraction(double engineFraction);

// Calls onProgress with each item of `progress` as it arrives.
void relayOgpProgress(const QFuture<bridge::ClusterProgress>& progress, OgpProgressCallback onProgress);

// Runs `run` (a streaming operation that fills `slot`) and then `take` as one
// unit of the slot's queue, so that no other run or take of the slot comes
// between them and overlapping callers each get their own result. Progress
// items reach onProgress (may be empty) relayed; the result is the take's
// value, or the run's failure when the take fails too.
template <typename R>
QFuture<R> runOgpSlotUnit(OgpResultSlot slot, std::function<QFuture<bridge::ClusterProgress>()> run,
                          OgpProgressCallback onProgress, std::function<QFuture<R>()> take) {
  auto result = std::make_shared<QPromise<R>>();
  const QFuture<bridge::ClusterProgress> progress = runThenTake<bridge::ClusterProgress, R>(
      ogpResultSlotQueue(slot), std::move(run), std::move(take), result);
  if (onProgress) relayOgpProgress(progress, std::move(onProgress));
  return result->future();
}

// Methods are virtual so that a test can hand in its own.
class OptimalGroupPhotoService {
 public:
  OptimalGroupPhotoService();
  virtual ~OptimalGroupPhotoService();
  OptimalGroupPhotoService(const OptimalGroupPhotoService&) = default;
  OptimalGroupPhotoService& operator=(const OptimalGroupPhotoService&) = default;

  // Detection, landmarks, optional eye state and embeddings of every input,
  // one stream item per step of a photo; "completed" or "failed" ends one.
  // An input with a working path is decoded (camera RAW) into a JPEG there
  // first, unless that file exists. `number`: 0.4 for an import.
  virtual QFuture<OgpImportImageProgress> runImportPipelineBatch(const std::vector<OgpImportPipelineImageInput>& inputs,
                                                                 bool detectClosedEyes, double number);
  // This instance's last batch output, once; with none pending, the engine's
  // kept output, which fails when there is none.
  virtual QFuture<OgpImportPipelineBatchOutput> takeImportPipelineBatchResult();
  // Marks every running import task cancelled; how many there were. Not
  // queued, so that it reaches the batch the queue waits on.
  virtual QFuture<quint64> cancelImportTasks();
  virtual QFuture<void> warmupImportModels();
  // The result with 106 points added to every face that lacks them.
  virtual QFuture<bridge::ImageFaceResult> enrichWithLandmarks106(const bridge::ImageFaceResult& result);
  // Decodes the photo's preview base into the engine's cache; fails when
  // the file is missing.
  virtual QFuture<void> warmPreviewBase(const QString& path);
  virtual QFuture<void> clearPreviewBaseCache();

  // The base with the steps fused in order, as packed RGBA in preview size.
  // A failed composition fails with the engine's text.
  virtual QFuture<QByteArray> composeFusionTimelinePreviewWithProgress(const QString& basePath,
                                                                       OgpProgressCallback onProgress,
                                                                       const std::vector<OgpFusionComposeStep>& steps);
  // Writes packed RGBA as a JPEG of quality 95 at `path`, replacing the file;
  // the engine's "Saved". A packed picture that does not hold its own size
  // fails (EngineStateError) before the engine is asked.
  virtual QFuture<QString> savePreviewRgbaAsJpeg(const QString& path, const QByteArray& rgba);
  // The JPEG at `path` as packed RGBA, its long side within the preview size
  // of a width × height working base.
  virtual QFuture<QByteArray> loadFusedPreviewJpegToPacked(const QString& path, quint32 width, quint32 height);

 private:
  struct Results;
  std::shared_ptr<Results> results_;
};

}  // namespace zv
