#include "inpaint_operations.h"

#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>
#include <string_view>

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
                                        const QString& outputPath, quint32 quality, qsizetype pixelsAt) {
  // Copying 24 to 96 MB into the call's arguments held the interface for
  // 20 to 35 ms, so the call is made on a worker; the answer still arrives
  // through the engine's reply.
  return QtConcurrent::run([rgba, width, height, outputPath, quality, pixelsAt] {
           // Written from the caller's pixels straight into the call.
           const qsizetype at = std::clamp<qsizetype>(pixelsAt, 0, rgba.size());
           const std::string_view pixels(rgba.constData() + at, std::size_t(rgba.size() - at));
           return engineCall<EngineOp::inpaint_save_preview_rgba>(pixels, width, height,
                                                                  zv::bridge_text::s(outputPath), quality)
               .then(&inpaintText);
         })
      .unwrap();
}
