/*
 * Lays the placed faces out as a grid of name cells and paints it either as a PNG on a transparent
 * ground or as an on-screen preview. computeGprTransparentRosterLayout measures text and fixes
 * each cell's rectangle, text and font; the painters then turn cells into text runs, lay a blurred
 * shadow under them and draw them. Export and preview share that layout and those cell painters,
 * so they differ in scale and background but not in arrangement. Positions stay in logical pixels
 * until a painter scale maps them to the image. The style is read from and written to JSON here
 * too.
 */
#include "utils/gpr_roster_transparent_export.h"

#include <QBuffer>
#include <QFontMetricsF>
#include <QImageWriter>
#include <QMetaType>
#include <QPainter>
#include <QVariant>
#include <algorithm>
#include <array>
#include <cmath>
#include <map>

#include "utils/data_errors.h"
#include "utils/gpr_grid_util.h"
#include "utils/gpr_roster_export_image.h"

namespace zv {

namespace {

// Marks an empty seat in the grid. The layout writes it and gprTrDistributedRuns skips it, so both
// have to use this same constant.
const QString kGprTrIdeographicSpace = QStringLiteral("\u3000");

// --- stored form -------------------------------------------------------------

bool gprTrIsInteger(const QJsonValue& v) {
  // isDouble is true for whole and fractional JSON numbers alike; the variant's type tells them
  // apart, since Qt hands whole ones back as an integer type.
  if (!v.isDouble()) return false;
  const int type = v.toVariant().typeId();
  return type == QMetaType::LongLong || type == QMetaType::Int || type == QMetaType::ULongLong;
}

// A missing key yields an undefined value, which is not a double either, so absent and mistyped
// entries both take the fallback.
double gprTrNumber(const QJsonObject& map, const char* key, double fallback) {
  const QJsonValue v = map.value(QLatin1String(key));
  return v.isDouble() ? v.toDouble() : fallback;
}

// Keeps the low 32 bits of a stored number, so 0x1FF336699 becomes 0xFF336699. A fraction is cut
// off first: 4278190335.9 gives 0xFF0000FF.
QRgb gprTrColour(const QJsonObject& map, const char* key, QRgb fallback) {
  const QJsonValue v = map.value(QLatin1String(key));
  if (!v.isDouble()) return fallback;
  if (gprTrIsInteger(v)) return QRgb(quint64(v.toInteger()) & 0xFFFFFFFFu);
  const double d = std::trunc(v.toDouble());
  // The bound lies just under the largest qint64 (about 9.22e18), because casting a double outside
  // that range is undefined in C++.
  if (!std::isfinite(d) || std::fabs(d) > 9.0e18) return fallback;
  return QRgb(quint64(qint64(d)) & 0xFFFFFFFFu);
}

// Numbers and strings count as false, so 1 or "true" does not switch a setting on. There is no
// fallback argument because both flags default to false.
bool gprTrFlag(const QJsonObject& map, const char* key) {
  const QJsonValue v = map.value(QLatin1String(key));
  return v.isBool() && v.toBool();
}

// Out-of-range integers go to the nearest direction, 7 to rightStart and -1 to normal, while
// fractions and other types give normal. The clamp also keeps the value a valid index for the
// endings in gprTrRowLabel.
GprTransparentRosterRowNumberDirection gprTrDirectionFromPersist(const QJsonValue& v) {
  if (!gprTrIsInteger(v)) return GprTransparentRosterRowNumberDirection::normal;
  return GprTransparentRosterRowNumberDirection(std::clamp<qint64>(v.toInteger(), 0, 2));
}

// --- text ----------------------------------------------------------------------

// Metrics at 96 dpi, the resolution of the images the sheet is drawn on.
const QPaintDevice* gprTrMetricsDevice() {
  // Built once and then only read, which lets preview and export measure text on different threads
  // with the same device.
  static const QImage device(1, 1, QImage::Format_ARGB32_Premultiplied);
  return &device;
}

QString gprTrQtFamily(const GprTransparentRosterStyle& style) {
  const QString family = style.resolvedFontFamily();
  return family == QLatin1String("MiSans") ? QString::fromLatin1(kGprRosterInterfaceFamilyStandIn) : family;
}

QFont gprTrFont(const GprTransparentRosterStyle& style, double weight, double letterSpacing) {
  QFont font(gprTrQtFamily(style));
  // Sizes are logical pixels but QFont takes points, hence 72/96: size 18 becomes 13.5 pt, which
  // is 18 pixels again at 96 dpi. The floor of 1 matters because Qt rejects point sizes of zero or
  // less.
  font.setPointSizeF(std::max(style.fontSize, 1.0) * 72.0 / 96.0);
  font.setWeight(QFont::Weight(gprTransparentRosterNameFontWeight(weight)));
  // Hinting would snap glyphs to the pixel grid and change advances with the scale, so widths
  // measured at scale 1 would no longer fit the text drawn at another scale.
  font.setHintingPreference(QFont::PreferNoHinting);
  font.setLetterSpacing(QFont::AbsoluteSpacing, letterSpacing);
  return font;
}

// Names and row labels differ in weight alone; colour, letter spacing and shadow come from the
// same style.
GprTransparentRosterTextStyle gprTrTextStyle(const GprTransparentRosterStyle& style, double weight) {
  return {gprTrFont(style, weight, style.letterSpacing), style.fontColor, style.letterSpacing,
          style.rosterTextShadows()};
}

// The font carries the letter spacing, so the width includes it. The layout sizes columns and
// labels with this.
double gprTrTextWidth(const QFont& font, const QString& text) {
  return QFontMetricsF(font, gprTrMetricsDevice()).horizontalAdvance(text);
}

QString gprTrRowLabel(int row, GprTransparentRosterRowNumberDirection direction) {
  // Indexed by the direction's stored value; the order here has to follow the enum.
  static const char* const endings[] = {"：", "左起：", "右起："};
  return gprChineseOrdinal(row, QStringLiteral("排")) + QString::fromUtf8(endings[int(direction)]);
}

// One piece of text to draw: its left and the cell's vertical span.
struct GprTrTextRun {
  double x = 0;
  double top = 0;
  double height = 0;
  QString text;
  QFont font;
  QRgb color = 0;
};

// Puts the text in the middle of its cell, cut with an ellipsis if it is too wide. The width is
// measured again after cutting, so that the shortened text is the one centred.
void gprTrCentredRuns(const GprTransparentRosterLayoutCell& cell, std::vector<GprTrTextRun>& out) {
  if (cell.text.isEmpty() || cell.rect.width() <= 0) return;
  const QFontMetricsF m(cell.style.font, gprTrMetricsDevice());
  const QString shown = m.elidedText(cell.text, Qt::ElideRight, cell.rect.width());
  const double w = m.horizontalAdvance(shown);
  out.push_back({cell.rect.left() + (cell.rect.width() - w) / 2, cell.rect.top(), cell.rect.height(), shown,
                 cell.style.font, cell.style.color});
}

// Spreads a name's characters so that the first starts at the left inset and the last ends at the
// right one, which makes names of different lengths equally wide. A name that does not fit is
// drawn as one run with an ellipsis.
void gprTrDistributedRuns(const GprTransparentRosterLayoutCell& cell, std::vector<GprTrTextRun>& out) {
  if (cell.text.isEmpty() || cell.text == kGprTrIdeographicSpace) return;
  // An inset of 10 on each side; the layout adds the same 20 to the widest name when it sets the
  // column width, so the two numbers have to change together.
  const double inner = cell.rect.width() - 20;
  if (inner <= 0) return;
  const double left = cell.rect.left() + 10;
  // Split by code point rather than QChar, otherwise a rare ideograph stored as a surrogate pair
  // would be torn into two unreadable halves.
  const QList<uint> codePoints = cell.text.toUcs4();
  QFont single = cell.style.font;
  // Characters are measured and placed one by one, so spacing inside the font would be counted on
  // top of the computed step.
  single.setLetterSpacing(QFont::AbsoluteSpacing, 0);
  const QFontMetricsF m(single, gprTrMetricsDevice());
  std::vector<QString> chars;
  std::vector<double> widths;
  double sum = 0;
  for (uint cp : codePoints) {
    const char32_t c = char32_t(cp);
    chars.push_back(QString::fromUcs4(&c, 1));
    widths.push_back(m.horizontalAdvance(chars.back()));
    sum += widths.back();
  }
  const auto n = double(chars.size());
  // With one character there is no gap to share out, and the division by n - 1 below would be by
  // zero. It stays at the left inset.
  if (chars.size() == 1) {
    out.push_back({left, cell.rect.top(), cell.rect.height(), chars[0], single, cell.style.color});
    return;
  }
  const double s = cell.style.letterSpacing;
  // The room left after the characters and their n - 1 gaps. With inner 100, three characters of
  // 20 and spacing 2, free is 100 - 64 = 36 and step is 36 / 2 + 2 = 20: the characters start at
  // 0, 40 and 80 from the inset and the last ends at 100. The letter spacing thus cancels out of
  // the positions and merely decides whether the name fits.
  const double free = inner - (sum + (n - 1) * s);
  if (free >= 0) {
    const double step = free / (n - 1) + s;
    double x = left;
    for (std::size_t i = 0; i < chars.size(); ++i) {
      out.push_back({x, cell.rect.top(), cell.rect.height(), chars[i], single, cell.style.color});
      x += widths[i] + step;
    }
    return;
  }
  // Here the spacing stays in the font, since the whole string is drawn as a single run.
  const QFontMetricsF spaced(cell.style.font, gprTrMetricsDevice());
  out.push_back({left, cell.rect.top(), cell.rect.height(), spaced.elidedText(cell.text, Qt::ElideRight, inner),
                 cell.style.font, cell.style.color});
}

void gprTrDrawRuns(QPainter& painter, const std::vector<GprTrTextRun>& runs, std::optional<QRgb> colorOverride) {
  for (const GprTrTextRun& r : runs) {
    const QFontMetricsF m(r.font, gprTrMetricsDevice());
    // Centres the line's ascent plus descent in the cell and steps down to the baseline: top 0,
    // height 60, ascent 40 and descent 10 give 5 + 40 = 45.
    const double baseline = r.top + (r.height - (m.ascent() + m.descent())) / 2 + m.ascent();
    painter.setFont(r.font);
    painter.setPen(QColor::fromRgba(colorOverride.value_or(r.color)));
    painter.drawText(QPointF(r.x, baseline), r.text);
  }
}

// The runs in the shadow colour on a layer of their own, blurred, drawn
// under the text at the shadow's offset.
void gprTrDrawShadow(QPainter& painter, const std::vector<GprTrTextRun>& runs, const GprTransparentRosterShadow& shadow) {
  if (runs.empty() || qAlpha(shadow.color) == 0) return;
  const QTransform t = painter.transform();
  // The horizontal scale of the painter. The blur works on device pixels, so the shadow needs this
  // factor to look the same in preview and export; the floor keeps it above zero.
  const double scale = std::max(std::hypot(t.m11(), t.m12()), 1e-6);
  QRectF box;
  for (const GprTrTextRun& r : runs) {
    const QFontMetricsF m(r.font, gprTrMetricsDevice());
    // The font's height is added as slack on the right for ink that reaches past the advance.
    box |= QRectF(r.x, r.top, m.horizontalAdvance(r.text) + m.height(), r.height);
  }
  // Converts the blur setting to a sigma in device pixels. Blur 6 at scale 2 gives (3.4641 + 0.5)
  // × 2, about 7.93, and the layer then grows by 24 + 2 = 26 pixels on each side so the blur has
  // room to fade out.
  const double sigma = shadow.blur > 0 ? (shadow.blur * 0.57735 + 0.5) * scale : 0;
  const QRect device = t.mapRect(box).toAlignedRect().adjusted(-int(std::ceil(3 * sigma)) - 2,
                                                                -int(std::ceil(3 * sigma)) - 2,
                                                                int(std::ceil(3 * sigma)) + 2,
                                                                int(std::ceil(3 * sigma)) + 2);
  // Past 2^28 pixels, which is 1 GiB at four bytes each, the shadow is left out and the text is
  // still drawn. The product is taken in qint64 because it can exceed int.
  if (device.isEmpty() || qint64(device.width()) * device.height() > (qint64(1) << 28)) return;
  QImage layer(device.size(), QImage::Format_ARGB32_Premultiplied);
  if (layer.isNull()) return;
  layer.fill(Qt::transparent);
  {
    // This painter has to be gone before the blur writes to the layer's pixels, hence the inner
    // block.
    QPainter lp(&layer);
    lp.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing);
    // The translation is applied after t, moving the layer's top left corner in device space to
    // the layer's origin.
    lp.setTransform(t * QTransform::fromTranslate(-device.left(), -device.top()));
    gprTrDrawRuns(lp, runs, shadow.color);
  }
  if (sigma > 0) gprBlurPremultipliedImage(layer, sigma);
  painter.save();
  // The layer is already in device pixels; drawing it under the old transform would scale it a
  // second time.
  painter.resetTransform();
  // Subtracting the mapped origin drops the transform's translation and leaves the scaled offset:
  // (1, 2) at scale 2 becomes (2, 4).
  const QPointF offset = t.map(QPointF(shadow.offsetX, shadow.offsetY)) - t.map(QPointF(0, 0));
  painter.drawImage(QPointF(device.topLeft()) + offset, layer);
  painter.restore();
}

// Box sizes of three passes that approximate a Gaussian of sigma.
std::array<int, 3> gprTrBoxRadii(double sigma) {
  const double ideal = std::sqrt(12 * sigma * sigma / 3 + 1);
  int lower = int(std::floor(ideal));
  // Widths have to be odd for a box to be centred on its pixel; an even one would shift the image
  // by half a pixel.
  if (lower % 2 == 0) --lower;
  const int upper = lower + 2;
  const double m = (12 * sigma * sigma - 3.0 * lower * lower - 4.0 * 3 * lower - 3 * 3) / (-4.0 * lower - 4);
  const int below = int(std::lround(m));
  std::array<int, 3> radii{};
  for (int i = 0; i < 3; ++i) radii[std::size_t(i)] = ((i < below ? lower : upper) - 1) / 2;
  return radii;
}

// One box pass along a line of `count` pixels `stride` apart, zero beyond.
void gprTrBoxLine(quint32* line, int count, int stride, int radius, std::vector<quint32>& scratch) {
  if (radius <= 0 || count <= 0) return;
  scratch.resize(std::size_t(count));
  // The line is overwritten as the window moves on, yet pixels leaving the window are needed in
  // their old value, so they are read from this copy.
  for (int i = 0; i < count; ++i) scratch[std::size_t(i)] = line[qint64(i) * stride];
  const int window = 2 * radius + 1;
  quint32 sum[4] = {0, 0, 0, 0};
  auto add = [&sum](quint32 px, int sign) {
    for (int c = 0; c < 4; ++c) sum[c] = quint32(qint64(sum[c]) + sign * qint64((px >> (8 * c)) & 0xFF));
  };
  // Loads the first `radius` pixels; the loop below adds pixel i + radius before writing, so the
  // window at i = 0 covers 0 to radius.
  for (int i = 0; i < std::min(radius, count); ++i) add(scratch[std::size_t(i)], 1);
  for (int i = 0; i < count; ++i) {
    const int in = i + radius;
    const int outIdx = i - radius - 1;
    if (in < count) add(scratch[std::size_t(in)], 1);
    if (outIdx >= 0) add(scratch[std::size_t(outIdx)], -1);
    quint32 px = 0;
    // Divides by the full window even near an end, where pixels beyond count as zero. Adding half
    // the window rounds to nearest: a lone 255 under a window of 5 gives (255 + 2) / 5 = 51.
    for (int c = 0; c < 4; ++c) px |= quint32((sum[c] + quint32(window / 2)) / quint32(window)) << (8 * c);
    line[qint64(i) * stride] = px;
  }
}

}  // namespace

