/*
 * Turns the matting argument structs into flat, positional engine calls. The four small converters
 * below bring Qt values into the forms the calls take, and each operation then lists its fields in
 * its own order. Results come back as raw bytes from the picture operations, and as text turned
 * into a QString from the others. Nothing is kept between calls, and values are not range-checked
 * here.
 */
#include "portrait_matting_operations.h"

#include <string_view>
#include <vector>

#include "bridge_text.h"
#include "engine_call.h"

namespace {

using namespace zv::bridge_text;

// Absent stays absent: a missing value and a given 0.0 reach the engine as different things, so
// never fill in a default here.
std::optional<float> f32(std::optional<double> v) {
  return v ? std::optional<float>(EngineWireWriter::toF32(*v)) : std::nullopt;
}

// Borrows the array's buffer without copying the pixels, so the view must not outlive the array.
// The size is passed along because pixel data may hold zero bytes, which would otherwise end the
// text early.
std::string_view view(const QByteArray& b) { return std::string_view(b.constData(), std::size_t(b.size())); }

// A plain function with a single signature, so that its address can be given to then(). A failed
// call skips it and its exception passes through to the returned future.
QString text(const std::string& t) { return q(t); }

std::vector<int32_t> ints(const QVector<qint32>& v) { return std::vector<int32_t>(v.begin(), v.end()); }

}  // namespace

// The seven optional floats at the end share one type, so swapping two of them still compiles and
// would only show in the picture.
QFuture<QByteArray> portraitMattingCompositePreviewFromRgba(const QByteArray& rgba, quint32 width, quint32 height,
                                                            const MattingBackgroundArgs& bg,
                                                            const MattingSubjectArgs& subject) {
  return engineCallBytes<EngineOp::portrait_matting_composite_preview_from_rgba>(
             view(rgba), width, height, bg.r, bg.g, bg.b, bg.r2, bg.g2, bg.b2, f32(bg.centerX), f32(bg.centerY),
             f32(bg.radius), f32(bg.linearAngle), f32(subject.offsetX), f32(subject.offsetY), f32(subject.scale));
}

// The only operation here that sends the crop's printed millimetres; the sheet export and the tile
// rendering take a dpi instead. The edge adjustment goes between the background and the subject.
QFuture<QString> portraitMattingImage(const QString& inputPath, const QString& outputPath, quint32 quality,
                                      const MattingBackgroundArgs& bg, std::optional<double> edgeAdjust,
                                      const MattingSubjectArgs& subject, const MattingCropArgs& crop) {
  return engineCall<EngineOp::portrait_matting_image>(
             s(inputPath), s(outputPath), quality, bg.r, bg.g, bg.b, bg.r2, bg.g2, bg.b2, f32(bg.centerX),
             f32(bg.centerY), f32(bg.radius), f32(bg.linearAngle), f32(edgeAdjust), f32(subject.offsetX),
             f32(subject.offsetY), f32(subject.scale), f32(crop.x), f32(crop.y), f32(crop.width), f32(crop.height),
             f32(crop.printWidthMm), f32(crop.printHeightMm))
      .then(&text);
}

// Here the subject and crop come before the background, unlike in the single-photo export. The
// tile corners travel as two lists paired by index: tileXs {0, 300} with tileYs {0, 40} means
// corners (0, 0) and (300, 40). Their lengths are not compared here, so the caller must keep them
// equal.
QFuture<QString> portraitMattingLayoutExport(const QString& inputPath, const QString& outputPath, quint32 quality,
                                             std::optional<double> edgeAdjust, const MattingSubjectArgs& subject,
                                             const MattingCropArgs& crop, const MattingBackgroundArgs& bg,
                                             const MattingSheetArgs& sheet, quint32 dpi) {
  return engineCall<EngineOp::portrait_matting_layout_export>(
             s(inputPath), s(outputPath), quality, f32(edgeAdjust), f32(subject.offsetX), f32(subject.offsetY),
             f32(subject.scale), f32(crop.x), f32(crop.y), f32(crop.width), f32(crop.height), bg.r, bg.g, bg.b, bg.r2,
             bg.g2, bg.b2, f32(bg.centerX), f32(bg.centerY), f32(bg.radius), f32(bg.linearAngle), sheet.paperWidth,
             sheet.paperHeight, sheet.targetWidth, sheet.targetHeight, sheet.photoRotated, ints(sheet.tileXs),
             ints(sheet.tileYs), sheet.cropLines, dpi)
      .then(&text);
}

// An empty maxSide is passed on as absent, not as 0.
QFuture<QByteArray> portraitMattingPreview(const QString& imagePath, quint32 quality, std::optional<quint32> maxSide,
                                           const MattingBackgroundArgs& bg, std::optional<double> edgeAdjust) {
  return engineCallBytes<EngineOp::portrait_matting_preview>(s(imagePath), quality, maxSide, bg.r, bg.g, bg.b, bg.r2,
                                                        bg.g2, bg.b2, f32(bg.centerX), f32(bg.centerY),
                                                        f32(bg.radius), f32(bg.linearAngle), f32(edgeAdjust));
}

// Width and height describe the incoming pixels, while targetWidth and targetHeight are sent
// separately near the end, just before the dpi.
QFuture<QByteArray> portraitMattingRenderIdPhotoTileJpegFromRgba(const QByteArray& rgba, quint32 width, quint32 height,
                                                                 quint32 quality, const MattingSubjectArgs& subject,
                                                                 const MattingCropArgs& crop,
                                                                 const MattingBackgroundArgs& bg, quint32 targetWidth,
                                                                 quint32 targetHeight, quint32 dpi) {
  return engineCallBytes<EngineOp::portrait_matting_render_id_photo_tile_jpeg_from_rgba>(
             view(rgba), width, height, quality, f32(subject.offsetX), f32(subject.offsetY), f32(subject.scale),
             f32(crop.x), f32(crop.y), f32(crop.width), f32(crop.height), bg.r, bg.g, bg.b, bg.r2, bg.g2, bg.b2,
             f32(bg.centerX), f32(bg.centerY), f32(bg.radius), f32(bg.linearAngle), targetWidth, targetHeight, dpi);
}

QFuture<QString> releasePortraitMatting() {
  return engineCall<EngineOp::release_portrait_matting>().then(&text);
}
