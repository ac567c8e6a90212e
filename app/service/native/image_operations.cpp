/*
 * Wraps the engine's image utilities as free functions that convert their arguments, issue a typed
 * engine call and return its future. Replies that are encoded pictures come back as raw bytes, the
 * others as a record, a finished picture or plain completion. Only the RAW preview picture takes
 * two calls: it opens an engine session, builds the image from the reply, then asks for that
 * session's release. No state is kept here between calls.
 */
#include "image_operations.h"

#include "bridge_text.h"
#include "engine_call.h"

using namespace zv::bridge_text;

QFuture<void> copyExifToJpegFromSource(const QString& sourcePath, const QString& jpegPath) {
  return engineCall<EngineOp::image_utils_copy_exif_to_jpeg_from_source>(s(sourcePath), s(jpegPath), std::nullopt,
                                                                          std::nullopt);
}

QFuture<GprCropRegionJpegResult> cropImageRegionToJpeg(const QString& imagePath, double x, double y, double width,
                                                       double height, const QString& outputPath) {
  constexpr quint8 kQuality = 95;
  // The region travels as 32-bit floats, which hold whole pixel numbers exactly up to 16777216;
  // finer fractions of a double are rounded.
  return engineCall<EngineOp::image_utils_crop_image_region_to_jpeg>(
      s(imagePath), EngineWireWriter::toF32(x), EngineWireWriter::toF32(y), EngineWireWriter::toF32(width),
      EngineWireWriter::toF32(height), s(outputPath), kQuality);
}

QFuture<QByteArray> decodeCameraRawPreviewJpeg(const QString& rawPath, quint32 maxSide, quint8 quality) {
  constexpr qint32 kSrgb = 0;  // preview colour space
  return engineCallBytes<EngineOp::image_utils_decode_camera_raw_preview_jpeg>(s(rawPath), maxSide, quality, kSrgb);
}

QFuture<QImage> developCameraRawPreviewPicture(const QString& rawPath, qint64 sessionId, quint32 maxSide,
                                               std::function<QImage(QByteArrayView)> picture) {
  constexpr bool kColourOnly = true;  // no face analysis: the pixels only
  // The reader is moved into the call and turns the reply's bytes into the QImage itself, so the
  // continuation below receives a finished picture and never sees the block.
  return engineCallReadingBytes<EngineOp::init_preview_session, QImage>(std::move(picture), s(rawPath),
                                                                        std::int64_t(sessionId), maxSide, kColourOnly,
                                                                        false)
      .then([sessionId](const QImage& made) {
        // The release is issued only after the picture exists. Its future is dropped, so nothing
        // waits for it and a later failure goes unreported. The call can also throw at once when
        // the engine is not bound; uncaught, that would put an exception in the returned future in
        // place of the picture already made.
        try {
          engineCall<EngineOp::release_preview_session>(std::int64_t(sessionId));
        } catch (const std::exception&) {
          // An engine gone meanwhile keeps no session either.
        }
        return made;
      });
}

QFuture<QByteArray> extractCameraRawEmbeddedJpeg(const QString& rawPath) {
  return engineCallBytes<EngineOp::image_utils_extract_camera_raw_embedded_jpeg>(s(rawPath));
}

QFuture<QByteArray> generateCenterCropThumbnail(const QString& imagePath) {
  constexpr quint32 kAspectWidth = 16, kAspectHeight = 9, kSize = 400;
  constexpr quint8 kQuality = 85;
  return engineCallBytes<EngineOp::image_utils_generate_center_crop_thumbnail>(s(imagePath), kAspectWidth, kAspectHeight,
                                                                          kSize, kQuality);
}

QFuture<ImageDimensions> getImageDimensions(const QString& imagePath) {
  return engineCall<EngineOp::image_utils_get_image_dimensions>(s(imagePath));
}

QFuture<QByteArray> resizeImage(const QString& imagePath, quint32 maxSide, quint8 quality) {
  return engineCallBytes<EngineOp::image_utils_resize_image>(s(imagePath), maxSide, quality);
}

QFuture<QByteArray> resizePickThumbWithWatermark(const QString& imagePath, quint32 maxSide, quint8 quality,
                                                 const QString& watermarkJson) {
  std::optional<std::string> json;
  // Null or empty settings leave the optional absent, so the engine is sent no settings at all
  // instead of an empty string.
  if (!watermarkJson.isEmpty()) json = s(watermarkJson);
  return engineCallBytes<EngineOp::image_utils_resize_pick_thumb_with_watermark_json>(s(imagePath), maxSide, quality,
                                                                                  std::move(json));
}