// --- style -----------------------------------------------------------------------

QRgb gprArgbFromChannels(double alpha, double red, double green, double blue) {
  auto byte = [](double v) { return quint32(std::clamp<double>(std::round(v * 255.0), 0, 255)); };
  return (byte(alpha) << 24) | (byte(red) << 16) | (byte(green) << 8) | byte(blue);
}

// Starts from a default style and passes each field's own default as the fallback, so the defaults
// live in the struct alone. Values are taken as stored, including out-of-range ones.
GprTransparentRosterStyle GprTransparentRosterStyle::fromPersist(const QJsonValue& value) {
  GprTransparentRosterStyle s;
  if (!value.isObject()) return s;
  const QJsonObject m = value.toObject();
  s.rowSpacing = gprTrNumber(m, "rowSpacing", s.rowSpacing);
  s.colSpacing = gprTrNumber(m, "colSpacing", s.colSpacing);
  s.fontSize = gprTrNumber(m, "fontSize", s.fontSize);
  s.letterSpacing = gprTrNumber(m, "letterSpacing", s.letterSpacing);
  const QJsonValue family = m.value(QLatin1String("fontFamily"));
  // Kept untrimmed, so that a written style reads back equal; resolvedFontFamily trims on use.
  s.fontFamily = family.isString() ? family.toString() : QString();
  s.fontWeight = gprTrNumber(m, "fontWeight", s.fontWeight);
  s.fontColor = gprTrColour(m, "fontColor", s.fontColor);
  s.shadowEnabled = gprTrFlag(m, "shadowEnabled");
  s.shadowColor = gprTrColour(m, "shadowColor", s.shadowColor);
  s.shadowBlur = gprTrNumber(m, "shadowBlur", s.shadowBlur);
  s.shadowOffsetX = gprTrNumber(m, "shadowOffsetX", s.shadowOffsetX);
  s.shadowOffsetY = gprTrNumber(m, "shadowOffsetY", s.shadowOffsetY);
  s.sheetPadding = gprTrNumber(m, "sheetPadding", s.sheetPadding);
  s.showRowNumber = gprTrFlag(m, "showRowNumber");
  s.rowNumberDirection = gprTrDirectionFromPersist(m.value(QLatin1String("rowNumberDirection")));
  s.rowNumberFontWeight = gprTrNumber(m, "rowNumberFontWeight", s.rowNumberFontWeight);
  s.rowNumberColSpacing = gprTrNumber(m, "rowNumberColSpacing", s.rowNumberColSpacing);
  return s;
}

