// The transparent roster: only the names of a group photo's seated people,
// row by row in a grid of equal columns on a transparent PNG, back row on
// top, each row optionally led by a label such as 第一排左起：. Its look is a
// GprTransparentRosterStyle, remembered across uses of the export dialog.
#pragma once

#include <QByteArray>
#include <QFont>
#include <QImage>
#include <QJsonObject>
#include <QJsonValue>
#include <QRectF>
#include <QRgb>
#include <QSizeF>
#include <QString>
#include <optional>
#include <vector>

#include "utils/gpr_roster_output_face.h"

class QPainter;

namespace zv {

// Index is the stored form.
enum class GprTransparentRosterRowNumberDirection { normal = 0, leftStart = 1, rightStart = 2 };

struct GprTransparentRosterShadow {
  QRgb color = 0;
  double offsetX = 0;
  double offsetY = 0;
  double blur = 0;  // 0..64
};

// Every setting of the sheet, in logical pixels before rasterising. The
// record clamps nothing; the layout clamps where it uses a value.
struct GprTransparentRosterStyle {
  double rowSpacing = 8;
  double colSpacing = 12;
  double fontSize = 18;
  double letterSpacing = 0;
  QString fontFamily;  // blank: the interface family
  double fontWeight = 500;
  QRgb fontColor = 0xFF000000u;
  bool shadowEnabled = false;
  QRgb shadowColor = 0x80000000u;
  double shadowBlur = 4;
  double shadowOffsetX = 1;
  double shadowOffsetY = 2;
  double sheetPadding = 20;
  bool showRowNumber = false;
  GprTransparentRosterRowNumberDirection rowNumberDirection = GprTransparentRosterRowNumberDirection::normal;
  double rowNumberFontWeight = 700;
  double rowNumberColSpacing = 0;

  bool operator==(const GprTransparentRosterStyle&) const = default;

  // Any stored value: a non-map gives the defaults, each mistyped entry its
  // field's default.
  static GprTransparentRosterStyle fromPersist(const QJsonValue& value);
  // Seventeen entries keyed by field name; colours as ARGB integers.
  QJsonObject toPersistMap() const;

  // The family trimmed, "MiSans" when blank.
  QString resolvedFontFamily() const;
  // None while the shadow is off; the blur clamped to 0..64.
  std::optional<GprTransparentRosterShadow> rosterTextShadows() const;
};

// ARGB from channels of 0..1: each × 255 rounded half away from zero.
QRgb gprArgbFromChannels(double alpha, double red, double green, double blue);

// The interface family "MiSans" is not installed here; its text is drawn
// in this family instead.
inline constexpr const char* kGprRosterInterfaceFamilyStandIn = "Noto Sans CJK SC";

// Weight used for drawing: clamped to 100..900, nearest hundred.
int gprTransparentRosterNameFontWeight(double weight);

struct GprTransparentRosterTextStyle {
  QFont font;  // pixel sizes in logical pixels at 96 dpi
  QRgb color = 0xFF000000u;
  double letterSpacing = 0;
  std::optional<GprTransparentRosterShadow> shadow;
};

struct GprTransparentRosterLayoutCell {
  QRectF rect;
  QString text;
  GprTransparentRosterTextStyle style;
};

// The grid without the sheet margin.
struct GprTransparentRosterLayout {
  double width = 1;
  double height = 1;
  std::vector<GprTransparentRosterLayoutCell> nameCells;      // drawing order
  std::vector<GprTransparentRosterLayoutCell> rowLabelCells;  // one per row, or none
};

// Faces without a grid row are left out; with none placed the layout is
// 1 × 1 without cells. Rows read left to right by box centre, then id.
GprTransparentRosterLayout computeGprTransparentRosterLayout(const std::vector<GprRosterOutputFace>& faces,
                                                             const GprTransparentRosterStyle& style);

struct GprTransparentPngExportDims {
  double margin = 0;
  double factor = 2;
  int logicalWidth = 1;
  int logicalHeight = 1;
  qint64 pixelWidth = 1;
  qint64 pixelHeight = 1;
};
GprTransparentPngExportDims gprTransparentPngExportDims(const GprTransparentRosterLayout& layout,
                                                        const GprTransparentRosterStyle& style);
// What the dialog shows as the file's size.
QSizeF gprTransparentRosterExportPngPixelSize(const GprTransparentRosterLayout& layout,
                                              const GprTransparentRosterStyle& style);

// Row labels centred (distributed false) or names spread over their cells.
void paintGprTransparentRosterLayoutCells(QPainter& painter, const std::vector<GprTransparentRosterLayoutCell>& cells,
                                          bool distributed);

// The checkerboard over the sheet (margin included), then the cells offset
// by the margin; viewScale keeps the squares about 6 screen pixels wide.
void paintGprTransparentRosterPreviewSheet(QPainter& painter, const GprTransparentRosterLayout& layout, double margin,
                                           double viewScale);

// The sheet of `faces` at `scale` screen pixels per logical pixel over its
// checkerboard, for the dialog's preview; runs on any thread.
QImage gprRenderTransparentRosterPreview(const std::vector<GprRosterOutputFace>& faces,
                                         const GprTransparentRosterStyle& style, double scale);

// The PNG on the calling thread (the font must be loaded). Throws
// StateError "无座次数据", "名单过大，无法导出图片" or "PNG 编码失败".
QByteArray gprRenderTransparentRosterGridPng(const std::vector<GprRosterOutputFace>& faces,
                                             const GprTransparentRosterStyle& style);

// Separable blur of all four channels of a premultiplied image, close to a
// Gaussian of `sigma` pixels (three box passes).
void gprBlurPremultipliedImage(QImage& image, double sigma);

}  // namespace zv
