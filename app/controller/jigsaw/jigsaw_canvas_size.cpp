// The canvas size in output pixels: typed sizes, with pan offsets and SVG
// slots kept in place when it changes.

#include <QTransform>

#include <algorithm>
#include <cmath>

#include "controller/jigsaw/jigsaw_render.h"
#include "controller/jigsaw/jigsaw_tool_controller.h"

namespace zv::jigsaw {

// Returns the strip's free side for a typed fixed side; each photo is scaled to fill the fixed
// side inside the borders. Vertical, typed 1000, border 10, spacing 5, two photos of 400 × 300: b
// = 40, each photo 960 / 400 × 300 = 720, gap 10, total 1490.
double followingStripSide(const QList<std::optional<PhotoSize>>& sizes, int typed, double borderWidth, double spacing,
                          bool vertical) {
  const double b = borderWidth / 100 * typed * 0.2 * 2;
  double sum = b;
  bool first = true;
  for (const auto& size : sizes) {
    // A photo without a size adds neither length nor a gap.
    if (!size) continue;
    const double pw = std::max(size->width, 1), ph = std::max(size->height, 1);
    sum += vertical ? (typed - b) / pw * ph : (typed - b) / ph * pw;
    if (!first) sum += spacing / 100 * typed * 0.2;
    first = false;
  }
  return sum;
}

// Returns a copy in which left-out photos have no size. Entries are emptied, not removed, so
// indexes still match photos.
QList<std::optional<PhotoSize>> JigsawToolController::heldPhotoSizes() const {
  QList<std::optional<PhotoSize>> held = photoSizes;
  for (qsizetype i = 0; i < held.size() && i < photos.size(); ++i)
    if (leftOutPhotos.contains(photos[i])) held[i].reset();
  return held;
}

void JigsawToolController::updateJigsawSize(int w, int h) {
  // The previous size is the base for every ratio below; a side under 1 counts as 1200.
  const int W0 = jigsawWidth < 1 ? 1200 : jigsawWidth, H0 = jigsawHeight < 1 ? 1200 : jigsawHeight;
  resetDragOffset();
  if (w != W0 || h != H0) {
    if (jigsawType == 1) {
      if (longImageType == 1 && w != W0) {
        // The passed height is replaced by the computed one, rounded up so the last photo is not
        // cut.
        h = int(std::ceil(followingStripSide(heldPhotoSizes(), w, borderWidth, spacing, true)));
        longImageWidth = w;
      } else if (longImageType == 2 && h != H0) {
        w = int(std::ceil(followingStripSide(heldPhotoSizes(), h, borderWidth, spacing, false)));
        longImageHeight = h;
      }
    } else if (jigsawType == 2 && selectedTemplate && selectedTemplate->grid()) {
      const GridLayout& layout = *selectedTemplate->grid();
      const double s = scale / 100;
      const GridGeometry g0 = gridGeometry(layout, QSizeF(W0 * s, H0 * s), borderWidth, spacing);
      const GridGeometry g1 = gridGeometry(layout, QSizeF(w * s, h * s), borderWidth, spacing);
      for (qsizetype i = 0; i < imageCellOffsets.size() && i < layout.cells.size(); ++i) {
        // Each offset follows its own cell: a cell growing from 300 to 600 wide turns an x offset
        // of 20 into 40.
        const QSizeF before = g0.cell(layout.cells[i]).size(), after = g1.cell(layout.cells[i]).size();
        const double fx = before.width() > 0 ? after.width() / before.width() : 1;
        const double fy = before.height() > 0 ? after.height() / before.height() : 1;
        imageCellOffsets[i] = QPointF(imageCellOffsets[i].x() * fx, imageCellOffsets[i].y() * fy);
      }
    } else if (jigsawType == 2 && selectedTemplate && selectedTemplate->svg()) {
      // Slots were already scaled by earlier resizes, so the ratio is to the previous size, not
      // the template's first one.
      const double sx = double(w) / W0, sy = double(h) / H0;
      for (auto& o : imageCellOffsets) o = QPointF(o.x() * sx, o.y() * sy);
      const QTransform t = QTransform::fromScale(sx, sy);
      SvgLayout layout{selectedTemplate->svg()->svgUrl, {}, std::nullopt};
      for (const SvgPhotoSlot& slot : selectedTemplate->svg()->photoSlots)
        layout.photoSlots.append({slot.index, t.map(slot.path), t.mapRect(slot.bounds)});
      // Replaced only after the loop has read the old slots.
      selectedTemplate = JigsawTemplate{selectedTemplate->id, selectedTemplate->name, selectedTemplate->photoCount,
                                        TemplateType::Svg, layout};
    }
  }
  jigsawWidth = w;
  jigsawHeight = h;
  notify();
}

}  // namespace zv::jigsaw