// The keys have to match those in fromPersist letter for letter, as a misspelt one would silently
// read back as the default.
QJsonObject GprTransparentRosterStyle::toPersistMap() const {
  return QJsonObject{
      {QStringLiteral("rowSpacing"), rowSpacing},
      {QStringLiteral("colSpacing"), colSpacing},
      {QStringLiteral("fontSize"), fontSize},
      {QStringLiteral("letterSpacing"), letterSpacing},
      {QStringLiteral("fontFamily"), fontFamily},
      {QStringLiteral("fontWeight"), fontWeight},
      {QStringLiteral("fontColor"), qint64(fontColor)},
      {QStringLiteral("shadowEnabled"), shadowEnabled},
      {QStringLiteral("shadowColor"), qint64(shadowColor)},
      {QStringLiteral("shadowBlur"), shadowBlur},
      {QStringLiteral("shadowOffsetX"), shadowOffsetX},
      {QStringLiteral("shadowOffsetY"), shadowOffsetY},
      {QStringLiteral("sheetPadding"), sheetPadding},
      {QStringLiteral("showRowNumber"), showRowNumber},
      {QStringLiteral("rowNumberDirection"), int(rowNumberDirection)},
      {QStringLiteral("rowNumberFontWeight"), rowNumberFontWeight},
      {QStringLiteral("rowNumberColSpacing"), rowNumberColSpacing},
  };
}

