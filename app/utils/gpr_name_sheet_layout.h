// The name sheet's layout search: a layout width, a sheet height and a type
// scale at which no two neighbouring names of a row collide and the content
// fits. Lengths are logical pixels at 96 dpi; the search runs anywhere (no
// event loop needed) and keeps no state between calls.
#pragma once

#include <QFont>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>
#include <vector>

#include "utils/gpr_roster_output_face.h"

namespace zv {

// Progress in percent (0..100) and the text shown with it.
using GprExportProgress = std::function<void(double percent, const QString& message)>;

// One name of a row, in left-to-right order.
struct GprNameSheetEntry {
  double centreX = 0;
  QString name;  // trimmed; "　" for none
};

// The sheet's rows, read once from the faces: rows[r - 1] is row r (front
// row first), empty rows included.
struct GprNameSheetInput {
  double photoWidth = 1;
  double photoHeight = 1;
  std::vector<std::vector<GprNameSheetEntry>> rows;
  std::vector<QString> labels;  // 第一排, ...
  QString title;                // trimmed, "合影名单" when blank
};

// Throws StateError "无座次数据" when no face has a grid row. Sides below 1
// count as 1.
GprNameSheetInput gprNameSheetInput(double photoHeight, double photoWidth,
                                    const std::vector<GprRosterOutputFace>& faces, const QString& title);

// The laid-out title: its lines (start, length) and their widths.
struct GprNameSheetTitle {
  QFont font;
  double width = 0;
  double height = 0;
  double lineHeight = 0;
  std::vector<std::pair<int, int>> lines;
};

// How one name is set: on one line where it fits beside its neighbours,
// else one character under the other. Width and height include the padding.
struct GprNameSheetNameBox {
  bool oneLine = false;
  double width = 0;
  double height = 0;
};

// Everything measured at one scale and width.
struct GprNameSheetMeasure {
  double s = 1;
  QFont nameFont, labelFont;
  double namePx = 0, labelPx = 0;
  double labelColumnW = 0;  // E
  double rowHeight = 0;
  double lineWidth = 0;
  double namesLeft = 0, namesRight = 0;  // x_L, x_R
  double contentHeight = 0;
  GprNameSheetTitle title;
  std::vector<std::vector<GprNameSheetNameBox>> names;  // as input.rows
};

// The chosen layout: width W, sheet height (integer) and scale.
struct GprNameSheetPlan {
  double layoutW = 0;
  int outHiFixed = 0;
  double scale = 0;
};

// One trial (`tryLayout`): the content height, whether it fits within
// maxHeight + 0.5 and, when it does, the measures (title included).
struct GprNameSheetTrial {
  double contentHeight = 0;
  bool fits = false;
  std::optional<GprNameSheetMeasure> measure;
};
GprNameSheetTrial gprTryNameSheetLayout(const GprNameSheetInput& input, double s, double W, double maxHeight);

// Bisects the scale over growing heights for one width; none when even the
// smallest scale collides at this width or no height up to 100000 fits.
std::optional<GprNameSheetPlan> gprSearchNameSheetScaleForWidth(const GprNameSheetInput& input, double W);

// Widths 2000, then 4000, 8000, 16000, 16384; throws StateError
// "无法排布名单" when none fits. Reports progress 6 to 30.
GprNameSheetPlan gprPickNameSheetWidth(const GprNameSheetInput& input, const GprExportProgress& onProgress);

// Measures of vertical text in a font: the widest character laid out alone
// plus 2 × 6 (12 for an empty text).
double gprVerticalTextColumnWidth(const QString& text, const QFont& font);

// The boxes of one row's names in the names area [xL, xR]: each name of two
// or more characters on one line unless its box would come closer than 6 to
// a neighbour's (boxes clamped into the area as they are drawn), in which
// case the wider one-line name of the pair turns vertical. None when even
// vertical names collide (the vertical test compares centres only).
std::optional<std::vector<GprNameSheetNameBox>> gprLayOutNameSheetRow(const std::vector<GprNameSheetEntry>& row,
                                                                     double xL, double xR, double photoW,
                                                                     const QFont& nameFont, double namePx);

// A font of `px` logical pixels and the given weight (400 normal, 700 bold),
// with no family set so the default (covering Chinese) serves.
QFont gprSheetFont(double px, int weight);

}  // namespace zv
