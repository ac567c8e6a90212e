// What the model initialisation needs besides the engine: usage events, the
// GPU preference, the GPU-failure report drain and the downloader. The
// defaults reach the process-wide services; tests pass their own.
#pragma once

#include "service/model/model_downloader.h"
#include "service/tracking/tracking_service.h"

#include <functional>

namespace zv {

struct ModelInitHooks {
  std::function<void(const QString& event, const QString& module, const TrackOptions& options)> track;
  // Drains the engine's GPU inference failure reports into usage events.
  std::function<void(bool force)> flushInferReports;
  // The GPU choice for loading: the stored one, GPU when the user never chose.
  std::function<bool()> gpuPreferredForLoad;
  // Stores GPU acceleration as off only when the user never chose.
  std::function<void()> persistAutoCpuFallbackIfUnset;
  ModelDownloader downloader;

  static ModelInitHooks defaults();
};

}  // namespace zv
