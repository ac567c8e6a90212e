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
#include <QStringList>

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

  // ---- Exports and strokes ----
  using ExportProgress = OgpProgressCallback;
  // The timeline composed at full size into a JPEG at `outputPath`; maxSide
  // 0 keeps the base's size, quality 1..100. Completes once the file is
  // written.
  virtual QFuture<void> composeFusionTimelineExportToJpeg(const QString& basePath,
                                                          const std::vector<bridge::OgpFusionComposeStep>& steps,
                                                          const QString& outputPath, quint32 maxSide, quint32 quality,
                                                          ExportProgress onProgress);
  // A layered PSD of the base with one group per replacement (layer names
  // in the same order), the strokes replayed in it. Strokes are in preview
  // pixels of a preview of the given size. The engine's outcome text is
  // taken right after the run, as one unit with it; an outcome carrying the
  // export error marker fails with an EngineException of the text after it.
  virtual QFuture<QString> exportLayeredPsd(const QString& basePath, const std::vector<bridge::OgpReplaceOp>& replaceOps,
                                            const QStringList& layerNames, const QString& outputPath, quint32 maxSide,
                                            const std::vector<bridge::OgpCloneStampStroke>& strokes,
                                            double previewWidth, double previewHeight,
                                            const std::vector<bridge::OgpFusionComposeStep>& steps,
                                            ExportProgress onProgress);
  // A material pack of the base into `outputFolder` (the engine names its
  // files), with the AI edits laid over as they were made; outcome as for
  // the layered export, through the same engine slot.
  virtual QFuture<QString> exportMaterialPack(const QString& basePath, const std::vector<bridge::OgpReplaceOp>& replaceOps,
                                              const QStringList& layerNames, const QString& outputFolder,
                                              quint32 maxSide, double previewWidth, double previewHeight,
                                              const std::vector<bridge::OgpAiInpaintPriorEdit>& priorEdits,
                                              ExportProgress onProgress);
  // Paints the strokes onto `inputPath` and writes `outputPath` (quality
  // clamped to 1..100); the reference image is where clone strokes sample
  // and restore strokes read. Returns the output path.
  virtual QFuture<QString> cloneStampApply(const QString& inputPath, const QString& referencePath,
                                           const std::vector<bridge::OgpCloneStampStroke>& strokes,
                                           const QString& outputPath, int quality, double previewWidth,
                                           double previewHeight);
  // JPEG bytes of the picture with its long side at most maxSide.
  virtual QFuture<QByteArray> resizeImage(const QString& path, quint32 maxSide, int quality);
  // The EXIF block of `sourcePath` written into the JPEG at `jpegPath`.
  virtual QFuture<void> copyExifToJpegFromSource(const QString& jpegPath, const QString& sourcePath);
  // Empties the engine's fusion layer cache; cannot fail.
  virtual QFuture<void> clearFusionLayerCache();
  // AI region edit. `canvas`: packed RGBA (u32 LE width, height, rows).
  // The crop, mask and patch of an upload around `rect` (canvas pixels);
  // `maxLongSide` 0 in GPT mode. Size problems fail with "OGP_AI_SIZE:…".
  virtual QFuture<bridge::OgpAiInpaintUploadResult> prepareAiInpaintUpload(const QByteArray& canvas, double left,
                                                                          double top, double width, double height,
                                                                          quint32 maxLongSide, bool gptMode);
  // A reference photo's file bytes as the JPEG (quality 90) to upload.
  virtual QFuture<QByteArray> prepareAiInpaintReference(const QByteArray& fileBytes, bool gptMode,
                                                        quint32 maxLongSide);
  // The canvas resized to width × height with the prior edits' patches blended in.
  virtual QFuture<QByteArray> applyPriorAiEditsOnPacked(const QByteArray& canvas,
                                                        const std::vector<bridge::OgpAiInpaintPriorEdit>& edits,
                                                        quint32 width, quint32 height);
  // The rectangle `roi` (work-base pixels) of the picture the photographer
  // sees: only that region of the work base is decoded, `replaceOps` fused in
  // and `strokes` (preview pixels of previewWidth × previewHeight) painted;
  // `originalPath` (empty: the work base) feeds restoring strokes.
  virtual QFuture<bridge::OgpInpaintFusionRoiResult> prepareInpaintFusionRoi(
      const QString& basePath, const QString& originalPath, quint32 workWidth, quint32 workHeight,
      double previewWidth, double previewHeight, const bridge::OgpRectF& roi,
      const std::vector<bridge::OgpReplaceOp>& replaceOps, const std::vector<bridge::OgpCloneStampStroke>& strokes);

 private:
  struct Results;
  std::shared_ptr<Results> results_;
};

}  // namespace zv
