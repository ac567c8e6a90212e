/*
 * Turns Qt-typed face-restoration requests into typed engine calls and returns futures of their
 * replies. Paths pass through the text helper and fidelity is narrowed to a 32-bit float on the
 * way out. Text replies are converted back in a continuation, while preview bytes are handed on as
 * they come.
 */
#include "face_restoration_operations.h"

#include "bridge_text.h"
#include "engine_call.h"

namespace {

using namespace zv::bridge_text;

QString restoredText(const std::string& t) { return q(t); }

}  // namespace

QFuture<QString> restoreFaceImage(const QString& inputPath, const QString& outputPath, bool centerFaceOnly,
                                  bool pasteByFaceShape, quint32 quality, double fidelity) {
  return engineCall<EngineOp::restore_face_image>(s(inputPath), s(outputPath), centerFaceOnly, pasteByFaceShape,
                                                  quality, EngineWireWriter::toF32(fidelity))
      .then(&restoredText);
}

QFuture<QByteArray> restoreFacePreview(const QString& imagePath, bool centerFaceOnly, bool pasteByFaceShape,
                                       double fidelity, std::optional<quint32> maxSide) {
  // These arguments follow the wire order, so maxSide goes last; an empty optional sends no limit.
  return engineCallBytes<EngineOp::restore_face_preview>(s(imagePath), centerFaceOnly, pasteByFaceShape,
                                                         EngineWireWriter::toF32(fidelity), maxSide);
}

QFuture<QString> releaseFaceRestoration() {
  return engineCall<EngineOp::release_face_restoration>().then(&restoredText);
}
