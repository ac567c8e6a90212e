#pragma once

// The jigsaw tool's shared value types: a template (grid, SVG or PSD) with
// its layout of photo slots, and the flips of one photo. Slot i of a
// template is filled by photo i of the jigsaw.

#include <QList>
#include <QPainterPath>
#include <QRectF>
#include <QString>

#include <optional>
#include <variant>

namespace zv::jigsaw {

// Canvases above this many pixels are refused before they are allocated.
inline constexpr qint64 kMaxJigsawCanvasPixels = 150'000'000;

enum class TemplateType { Grid, Svg, Psd };

// "TemplateType.grid" and so on.
QString templateTypeText(TemplateType type);

struct GridCell {
  int index = 0;  // the photo that fills the cell
  int rowStart = 0, rowEnd = 0, colStart = 0, colEnd = 0;  // grid lines, ends exclusive
};

struct GridLayout {
  int rows = 1;
  int columns = 1;
  QList<GridCell> cells;  // in photo order
};

struct SvgPhotoSlot {
  int index = 0;  // N of the id "slot-N"
  QPainterPath path;  // canvas units
  QRectF bounds;
};

struct SvgLayout {
  QString svgUrl;
  QList<SvgPhotoSlot> photoSlots;  // sorted by index; empty until parsed
  std::optional<QString> svgContent;
};

struct PsdPhotoSlot {
  QRectF rect;  // PSD canvas pixels
  std::optional<QString> maskPath;
};

struct PsdLayout {
  QString psdPath;
  QString previewPath;
  int canvasWidth = 0;
  int canvasHeight = 0;
  QList<PsdPhotoSlot> photoSlots;
};

struct JigsawTemplate {
  QString id;
  QString name;
  int photoCount = 0;
  TemplateType type = TemplateType::Grid;
  std::variant<GridLayout, SvgLayout, PsdLayout> layout;

  const GridLayout* grid() const { return std::get_if<GridLayout>(&layout); }
  const SvgLayout* svg() const { return std::get_if<SvgLayout>(&layout); }
  const PsdLayout* psd() const { return std::get_if<PsdLayout>(&layout); }
};

struct ImageTransform {
  bool flipHorizontal = false;
  bool flipVertical = false;
};

}  // namespace zv::jigsaw
