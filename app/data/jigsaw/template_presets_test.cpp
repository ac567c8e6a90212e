/*
 * Checks the built-in grids cell by cell and the way registered SVG templates join them. The SVG
 * map is process-wide, so both tests count on finding it empty, and the second one clears it again
 * at its end to keep repeated or reordered runs working.
 */
#include "data/jigsaw/template_presets.h"

#include <gtest/gtest.h>

#include <QSet>

namespace {

using namespace zv::jigsaw;

// The id doubles as the name, and the layout holds just a URL, with no slots and no content.
JigsawTemplate svgTemplate(const QString& id, int count) {
  return {id, id, count, TemplateType::Svg, SvgLayout{QStringLiteral("https://example.invalid/a.svg"), {}, {}}};
}

TEST(TemplatePresets, GridsCoverTheirGridOnceInCatalogueOrder) {
  const auto& all = TemplatePresets::allTemplates();
  ASSERT_EQ(all.size(), 48);
  // Grids for 2 to 9 photos in turn; the figures add up to the 48 asserted above.
  const int perCount[] = {4, 7, 11, 9, 7, 4, 4, 2};
  for (int count = 2; count <= 9; ++count) {
    const auto list = TemplatePresets::getTemplatesByCount(count);
    EXPECT_EQ(list.size(), perCount[count - 2]) << count;
    for (const auto& t : list) {
      SCOPED_TRACE(t.id.toStdString());
      const GridLayout* g = t.grid();
      ASSERT_NE(g, nullptr);
      EXPECT_EQ(t.type, TemplateType::Grid);
      EXPECT_EQ(g->cells.size(), t.photoCount);
      // Every grid square belongs to exactly one cell; indices run 0..n-1.
      QList<int> cover(g->rows * g->columns, 0);
      for (int i = 0; i < g->cells.size(); ++i) {
        const GridCell& c = g->cells[i];
        EXPECT_EQ(c.index, i);
        // Squares are numbered row by row. A gap leaves a 0 in cover and an overlap a 2 or more,
        // so both fail the comparison with all ones.
        for (int r = c.rowStart; r < c.rowEnd; ++r)
          for (int col = c.colStart; col < c.colEnd; ++col) ++cover[r * g->columns + col];
      }
      EXPECT_EQ(cover, QList<int>(g->rows * g->columns, 1));
    }
  }
  const auto four = TemplatePresets::getTemplatesByCount(4);
  EXPECT_EQ(four[4].id, "grid_4_7");
  // Names repeat even within one count, so a name cannot serve as a key.
  EXPECT_EQ(four[3].name, four[10].name);  // both "左1右3"
  EXPECT_EQ(TemplatePresets::getTemplatesByCount(3)[6].id, "grid_3_9");
  EXPECT_EQ(TemplatePresets::getTemplatesByCount(2).first().id, "grid_2_1");
  const JigsawTemplate tShape = TemplatePresets::getTemplatesByCount(4)[6];
  EXPECT_EQ(tShape.id, "grid_4_6");
  const GridLayout* t = tShape.grid();
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(t->rows, 10);
  EXPECT_EQ(t->cells[2].colStart, 3);
  EXPECT_EQ(t->cells[2].colEnd, 7);
  EXPECT_EQ(templateTypeText(TemplateType::Psd), "TemplateType.psd");
  EXPECT_FALSE(ImageTransform{}.flipHorizontal || ImageTransform{}.flipVertical);
}

TEST(TemplatePresets, SvgTemplatesJoinTheirCountAfterTheGrids) {
  EXPECT_EQ(TemplatePresets::getAvailablePhotoCounts(), (QList<int>{2, 3, 4, 5, 6, 7, 8, 9}));
  EXPECT_TRUE(TemplatePresets::getTemplatesByCount(1).isEmpty());
  EXPECT_TRUE(TemplatePresets::getTemplatesByCount(10).isEmpty());

  // Count 4 overlaps the grids and must be listed once, while 0 and 12 lie outside their range and
  // come from the map alone. For count 4, 11 grids plus one SVG template give the 12 expected
  // below.
  TemplatePresets::setSvgTemplates({{4, {svgTemplate("svg_1", 4)}}, {12, {svgTemplate("svg_2", 12)}},
                                    {0, {svgTemplate("svg_3", 0)}}});
  EXPECT_EQ(TemplatePresets::getAvailablePhotoCounts(), (QList<int>{0, 2, 3, 4, 5, 6, 7, 8, 9, 12}));
  auto four = TemplatePresets::getTemplatesByCount(4);
  ASSERT_EQ(four.size(), 12);
  EXPECT_EQ(four.last().id, "svg_1");
  EXPECT_EQ(TemplatePresets::getTemplatesByCount(12).size(), 1);
  // The returned list is the caller's own.
  four.clear();
  EXPECT_EQ(TemplatePresets::getTemplatesByCount(4).size(), 12);

  TemplatePresets::setSvgTemplates({});
  EXPECT_EQ(TemplatePresets::getAvailablePhotoCounts(), (QList<int>{2, 3, 4, 5, 6, 7, 8, 9}));
  EXPECT_EQ(TemplatePresets::getTemplatesByCount(4).size(), 11);
}

}  // namespace
