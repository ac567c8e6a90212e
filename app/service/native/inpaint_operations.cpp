#include "inpaint_operations.h"

#include "bridge_text.h"
#include "engine_call.h"

namespace {

QString inpaintText(const std::string& t) { return zv::bridge_text::q(t); }

}  // namespace

QFuture<QString> inpaintImage(const QString& inputPath, const std::vector<zv::bridge::InpaintStroke>& strokes,
                              const QString& outputPath, quint32 quality) {
  return engineCall<EngineOp::inpaint_image>(zv::bridge_text::s(inputPath), strokes, zv::bridge_text::s(outputPath),
                                             quality)
      .then(&inpaintText);
}

QFuture<QByteArray> inpaintPreview(const QString& imagePath, const std::vector<zv::bridge::InpaintStroke>& strokes) {
  return engineCallBytes<EngineOp::inpaint_preview>(zv::bridge_text::s(imagePath), strokes);
}

QFuture<QString> inpaintSavePreviewRgba(const QByteArray& rgba, quint32 width, quint32 height,
                                        const QString& outputPath, quint32 quality) {
  // Written from the caller's pixels straight into the call.
  const std::string_view pixels(rgba.constData(), std::size_t(rgba.size()));
  return engineCall<EngineOp::inpaint_save_preview_rgba>(pixels, width, height,
                                                         zv::bridge_text::s(outputPath), quality)
      .then(&inpaintText);
}
