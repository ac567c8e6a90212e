#include "data/id_photo/id_photo_print_layout.h"

#include "utils/data_errors.h"

#include <algorithm>
#include <cmath>

namespace zv {

namespace {

int iplRound(double v) { return int(std::llround(v)); }  // halves away from zero

int iplBlock(int count, int tile, int gap) { return count >= 1 ? count * tile + (count - 1) * gap : tile; }

// An integer, a rounded number, or its text form; none when unreadable.
std::optional<double> iplNumber(const QJsonValue& v) {
  if (v.isUndefined() || v.isNull()) return std::nullopt;
  if (v.isDouble()) return std::isfinite(v.toDouble()) ? std::optional<double>(v.toDouble()) : std::nullopt;
  if (!v.isString()) return std::nullopt;
  bool ok = false;
  const double d = v.toString().trimmed().toDouble(&ok);
  return ok && std::isfinite(d) ? std::optional<double>(d) : std::nullopt;
}

int iplInt(const QJsonObject& map, const char* key, int fallback, int low, int high) {
  const QJsonValue v = map.value(QLatin1String(key));
  int n = fallback;
  if (v.isString()) {
    bool ok = false;
    const int parsed = v.toString().trimmed().toInt(&ok);
    if (ok) n = parsed;
  } else if (const std::optional<double> d = iplNumber(v); d && std::abs(*d) < 1e9) {
    n = iplRound(*d);
  }
  return std::clamp(n, low, high);
}

double iplReal(const QJsonObject& map, const char* key, double fallback) {
  return iplNumber(map.value(QLatin1String(key))).value_or(fallback);
}

bool iplBool(const QJsonObject& map, const char* key, bool fallback) {
  const QJsonValue v = map.value(QLatin1String(key));
  if (v.isUndefined() || v.isNull()) return fallback;
  if (!v.isBool()) throw StateError(QStringLiteral("拼版设置字段类型错误: ") + QLatin1String(key));
  return v.toBool();
}

}  // namespace

QSize idPhotoSheetTileSize(const IdPhotoSpec& spec) {
  const QSize px(spec.widthPx.value_or(0), spec.heightPx.value_or(0));
  const auto positive = [](const std::optional<double>& mm) { return mm && std::isfinite(*mm) && *mm > 0; };
  if (!positive(spec.widthMm) || !positive(spec.heightMm)) return px;
  // A printed size beyond any paper keeps its pixels: no sheet takes it either way.
  const auto sheetPx = [](double mm) { return iplRound(std::min(mm, 1e5) / 25.4 * kIdPhotoSheetDpi); };
  const QSize tile(sheetPx(*spec.widthMm), sheetPx(*spec.heightMm));
  return tile.width() >= 1 && tile.height() >= 1 ? tile : px;
}

QSize IdPhotoPrintPaper::orientedSize(IdPhotoLayoutOrientation orientation) const {
  return orientation == IdPhotoLayoutOrientation::portrait ? QSize(shortSidePx, longSidePx)
                                                           : QSize(longSidePx, shortSidePx);
}

QString IdPhotoPrintPaper::sizeLabel() const {
  return formatIdPhotoMm(longSideMm) + QStringLiteral("×") + formatIdPhotoMm(shortSideMm) + QStringLiteral("mm");
}

const QList<IdPhotoPrintPaper>& idPhotoPrintPapers() {
  static const QList<IdPhotoPrintPaper> papers{
      {QStringLiteral("paper_6inch"), QStringLiteral("六寸相纸"), 1795, 1205, 152, 102},
      {QStringLiteral("paper_5inch"), QStringLiteral("五寸相纸"), 1500, 1051, 127, 89},
      {QStringLiteral("paper_a4"), QStringLiteral("A4"), 3508, 2479, 297, 210},
  };
  return papers;
}

const IdPhotoPrintPaper& idPhotoPrintPaperById(const QString& id) {
  for (const IdPhotoPrintPaper& p : idPhotoPrintPapers()) {
    if (p.id == id) return p;
  }
  return idPhotoPrintPapers().first();
}

QJsonObject IdPhotoLayoutSettings::toPersistMap() const {
  return {{"paperId", paperId},
          {"orientation", int(orientation)},
          {"autoLayout", autoLayout},
          {"cols", cols},
          {"rows", rows},
          {"photoRotated", photoRotated},
          {"photoIntervalW", photoIntervalW},
          {"photoIntervalH", photoIntervalH},
          {"sidesIntervalW", sidesIntervalW},
          {"sidesIntervalH", sidesIntervalH},
          {"cropLines", cropLines}};
}

IdPhotoLayoutSettings IdPhotoLayoutSettings::fromPersistMap(const std::optional<QJsonObject>& stored) {
  const IdPhotoLayoutSettings d;
  if (!stored) return d;
  const QJsonObject& map = *stored;
  IdPhotoLayoutSettings s;
  const QJsonValue paper = map.value(QStringLiteral("paperId"));
  if (!paper.isUndefined() && !paper.isNull()) {
    if (!paper.isString()) throw StateError(QStringLiteral("拼版设置字段类型错误: paperId"));
    s.paperId = paper.toString();
  }
  s.orientation = IdPhotoLayoutOrientation(iplInt(map, "orientation", int(d.orientation), 0, 1));
  s.autoLayout = iplBool(map, "autoLayout", d.autoLayout);
  s.cols = iplInt(map, "cols", d.cols, 1, 8);
  s.rows = iplInt(map, "rows", d.rows, 1, 3);
  s.photoRotated = iplBool(map, "photoRotated", d.photoRotated);
  s.photoIntervalW = iplReal(map, "photoIntervalW", d.photoIntervalW);
  s.photoIntervalH = iplReal(map, "photoIntervalH", d.photoIntervalH);
  s.sidesIntervalW = iplReal(map, "sidesIntervalW", d.sidesIntervalW);
  s.sidesIntervalH = iplReal(map, "sidesIntervalH", d.sidesIntervalH);
  s.cropLines = iplBool(map, "cropLines", d.cropLines);
  return s;
}

IdPhotoLayoutSpace IdPhotoLayoutSpace::of(const IdPhotoPrintPaper& paper, const IdPhotoLayoutSettings& settings,
                                          int photoW, int photoH) {
  return {paper.orientedSize(settings.orientation),
          photoW,
          photoH,
          iplRound(settings.photoIntervalW),
          iplRound(settings.photoIntervalH),
          iplRound(settings.sidesIntervalW),
          iplRound(settings.sidesIntervalH)};
}

IdPhotoLayoutSpace IdPhotoLayoutSpace::of(const IdPhotoPrintPaper& paper, const IdPhotoLayoutSettings& settings,
                                          const IdPhotoSpec& spec) {
  const QSize tile = idPhotoSheetTileSize(spec);
  return of(paper, settings, tile.width(), tile.height());
}

IdPhotoLayoutSettings IdPhotoLayoutSettings::withAutoLayoutFor(const IdPhotoSpec& spec,
                                                               const IdPhotoPrintPaper& paper) const {
  if (!autoLayout || !spec.widthPx || !spec.heightPx || *spec.widthPx <= 0 || *spec.heightPx <= 0) return *this;
  const IdPhotoLayoutJudgeResult j = judgeIdPhotoLayout(IdPhotoLayoutSpace::of(paper, *this, spec));
  IdPhotoLayoutSettings s = *this;
  s.cols = j.cols;
  s.rows = j.rows;
  s.photoRotated = j.photoRotated;
  return s;
}

IdPhotoLayoutSettings IdPhotoLayoutSettings::withManualGridClampedFor(const IdPhotoSpec& spec) const {
  if (autoLayout || !spec.widthPx || !spec.heightPx || *spec.widthPx <= 0 || *spec.heightPx <= 0) return *this;
  const IdPhotoLayoutGridLimits limits =
      idPhotoLayoutGridLimits(IdPhotoLayoutSpace::of(idPhotoPrintPaperById(paperId), *this, spec), photoRotated);
  IdPhotoLayoutSettings s = *this;
  s.cols = std::clamp(cols, 1, std::max(limits.maxCols, 1));
  s.rows = std::clamp(rows, 1, std::max(limits.maxRows, 1));
  return s;
}

int idPhotoFitCount(int length, int size, int gap, int limit) {
  if (length <= 0 || size <= 0) return 0;
  int best = 0;
  for (int n = 1; n <= limit; ++n) {
    if (qint64(n) * size + qint64(n - 1) * gap < length) best = n;
  }
  return best;
}

IdPhotoLayoutJudgeResult judgeIdPhotoLayout(const IdPhotoLayoutSpace& s) {
  const int aw = s.sheet.width() - 2 * s.marginW;
  const int ah = s.sheet.height() - 2 * s.marginH;
  const auto candidate = [&](int tileW, int tileH, bool turned) {
    IdPhotoLayoutJudgeResult r;
    r.cols = idPhotoFitCount(aw, tileW, s.gapW, 8);
    r.rows = idPhotoFitCount(ah, tileH, s.gapH, 3);
    r.photoRotated = turned;
    r.gridWidthPx = iplBlock(r.cols, tileW, s.gapW);
    r.gridHeightPx = iplBlock(r.rows, tileH, s.gapH);
    return r;
  };
  const IdPhotoLayoutJudgeResult upright = candidate(s.photoW, s.photoH, false);
  const IdPhotoLayoutJudgeResult turned = candidate(s.photoH, s.photoW, true);
  return turned.cols * turned.rows > upright.cols * upright.rows ? turned : upright;
}

IdPhotoLayoutGridLimits idPhotoLayoutGridLimits(const IdPhotoLayoutSpace& s, bool photoRotated) {
  const int tileW = photoRotated ? s.photoH : s.photoW;
  const int tileH = photoRotated ? s.photoW : s.photoH;
  return {idPhotoFitCount(s.sheet.width() - 2 * s.marginW, tileW, s.gapW, 20),
          idPhotoFitCount(s.sheet.height() - 2 * s.marginH, tileH, s.gapH, 20)};
}

IdPhotoLayoutGeometry computeIdPhotoLayoutGeometry(const IdPhotoPrintPaper& paper,
                                                   const IdPhotoLayoutSettings& settings, const IdPhotoSpec& spec) {
  const IdPhotoLayoutSpace s = IdPhotoLayoutSpace::of(paper, settings, spec);
  IdPhotoLayoutGeometry g;
  g.paperWidthPx = s.sheet.width();
  g.paperHeightPx = s.sheet.height();
  g.photoWidthPx = s.photoW;
  g.photoHeightPx = s.photoH;
  if (settings.autoLayout) {
    const IdPhotoLayoutJudgeResult j = judgeIdPhotoLayout(s);
    g.cols = j.cols;
    g.rows = j.rows;
    g.photoRotated = j.photoRotated;
    g.gridWidthPx = j.gridWidthPx;
    g.gridHeightPx = j.gridHeightPx;
  } else {
    g.photoRotated = settings.photoRotated;
    const IdPhotoLayoutGridLimits limits = idPhotoLayoutGridLimits(s, g.photoRotated);
    g.cols = std::clamp(settings.cols, 1, std::max(limits.maxCols, 1));
    g.rows = std::clamp(settings.rows, 1, std::max(limits.maxRows, 1));
    g.gridWidthPx = g.tileWidth() * g.cols + s.gapW * (g.cols - 1);
    g.gridHeightPx = g.tileHeight() * g.rows + s.gapH * (g.rows - 1);
  }
  const int x0 = (g.paperWidthPx - g.gridWidthPx) / 2;
  const int y0 = (g.paperHeightPx - g.gridHeightPx) / 2;
  for (int i = 0; i < g.rows; ++i) {
    for (int j = 0; j < g.cols; ++j) {
      g.origins << QPoint(x0 + j * (g.tileWidth() + s.gapW), y0 + i * (g.tileHeight() + s.gapH));
    }
  }
  return g;
}

bool IdPhotoLayoutGeometry::isFeasible() const {
  if (cols * rows <= 0 || origins.isEmpty()) return false;
  if (gridWidthPx > paperWidthPx || gridHeightPx > paperHeightPx) return false;
  return std::all_of(origins.begin(), origins.end(), [this](const QPoint& o) {
    return o.x() >= 0 && o.y() >= 0 && o.x() + tileWidth() <= paperWidthPx && o.y() + tileHeight() <= paperHeightPx;
  });
}

}  // namespace zv
