#include "image_operations.h"

#include "engine_lib.h"

namespace {

QByteArray readJpeg(EngineWireReader& r) { return r.readBytes(); }

}  // namespace

QFuture<void> copyExifToJpegFromSource(const QString& sourcePath, const QString& jpegPath) {
  return engineApi().call<void>(EngineOp::image_utils_copy_exif_to_jpeg_from_source,
                                [sourcePath, jpegPath](EngineWireWriter& w) {
                                  w.writeString(sourcePath);
                                  w.writeString(jpegPath);
                                  w.writeOptional(std::optional<quint32>{}, [&](quint32 v) { w.writeU32(v); });
                                  w.writeOptional(std::optional<quint32>{}, [&](quint32 v) { w.writeU32(v); });
                                });
}

QFuture<GprCropRegionJpegResult> cropImageRegionToJpeg(const QString& imagePath, double x, double y, double width,
                                                       double height, const QString& outputPath) {
  return engineApi().call<GprCropRegionJpegResult>(
      EngineOp::image_utils_crop_image_region_to_jpeg,
      [=](EngineWireWriter& w) {
        w.writeString(imagePath);
        w.writeF32(x);
        w.writeF32(y);
        w.writeF32(width);
        w.writeF32(height);
        w.writeString(outputPath);
        w.writeU8(95);
      },
      [](EngineWireReader& r) {
        GprCropRegionJpegResult out;
        out.x = r.readF64();
        out.y = r.readF64();
        out.width = r.readF64();
        out.height = r.readF64();
        out.jpegWidth = r.readU32();
        out.jpegHeight = r.readU32();
        return out;
      });
}

QFuture<QByteArray> decodeCameraRawPreviewJpeg(const QString& rawPath, quint32 maxSide, quint8 quality) {
  return engineApi().call<QByteArray>(EngineOp::image_utils_decode_camera_raw_preview_jpeg,
                                      [=](EngineWireWriter& w) {
                                        w.writeString(rawPath);
                                        w.writeU32(maxSide);
                                        w.writeU8(quality);
                                        w.writeI32(0);  // preview colour space: sRGB
                                      },
                                      &readJpeg);
}

QFuture<QByteArray> extractCameraRawEmbeddedJpeg(const QString& rawPath) {
  return engineApi().call<QByteArray>(EngineOp::image_utils_extract_camera_raw_embedded_jpeg,
                                      [=](EngineWireWriter& w) { w.writeString(rawPath); }, &readJpeg);
}

QFuture<QByteArray> generateCenterCropThumbnail(const QString& imagePath) {
  return engineApi().call<QByteArray>(EngineOp::image_utils_generate_center_crop_thumbnail,
                                      [=](EngineWireWriter& w) {
                                        w.writeString(imagePath);
                                        w.writeU32(16);
                                        w.writeU32(9);
                                        w.writeU32(400);
                                        w.writeU8(85);
                                      },
                                      &readJpeg);
}

QFuture<ImageDimensions> getImageDimensions(const QString& imagePath) {
  return engineApi().call<ImageDimensions>(EngineOp::image_utils_get_image_dimensions,
                                           [=](EngineWireWriter& w) { w.writeString(imagePath); },
                                           [](EngineWireReader& r) {
                                             ImageDimensions d;
                                             d.width = r.readU32();
                                             d.height = r.readU32();
                                             return d;
                                           });
}

QFuture<QByteArray> resizeImage(const QString& imagePath, quint32 maxSide, quint8 quality) {
  return engineApi().call<QByteArray>(EngineOp::image_utils_resize_image,
                                      [=](EngineWireWriter& w) {
                                        w.writeString(imagePath);
                                        w.writeU32(maxSide);
                                        w.writeU8(quality);
                                      },
                                      &readJpeg);
}
