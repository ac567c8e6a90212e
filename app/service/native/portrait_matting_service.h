#pragma once

#include <QByteArray>
#include <QFuture>
#include <QString>

#include <exception>
#include <optional>

#include "portrait_matting_operations.h"
#include "service/model/model_check_result.h"

namespace zv {
class ModelEngine;
}

// What the matting page asks of the engine: the model check, one shared
// load and one shared warm-up per process (until a release), the previews,
// the batch files, the ID-photo tiles and sheets with their fixed quality
// 98 and 300 dpi, and the texts of a batch's outcome. Pages make their own
// instance; the load and warm-up state is shared by all.
class PortraitMattingService {
 public:
  static constexpr const char* kModelId = "portrait_matting";
  static constexpr const char* kModelFile = "birefnet_portrait/birefnet_portrait_fp16.onnx";
  static constexpr quint32 kQuality = 98;
  static constexpr quint32 kDpi = 300;
  static constexpr quint32 kPreviewMaxSide = 2000;

  PortraitMattingService() = default;
  virtual ~PortraitMattingService() = default;
  PortraitMattingService(const PortraitMattingService&) = default;
  PortraitMattingService& operator=(const PortraitMattingService&) = default;

  // The model files still missing on disk and in the embedded bundle.
  QFuture<zv::ModelCheckResult> checkPortraitMattingModels(zv::ModelEngine& engine);

  // Concurrent callers share one load (and one warm-up); a failure reaches
  // every waiter, and the next call starts again; a success is kept until
  // releaseEngine.
  QFuture<void> ensureModelLoaded();
  // The load, the engine's warm-up run, then a trim of its memory.
  QFuture<void> warmupEngine();
  static bool warmedUp() { return warmedUp_; }

  // PackedRgba of the cut-out, longest side 2000, no background.
  QFuture<QByteArray> portraitMattingPreview(const QString& imagePath, double edgeAdjust);
  QFuture<QByteArray> portraitMattingCompositePreviewFromRgba(const QByteArray& rgba, quint32 width, quint32 height,
                                                              const MattingBackgroundArgs& background,
                                                              const MattingSubjectArgs& subject);
  // A ".png" name without a background colour, ".jpg" or ".jpeg" with one.
  QFuture<QString> portraitMattingImage(const QString& inputPath, const QString& outputPath, double edgeAdjust,
                                        const MattingSubjectArgs& subject, const MattingCropArgs& crop,
                                        const MattingBackgroundArgs& background = {});
  QFuture<QByteArray> portraitMattingRenderIdPhotoTileJpegFromRgba(const QByteArray& rgba, quint32 width,
                                                                   quint32 height, const MattingSubjectArgs& subject,
                                                                   const MattingCropArgs& crop,
                                                                   const MattingBackgroundArgs& background,
                                                                   quint32 targetWidth, quint32 targetHeight);
  QFuture<QString> portraitMattingLayoutExport(const QString& inputPath, const QString& outputPath, double edgeAdjust,
                                               const MattingSubjectArgs& subject, const MattingCropArgs& crop,
                                               const MattingBackgroundArgs& background, const MattingSheetArgs& sheet);
  // The engine's release text; the loaded and warmed-up marks are cleared
  // only when it succeeds.
  QFuture<QString> releaseEngine();

  // The batch's info bar and failure summary.
  static QString buildBatchInfoBarMessage(int outOfMemoryCount, int otherFailureCount, int successCount);
  static QString buildBatchFailureSummary(int outOfMemoryCount, int otherFailureCount);
  // A photo that failed for lack of memory: the guard's code, an engine tag
  // whose cause is "oom", or the words "out of memory" / "memory
  // allocation". A bare "oom" inside another word (zoom, room) is not one.
  static bool isOutOfMemoryFailure(const std::exception& error);
  static bool isOutOfMemoryText(const QString& text);

  // Tests only: back to "not loaded, not warmed up, nothing pending".
  static void resetForTesting();

 protected:
  // The model file resolved in the model folders, then the engine's load.
  virtual QFuture<void> loadModelInternal();
  // ensureModelLoaded, warm-up (operation 127), trim (operation 125).
  virtual QFuture<void> warmupInternal();

 private:
  static void forgetModel();

  static bool modelLoaded_;
  static std::optional<QFuture<void>> pendingModelLoad_;
  static bool warmedUp_;
  static std::optional<QFuture<void>> pendingWarmup_;
};