QString GprTransparentRosterStyle::resolvedFontFamily() const {
  const QString f = fontFamily.trimmed();
  return f.isEmpty() ? QStringLiteral("MiSans") : f;
}

std::optional<GprTransparentRosterShadow> GprTransparentRosterStyle::rosterTextShadows() const {
  if (!shadowEnabled) return std::nullopt;
  return GprTransparentRosterShadow{shadowColor, shadowOffsetX, shadowOffsetY, std::clamp(shadowBlur, 0.0, 64.0)};
}

int gprTransparentRosterNameFontWeight(double weight) {
  // Clamp would let NaN through, and rounding it to an integer has no defined result.
  if (!std::isfinite(weight)) weight = 400;
  // Rounds hundreds half away from zero: 450 is 4.5, becomes 5 and so 500, while 449 gives 400.
  return int(std::lround(std::clamp(weight, 100.0, 900.0) / 100.0)) * 100;
}

// --- layout --------------------------------------------------------------------

GprTransparentRosterLayout computeGprTransparentRosterLayout(const std::vector<GprRosterOutputFace>& faces,
                                                             const GprTransparentRosterStyle& style) {
  // Keyed by row number and ordered, so the last key is the back row.
  std::map<int, std::vector<GprRosterOutputFace>> rows;
  for (const GprRosterOutputFace& f : faces) {
    if (f.gridRow) rows[*f.gridRow].push_back(f);
  }
  GprTransparentRosterLayout layout;
  if (rows.empty()) return layout;
  // Box centre, then id: the seat order every other roster output uses.
  for (auto& [row, list] : rows) {
    std::sort(list.begin(), list.end(), [](const GprRosterOutputFace& a, const GprRosterOutputFace& b) {
      return a.centreX() != b.centreX() ? a.centreX() < b.centreX() : a.id < b.id;
    });
  }
  // Uses the highest row number and not the count of rows, so an unused row in between still gets
  // its blank line.
  const int R = std::max(rows.rbegin()->first, 1);
  int C = 1;
  for (const auto& [row, list] : rows) C = std::max(C, int(list.size()));
  const bool labels = style.showRowNumber;
  // The direction has an effect on seat order only while labels are shown; without them names read
  // from the left.
  const bool fromRight = labels && style.rowNumberDirection == GprTransparentRosterRowNumberDirection::rightStart;

  const GprTransparentRosterTextStyle nameStyle = gprTrTextStyle(style, style.fontWeight);
  const GprTransparentRosterTextStyle labelStyle = gprTrTextStyle(style, style.rowNumberFontWeight);

  // seatTexts[r - 1][c - 1]: the text of seat c of row r.
  std::vector<std::vector<QString>> seatTexts(std::size_t(R), std::vector<QString>(std::size_t(C), kGprTrIdeographicSpace));
  for (const auto& [row, list] : rows) {
    if (row < 1) continue;
    const int n = int(list.size());
    for (int i = 0; i < n; ++i) {
      const GprRosterOutputFace& face = fromRight ? list[std::size_t(n - 1 - i)] : list[std::size_t(i)];
      // From the right, the row is reversed and pushed to the right edge. With C = 5 and three
      // faces the slots are 3, 4 and 5 and hold faces 3, 2 and 1; otherwise slots 1 to 3 hold
      // faces 1 to 3.
      const int slot = fromRight ? C - n + 1 + i : i + 1;
      const QString name = face.matchedName.value_or(QString()).trimmed();
      // A seat without a name keeps its slot, so its neighbours do not move up.
      seatTexts[std::size_t(row - 1)][std::size_t(slot - 1)] = name.isEmpty() ? kGprTrIdeographicSpace : name;
    }
  }

  // One width for all columns: at least two characters' worth, or the longest name plus the two
  // insets of 10.
  double colW = 2 * style.fontSize;
  for (const auto& row : seatTexts) {
    for (const QString& text : row) colW = std::max(colW, gprTrTextWidth(nameStyle.font, text) + 20);
  }
  double labelW = 0;
  std::vector<QString> labelTexts;
  if (labels) {
    for (int r = 1; r <= R; ++r) {
      labelTexts.push_back(gprTrRowLabel(r, style.rowNumberDirection));
      labelW = std::max(labelW, gprTrTextWidth(labelStyle.font, labelTexts.back()));
    }
  }
  const double gap = labels ? std::clamp(style.rowNumberColSpacing, 0.0, 100.0) : 0;
  // Name cells start here; without labels both parts are 0 and the grid begins at the left edge.
  const double x0 = labelW + gap;
  layout.width = C * colW + std::max(C - 1, 0) * style.colSpacing + x0;

  const double rowH = 1.2 * style.fontSize;
  double y = 0;
  for (int i = 0; i < R; ++i) {
    // Drawing goes from the back row down to row 1. The name cells end up as R × C entries, top
    // row first, blank seats included, so cell index / C is the row from the top.
    const int r = R - i;
    if (labels) layout.rowLabelCells.push_back({QRectF(0, y, labelW, rowH), labelTexts[std::size_t(r - 1)], labelStyle});
    double x = x0;
    for (int c = 0; c < C; ++c) {
      layout.nameCells.push_back({QRectF(x, y, colW, rowH), seatTexts[std::size_t(r - 1)][std::size_t(c)], nameStyle});
      x += colW + style.colSpacing;
    }
    // No spacing after the last row: three rows at size 18 and spacing 8 make 3 × 21.6 + 2 × 8 =
    // 80.8.
    y += rowH + (i + 1 < R ? style.rowSpacing : 0);
  }
  layout.height = y;
  return layout;
}

