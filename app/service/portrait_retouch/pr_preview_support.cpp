/*
 * Decides when a retouch preview must be rendered again, unpacks rendered preview blocks, counts
 * colour histograms and picks preview files on disk. A block is an 8-byte header followed by RGBA
 * pixels, and the image and histogram functions for blocks work from the view that
 * parsePrPreviewBlock yields. Encoded bytes and ready pictures take another path: they are scaled
 * down to a common width, then counted by the same loop. The functions keep no shared state, and
 * bad input comes back as an empty optional, a null image or the original path.
 */
#include "service/portrait_retouch/pr_preview_support.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QtConcurrent>

#include "utils/scaled_image_read.h"
#include <QtEndian>

#include "service/preview_cache/camera_raw_preview_cache.h"
#include "utils/import_path_filter.h"

namespace zv {

bool prShouldDispatchPreview(const PrCropTransform& lastCrop, std::optional<qint64> lastId,
                             const std::optional<QString>& lastPath, const std::optional<RetouchParams>& lastParams,
                             const PrPreviewUpdateEvent& event) {
  if (event.force) return true;
  const bool pathChanged = event.imagePath != lastPath;
  const bool cropChanged = !(event.crop == lastCrop);
  // With no earlier parameters this counts as changed, and the short circuit keeps the empty
  // optional from being dereferenced.
  const bool paramsChanged = !lastParams || !event.params.sameValues(*lastParams);
  // Parameters decide only when path, id and crop all match; a difference in any of those
  // dispatches by itself.
  if (!pathChanged && event.imageId == lastId && !cropChanged) return paramsChanged;
  return true;
}

std::optional<PrPreviewBlockView> parsePrPreviewBlock(const PrPreviewBlock& block) {
  if (block.size() < 8) return std::nullopt;
  const auto* data = reinterpret_cast<const uchar*>(block.constData());
  const quint32 width = qFromLittleEndian<quint32>(data);
  const quint32 height = qFromLittleEndian<quint32>(data + 4);
  if (width == 0 || height == 0) return std::nullopt;
  // The size must match exactly, so truncated blocks and trailing bytes are both rejected: a 2 by
  // 3 frame needs 8 + 24 = 32 bytes.
  if (quint64(block.size()) != 8 + 4 * quint64(width) * quint64(height)) return std::nullopt;
  return PrPreviewBlockView{width, height, block};
}

QImage prPreviewBlockImage(const PrPreviewBlockView& view) {
  // A frame is 10 MB: the image holds the block until it goes, and a write
  // to it detaches as to any read-only image.
  auto* kept = new PrPreviewBlock(view.block);
  return QImage(view.pixels(), int(view.width), int(view.height), int(view.width) * 4, QImage::Format_RGBA8888,
                [](void* block) { delete static_cast<PrPreviewBlock*>(block); }, kept);
}

QImage prPreviewBlockRgb32(QByteArrayView block) {
  // Wraps the caller's bytes without copying. That suffices because the pixels are copied into the
  // result before returning.
  const auto view = parsePrPreviewBlock(PrPreviewBlock::fromRawData(block.data(), block.size()));
  if (!view) return {};
  QImage out(int(view->width), int(view->height), QImage::Format_RGB32);
  if (out.isNull()) return {};
  const qsizetype rowBytes = qsizetype(view->width) * 4;
  for (int y = 0; y < out.height(); ++y) {
    const uchar* from = view->pixels() + y * rowBytes;
    auto* to = reinterpret_cast<quint32*>(out.scanLine(y));
    // Drops the alpha byte and makes the pixel opaque: bytes 10, 20, 30 become 0xFF0A141E.
    for (quint32 x = 0; x < view->width; ++x, from += 4) to[x] = qRgb(from[0], from[1], from[2]);
  }
  return out;
}

// The caller must supply at least width * height * 4 bytes, tightly packed; nothing is checked
// here. Alpha is not counted.
PrHistogramData computePrHistogramSync(const QByteArray& pixels, int width, int height) {
  PrHistogramData h;
  const auto* p = reinterpret_cast<const uchar*>(pixels.constData());
  const qint64 count = qint64(width) * height;
  for (qint64 i = 0; i < count; ++i) {
    ++h.red[p[4 * i]];
    ++h.green[p[4 * i + 1]];
    ++h.blue[p[4 * i + 2]];
  }
  return h;
}

QFuture<PrHistogramData> computePrHistogram(const PrPreviewBlockView& view) {
  // Captures the view by value, since the task may outlive the caller's reference.
  return QtConcurrent::run([view] {
    const qsizetype bytes = qsizetype(view.width) * view.height * 4;
    return computePrHistogramSync(QByteArray::fromRawData(reinterpret_cast<const char*>(view.pixels()), bytes),
                                  int(view.width), int(view.height));
  });
}

namespace {

constexpr int kPrHistogramWidth = 300;

QSize prHistogramSizeOf(const QSize& size) {
  // Keeps the aspect ratio: 6000 by 4000 gives 300 by 200. The minimum of 1 keeps very wide images
  // from rounding to zero height. The width must not be zero.
  return QSize(kPrHistogramWidth, qMax(1, qRound(double(kPrHistogramWidth) * size.height() / size.width())));
}

std::optional<PrHistogramData> prHistogramOfScaled(const QImage& scaled) {
  // This format fixes the byte order as R, G, B, A, which the counting loop relies on. A failed
  // read arrives as a null image and stays null.
  const QImage image = scaled.convertToFormat(QImage::Format_RGBA8888);
  if (image.isNull()) return std::nullopt;
  QByteArray pixels;
  pixels.reserve(qsizetype(image.width()) * image.height() * 4);
  for (int y = 0; y < image.height(); ++y) {
    // Copies only the visible pixels of each row, leaving out any padding at its end.
    pixels.append(reinterpret_cast<const char*>(image.constScanLine(y)), qsizetype(image.width()) * 4);
  }
  return computePrHistogramSync(pixels, image.width(), image.height());
}

}  // namespace

std::optional<PrHistogramData> prHistogramOfEncoded(const QByteArray& bytes) {
  QBuffer buffer;
  buffer.setData(bytes);
  QImageReader reader(&buffer);
  const QSize size = reader.size();
  QSize target;
  // If the reader cannot tell the size, the target stays a default QSize, which also avoids
  // dividing by zero.
  if (size.isValid() && size.width() > 0) target = prHistogramSizeOf(size);
  return prHistogramOfScaled(readImageScaled(reader, target));
}

std::optional<PrHistogramData> prHistogramOfPicture(const QImage& picture) {
  if (picture.isNull()) return std::nullopt;
  return prHistogramOfScaled(
      picture.scaled(prHistogramSizeOf(picture.size()), Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
}

bool isValidJpegFile(const QString& path) {
  const QFileInfo info(path);
  if (!info.exists() || info.size() < 3) return false;
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return false;
  // Only the opening marker is compared; the rest of the file is not decoded.
  const QByteArray head = file.read(3);
  return head.size() == 3 && head == QByteArray("\xFF\xD8\xFF", 3);
}

QString prPreviewDimensionSourcePath(const QString& cacheDir, std::optional<qint64> imageId, const QString& path) {
  if (!imageId || cacheDir.isEmpty() || !isCameraRawPath(path)) return path;
  const QString candidate = QDir(cacheDir).filePath(prRawPreviewJpegFileName(*imageId));
  // The cached JPEG stands in for a camera raw file only once it exists and starts like a JPEG.
  return isValidJpegFile(candidate) ? candidate : path;
}

QString prPreviewCacheFile(const QString& cacheDir, qint64 imageId, const char* kind, const char* variant) {
  return QDir(cacheDir).filePath(
      QStringLiteral("%1_%2_%3.jpg").arg(imageId).arg(QLatin1String(kind), QLatin1String(variant)));
}

}  // namespace zv
