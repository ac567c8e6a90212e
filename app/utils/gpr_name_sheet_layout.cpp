/*
 * Searches for a sheet size and type scale at which a list of names, grouped in rows, can be set
 * without collisions. Faces are first turned into sorted rows; a trial then measures everything at
 * one scale and width and says whether it fits a height. The scale search runs many trials for one
 * width, and the width search runs the scale search for wider and wider sheets. Trials share no
 * state, so each one measures its fonts anew.
 */
#include "utils/gpr_name_sheet_layout.h"

#include <QFontMetricsF>
#include <QHash>
#include <QImage>
#include <QTextLayout>
#include <algorithm>
#include <cmath>

#include "utils/data_errors.h"
#include "utils/gpr_grid_util.h"

namespace zv {

namespace {

constexpr double kNameSheetMinScale = 0.18;
constexpr double kNameSheetMaxScale = 2.2;
constexpr int kNameSheetBisections = 22;
constexpr int kNameSheetHeightTries = 500;
constexpr int kNameSheetMaxHeight = 100000;
constexpr double kNameSheetUnlimitedHeight = 1e9;
// The Em factors multiply a font size in pixels: names at 20 px step down by 1.22 × 20 = 24.4 per
// character.
constexpr double kNameSheetNameStepEm = 1.22;
constexpr double kNameSheetLabelStepEm = 1.12;
constexpr double kNameSheetTitleLineEm = 1.22;
// Paddings are per side, so box sizes add them twice.
constexpr double kNameSheetPadX = 6;
constexpr double kNameSheetPadY = 5;
constexpr double kNameSheetLabelPad = 6;
constexpr int kNameSheetTitleMaxLines = 8;

// Metrics as a 96-dpi image sees them, the device the sheet is drawn on.
const QPaintDevice* nameSheetMetricsDevice() {
  // One image per thread, so layouts on different threads do not share a paint device.
  thread_local QImage device(1, 1, QImage::Format_RGB32);
  return &device;
}

QList<uint> nameSheetCodePoints(const QString& text) { return text.toUcs4(); }

// Widest single character of the text in the font, measured once per code point.
class NameSheetCharWidths {
 public:
  // The caches hold widths for this one font; another size needs another object.
  explicit NameSheetCharWidths(const QFont& font) : metrics_(font, nameSheetMetricsDevice()) {}
  double widest(const QString& text) {
    double d = 0;
    for (uint cp : nameSheetCodePoints(text)) {
      auto it = cache_.find(cp);
      if (it == cache_.end()) {
        const char32_t c = char32_t(cp);
        it = cache_.insert(cp, metrics_.horizontalAdvance(QString::fromUcs4(&c, 1)));
      }
      d = std::max(d, *it);
    }
    return d;
  }
  double columnWidth(const QString& text) {
    if (text.isEmpty()) return 2 * kNameSheetPadX;
    return widest(text) + 2 * kNameSheetPadX;
  }
  // The text on one line, with the same padding.
  double lineWidth(const QString& text) {
    auto it = lines_.find(text);
    if (it == lines_.end()) it = lines_.insert(text, metrics_.horizontalAdvance(text) + 2 * kNameSheetPadX);
    return *it;
  }