GprTransparentPngExportDims gprTransparentPngExportDims(const GprTransparentRosterLayout& layout,
                                                        const GprTransparentRosterStyle& style) {
  GprTransparentPngExportDims d;
  // The same clamp as in gprRenderTransparentRosterPreview; if they differ, the preview shows
  // another margin than the file has.
  d.margin = std::clamp(style.sheetPadding, 0.0, 120.0);
  // Rounded up so that a fraction of a pixel does not cut the sheet: 50.2 high with margin 120
  // gives 290.2 and so 291.
  d.logicalWidth = std::max(1, int(std::ceil(layout.width + 2 * d.margin)));
  d.logicalHeight = std::max(1, int(std::ceil(layout.height + 2 * d.margin)));
  d.factor = gprExportRasterScale(d.logicalWidth, d.logicalHeight);
  d.pixelWidth = std::max<qint64>(1, std::llround(d.logicalWidth * d.factor));
  d.pixelHeight = std::max<qint64>(1, std::llround(d.logicalHeight * d.factor));
  return d;
}

QSizeF gprTransparentRosterExportPngPixelSize(const GprTransparentRosterLayout& layout,
                                              const GprTransparentRosterStyle& style) {
  const GprTransparentPngExportDims d = gprTransparentPngExportDims(layout, style);
  return QSizeF(double(d.pixelWidth), double(d.pixelHeight));
}

