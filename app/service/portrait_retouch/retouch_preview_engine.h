// The engine work the retouch preview needs: preview sessions (one per photo,
// keyed by the photo id), renders of retouch values, thumbnails and image
// sizes. The application's retouch engine service implements it; tests pass
// a fake. Every call answers on the caller's event loop.
#pragma once

#include <QByteArray>
#include <QFuture>
#include <QString>

#include <stdexcept>

#include "zorvik/bridge/records.hpp"

namespace zv {

// A preview block: width and height as unsigned 32-bit little-endian
// integers, then width x height RGBA pixels, row by row from the top.
using PrPreviewBlock = QByteArray;

class RetouchPreviewEngine {
 public:
  virtual ~RetouchPreviewEngine() = default;

  // Opens the photo's session (long side 2000, not colour-only) after the
  // retouch model pack is ready; gives its first preview.
  virtual QFuture<PrPreviewBlock> initPreviewSession(qint64 sessionId, const QString& imagePath) = 0;
  // The same for a photo opened before anyone asked for it (a neighbour of
  // the photo shown): the photo shown keeps what the engine holds for it.
  virtual QFuture<PrPreviewBlock> initPreviewSessionAhead(qint64 sessionId, const QString& imagePath) {
    return initPreviewSession(sessionId, imagePath);
  }
  // Opens the photo's quick session: the same photo, analysed, with a long
  // side of 720, whose renders follow a slider within a frame or two. The
  // base implementation has none and fails.
  virtual QFuture<PrPreviewBlock> initQuickPreviewSession(qint64 sessionId, const QString& imagePath) {
    (void)sessionId;
    (void)imagePath;
    return QtFuture::makeExceptionalFuture<PrPreviewBlock>(
        std::make_exception_ptr(std::runtime_error("no quick preview sessions")));
  }
  // Renders the session's photo with `params` (already in the engine's
  // scale: skin whitening times 0.2). Fails when the session is not open.
  virtual QFuture<PrPreviewBlock> updatePreview(qint64 sessionId, const bridge::PortraitRetouchParams& params) = 0;
  // Writes `<sessionId>_thumb_full.jpg` (300 long side) and
  // `<sessionId>_preview_full.jpg` into `outputDir`.
  virtual QFuture<QString> savePreviewThumbnail(const QString& outputDir, qint64 sessionId) = 0;
  virtual QFuture<void> releasePreviewSession(qint64 sessionId) = 0;
  // Displayed pixel size of an image file.
  virtual QFuture<bridge::ImageDimensions> getImageDimensions(const QString& path) = 0;
};

}  // namespace zv
