// The JPEG preview of a camera RAW file, kept on disk per image id as
// `<imageId>_raw_preview.jpg` (longest side 2048, quality 92), with at most
// one engine decoding per image at a time.
#pragma once

#include <QByteArray>
#include <QFuture>
#include <QImage>
#include <QList>
#include <QString>

#include <functional>
#include <optional>

#include "utils/raw_preview_cache_files.h"

namespace zv {

inline constexpr quint32 kRawPreviewCachedLongestSide = 2048;
inline constexpr quint8 kRawPreviewCachedQuality = 92;

// Without an image id or a cache folder: the engine's decoding at the given
// size and quality, nothing cached. Otherwise the cached file when it is
// there and not empty, else a decoding at 2048 / 92, delivered at once and
// then written to the file (a write failure is ignored). Callers for the
// same image while a decoding runs or its file is written share it; an
// engine failure reaches all of them and the next call tries again. The cache is looked for, read and written on a worker.
// Call on the event loop.
QFuture<QByteArray> decodeCameraRawPreviewJpegCached(const QString& rawPath, quint32 longestSide,
                                                     std::optional<qint64> imageId,
                                                     std::optional<QString> cacheFolder, quint8 quality);

// The RAW photo developed for the retouch preview with its long side at
// most `longSide`, as a picture: no JPEG on the way. The engine's
// development is kept for the photo's own preview session, which then does
// not develop the file again. With an image id and a cache folder the
// cached JPEG is written from the picture afterwards, on a worker. With a
// testing decoder set, its JPEG decoded. Call on the event loop.
QFuture<QImage> developCameraRawPreviewImage(const QString& rawPath, quint32 longSide, std::optional<qint64> imageId,
                                             std::optional<QString> cacheFolder);

// The cached bytes, or none for an empty folder or a missing, unreadable or
// empty file.
std::optional<QByteArray> readPrRawPreviewJpegFromDiskSync(qint64 imageId, const QString& cacheFolder);

// The engine decoding (rawPath, longest side, quality); tests replace it, an
// empty function restores the engine.
using CameraRawPreviewDecoder = std::function<QFuture<QByteArray>(const QString&, quint32, quint8)>;
void setCameraRawPreviewDecoderForTesting(CameraRawPreviewDecoder decoder);

}  // namespace zv