// --- drawing -------------------------------------------------------------------

void paintGprTransparentRosterLayoutCells(QPainter& painter, const std::vector<GprTransparentRosterLayoutCell>& cells,
                                          bool distributed) {
  std::vector<GprTrTextRun> runs;
  for (const GprTransparentRosterLayoutCell& cell : cells) {
    if (distributed) {
      gprTrDistributedRuns(cell, runs);
    } else {
      gprTrCentredRuns(cell, runs);
    }
  }
  if (runs.empty()) return;
  painter.save();
  painter.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing);
  // The shadow of all runs goes down before any text, so a neighbour's shadow does not darken a
  // finished name. The first cell's shadow stands for the whole list, so cells passed together
  // need to share one shadow setting.
  if (cells.front().style.shadow) gprTrDrawShadow(painter, runs, *cells.front().style.shadow);
  gprTrDrawRuns(painter, runs, std::nullopt);
  painter.restore();
}

void paintGprTransparentRosterPreviewSheet(QPainter& painter, const GprTransparentRosterLayout& layout, double margin,
                                           double viewScale) {
  const QSizeF sheet(layout.width + 2 * margin, layout.height + 2 * margin);
  if (layout.width > 0 && layout.height > 0 && sheet.width() > 0 && sheet.height() > 0) {
    painter.save();
    painter.setClipRect(QRectF(QPointF(0, 0), sheet));
    // With antialiasing on, the edges of adjoining squares would blend and show as thin seams.
    painter.setRenderHint(QPainter::Antialiasing, false);
    const double scale = viewScale <= 1e-9 ? 1 : viewScale;
    // The second term limits the board to about 360 squares along the longer side. A sheet 1000
    // wide at scale 1.5 takes max(4, 2.78) = 4 logical pixels, which is 6 on screen.
    const double tile = std::max(6 / scale, std::max(sheet.width(), sheet.height()) / 360);
    int i = 0;
    for (double y = 0; y < sheet.height(); y += tile, ++i) {
      int j = 0;
      for (double x = 0; x < sheet.width(); x += tile, ++j) {
        const QRectF r(x, y, std::min(tile, sheet.width() - x), std::min(tile, sheet.height() - y));
        painter.fillRect(r, (i + j) % 2 ? QColor(0xD1, 0xD1, 0xD1) : QColor(0xED, 0xED, 0xED));
      }
    }
    painter.restore();
  }
  painter.save();
  if (margin != 0) painter.translate(margin, margin);
  paintGprTransparentRosterLayoutCells(painter, layout.rowLabelCells, false);
  paintGprTransparentRosterLayoutCells(painter, layout.nameCells, true);
  painter.restore();
}

