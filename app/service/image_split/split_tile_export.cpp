/*
 * Decodes a photo's bytes into one shared SplitRaster and cuts that raster into JPEG files.
 * decodeRasterForSplit tries up to three ways of reading the bytes and keeps the EXIF block beside
 * the pixels. writeSplitTiles then encodes each rectangle through encodeSplitTileJpeg and saves it
 * before starting the next. The raster is only read while tiles are made, and failures in encoding
 * or writing leave as std::runtime_error.
 */
#include "service/image_split/split_tile_export.h"
#include "utils/scaled_image_read.h"

#include <QBuffer>
#include <QDir>
#include <QFileInfo>
#include <QImageReader>
#include <QSaveFile>

#include <turbojpeg.h>

#include <memory>
#include <optional>
#include <stdexcept>

#include "service/image_split/split_jpeg_segments.h"

namespace zv {

namespace {

QImage splitDecodeWith(const QByteArray& bytes, const QByteArray& format) {
  // QBuffer wants a non-const array; since it is opened for reading only, the copy keeps sharing
  // the caller's data.
  QByteArray copy = bytes;
  QBuffer buffer(&copy);
  buffer.open(QIODevice::ReadOnly);
  QImageReader reader(&buffer, format);
  reader.setAutoTransform(false);  // tiles are cut as stored and keep the tag
  // Zero lifts Qt's cap on the memory of one image, which would otherwise refuse very large
  // photos.
  reader.setAllocationLimit(0);
  return readImage(reader);
}

bool splitIsJpegPath(const QString& path) {
  const QString lower = path.toLower();
  return lower.endsWith(QLatin1String(".jpg")) || lower.endsWith(QLatin1String(".jpeg"));
}

std::runtime_error splitFailure(const QString& text) { return std::runtime_error(text.toStdString()); }

// How TurboJPEG reads a layout as it is stored, for those it can; a 32-bit
// pixel's fourth byte (alpha or padding) is skipped.
std::optional<int> splitTurboLayout(QImage::Format format) {
  // Format_RGB32 is a 32-bit word 0xffRRGGBB, so its bytes lie B, G, R, X on little endian and X,
  // R, G, B on big endian.
  constexpr bool little = Q_BYTE_ORDER == Q_LITTLE_ENDIAN;
  switch (format) {
    case QImage::Format_RGB32:
    case QImage::Format_ARGB32:
      return little ? TJPF_BGRX : TJPF_XRGB;
    case QImage::Format_RGBX8888:
    case QImage::Format_RGBA8888:
      return TJPF_RGBX;
    case QImage::Format_RGB888:
      return TJPF_RGB;
    default:
      // Premultiplied, indexed and grey layouts, among others, end here and are converted by the
      // caller.
      return std::nullopt;
  }
}

// An APP1 "Exif" segment put after the JFIF header the encoder wrote.
QByteArray splitWithExif(const QByteArray& jpeg, const QByteArray& exif) {
  // The segment's 16-bit length counts its own two bytes and the six of "Exif\0\0", hence the 8: a
  // block of 65527 bytes still fits, and a longer one leaves the tile without EXIF.
  if (exif.isEmpty() || exif.size() + 8 > 0xFFFF || jpeg.size() < 4) return jpeg;
  qsizetype at = 2;
  // The length at offset 4 includes itself, so the next segment starts at 4 + length: a 16-byte
  // JFIF header gives 20. Without that header the EXIF goes right behind the two-byte start
  // marker.
  if (quint8(jpeg.at(2)) == 0xFF && quint8(jpeg.at(3)) == 0xE0 && jpeg.size() >= 6)
    at = 4 + (quint8(jpeg.at(4)) << 8 | quint8(jpeg.at(5)));
  const int length = int(exif.size()) + 8;
  QByteArray segment;
  segment.reserve(length + 2);
  segment.append(char(0xFF)).append(char(0xE1)).append(char(length >> 8)).append(char(length & 0xFF));
  // The explicit 6 keeps the two NUL bytes, at which a plain C string would end.
  segment.append("Exif\0\0", 6).append(exif);
  return jpeg.left(at) + segment + jpeg.mid(at);
}

}  // namespace

std::optional<SplitRaster> decodeRasterForSplit(const QByteArray& bytes, const QString& path) {
  if (jpegEndsBeforeItsImage(bytes)) return std::nullopt;  // its tiles would be grey
  const QByteArray suffix = QFileInfo(path).suffix().toLower().toLatin1();
  SplitRaster raster;
  // Only the suffix of the path is used; the file itself is not opened here.
  raster.image = splitDecodeWith(bytes, suffix);
  if (!raster.image.isNull()) {
    raster.exif = jpegExifBlock(bytes);
    return raster;
  }
  if (splitIsJpegPath(path)) {
    if (const auto stripped = jpegBytesWithoutExifLikeSegments(bytes)) {
      raster.image = splitDecodeWith(*stripped, "jpeg");
      // The untouched bytes get one more try as JPEG when the stripped copy does not decode
      // either.
      if (raster.image.isNull()) raster.image = splitDecodeWith(bytes, "jpeg");
    } else {
      raster.image = splitDecodeWith(bytes, "jpeg");
    }
    if (raster.image.isNull()) return std::nullopt;
    return raster;  // the copy has no EXIF, so neither have its tiles
  }
  // An empty format leaves QImageReader to find the type from the content, for names whose suffix
  // does not fit.
  raster.image = splitDecodeWith(bytes, QByteArray());
  if (raster.image.isNull()) return std::nullopt;
  raster.exif = jpegExifBlock(bytes);
  return raster;
}

QByteArray encodeSplitTileJpeg(const SplitRaster& raster, const QRect& tile) {
  // A tile that sticks out is clipped, not refused: (80,0,40,50) on an image 100 wide becomes
  // 20x50.
  const QRect area = tile.intersected(raster.image.rect());
  if (area.isEmpty()) throw splitFailure(QStringLiteral("分块超出图片范围"));
  // The stored colours as they are: a PNG's alpha is dropped, not blended.
  // The decoders' usual layouts are read in place; converting a tile would
  // hand its rows to Qt's shared pool, on which the window's painting waits.
  const QImage& image = raster.image;
  const std::optional<int> inPlace = splitTurboLayout(image.format());
  QImage converted;
  if (!inPlace) {
    converted = image.copy(area);
    // ARGB32 holds straight colours, so a premultiplied pixel gets its full colour back before the
    // next step drops the alpha.
    if (converted.hasAlphaChannel()) converted = std::move(converted).convertToFormat(QImage::Format_ARGB32);
    converted = std::move(converted).convertToFormat(QImage::Format_RGBX8888);
  }
  // In place, the start is moved by whole pixels (x = 100 at 32 bits is 400 bytes) and the pitch
  // stays that of the full image, so the encoder steps over the rest of each row. The converted
  // copy already begins at the tile's corner.
  const uchar* first = inPlace ? image.constScanLine(area.y()) + area.x() * (image.depth() / 8) : converted.constBits();
  const int pitch = int(inPlace ? image.bytesPerLine() : converted.bytesPerLine());
  using Handle = std::unique_ptr<void, int (*)(tjhandle)>;
  const Handle tj(tjInitCompress(), tjDestroy);
  if (!tj) throw splitFailure(QStringLiteral("JPEG 编码器初始化失败"));
  // With a null buffer TurboJPEG allocates the output itself, so both paths below must release it
  // with tjFree.
  unsigned char* out = nullptr;
  unsigned long size = 0;
  if (tjCompress2(tj.get(), first, area.width(), pitch, area.height(), inPlace.value_or(TJPF_RGBX), &out, &size,
                  TJSAMP_444, 95, TJFLAG_ACCURATEDCT) != 0) {
    const QString why = QString::fromUtf8(tjGetErrorStr2(tj.get()));
    if (out) tjFree(out);
    throw splitFailure(QStringLiteral("JPEG 编码失败: ") + why);
  }
  // This constructor copies the bytes, which is why the buffer can be freed next.
  const QByteArray jpeg(reinterpret_cast<const char*>(out), qsizetype(size));
  tjFree(out);
  return splitWithExif(jpeg, raster.exif);
}

void writeSplitTiles(const SplitRaster& raster, const QList<QRect>& tiles, const QString& folder,
                     const QStringList& fileNames, const std::function<void(int)>& written) {
  const QDir dir(folder);
  // Tiles and names are paired by index, and the shorter list ends the loop.
  for (qsizetype i = 0; i < tiles.size() && i < fileNames.size(); ++i) {
    const QString path = dir.filePath(fileNames.at(i));
    const QByteArray jpeg = encodeSplitTileJpeg(raster, tiles.at(i));
    QSaveFile file(path);
    // The target is replaced only by commit(); a failure before it keeps an older file of that
    // name, while tiles already written stay.
    if (!file.open(QIODevice::WriteOnly) || file.write(jpeg) != jpeg.size() || !file.commit())
      throw splitFailure(QStringLiteral("无法写入 ") + path + QStringLiteral("（") + file.errorString() +
                         QStringLiteral("）"));
    if (written) written(int(i) + 1);
  }
}

}  // namespace zv
