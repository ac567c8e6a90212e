#include "utils/scaled_image_read.h"

#include <QBuffer>
#include <QFile>
#include <QImageReader>
#include <QTransform>

#include <spng.h>
#include <turbojpeg.h>

#include <memory>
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
  if (colourspace == TJCS_CMYK || colourspace == TJCS_YCCK) return std::nullopt;  // Qt's reader converts those
  int count = 0;
  const tjscalingfactor* factors = tjGetScalingFactors(&count);
  int outW = width, outH = height;
  for (int i = 0; factors && i < count; ++i) {
    const int num = factors[i].num, denom = factors[i].denom;
    const bool halving = num == 1 && (denom == 2 || denom == 4 || denom == 8);
    if (!halving) continue;
    const int w = TJSCALED(width, factors[i]);
    const int h = TJSCALED(height, factors[i]);
    if (w >= stored.width() && h >= stored.height() && qint64(w) * h < qint64(outW) * outH) {
      outW = w;
      outH = h;
    }
  }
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

// The encoded bytes behind `reader`, read apart from it so that the reader
// itself can still decode them.
std::optional<QByteArray> encodedBytes(QImageReader& reader) {
  if (const auto* buffer = qobject_cast<const QBuffer*>(reader.device())) return buffer->data();
  if (reader.fileName().isEmpty()) return std::nullopt;
  QFile file(reader.fileName());
  if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
  return file.readAll();
}

}  // namespace

QImage readImageScaled(QImageReader& reader, const QSize& target) {
  if (!target.isValid()) return reader.read();
  const QByteArray format = reader.format().toLower();
  if (format == "jpeg" || format == "jpg") {
    const QImageIOHandler::Transformations turn =
        reader.autoTransform() ? reader.transformation() : QImageIOHandler::TransformationNone;
    const QSize stored = turn & QImageIOHandler::TransformationRotate90 ? target.transposed() : target;
    if (const std::optional<QByteArray> bytes = encodedBytes(reader)) {
      if (std::optional<QImage> decoded = decodeJpegCovering(*bytes, stored)) {
        return oriented(scaledSmooth(*decoded, stored), turn);
      }
    }
    // What TurboJPEG refuses (CMYK, damage) Qt's reader reads, or names.
    reader.setScaledSize(target);
    return reader.read();
  }
  if (format == "png") {
    const QImageIOHandler::Transformations turn =
        reader.autoTransform() ? reader.transformation() : QImageIOHandler::TransformationNone;
    const QSize stored = turn & QImageIOHandler::TransformationRotate90 ? target.transposed() : target;
    if (const std::optional<QByteArray> bytes = encodedBytes(reader)) {
      if (std::optional<QImage> decoded = decodePngWhole(*bytes)) return oriented(scaledSmooth(*decoded, stored), turn);
    }
  }
  return scaledSmooth(reader.read(), target);
}

}  // namespace zv
