#include "utils/scaled_image_read.h"

#include "utils/cmyk_jpeg_read.h"
#include "utils/jpeg_halving.h"

#include <QBuffer>
#include <QFile>
#include <QImageReader>
#include <QTransform>

#include <spng.h>
#include <turbojpeg.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>
#include <optional>

namespace zv {

namespace {

QImage scaledSmooth(const QImage& image, const QSize& target) {
  if (image.isNull() || !target.isValid() || image.size() == target) return image;
  return image.scaled(target, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

// As Qt's reader turns a photo by its EXIF orientation: mirror and flip,
// then a quarter turn clockwise.
QImage oriented(QImage image, QImageIOHandler::Transformations t) {
  if (t == QImageIOHandler::TransformationNone) return image;
  image = std::move(image).mirrored(t & QImageIOHandler::TransformationMirror, t & QImageIOHandler::TransformationFlip);
  if (t & QImageIOHandler::TransformationRotate90) image = image.transformed(QTransform().rotate(90));
  return image;
}

// TurboJPEG decodes straight at the smallest halving (1/2, 1/4, 1/8) that
// still covers `stored`: on a 24-megapixel photo 1/2 takes about 55 ms
// where the whole picture takes 70 and the odd scale 3/8 (Qt's reader's
// choice for 2000 pixels) 67.
std::optional<QImage> decodeJpegCovering(const QByteArray& bytes, const QSize& stored) {
  using Handle = std::unique_ptr<void, int (*)(tjhandle)>;
  const Handle tj(tjInitDecompress(), tjDestroy);
  if (!tj) return std::nullopt;
  auto* data = reinterpret_cast<const unsigned char*>(bytes.constData());
  const auto size = static_cast<unsigned long>(bytes.size());
  int width = 0, height = 0, subsampling = 0, colourspace = 0;
  if (tjDecompressHeader3(tj.get(), data, size, &width, &height, &subsampling, &colourspace) != 0) return std::nullopt;
  if (colourspace == TJCS_CMYK || colourspace == TJCS_YCCK) return std::nullopt;  // print files: cmyk_jpeg_read.h
  const QSize out = jpegHalvingCovering(width, height, stored);
  const int outW = out.width(), outH = out.height();
  QImage image(outW, outH, QImage::Format_RGB32);
  if (image.isNull()) return std::nullopt;
  if (tjDecompress2(tj.get(), data, size, image.bits(), outW, int(image.bytesPerLine()), outH, TJPF_BGRA, 0) != 0) {
    return std::nullopt;
  }
  return image;
}

// libspng reads a 24-megapixel PNG in about 140 ms, Qt's reader in 240.
std::optional<QImage> decodePngWhole(const QByteArray& bytes) {
  using Context = std::unique_ptr<spng_ctx, void (*)(spng_ctx*)>;
  const Context ctx(spng_ctx_new(0), spng_ctx_free);
  if (!ctx) return std::nullopt;
  if (spng_set_png_buffer(ctx.get(), bytes.constData(), size_t(bytes.size())) != 0) return std::nullopt;
  spng_ihdr ihdr{};
  if (spng_get_ihdr(ctx.get(), &ihdr) != 0) return std::nullopt;
  size_t length = 0;
  if (spng_decoded_image_size(ctx.get(), SPNG_FMT_RGBA8, &length) != 0) return std::nullopt;
  // Colour types without alpha and without a transparent colour come out opaque.
  const bool alpha = ihdr.color_type == SPNG_COLOR_TYPE_TRUECOLOR_ALPHA ||
                     ihdr.color_type == SPNG_COLOR_TYPE_GRAYSCALE_ALPHA || ihdr.color_type == SPNG_COLOR_TYPE_INDEXED;
  QImage image(int(ihdr.width), int(ihdr.height), alpha ? QImage::Format_RGBA8888 : QImage::Format_RGBX8888);
  if (image.isNull() || size_t(image.sizeInBytes()) != length) return std::nullopt;
  if (spng_decode_image(ctx.get(), image.bits(), length, SPNG_FMT_RGBA8, SPNG_DECODE_TRNS) != 0) return std::nullopt;
  return image;
}

// Adds a row of bytes to 16-bit column sums, sixteen at a time: the
// compiler's default optimisation leaves the plain loop one byte per step.
void addPngRowToSums(uint16_t* sums, const uint8_t* row, size_t n) {
  using Bytes = uint8_t __attribute__((vector_size(16)));
  using Words = uint16_t __attribute__((vector_size(32)));
  size_t i = 0;
  for (; i + 16 <= n; i += 16) {
    Bytes bytes;
    Words words;
    std::memcpy(&bytes, row + i, sizeof bytes);
    std::memcpy(&words, sums + i, sizeof words);
    words += __builtin_convertvector(bytes, Words);
    std::memcpy(sums + i, &words, sizeof words);
  }
  for (; i < n; ++i) sums[i] = uint16_t(sums[i] + row[i]);
}

// An opaque, non-interlaced PNG at least twice the size of `stored` is
// decoded a row at a time and averaged over squares of `factor` pixels on
// the way: no full-size picture is held or scaled afterwards, which on a
// 24-megapixel PNG takes about half as long as its decode. The columns of a
// band of rows are summed first and the squares finished once per band.
std::optional<QImage> decodePngReduced(const QByteArray& bytes, const QSize& stored) {
  using Context = std::unique_ptr<spng_ctx, void (*)(spng_ctx*)>;
  const Context ctx(spng_ctx_new(0), spng_ctx_free);
  if (!ctx || !stored.isValid() || stored.isEmpty()) return std::nullopt;
  if (spng_set_png_buffer(ctx.get(), bytes.constData(), size_t(bytes.size())) != 0) return std::nullopt;
  spng_ihdr ihdr{};
  if (spng_get_ihdr(ctx.get(), &ihdr) != 0 || ihdr.interlace_method != SPNG_INTERLACE_NONE) return std::nullopt;
  const bool opaque = ihdr.color_type == SPNG_COLOR_TYPE_TRUECOLOR || ihdr.color_type == SPNG_COLOR_TYPE_GRAYSCALE;
  spng_trns trns{};
  if (!opaque || spng_get_trns(ctx.get(), &trns) == 0) return std::nullopt;
  const int width = int(ihdr.width), height = int(ihdr.height);
  // Sums of up to 255 rows fit 16 bits.
  const int factor = std::min({width / stored.width(), height / stored.height(), 255});
  if (factor < 2) return std::nullopt;
  const int outW = (width + factor - 1) / factor, outH = (height + factor - 1) / factor;
  QImage image(outW, outH, QImage::Format_RGB32);
  if (image.isNull()) return std::nullopt;
  if (spng_decode_image(ctx.get(), nullptr, 0, SPNG_FMT_RGB8, SPNG_DECODE_PROGRESSIVE) != 0) return std::nullopt;
  const size_t rowLength = size_t(width) * 3;
  std::vector<uint8_t> row(rowLength);
  std::vector<uint16_t> columns(rowLength, 0);
  int bandRows = 0, outY = 0;
  for (int y = 0; y < height; ++y) {
    // The last row's call reports the end of the image.
    const int rc = spng_decode_row(ctx.get(), row.data(), rowLength);
    if (rc != 0 && !(rc == SPNG_EOI && y == height - 1)) return std::nullopt;
    addPngRowToSums(columns.data(), row.data(), rowLength);
    if (++bandRows < factor && y != height - 1) continue;
    auto* out = reinterpret_cast<QRgb*>(image.scanLine(outY++));
    for (int ox = 0; ox < outW; ++ox) {
      const int x0 = ox * factor, x1 = std::min(width, x0 + factor);
      uint32_t r = 0, g = 0, b = 0;
      for (const uint16_t* c = columns.data() + size_t(x0) * 3; c < columns.data() + size_t(x1) * 3; c += 3) {
        r += c[0];
        g += c[1];
        b += c[2];
      }
      const uint32_t count = uint32_t(x1 - x0) * uint32_t(bandRows);
      out[ox] = qRgb(int((r + count / 2) / count), int((g + count / 2) / count), int((b + count / 2) / count));
    }
    std::fill(columns.begin(), columns.end(), uint16_t(0));
    bandRows = 0;
  }
  return image;
}

// The encoded bytes behind `reader`, read apart from it so that the reader
// itself can still decode them.
std::optional<QByteArray> encodedBytes(QImageReader& reader) {
  if (const auto* buffer = qobject_cast<const QBuffer*>(reader.device())) return buffer->data();
  if (reader.fileName().isEmpty()) return std::nullopt;
  QFile file(reader.fileName());
  if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
  return file.readAll();
}

// What [reader] reads is a print JPEG: its own file or buffer looked at,
// the reader's device left where it is.
bool printJpegBehind(QImageReader& reader) {
  if (auto* buffer = qobject_cast<QBuffer*>(reader.device())) return isCmykJpeg(buffer->data());
  if (reader.fileName().isEmpty()) return false;
  QFile file(reader.fileName());
  return file.open(QIODevice::ReadOnly) && isCmykJpeg(file);
}

// [knownPrint]: the caller has already found the file a print JPEG.
QImage readJpegScaled(QImageReader& reader, const QSize& target, bool knownPrint) {
  const QImageIOHandler::Transformations turn =
      reader.autoTransform() ? reader.transformation() : QImageIOHandler::TransformationNone;
  QSize stored;
  if (target.isValid()) stored = turn & QImageIOHandler::TransformationRotate90 ? target.transposed() : target;
  // A print file (CMYK) is never left to Qt's reader, which ignores its
  // profile.
  if (!target.isValid() && !knownPrint && !printJpegBehind(reader)) return reader.read();
  if (const std::optional<QByteArray> bytes = encodedBytes(reader)) {
    if (target.isValid()) {
      if (std::optional<QImage> decoded = decodeJpegCovering(*bytes, stored)) {
        return oriented(scaledSmooth(*decoded, stored), turn);
      }
    }
    if (std::optional<QImage> cmyk = decodeCmykJpeg(*bytes, stored)) return oriented(scaledSmooth(*cmyk, stored), turn);
  }
  // What TurboJPEG refuses (damage) Qt's reader reads, or names.
  if (target.isValid()) reader.setScaledSize(target);
  return reader.read();
}

}  // namespace

QImage readImage(QImageReader& reader) {
  const QByteArray format = reader.format().toLower();
  if ((format != "jpeg" && format != "jpg") || !printJpegBehind(reader)) return reader.read();
  // The reader's scaled size is of the stored picture; ours of the upright one.
  QSize target = reader.scaledSize();
  if (target.isValid() && reader.autoTransform() && (reader.transformation() & QImageIOHandler::TransformationRotate90)) {
    target.transpose();
  }
  return readJpegScaled(reader, target, true);
}

QImage readImageScaled(QImageReader& reader, const QSize& target) {
  const QByteArray format = reader.format().toLower();
  if (format == "jpeg" || format == "jpg") return readJpegScaled(reader, target, false);
  if (!target.isValid()) return reader.read();
  if (format == "png") {
    const QImageIOHandler::Transformations turn =
        reader.autoTransform() ? reader.transformation() : QImageIOHandler::TransformationNone;
    const QSize stored = turn & QImageIOHandler::TransformationRotate90 ? target.transposed() : target;
    if (const std::optional<QByteArray> bytes = encodedBytes(reader)) {
      if (std::optional<QImage> reduced = decodePngReduced(*bytes, stored)) {
        return oriented(scaledSmooth(*reduced, stored), turn);
      }
      if (std::optional<QImage> decoded = decodePngWhole(*bytes)) return oriented(scaledSmooth(*decoded, stored), turn);
    }
  }
  return scaledSmooth(reader.read(), target);
}

QImage readImageAtWidth(const QString& path, int width) {
  QImageReader reader(path);
  reader.setAutoTransform(true);
  const QSize full = reader.size();
  QSize target;
  if (full.isValid() && full.width() > width) target = QSize(width, std::max(1, full.height() * width / full.width()));
  return readImageScaled(reader, target);
}

}  // namespace zv
