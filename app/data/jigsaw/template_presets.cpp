/*
 * Turns a compact table of grids into JigsawTemplate values and answers queries by photo count
 * over them and a second, replaceable set of SVG templates. The grids are parsed once, on the
 * first call that needs them, and stay constant. The SVG set lives in a function-local map that
 * the queries read afresh at each call, so a replacement shows in the next result while lists
 * handed out earlier keep their contents. No lock guards that map.
 */
#include "data/jigsaw/template_presets.h"

#include <QMap>
#include <QSet>
#include <QStringList>

#include <algorithm>

namespace zv::jigsaw {

namespace {

// One grid of the table. The ranges name grid lines counted from 0: in the 10 by 10 grid_4_6 the
// third entry "4-10/3-7" puts photo 2 on rows 4 to 9 and columns 3 to 6. The cells have to tile
// the grid without gap or overlap and match photoCount in number; the parser checks neither.
struct GridPresetRow {
  const char* id;
  const char* name;
  int photoCount;
  int rows;
  int columns;
  const char* cells;  // "rowStart-rowEnd/colStart-colEnd; ..." in photo order
};

// The built-in grids in catalogue order.
constexpr GridPresetRow kGridPresetRows[] = {
    {"grid_2_1", "左右分割", 2, 1, 2, "0-1/0-1; 0-1/1-2"},
    {"grid_2_2", "上下分割", 2, 2, 1, "0-1/0-1; 1-2/0-1"},
    {"grid_2_3", "左大右小", 2, 1, 3, "0-1/0-2; 0-1/2-3"},
    {"grid_2_4", "右大左小", 2, 1, 3, "0-1/0-1; 0-1/1-3"},
    {"grid_3_1", "横向三等分", 3, 1, 3, "0-1/0-1; 0-1/1-2; 0-1/2-3"},
    {"grid_3_2", "纵向三等分", 3, 3, 1, "0-1/0-1; 1-2/0-1; 2-3/0-1"},
    {"grid_3_3", "左1右2", 3, 2, 2, "0-2/0-1; 0-1/1-2; 1-2/1-2"},
    {"grid_3_4", "右1左2", 3, 2, 2, "0-1/0-1; 1-2/0-1; 0-2/1-2"},
    {"grid_3_5", "上1下2", 3, 2, 2, "0-1/0-2; 1-2/0-1; 1-2/1-2"},
    {"grid_3_6", "下1上2", 3, 2, 2, "0-1/0-1; 0-1/1-2; 1-2/0-2"},
    {"grid_3_9", "左大右2小", 3, 2, 3, "0-2/0-2; 0-1/2-3; 1-2/2-3"},
    {"grid_4_1", "田字格", 4, 2, 2, "0-1/0-1; 0-1/1-2; 1-2/0-1; 1-2/1-2"},
    {"grid_4_2", "横向四等分", 4, 1, 4, "0-1/0-1; 0-1/1-2; 0-1/2-3; 0-1/3-4"},
    {"grid_4_3", "纵向四等分", 4, 4, 1, "0-1/0-1; 1-2/0-1; 2-3/0-1; 3-4/0-1"},
    {"grid_4_4", "左1右3", 4, 3, 2, "0-3/0-1; 0-1/1-2; 1-2/1-2; 2-3/1-2"},
    {"grid_4_7", "右1左3", 4, 3, 2, "0-1/0-1; 1-2/0-1; 2-3/0-1; 0-3/1-2"},
    {"grid_4_5", "上1下3", 4, 2, 3, "0-1/0-3; 1-2/0-1; 1-2/1-2; 1-2/2-3"},
    {"grid_4_6", "T型", 4, 10, 10, "0-4/0-10; 4-10/0-3; 4-10/3-7; 4-10/7-10"},
    {"grid_4_8", "下1上3", 4, 2, 3, "0-1/0-1; 0-1/1-2; 0-1/2-3; 1-2/0-3"},
    {"grid_4_9", "品字1", 4, 6, 4, "0-2/0-2; 0-2/2-4; 2-6/0-2; 2-6/2-4"},
    {"grid_4_10", "品字2", 4, 6, 4, "0-4/0-2; 0-4/2-4; 4-6/0-2; 4-6/2-4"},
    {"grid_4_11", "左1右3", 4, 2, 4, "0-2/0-2; 0-1/2-4; 1-2/2-3; 1-2/3-4"},
    {"grid_5_1", "左2右3-1", 5, 4, 4, "0-2/0-2; 2-4/0-2; 0-2/2-4; 2-4/2-3; 2-4/3-4"},
    {"grid_5_2", "左1右4", 5, 4, 4, "0-4/0-2; 0-2/2-3; 0-2/3-4; 2-4/2-3; 2-4/3-4"},
    {"grid_5_3", "左上大右2下2", 5, 4, 4, "0-2/0-2; 0-2/2-3; 0-2/3-4; 2-4/0-2; 2-4/2-4"},
    {"grid_5_4", "上2下3", 5, 4, 6, "0-2/0-3; 0-2/3-6; 2-4/0-2; 2-4/2-4; 2-4/4-6"},
    {"grid_5_5", "上3下2", 5, 6, 4, "0-3/0-2; 0-3/2-3; 0-3/3-4; 3-6/0-2; 3-6/2-4"},
    {"grid_5_6", "左1右4竖", 5, 8, 2, "0-8/0-1; 0-2/1-2; 2-4/1-2; 4-6/1-2; 6-8/1-2"},
    {"grid_5_7", "1-2-1分列", 5, 2, 3, "0-1/0-1; 1-2/0-1; 0-2/1-2; 0-1/2-3; 1-2/2-3"},
    {"grid_5_8", "井字型", 5, 3, 3, "0-1/0-3; 2-3/0-3; 1-2/0-1; 1-2/2-3; 1-2/1-2"},
    {"grid_5_9", "米字型", 5, 3, 3, "0-2/0-1; 0-1/1-3; 1-3/2-3; 2-3/0-2; 1-2/1-2"},
    {"grid_6_1", "上2下4", 6, 3, 4, "0-1/0-2; 0-1/2-4; 1-3/0-1; 1-3/1-2; 1-3/2-3; 1-3/3-4"},
    {"grid_6_2", "左3右3", 6, 6, 4, "0-2/0-2; 2-4/0-2; 4-6/0-2; 0-2/2-4; 2-4/2-4; 4-6/2-4"},
    {"grid_6_3", "左1右5", 6, 10, 2, "0-10/0-1; 0-2/1-2; 2-4/1-2; 4-6/1-2; 6-8/1-2; 8-10/1-2"},
    {"grid_6_4", "上3下3", 6, 2, 3, "0-1/0-1; 0-1/1-2; 0-1/2-3; 1-2/0-1; 1-2/1-2; 1-2/2-3"},
    {"grid_6_5", "上1下5", 6, 5, 5, "0-2/0-5; 2-5/0-1; 2-5/1-2; 2-5/2-3; 2-5/3-4; 2-5/4-5"},
    {"grid_6_6", "上2下4横", 6, 5, 4, "0-2/0-2; 0-2/2-4; 2-5/0-1; 2-5/1-2; 2-5/2-3; 2-5/3-4"},
    {"grid_6_7", "反L型", 6, 3, 3, "0-2/0-2; 0-1/2-3; 1-2/2-3; 2-3/2-3; 2-3/1-2; 2-3/0-1"},
    {"grid_7_1", "上3下4-1", 7, 5, 4, "0-2/0-1; 0-2/1-2; 0-2/2-4; 2-5/0-1; 2-5/1-2; 2-5/2-3; 2-5/3-4"},
    {"grid_7_2", "上3下4-2", 7, 5, 4, "0-2/0-2; 0-2/2-3; 0-2/3-4; 2-5/0-1; 2-5/1-2; 2-5/2-3; 2-5/3-4"},
    {"grid_7_3", "左3右4", 7, 12, 2, "0-4/0-1; 4-8/0-1; 8-12/0-1; 0-3/1-2; 3-6/1-2; 6-9/1-2; 9-12/1-2"},
    {"grid_7_4", "米字型增强", 7, 3, 3, "0-1/0-1; 0-1/1-3; 1-2/2-3; 2-3/0-2; 1-2/1-2; 1-2/0-1; 2-3/2-3"},
    {"grid_8_1", "上4下4-1", 8, 2, 4, "0-1/0-1; 0-1/1-2; 0-1/2-3; 0-1/3-4; 1-2/0-1; 1-2/1-2; 1-2/2-3; 1-2/3-4"},
    {"grid_8_2", "左4右4-1", 8, 4, 2, "0-1/0-1; 1-2/0-1; 2-3/0-1; 3-4/0-1; 0-1/1-2; 1-2/1-2; 2-3/1-2; 3-4/1-2"},
    {"grid_8_3", "3-2-3分行", 8, 3, 6, "0-1/0-2; 0-1/2-4; 0-1/4-6; 1-2/0-3; 1-2/3-6; 2-3/0-2; 2-3/2-4; 2-3/4-6"},
    {"grid_8_4", "交叉大小", 8, 4, 3, "0-1/0-1; 0-1/1-3; 1-2/0-1; 1-2/1-3; 2-3/0-2; 2-3/2-3; 3-4/0-2; 3-4/2-3"},
    {"grid_9_1", "3x3网格", 9, 3, 3, "0-1/0-1; 0-1/1-2; 0-1/2-3; 1-2/0-1; 1-2/1-2; 1-2/2-3; 2-3/0-1; 2-3/1-2; 2-3/2-3"},
    {"grid_9_2", "左4右5", 9, 20, 2, "0-5/0-1; 5-10/0-1; 10-15/0-1; 15-20/0-1; 0-4/1-2; 4-8/1-2; 8-12/1-2; 12-16/1-2; 16-20/1-2"},
};

// Splits at ';' into cells, at '/' into rows and columns, then at '-' into start and end. An
// absent piece or text that is no number reads as 0, so a mistyped entry raises no error.
QList<GridCell> gridPresetCells(const char* text) {
  QList<GridCell> cells;
  const QStringList parts = QString::fromUtf8(text).split(QLatin1Char(';'), Qt::SkipEmptyParts);
  for (const QString& part : parts) {
    const QStringList rc = part.trimmed().split(QLatin1Char('/'));
    const QStringList r = rc.value(0).split(QLatin1Char('-'));
    const QStringList c = rc.value(1).split(QLatin1Char('-'));
    // The size before the append is the photo index, so the order of the entries decides which
    // photo goes where.
    cells.append({int(cells.size()), r.value(0).toInt(), r.value(1).toInt(), c.value(0).toInt(), c.value(1).toInt()});
  }
  return cells;
}

// Built on first use and returned as a mutable reference, so that the setter and both queries
// share one map.
QMap<int, QList<JigsawTemplate>>& svgTemplateMap() {
  static QMap<int, QList<JigsawTemplate>> map;
  return map;
}

}  // namespace

const QList<JigsawTemplate>& TemplatePresets::allTemplates() {
  static const QList<JigsawTemplate> all = [] {
    QList<JigsawTemplate> list;
    for (const GridPresetRow& row : kGridPresetRows)
      list.append({QString::fromUtf8(row.id), QString::fromUtf8(row.name), row.photoCount, TemplateType::Grid,
                   GridLayout{row.rows, row.columns, gridPresetCells(row.cells)}});
    return list;
  }();
  return all;
}

QList<int> TemplatePresets::getAvailablePhotoCounts() {
  // The set merges a count that has both grids and SVG templates; it has no order, hence the sort
  // below.
  QSet<int> counts;
  for (const auto& t : allTemplates()) counts.insert(t.photoCount);
  // SVG counts come from the map's keys, not from the photoCount of the templates under them.
  for (auto it = svgTemplateMap().cbegin(); it != svgTemplateMap().cend(); ++it) counts.insert(it.key());
  QList<int> out(counts.begin(), counts.end());
  std::sort(out.begin(), out.end());
  return out;
}

QList<JigsawTemplate> TemplatePresets::getTemplatesByCount(int count) {
  QList<JigsawTemplate> out;
  // The scan keeps table order, which is not the numeric order of the ids: for count 4, grid_4_7
  // comes fifth, before grid_4_5.
  for (const auto& t : allTemplates())
    if (t.photoCount == count) out.append(t);
  // value() gives an empty list for an unregistered count and leaves the map alone; operator[]
  // would insert the key, and getAvailablePhotoCounts would then report it.
  out.append(svgTemplateMap().value(count));
  return out;
}

void TemplatePresets::setSvgTemplates(const QMap<int, QList<JigsawTemplate>>& templates) {
  // The whole map is assigned, so a count missing from the new one loses its SVG templates, and an
  // empty map removes them all.
  svgTemplateMap() = templates;
}

}  // namespace zv::jigsaw
