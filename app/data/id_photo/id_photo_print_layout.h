// Laying ID photos out on print paper at 300 DPI: the papers, the settings
// the photographer edits (and their stored form), the automatic grid with
// its quarter turn, the manual limits, and every tile's corner on the
// sheet with the test of whether the sheet can be printed. All lengths are
// integer sheet pixels; a photo size with millimetres takes its printed
// size on the sheet, whatever resolution its own pixels are meant for.
#pragma once

#include <QJsonObject>
#include <QList>
#include <QPoint>
#include <QSize>
#include <QString>

#include <optional>

#include "data/id_photo/id_photo_sizes.h"

namespace zv {

inline constexpr int kIdPhotoSheetDpi = 300;

// The tile of a photo size on the sheet: its millimetres at the sheet's
// resolution (mm / 25.4 × 300, rounded) when it has a printed size, else
// its pixel size (taken as meant for 300 DPI).
QSize idPhotoSheetTileSize(const IdPhotoSpec& spec);

enum class IdPhotoLayoutOrientation { portrait = 0, landscape = 1 };

struct IdPhotoPrintPaper {
  QString id;
  QString label;
  int longSidePx = 0;
  int shortSidePx = 0;
  double longSideMm = 0;
  double shortSideMm = 0;

  QSize orientedSize(IdPhotoLayoutOrientation orientation) const;
  // "152×102mm".
  QString sizeLabel() const;
};

// Six-inch, five-inch and A4, in the selector's order.
const QList<IdPhotoPrintPaper>& idPhotoPrintPapers();
// The six-inch paper for an unknown id.
const IdPhotoPrintPaper& idPhotoPrintPaperById(const QString& id);

struct IdPhotoLayoutSettings {
  QString paperId = QStringLiteral("paper_6inch");
  IdPhotoLayoutOrientation orientation = IdPhotoLayoutOrientation::portrait;
  bool autoLayout = true;
  int cols = 5;
  int rows = 2;
  bool photoRotated = false;
  double photoIntervalW = 30;
  double photoIntervalH = 30;
  double sidesIntervalW = 70;
  double sidesIntervalH = 50;
  bool cropLines = true;

  QJsonObject toPersistMap() const;
  // Each key read on its own, falling back to its default; none gives the
  // defaults. Integers are clamped (orientation 0..1, cols 1..8, rows
  // 1..3). Throws StateError for a "paperId" that is not a text or a flag
  // that is not a boolean.
  static IdPhotoLayoutSettings fromPersistMap(const std::optional<QJsonObject>& map);
  // With the automatic grid of this paper and photo size filled in when
  // autoLayout is on and the photo size has positive pixel sides.
  IdPhotoLayoutSettings withAutoLayoutFor(const IdPhotoSpec& spec, const IdPhotoPrintPaper& paper) const;
  // A manual grid brought within what fits this photo size on its
  // paper (at least 1 by 1); automatic settings unchanged. Lowered only:
  // nothing grows back when space returns.
  IdPhotoLayoutSettings withManualGridClampedFor(const IdPhotoSpec& spec) const;
  bool operator==(const IdPhotoLayoutSettings&) const = default;
};

struct IdPhotoLayoutGridLimits {
  int maxCols = 0;
  int maxRows = 0;
};

struct IdPhotoLayoutJudgeResult {
  int cols = 0;
  int rows = 0;
  bool photoRotated = false;
  int gridWidthPx = 0;
  int gridHeightPx = 0;
};

// The rounded inputs every layout computation works on.
struct IdPhotoLayoutSpace {
  QSize sheet;                 // oriented
  int photoW = 0, photoH = 0;  // the photo size, never swapped
  int gapW = 0, gapH = 0, marginW = 0, marginH = 0;

  static IdPhotoLayoutSpace of(const IdPhotoPrintPaper& paper, const IdPhotoLayoutSettings& settings, int photoW,
                               int photoH);
  // With the photo size's tile on the sheet (idPhotoSheetTileSize).
  static IdPhotoLayoutSpace of(const IdPhotoPrintPaper& paper, const IdPhotoLayoutSettings& settings,
                               const IdPhotoSpec& spec);
};

// The largest n ≤ limit with n·size + (n−1)·gap strictly below length.
int idPhotoFitCount(int length, int size, int gap, int limit);
// At most 8 columns and 3 rows; turned only when that holds strictly more.
IdPhotoLayoutJudgeResult judgeIdPhotoLayout(const IdPhotoLayoutSpace& space);
// Up to 20 each way, for the tile turned or not.
IdPhotoLayoutGridLimits idPhotoLayoutGridLimits(const IdPhotoLayoutSpace& space, bool photoRotated);

struct IdPhotoLayoutGeometry {
  int paperWidthPx = 0, paperHeightPx = 0;
  int photoWidthPx = 0, photoHeightPx = 0;  // the tile on the sheet, before any turn
  int cols = 0, rows = 0;
  bool photoRotated = false;
  int gridWidthPx = 0, gridHeightPx = 0;
  // Row by row from the top, left to right.
  QList<QPoint> origins;

  int tileWidth() const { return photoRotated ? photoHeightPx : photoWidthPx; }
  int tileHeight() const { return photoRotated ? photoWidthPx : photoHeightPx; }
  // Every tile lies on the sheet; margins play no part.
  bool isFeasible() const;
};

// The block of tiles centred on the whole sheet. The photo size must
// have pixel sizes (a selectable one).
IdPhotoLayoutGeometry computeIdPhotoLayoutGeometry(const IdPhotoPrintPaper& paper,
                                                   const IdPhotoLayoutSettings& settings, const IdPhotoSpec& spec);

}  // namespace zv