QImage gprRenderTransparentRosterPreview(const std::vector<GprRosterOutputFace>& faces,
                                         const GprTransparentRosterStyle& style, double scale) {
  const GprTransparentRosterLayout layout = computeGprTransparentRosterLayout(faces, style);
  const double margin = std::clamp(style.sheetPadding, 0.0, 120.0);
  const double w = layout.width + 2 * margin;
  const double h = layout.height + 2 * margin;
  double s = scale > 1e-9 ? scale : 1;
  // The view shows at most a screenful: a larger sheet is drawn smaller and stretched.
  constexpr double kMaxPreviewPixels = 24e6;
  // Choosing s this way makes w·s × h·s equal the cap: 6000 × 4000 asked for at scale 2 would be
  // 96 million pixels and is drawn at scale 1.
  if (w * s * h * s > kMaxPreviewPixels) s = std::sqrt(kMaxPreviewPixels / (w * h));
  const int pw = std::max(1, int(std::ceil(w * s)));
  const int ph = std::max(1, int(std::ceil(h * s)));
  QImage image(pw, ph, QImage::Format_ARGB32_Premultiplied);
  if (image.isNull()) return image;
  image.fill(Qt::black);
  QPainter painter(&image);
  painter.scale(s, s);
  // Gets the reduced scale, so the squares are sized for the image really drawn.
  paintGprTransparentRosterPreviewSheet(painter, layout, margin, s);
  return image;
}

