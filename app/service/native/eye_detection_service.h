#pragma once

#include <QFuture>
#include <QList>
#include <QString>

#include <optional>
#include <vector>

#include "eye_detection_operations.h"

// The progress of an eye run and the result that its own take returned.
template <typename R>
struct EyeRun {
  QFuture<zv::bridge::ClusterProgress> progress;
  QFuture<R> result;
};

// The eye-state model of the engine, loaded at most once per process, and
// the eye checks of known face boxes for the group-photo controllers.
// Callers make a fresh instance for every call; the state is shared.
//
// Each check is its run and its take as one queued unit per engine slot, so
// overlapping checks each get their own faces' result. Cancelling the
// progress stops listening only: the run goes on to its take, and `result`
// still completes (it is cancelled only when the run had not started yet).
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

  // Closed flags and openness of the faces of one photo, one entry per box.
  virtual EyeRun<EyeStateWithFaceMinOpenResult> detectClosedEyesForFaceBoxes(const QString& imagePath,
                                                                            const QList<FaceBox>& boxes);

  // The same for many photos at once, one output per input in input order;
  // a photo that failed carries its error text.
  virtual EyeRun<std::vector<OgpEyeBatchOutput>> detectClosedEyesForPhotos(const QList<OgpEyeBatchInput>& images);

  // Tests only: back to "not loaded, nothing pending".
  static void resetForTesting();

 protected:
  // The model file resolved in the model folders, then the engine's load.
  virtual QFuture<void> loadModelInternal();

 private:
  static bool loaded_;
  static std::optional<QFuture<void>> pending_;
};
