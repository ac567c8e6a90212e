#pragma once

#include <QFuture>
#include <QString>

#include <optional>

// The eye-state model of the engine, loaded at most once per process.
// Callers make a fresh instance for every call; the state is shared.
class EyeDetectionService {
 public:
  static constexpr const char* kModelId = "eye_classifier";
  static constexpr const char* kModelFile = "eye_detection/eye_state_detection.qdq.U8S8.onnx";

  EyeDetectionService() = default;
  virtual ~EyeDetectionService() = default;
  EyeDetectionService(const EyeDetectionService&) = default;
  EyeDetectionService& operator=(const EyeDetectionService&) = default;

  // Completes when the model is loaded. Concurrent calls share one load; a
  // failed load fails every caller waiting on it and the next call starts a
  // new one; after a success no call loads again.
  QFuture<void> ensureModelLoaded();

  // Tests only: back to "not loaded, nothing pending".
  static void resetForTesting();

 protected:
  // The model file resolved in the model folders, then the engine's load.
  virtual QFuture<void> loadModelInternal();

 private:
  static bool loaded_;
  static std::optional<QFuture<void>> pending_;
};