QByteArray gprRenderTransparentRosterGridPng(const std::vector<GprRosterOutputFace>& faces,
                                             const GprTransparentRosterStyle& style) {
  // Checked before the layout, which would answer with an empty 1 × 1 sheet instead of an error.
  if (std::none_of(faces.begin(), faces.end(), [](const GprRosterOutputFace& f) { return f.gridRow.has_value(); })) {
    throw StateError(QStringLiteral("无座次数据"));
  }
  const GprTransparentRosterLayout layout = computeGprTransparentRosterLayout(faces, style);
  const GprTransparentPngExportDims d = gprTransparentPngExportDims(layout, style);
  // A grid past 16384 logical pixels keeps factor 1 and could need gigabytes.
  if (d.pixelWidth > kGprExportMaxSide || d.pixelHeight > kGprExportMaxSide ||
      d.pixelWidth * d.pixelHeight > kGprExportMaxPixels) {
    throw StateError(QStringLiteral("名单过大，无法导出图片"));
  }
  QByteArray bytes;
  {
    // The narrowing to int relies on the size check above. Allocation can still fail, which gives
    // a null image and the same message.
    QImage image(int(d.pixelWidth), int(d.pixelHeight), QImage::Format_ARGB32_Premultiplied);
    if (image.isNull()) throw StateError(QStringLiteral("名单过大，无法导出图片"));
    image.fill(Qt::transparent);
    {
      QPainter painter(&image);
      painter.scale(d.factor, d.factor);
      // Follows the scale call, so the margin counts in logical pixels.
      if (d.margin != 0) painter.translate(d.margin, d.margin);
      paintGprTransparentRosterLayoutCells(painter, layout.rowLabelCells, false);
      paintGprTransparentRosterLayoutCells(painter, layout.nameCells, true);
    }
    // PNG stores colour not multiplied by alpha. The painter has ended by now, as it must before
    // the image is replaced.
    image = std::move(image).convertToFormat(QImage::Format_ARGB32);
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "png");
    // A failed write may leave part of a file in the buffer; clearing it turns every failure into
    // the empty case tested below.
    if (!writer.write(image)) bytes.clear();
  }
  if (bytes.isEmpty()) throw StateError(QStringLiteral("PNG 编码失败"));
  return bytes;
}

void gprBlurPremultipliedImage(QImage& image, double sigma) {
  if (sigma <= 0 || image.isNull()) return;
  if (image.format() != QImage::Format_ARGB32_Premultiplied) {
    image = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
  }
  const std::array<int, 3> radii = gprTrBoxRadii(sigma);
  const int w = image.width();
  const int h = image.height();
  // Row length in 32-bit pixels, used as the step between vertical neighbours when columns are
  // blurred.
  const int stride = int(image.bytesPerLine() / 4);
  auto* bits = reinterpret_cast<quint32*>(image.bits());
  std::vector<quint32> scratch;
  // Each radius runs over all rows and then all columns. A box blur is separable, so this equals a
  // square box without its cost.
  for (int radius : radii) {
    for (int y = 0; y < h; ++y) gprTrBoxLine(bits + qint64(y) * stride, w, 1, radius, scratch);
    for (int x = 0; x < w; ++x) gprTrBoxLine(bits + x, h, stride, radius, scratch);
  }
}

}  // namespace zv