 private:
  QFontMetricsF metrics_;
  QHash<uint, double> cache_;
  QHash<QString, double> lines_;
};

GprNameSheetTitle layOutNameSheetTitle(const QString& text, double px, double maxWidth) {
  GprNameSheetTitle t;
  t.font = gprSheetFont(px, 700);
  t.lineHeight = kNameSheetTitleLineEm * px;
  QString flat = text;
  // QTextLayout breaks lines at U+2028, not at a newline. The swap is one character for one, so
  // the line starts and lengths also index the original text.
  flat.replace(QLatin1Char('\n'), QChar::LineSeparator);
  QTextLayout layout(flat, t.font, const_cast<QPaintDevice*>(nameSheetMetricsDevice()));
  QTextOption option;
  option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
  layout.setTextOption(option);
  const double wrapAt = std::max(1.0, maxWidth);
  layout.beginLayout();
  double widest = 0;
  // Text beyond the eighth line gets no entry in lines and adds nothing to the height.
  while (int(t.lines.size()) < kNameSheetTitleMaxLines) {
    QTextLine line = layout.createLine();
    if (!line.isValid()) break;
    line.setLineWidth(wrapAt);
    t.lines.emplace_back(line.textStart(), line.textLength());
    widest = std::max(widest, line.naturalTextWidth());
  }
  layout.endLayout();
  t.width = std::min(widest, wrapAt);
  t.height = double(t.lines.size()) * t.lineHeight;
  return t;
}

// The left edge of a box as it is drawn: centred on p, kept inside the area,
// the right end winning for a box wider than the area.
double nameSheetBoxLeft(double p, double w, double xL, double xR) {
  // In an area from 0 to 100, a box 40 wide centred on 10 starts at 0, and one centred on 95
  // starts at 60. A box 120 wide starts at -20.
  double x = std::max(p - w / 2, xL);
  if (x + w > xR) x = xR - w;
  return x;
}

// Starts with as many one-line names as possible and turns them vertical pair by pair until
// neighbours are clear of each other. Entries must be sorted by centreX, since only adjacent boxes
// are compared.
std::optional<std::vector<GprNameSheetNameBox>> layOutNameSheetRow(const std::vector<GprNameSheetEntry>& row,
                                                                   double xL, double xR, double photoW,
                                                                   NameSheetCharWidths& widths, double namePx) {
  const double A = xR - xL;
  const double step = kNameSheetNameStepEm * namePx;
  std::vector<GprNameSheetNameBox> boxes(row.size());
  std::vector<double> vertical(row.size()), centres(row.size());
  for (std::size_t i = 0; i < row.size(); ++i) {
    const QString& name = row[i].name;
    // Counted in code points, so a character outside the BMP, stored as two QChars, is one step
    // and not two.
    const qsizetype chars = nameSheetCodePoints(name).size();
    vertical[i] = widths.columnWidth(name);
    // Maps the photo's width onto the names area: a centre at 1000 in a photo 4000 wide lands a
    // quarter of the way across.
    centres[i] = xL + row[i].centreX / photoW * A;
    const double lineW = widths.lineWidth(name);
    // At 20 px, three characters are 3 × 24.4 + 10 = 83.2 high when vertical and 34.4 on one line.
    // A single character is always marked vertical.
    boxes[i] = chars >= 2 && lineW <= A ? GprNameSheetNameBox{true, lineW, step + 2 * kNameSheetPadY}
                                        : GprNameSheetNameBox{false, vertical[i], chars * step + 2 * kNameSheetPadY};
  }
  auto makeVertical = [&](std::size_t i) {
    boxes[i] = {false, vertical[i], nameSheetCodePoints(row[i].name).size() * step + 2 * kNameSheetPadY};
  };
  // Turning a name vertical only narrows its box, so a pass settles every
  // pair behind it; a second pass confirms.
  for (bool changed = true; changed;) {
    changed = false;
    for (std::size_t i = 1; i < row.size(); ++i) {
      // Each round either ends or turns one of the two names vertical, so a pair is done after at
      // most two turns.
      for (;;) {
        GprNameSheetNameBox& a = boxes[i - 1];
        GprNameSheetNameBox& b = boxes[i];
        bool overlap;
        if (!a.oneLine && !b.oneLine) {
          // Two vertical boxes, each 30 wide, need centres at least 30 + 6 = 36 apart. Clamping at
          // the area's edges plays no part here.
          overlap = std::abs(centres[i] - centres[i - 1]) < (a.width + b.width) / 2 + kNameSheetPadX;
        } else {
          const double aRight = nameSheetBoxLeft(centres[i - 1], a.width, xL, xR) + a.width;
          overlap = nameSheetBoxLeft(centres[i], b.width, xL, xR) - aRight < kNameSheetPadX;
        }
        if (!overlap) break;
        // Nothing is left to narrow in this pair, so the whole row fails at this size.
        if (!a.oneLine && !b.oneLine) return std::nullopt;
        // When both are on one line the wider turns, the left one on a tie; otherwise the only
        // one-line name does.
        makeVertical(a.oneLine && (!b.oneLine || a.width >= b.width) ? i - 1 : i);
        changed = true;
      }
    }
  }
  return boxes;
}

}  // namespace

QFont gprSheetFont(double px, int weight) {
  QFont font;
  // Point sizes keep fractions; 72 points make 96 pixels on the sheet.
  font.setPointSizeF(px * 72.0 / 96.0);
  font.setWeight(QFont::Weight(weight));
  font.setHintingPreference(QFont::PreferNoHinting);
  return font;
}

double gprVerticalTextColumnWidth(const QString& text, const QFont& font) {
  NameSheetCharWidths widths(font);
  return widths.columnWidth(text);
}

// nameFont must be the font of namePx: widths come from the font, while heights come from namePx.
std::optional<std::vector<GprNameSheetNameBox>> gprLayOutNameSheetRow(const std::vector<GprNameSheetEntry>& row,
                                                                     double xL, double xR, double photoW,
                                                                     const QFont& nameFont, double namePx) {
  NameSheetCharWidths widths(nameFont);
  return layOutNameSheetRow(row, xL, xR, std::max(1.0, photoW), widths, namePx);
}

GprNameSheetInput gprNameSheetInput(double photoHeight, double photoWidth,
                                    const std::vector<GprRosterOutputFace>& faces, const QString& title) {
  GprNameSheetInput in;
  in.photoWidth = std::max(1.0, photoWidth);
  in.photoHeight = std::max(1.0, photoHeight);
  int rowCount = 0;
  for (const GprRosterOutputFace& f : faces) {
    // The highest row number sets the row count, so with faces in rows 1 and 3 only, row 2 stays
    // as an empty row with its label.
    if (f.gridRow && *f.gridRow > rowCount) rowCount = *f.gridRow;
  }
  if (rowCount < 1) throw StateError(QStringLiteral("无座次数据"));
  std::vector<std::vector<const GprRosterOutputFace*>> byRow(static_cast<std::size_t>(rowCount));
  for (const GprRosterOutputFace& f : faces) {
    if (f.gridRow && *f.gridRow >= 1) byRow[std::size_t(*f.gridRow - 1)].push_back(&f);
  }
  in.rows.resize(static_cast<std::size_t>(rowCount));
  for (int r = 0; r < rowCount; ++r) {
    auto& faceRow = byRow[std::size_t(r)];
    std::sort(faceRow.begin(), faceRow.end(), [](const GprRosterOutputFace* a, const GprRosterOutputFace* b) {
      // The id breaks ties, because std::sort may otherwise leave faces with equal centres in any
      // order.
      if (a->centreX() != b->centreX()) return a->centreX() < b->centreX();
      return a->id < b->id;
    });
    for (const GprRosterOutputFace* f : faceRow) {
      QString name = f->matchedName.value_or(QString()).trimmed();
      // An ideographic space keeps the place of a face without a name: it has one code point and
      // so a box of its own.
      if (name.isEmpty()) name = QStringLiteral("\u3000");
      in.rows[std::size_t(r)].push_back({f->centreX(), name});
    }
    in.labels.push_back(gprChineseOrdinal(r + 1, QStringLiteral("排")));
  }
  in.title = title.trimmed().isEmpty() ? QStringLiteral("合影名单") : title.trimmed();
  return in;
}

// Measures the whole sheet at scale s and width W. A names area that is too narrow or a row that
// collides ends the trial early, with fits false and contentHeight 0.
GprNameSheetTrial gprTryNameSheetLayout(const GprNameSheetInput& input, double s, double W, double maxHeight) {
  GprNameSheetMeasure m;
  m.s = s;
  // Type stops shrinking before the margins do: at s = 0.18, 22 × s is 3.96, yet names stay at 11
  // px.
  m.namePx = std::clamp(22 * s, 11.0, 72.0);
  m.labelPx = std::clamp(24 * s, 12.0, 72.0);
  m.nameFont = gprSheetFont(m.namePx, 500);
  m.labelFont = gprSheetFont(m.labelPx, 700);
  m.lineWidth = std::max(0.5, s);
  NameSheetCharWidths nameWidths(m.nameFont);
  NameSheetCharWidths labelWidths(m.labelFont);

  const int R = int(input.rows.size());
  for (const QString& label : input.labels) m.labelColumnW = std::max(m.labelColumnW, labelWidths.columnWidth(label));
  // The names area is what the margins and the label column leave over, so the labels must be
  // measured first.
  m.namesLeft = 40 * s + m.labelColumnW + 12 * s;
  m.namesRight = W - 40 * s;
  const double A = m.namesRight - m.namesLeft;

  GprNameSheetTrial trial;
  if (A < 80) return trial;
  double tallest = 0;
  m.names.reserve(input.rows.size());
  for (int r = 0; r < R; ++r) {
    auto boxes = layOutNameSheetRow(input.rows[std::size_t(r)], m.namesLeft, m.namesRight, input.photoWidth,
                                    nameWidths, m.namePx);
    if (!boxes) return trial;
    double rowTall = nameSheetCodePoints(input.labels[std::size_t(r)]).size() * kNameSheetLabelStepEm * m.labelPx +
                     2 * kNameSheetLabelPad;
    for (const GprNameSheetNameBox& b : *boxes) rowTall = std::max(rowTall, b.height);
    // All rows get the height of the tallest, so one long vertical name stretches the entire
    // sheet.
    tallest = std::max(tallest, rowTall);
    m.names.push_back(std::move(*boxes));
  }
  m.rowHeight = tallest + 22 * s;
  m.title = layOutNameSheetTitle(input.title, std::clamp(34 * s, 12.0, 80.0), W - 80 * s);
  // With three rows at s = 1 the fixed parts are 22 + 100 + 3 + 108 + 36 = 269, to which the title
  // and three row heights are added.
  m.contentHeight = 22 * s + m.title.height + (44 * s + 56) + R * m.rowHeight + R * m.lineWidth +
                    (R >= 2 ? (R - 1) * 54 * s : 0) + 36 * s;
  trial.contentHeight = m.contentHeight;
  trial.fits = m.contentHeight <= maxHeight + 0.5;
  if (trial.fits) trial.measure = std::move(m);
  return trial;
}

std::optional<GprNameSheetPlan> gprSearchNameSheetScaleForWidth(const GprNameSheetInput& input, double W) {
  // With the height out of play, a failure here comes from the width alone, and no taller sheet
  // could cure it.
  if (!gprTryNameSheetLayout(input, kNameSheetMinScale, W, kNameSheetUnlimitedHeight).fits) return std::nullopt;
  const double aspect = input.photoWidth / input.photoHeight;
  // The first height gives the sheet the photo's proportions: W = 2000 for a 4000 × 3000 photo
  // starts at 1500.
  double h = std::clamp(std::round(W / aspect), 1.0, double(kNameSheetMaxHeight));
  for (int attempt = 0; attempt < kNameSheetHeightTries; ++attempt) {
    double lo = kNameSheetMinScale, hi = kNameSheetMaxScale;
    std::optional<double> best;
    for (int step = 0; step < kNameSheetBisections; ++step) {
      // A scale that fits raises the lower bound, so best ends near the largest fitting scale.
      // This relies on smaller scales fitting wherever a larger one does.
      const double mid = (lo + hi) / 2;
      if (gprTryNameSheetLayout(input, mid, W, h).fits) {
        lo = mid;
        best = mid;
      } else {
        hi = mid;
      }
    }
    // The midpoints come close to the smallest scale but never reach it, so it gets a trial of its
    // own before the height is given up.
    if (!best && gprTryNameSheetLayout(input, kNameSheetMinScale, W, h).fits) best = kNameSheetMinScale;
    if (best) return GprNameSheetPlan{W, int(h), *best};
    if (h >= kNameSheetMaxHeight) return std::nullopt;
    // Grows by about 7 percent, rounded up: 1510 becomes 1616. The limit itself is still tried
    // before the search ends.
    h = std::min(double(kNameSheetMaxHeight), std::max(h + 1, std::ceil(1.07 * h)));
  }
  return std::nullopt;
}

GprNameSheetPlan gprPickNameSheetWidth(const GprNameSheetInput& input, const GprExportProgress& onProgress) {
  auto report = [&](double percent, const QString& text) {
    if (onProgress) onProgress(percent, text);
  };
  constexpr double kDefaultW = 2000;
  constexpr double kWidestW = 16384;
  report(6, QStringLiteral("正在用默认大小试排名单…"));
  if (auto plan = gprSearchNameSheetScaleForWidth(input, kDefaultW)) {
    report(28, QStringLiteral("排版完成"));
    return *plan;
  }
  report(10, QStringLiteral("名单太挤，正在检查最宽能否排下…"));
  // Trying the widest sheet first lets a hopeless list fail before the widths in between are
  // searched.
  if (!gprSearchNameSheetScaleForWidth(input, kWidestW)) throw StateError(QStringLiteral("无法排布名单"));
  report(14, QStringLiteral("正在自动加宽版面（可能试几次）…"));
  for (double w = kDefaultW * 2;; w *= 2) {
    // Doubling would go from 16000 to 32000; the cap makes that last step 16384.
    const double width = std::min(w, kWidestW);
    report(14 + 12 * width / kWidestW, QStringLiteral("正在试更宽的版面…"));
    if (auto plan = gprSearchNameSheetScaleForWidth(input, width)) {
      report(30, QStringLiteral("排版完成"));
      return *plan;
    }
    if (width >= kWidestW) break;
  }
  report(22, QStringLiteral("正在用最大宽度再排一次…"));
  if (auto plan = gprSearchNameSheetScaleForWidth(input, kWidestW)) {
    report(30, QStringLiteral("排版完成"));
    return *plan;
  }
  throw StateError(QStringLiteral("无法排布名单"));
}

}  // namespace zv
