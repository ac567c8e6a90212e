// The GPU acceleration choice of AI inference, kept in the application
// storage under `gpu_acceleration_enabled` (absent or not a bool: never
// chosen). Changes take effect at the next start.
#pragma once

#include <QFuture>

#include <optional>

namespace zv {

class PerformanceSettings {
 public:
  // The stored choice when it is a bool.
  static std::optional<bool> readGpuEnabled();
  static bool isUnset() { return !readGpuEnabled().has_value(); }
  static void write(bool enabled);
  // The stored choice, true when never chosen: what the engine is asked for.
  static bool gpuPrefForLoad() { return readGpuEnabled().value_or(true); }
  // Model loading fell back to the CPU: remembered only when never chosen.
  static void persistAutoCpuFallbackIfUnset();

  // Start-up: hands gpuPrefForLoad() to the engine before any model loads.
  static QFuture<void> applyForModelLoad();
  // Start-up, after the models: reads whether the engine runs ONNX on the
  // GPU into lastOnnxGpuActive and stores it as the choice when unset.
  static QFuture<void> syncAfterModelLoad();

  // Whether ONNX GPU acceleration was active after the last model load;
  // true until the start-up sequence has asked, so nothing reads as a
  // failure before the engine has been tried.
  static bool lastOnnxGpuActive;
};

}  // namespace zv
