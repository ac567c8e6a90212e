/*
 * Draws grid and SVG jigsaws from plain input structs, keeping no state between calls. Both
 * renderers start from a blank canvas, which is null for an empty or oversized request, set a clip
 * for each slot and let drawPlacedPhoto fit the photo. Grid geometry is worked out twice, for the
 * output and for the preview, because pans are given in preview pixels. Artwork for an SVG jigsaw
 * is expected to have gone through removeSlotElements first, and it lies beneath the photos.
 */
#include "controller/jigsaw/jigsaw_render.h"

#include <QPainter>
#include <QPainterPath>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <vector>

#include "service/jigsaw/svg_artwork_raster.h"

namespace zv::jigsaw {

namespace {

// A black rectangle of `size` blurred by a Gaussian of `sigma`, at
// `opacity`, with its margin: the rectangle's corner lies at (margin, margin).
QImage blurredJigsawShadow(QSizeF size, double sigma, double opacity, int& margin) {
  // A Gaussian has all but faded at three sigmas, so the blur is not visibly cut off there: sigma
  // 10 gives a margin of 31.
  margin = int(std::ceil(3 * sigma)) + 1;
  const int w = int(std::ceil(size.width())) + 2 * margin, h = int(std::ceil(size.height())) + 2 * margin;
  if (w <= 0 || h <= 0 || qint64(w) * h > kMaxJigsawCanvasPixels) return {};
  // The blur of a rectangle is the product of its blurred sides.
  auto axis = [&](int n, double length) {
    std::vector<double> out(static_cast<size_t>(n), 0.0);
    // The lower bound keeps a sigma of 0 from dividing by zero.
    const double s = std::max(sigma, 1e-6) * std::sqrt(2.0);
    for (int i = 0; i < n; ++i) {
      const double c = i + 0.5 - margin;
      // Coverage along one side, taken at the pixel's centre: close to 1 well inside the
      // rectangle, about a half at an edge, close to 0 outside.
      out[size_t(i)] = 0.5 * (std::erf(c / s) - std::erf((c - length) / s));
    }
    return out;
  };
  const auto ax = axis(w, size.width()), ay = axis(h, size.height());
  QImage img(w, h, QImage::Format_ARGB32_Premultiplied);
  for (int y = 0; y < h; ++y) {
    auto* row = reinterpret_cast<QRgb*>(img.scanLine(y));
    // Black keeps its colour channels at 0 for every alpha, so the pixel is already valid in the
    // premultiplied format.
    for (int x = 0; x < w; ++x) row[x] = qRgba(0, 0, 0, int(std::lround(255 * opacity * ax[size_t(x)] * ay[size_t(y)])));
  }
  return img;
}

void drawJigsawShadow(QPainter& p, QRectF rect, double sigma, double opacity) {
  int margin = 0;
  const QImage s = blurredJigsawShadow(rect.size(), sigma, opacity, margin);
  if (!s.isNull()) p.drawImage(QPointF(rect.left() - margin, rect.top() - margin), s);
}

// A null image tells the renderers to stop; they return it as it is instead of painting on it.
QImage blankJigsawCanvas(QSize size, const QColor& background) {
  if (size.isEmpty() || qint64(size.width()) * size.height() > kMaxJigsawCanvasPixels) return {};
  QImage canvas(size, QImage::Format_ARGB32_Premultiplied);
  canvas.fill(background);
  return canvas;
}

}  // namespace

// For a 300 x 100 photo in a 150 x 100 slot the cover scale is 1, leaving 150 too much width: a
// sideways pan of 90 becomes 75, and any vertical pan becomes 0.
QPointF limitedOffset(QPointF offset, QSizeF previewSlot, QSizeF photo) {
  if (photo.width() <= 0 || photo.height() <= 0) return {};
  const double k = std::max(previewSlot.width() / photo.width(), previewSlot.height() / photo.height());
  const double mx = std::max(photo.width() * k - previewSlot.width(), 0.0) / 2;
  const double my = std::max(photo.height() * k - previewSlot.height(), 0.0) / 2;
  return {std::clamp(offset.x(), -mx, mx), std::clamp(offset.y(), -my, my)};
}

void drawPlacedPhoto(QPainter& p, const QRectF& slot, const QSizeF& previewSlot, const PhotoPlacement& photo) {
  const QSizeF size = photo.photo.size();
  if (size.isEmpty() || slot.isEmpty()) return;
  const QPointF d = limitedOffset(photo.offset, previewSlot, size);
  // The pan is limited in preview pixels first and scaled afterwards: 10 in a 100-wide preview
  // slot is 40 in a 400-wide output slot.
  const double ex = previewSlot.width() > 0 ? d.x() * slot.width() / previewSlot.width() : 0;
  const double ey = previewSlot.height() > 0 ? d.y() * slot.height() / previewSlot.height() : 0;
  // The larger ratio makes the photo cover the slot both ways; the caller's clip cuts off the
  // excess.
  const double K = std::max(slot.width() / size.width(), slot.height() / size.height());
  const QSizeF drawn(size.width() * K, size.height() * K);
  p.save();
  p.setRenderHint(QPainter::SmoothPixmapTransform);
  // Moving to the slot's centre before scaling makes a flip mirror the photo in place; the other
  // way round the pan would be mirrored too.
  p.translate(slot.center() + QPointF(ex, ey));
  p.scale(photo.transform.flipHorizontal ? -1 : 1, photo.transform.flipVertical ? -1 : 1);
  p.drawImage(QRectF(QPointF(-drawn.width() / 2, -drawn.height() / 2), drawn), photo.photo);
  p.restore();
}

void drawGridCellShadows(QPainter& p, const QRectF& r, double sigma) {
  if (sigma <= 0) return;
  // With sigma 10 this shadow is 2 wider than the cell and its centre lies 8 to the right and 8
  // below; the second one sits nearer, at 4.8, and is fainter.
  drawJigsawShadow(p, QRectF(r.left() - 0.1 * sigma + 0.8 * sigma, r.top() - 0.1 * sigma + 0.8 * sigma,
                             r.width() + 0.2 * sigma, r.height() + 0.2 * sigma),
                   sigma, 0.4);
  drawJigsawShadow(p, QRectF(r.left() - 0.05 * sigma + 0.48 * sigma, r.top() - 0.05 * sigma + 0.48 * sigma,
                             r.width() + 0.1 * sigma, r.height() + 0.1 * sigma),
                   0.6 * sigma, 0.2);
}

QRectF GridGeometry::cell(const GridCell& c) const {
  // End indices are exclusive, and a cell that spans several columns also covers the gaps between
  // them: two columns of 100 with a gap of 10 make 210.
  const int cs = c.colEnd - c.colStart, rs = c.rowEnd - c.rowStart;
  return {c.colStart * (cellWidth + gap) + border, c.rowStart * (cellHeight + gap) + border,
          cs * cellWidth + (cs - 1) * gap, rs * cellHeight + (rs - 1) * gap};
}

GridGeometry gridGeometry(const GridLayout& layout, QSizeF canvas, double borderWidth, double spacing) {
  GridGeometry g;
  const double L = std::min(canvas.width(), canvas.height());
  g.border = borderWidth / 100 * L * 0.1;
  g.gap = spacing / 100 * L * 0.1;
  const int cols = std::max(layout.columns, 1), rows = std::max(layout.rows, 1);
  // A wide border or gap can leave a negative size; renderGridJigsaw skips such cells.
  g.cellWidth = (canvas.width() - 2 * g.border - (cols - 1) * g.gap) / cols;
  g.cellHeight = (canvas.height() - 2 * g.border - (rows - 1) * g.gap) / rows;
  return g;
}

QImage renderGridJigsaw(const GridRenderInput& in) {
  QImage canvas = blankJigsawCanvas(in.size, in.background);
  if (canvas.isNull()) return canvas;
  const GridGeometry out = gridGeometry(in.layout, QSizeF(in.size), in.borderWidth, in.spacing);
  const GridGeometry preview = gridGeometry(in.layout, in.previewSize, in.borderWidth, in.spacing);
  // Follows the output's shorter side, so the shadow keeps its proportion at any size: blur 20 on
  // 1000 pixels gives sigma 10.
  const double sigma = in.shadowBlur * std::min(in.size.width(), in.size.height()) / 100.0 * 0.05;
  QPainter p(&canvas);
  p.setRenderHint(QPainter::Antialiasing);
  for (const GridCell& c : in.layout.cells) {
    if (c.index < 0 || c.index >= in.photos.size() || !in.photos[c.index]) continue;
    const QRectF r = out.cell(c);
    if (r.width() <= 0 || r.height() <= 0) continue;
    // Drawn before the clip is set, because the shadow falls outside the cell.
    if (in.shadowBlur > 0) drawGridCellShadows(p, r, sigma);
    p.save();
    p.setClipRect(r);
    drawPlacedPhoto(p, r, preview.cell(c).size(), *in.photos[c.index]);
    p.restore();
  }
  return canvas;
}

QImage renderSvgJigsaw(const SvgRenderInput& in) {
  QImage canvas = blankJigsawCanvas(in.size, in.background);
  if (canvas.isNull()) return canvas;
  QPainter p(&canvas);
  p.setRenderHint(QPainter::Antialiasing);
  if (!in.artwork.isEmpty()) {
    const SvgArtworkRaster art = rasteriseSvgArtwork(in.artwork.toUtf8(), in.size);
    // Artwork that cannot be drawn must stop the export, or a jigsaw without its background would
    // be saved.
    if (art.image.isNull()) throw std::runtime_error(art.error.toStdString());
    p.drawImage(QPointF(0, 0), art.image);
  }
  const double cw = std::max(in.canvas.width(), 1.0), ch = std::max(in.canvas.height(), 1.0);
  const double sx = in.size.width() / cw, sy = in.size.height() / ch;
  // Brings slot units to output pixels, for both the bounds and the clip path.
  const QTransform scale = QTransform::fromScale(sx, sy);
  for (qsizetype i = 0; i < in.photoSlots.size() && i < in.photos.size(); ++i) {
    if (!in.photos[i]) continue;
    const SvgPhotoSlot& slot = in.photoSlots[i];
    const QRectF r = scale.mapRect(slot.bounds);
    // The slot's size in the preview, the measure in which the pan was made.
    const QSizeF preview(slot.bounds.width() * in.previewSize.width() / cw,
                         slot.bounds.height() * in.previewSize.height() / ch);
    p.save();
    p.setClipPath(scale.map(slot.path));
    drawPlacedPhoto(p, r, preview, *in.photos[i]);
    p.restore();
  }
  return canvas;
}

std::optional<std::pair<QString, int>> removeSlotElements(const QString& svgText) {
  QXmlStreamReader in(svgText);
  // Names are written back as they stand, without prefixes of the writer's own.
  in.setNamespaceProcessing(false);
  QString out;
  QXmlStreamWriter w(&out);
  int removed = 0, depth = 0;
  while (!in.atEnd()) {
    const auto token = in.readNext();
    // A document type declaration is refused, so no entity definitions from the artwork are taken
    // in.
    if (token == QXmlStreamReader::DTD) return std::nullopt;
    if (token == QXmlStreamReader::StartElement) {
      // The depth test spares the root element, whatever its id.
      if (depth > 0 && in.attributes().value(QLatin1String("id")).startsWith(QLatin1String("slot-"))) {
        // Reads on to the matching end tag, so nested content goes too and depth needs no
        // correction.
        in.skipCurrentElement();
        ++removed;
        continue;
      }
      ++depth;
    } else if (token == QXmlStreamReader::EndElement) {
      --depth;
    }
    if (token != QXmlStreamReader::Invalid) w.writeCurrentToken(in);
  }
  if (in.hasError()) return std::nullopt;
  // Drops the declaration and whatever else stands before the root tag.
  if (out.startsWith(QLatin1String("<?xml"))) {
    const qsizetype svg = out.indexOf(QLatin1String("<svg"));
    if (svg > 0) out = out.mid(svg);
  }
  return std::make_pair(out, removed);
}

}  // namespace zv::jigsaw
