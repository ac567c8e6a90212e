#pragma once

// The engine's group-photo import pipeline from the application's side.
//
// A batch returns its progress stream at once; its output is taken from the
// engine right after the stream ends, inside one queued unit (see
// engine_run_queue.h), and kept by this instance until takeImportPipelineBatchResult
// hands it over, so one batch can never be handed another's output. Engine
// failures pass on unchanged (EngineException with the engine's text).

#include <QByteArray>
#include <QFuture>
#include <QString>

#include <memory>
#include <vector>

#include "zorvik/bridge/records.hpp"

namespace zv {

using OgpImportImageProgress = zv::bridge::OgpImportImageProgress;
using OgpImportPipelineImageInput = zv::bridge::OgpImportPipelineImageInput;
using OgpImportPipelineBatchOutput = zv::bridge::OgpImportPipelineBatchOutput;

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

 private:
  struct Results;
  std::shared_ptr<Results> results_;
};

}  // namespace zv
