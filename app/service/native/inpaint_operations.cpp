#include "inpaint_operations.h"

#include <QPromise>
#include <QThreadPool>

#include <algorithm>
#include <exception>
#include <memory>
#include <string>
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
  auto saved = std::make_shared<QPromise<QString>>();
  saved->start();
  QThreadPool::globalInstance()->start([saved, rgba, width, height, outputPath, quality, pixelsAt] {
    const auto fail = [saved](std::exception_ptr e) {
      saved->setException(e);
      saved->finish();
    };
    try {
      // Written from the caller's pixels straight into the call.
      const qsizetype at = std::clamp<qsizetype>(pixelsAt, 0, rgba.size());
      const std::string_view pixels(rgba.constData() + at, std::size_t(rgba.size() - at));
      engineCall<EngineOp::inpaint_save_preview_rgba>(pixels, width, height, zv::bridge_text::s(outputPath), quality)
          .then([saved, fail](QFuture<std::string> written) {
            try {
              saved->addResult(inpaintText(written.result()));
              saved->finish();
            } catch (...) {
              fail(std::current_exception());
            }
          });
    } catch (...) {
      fail(std::current_exception());
    }
  });
  return saved->future();
}
