// Small byte helpers of the AI image requests and replies: image kind and
// pixel size from magic bytes, and data URLs.
#pragma once

#include <QByteArray>
#include <QFuture>
#include <QSize>
#include <QString>

#include <optional>

namespace zv {

// JPEG (FF D8), PNG (89 "PNG") or WebP ("RIFF" … "WEBP") by the first bytes.
bool aiImageIsJpegPngOrWebp(const QByteArray& bytes);

// Width and height from a PNG's IHDR or a JPEG's first start-of-frame
// marker; none when the bytes end first or a side is not positive.
std::optional<QSize> pngDimensionsFromBytes(const QByteArray& bytes);
std::optional<QSize> jpegDimensionsFromBytes(const QByteArray& bytes);
// Canvas size of a WebP's first chunk (lossy VP8, lossless VP8L or extended VP8X).
std::optional<QSize> webpDimensionsFromBytes(const QByteArray& bytes);
// The JPEG reader, then the PNG reader, then the WebP reader.
std::optional<QSize> aiImageDimensionsFromBytes(const QByteArray& bytes);

// "data:" + type + ";base64," + standard Base64 of the bytes (ASCII).
QByteArray dataUrlFromBytes(const QByteArray& bytes, const QString& mimeType);
// Inputs from this size up are encoded on a worker thread.
inline constexpr qsizetype kAiBase64WorkerThreshold = 262144;
// The same, off the event loop for inputs of kAiBase64WorkerThreshold bytes or more.
QFuture<QByteArray> dataUrlFromBytesAsync(const QByteArray& bytes, const QString& mimeType);

}  // namespace zv
