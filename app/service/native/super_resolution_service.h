#pragma once

#include <QFuture>
#include <QString>

#include <functional>

#include "service/model/model_check_result.h"

namespace zv {
class ModelEngine;
}

// What the super-resolution page asks of the engine: the check of both
// model files, the load of the file for the chosen scale, one photo
// enlarged into a file with its progress, and the release when the page
// closes. It keeps no state of its own; runs of several pages queue, so a
// run's outcome is always taken by that run.
class SuperResolutionService {
 public:
  static constexpr quint32 kQuality = 98;
  static constexpr const char* kErrorMarker = "__zv_super_resolution_error__\n";

  using Progress = std::function<void(double fraction, const QString& message)>;

  virtual ~SuperResolutionService() = default;

  virtual QFuture<zv::ModelCheckResult> checkRealEsrGanModels(zv::ModelEngine& engine);
  virtual QFuture<void> ensureModelLoaded(int scale);
  // The engine's completion text; a failure of the photo is an
  // EngineException with the engine's text behind the marker.
  virtual QFuture<QString> superResolveImage(const QString& inputPath, Progress onProgress, const QString& outputPath,
                                             int scale);
  virtual QFuture<QString> releaseEngine();

  // "real_esrgan/RealESRGAN_x2.onnx" for 2, the four-times file otherwise.
  static QString relativeModelFile(int scale);
  // Percentages (above 1) divided by 100, then clamped to 0..1.
  static double progressFraction(double fraction);
  // The taken text, or the EngineException behind the marker.
  static QString outcomeOf(const QString& taken);
};
