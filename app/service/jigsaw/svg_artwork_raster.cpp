/*
 * Draws an SVG held in memory into a transparent image of exactly the requested size, stretching
 * each axis on its own. Size and DTD are checked before librsvg gets the bytes, and a failure it
 * detects comes back as a text with an empty image, not as an exception.
 */
#include "service/jigsaw/svg_artwork_raster.h"

#include <cairo.h>
// GLib names struct members `signals`, which Qt defines as a keyword.
#pragma push_macro("signals")
#undef signals
#include <librsvg/rsvg.h>
#pragma pop_macro("signals")

#include <memory>

#include "data/jigsaw/jigsaw_template.h"

namespace zv::jigsaw {

namespace {

SvgArtworkRaster svgRasterFailure(const QString& why) { return {{}, QStringLiteral("SVG 底图无法绘制: ") + why}; }

// Copies the message before freeing the error, then clears the pointer so that it cannot be used
// or freed again.
QString takeGError(GError*& error) {
  const QString text = error && error->message ? QString::fromUtf8(error->message) : QStringLiteral("未知原因");
  if (error) g_error_free(error);
  error = nullptr;
  return text;
}

}  // namespace

SvgArtworkRaster rasteriseSvgArtwork(const QByteArray& svg, QSize size) {
  // Widened to 64 bits first: 65536 × 65536 would overflow int before the limit is compared.
  if (size.isEmpty() || qint64(size.width()) * size.height() > kMaxJigsawCanvasPixels)
    return svgRasterFailure(QStringLiteral("尺寸 %1x%2 无效").arg(size.width()).arg(size.height()));
  // Entities are off, as for the template's own parsing: no DTD reaches libxml2.
  if (svg.contains("<!DOCTYPE") || svg.contains("<!ENTITY")) return svgRasterFailure(QStringLiteral("不支持带 DTD 的文档"));
  GError* error = nullptr;
  // From memory without a base file: references to other files stay unresolved.
  std::unique_ptr<RsvgHandle, decltype(&g_object_unref)> handle(
      rsvg_handle_new_from_data(reinterpret_cast<const guint8*>(svg.constData()), gsize(svg.size()), &error),
      &g_object_unref);
  if (!handle) return svgRasterFailure(takeGError(error));
  gdouble sw = 0, sh = 0;
  // Without a width and height that convert to pixels, as with percentages, the viewBox supplies
  // the size.
  if (!rsvg_handle_get_intrinsic_size_in_pixels(handle.get(), &sw, &sh) || sw <= 0 || sh <= 0) {
    gboolean hasWidth = FALSE, hasHeight = FALSE, hasViewBox = FALSE;
    RsvgLength w{}, h{};
    RsvgRectangle viewBox{};
    rsvg_handle_get_intrinsic_dimensions(handle.get(), &hasWidth, &w, &hasHeight, &h, &hasViewBox, &viewBox);
    if (!hasViewBox || viewBox.width <= 0 || viewBox.height <= 0)
      return svgRasterFailure(QStringLiteral("文档没有可用的尺寸"));
    sw = viewBox.width, sh = viewBox.height;
  }
  QImage image(size, QImage::Format_ARGB32_Premultiplied);
  if (image.isNull()) return svgRasterFailure(QStringLiteral("内存不足"));
  image.fill(Qt::transparent);
  // Cairo's ARGB32 is premultiplied and native-endian, as this QImage format.
  cairo_surface_t* surface = cairo_image_surface_create_for_data(image.bits(), CAIRO_FORMAT_ARGB32, image.width(),
                                                                 image.height(), int(image.bytesPerLine()));
  cairo_t* cr = cairo_create(surface);
  // A 100 × 50 document drawn at 400 × 100 is scaled by 4 and 2, so the viewport below stays in
  // document units.
  cairo_scale(cr, size.width() / sw, size.height() / sh);
  const RsvgRectangle viewport{0, 0, sw, sh};
  const bool drawn = rsvg_handle_render_document(handle.get(), cr, &viewport, &error);
  cairo_destroy(cr);
  // The surface borrows the image's memory, so drawing has to be flushed and the surface released
  // before the image is returned.
  cairo_surface_flush(surface);
  cairo_surface_destroy(surface);
  if (!drawn) return svgRasterFailure(takeGError(error));
  return {image, {}};
}

}  // namespace zv::jigsaw
