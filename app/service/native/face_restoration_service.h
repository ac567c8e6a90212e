#pragma once

#include <QByteArray>
#include <QFuture>
#include <QString>

#include <optional>

#include "service/model/model_check_result.h"

namespace zv {
class ModelEngine;
}

// What the face-restoration page asks of the engine: the model check, the
// loads (every call issues them again: the engine keeps what it has), the
// preview and the export with its fixed quality 98, and the release when
// the page closes. It keeps no state of its own.
class FaceRestorationService {
 public:
  static constexpr quint32 kQuality = 98;

  virtual ~FaceRestorationService() = default;

  // codeformer and antelopev2, and face_parsing with the face-shape paste.
  virtual QFuture<zv::ModelCheckResult> checkFaceRestorationModels(bool pasteByFaceShape, zv::ModelEngine& engine);
  // face_detection, landmark_106, face_restoration and, with the face-shape
  // paste, face_parsing, one after the other.
  virtual QFuture<void> ensureModelLoaded(bool pasteByFaceShape);
  // PackedRgba of the restored photo, its longest side at most maxSide.
  virtual QFuture<QByteArray> restoreFacePreview(const QString& imagePath, std::optional<quint32> maxSide,
                                                 bool centerFaceOnly, bool pasteByFaceShape, double fidelity);
  virtual QFuture<QString> restoreFaceImage(const QString& inputPath, const QString& outputPath,
                                            bool centerFaceOnly, bool pasteByFaceShape, double fidelity);
  virtual QFuture<QString> releaseEngine();

  // The preview's longest side for a photo of longer side L: none below
  // 3000, else the larger of L / 2 and 3000.
  static std::optional<quint32> previewMaxSide(quint32 width, quint32 height);
};
