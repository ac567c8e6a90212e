#include "data/id_photo/id_photo_print_layout.h"

#include <gtest/gtest.h>

#include "utils/data_errors.h"

namespace zv {
namespace {

IdPhotoSpec iplSpec(int w, int h) { return {.id = QStringLiteral("s"), .name = QStringLiteral("s"), .widthPx = w, .heightPx = h}; }

TEST(IdPhotoPrintLayout, AutomaticGridsTurnOnlyForMoreTilesAndCentreOnTheSheet) {
  const struct {
    const char* name;
    const char* paper;
    IdPhotoLayoutOrientation orientation;
    int w, h;
    int cols, rows;
    bool turned;
    int gridW, gridH;
    QList<QPoint> origins;  // all of them, or the first only
  } cases[] = {
      {"6-inch portrait", "paper_6inch", IdPhotoLayoutOrientation::portrait, 413, 579, 2, 2, false, 856, 1188,
       {{174, 303}, {617, 303}, {174, 912}, {617, 912}}},
      {"6-inch landscape turns", "paper_6inch", IdPhotoLayoutOrientation::landscape, 413, 579, 2, 2, true, 1188, 856,
       {{303, 174}, {912, 174}, {303, 617}, {912, 617}}},
      {"A4 caps the rows at 3", "paper_a4", IdPhotoLayoutOrientation::portrait, 413, 579, 5, 3, false, 2185, 1797,
       {{147, 855}}},
      {"an odd leftover puts the extra pixel after", "paper_5inch", IdPhotoLayoutOrientation::portrait, 300, 400, 2, 3,
       false, 630, 1260, {{210, 120}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    IdPhotoLayoutSettings settings;
    settings.orientation = c.orientation;
    settings.paperId = QString::fromLatin1(c.paper);
    const IdPhotoLayoutGeometry g = computeIdPhotoLayoutGeometry(idPhotoPrintPaperById(settings.paperId), settings,
                                                                 iplSpec(c.w, c.h));
    EXPECT_EQ(g.cols, c.cols);
    EXPECT_EQ(g.rows, c.rows);
    EXPECT_EQ(g.photoRotated, c.turned);
    EXPECT_EQ(g.gridWidthPx, c.gridW);
    EXPECT_EQ(g.gridHeightPx, c.gridH);
    EXPECT_EQ(g.photoWidthPx, c.w);  // never swapped
    EXPECT_EQ(g.origins.size(), c.cols * c.rows);
    EXPECT_EQ(g.origins.mid(0, c.origins.size()), c.origins);
    EXPECT_TRUE(g.isFeasible());
    const IdPhotoLayoutSettings shown = settings.withAutoLayoutFor(iplSpec(c.w, c.h), idPhotoPrintPaperById(settings.paperId));
    EXPECT_EQ(shown.cols, c.cols);
    EXPECT_EQ(shown.rows, c.rows);
    EXPECT_EQ(shown.photoRotated, c.turned);
  }
}

IdPhotoSpec iplPrinted(int w, int h, std::optional<double> mmW, std::optional<double> mmH) {
  IdPhotoSpec s = iplSpec(w, h);
  s.widthMm = mmW;
  s.heightMm = mmH;
  return s;
}

TEST(IdPhotoPrintLayout, APrintedSizeSetsItsTileOnTheSheetWhateverItsOwnPixels) {
  const struct {
    const char* name;
    IdPhotoSpec spec;
    QSize tile;
  } cases[] = {
      {"an ID card meant for 350 DPI", iplPrinted(358, 441, 26, 32), {307, 378}},
      {"a 300-DPI size keeps its pixels", iplPrinted(413, 579, 35, 49), {413, 579}},
      {"a 600-DPI size halves", iplPrinted(826, 1158, 35, 49), {413, 579}},
      {"no millimetres", iplSpec(358, 441), {358, 441}},
      {"one side only", iplPrinted(358, 441, 26, std::nullopt), {358, 441}},
      {"a zero length", iplPrinted(358, 441, 0, 32), {358, 441}},
      {"a negative length", iplPrinted(358, 441, 26, -32), {358, 441}},
      {"too small to print", iplPrinted(358, 441, 0.01, 32), {358, 441}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(idPhotoSheetTileSize(c.spec), c.tile);
  }

  // The ID card on 6-inch paper: 3 by 3 tiles of 26 x 32 mm at 300 DPI,
  // where its 350-DPI pixels would fit only 2 by 3, each 17 % too large.
  const IdPhotoSpec card = iplPrinted(358, 441, 26, 32);
  const IdPhotoPrintPaper& paper = idPhotoPrintPaperById("paper_6inch");
  const IdPhotoLayoutGeometry g = computeIdPhotoLayoutGeometry(paper, IdPhotoLayoutSettings{}, card);
  EXPECT_EQ(QSize(g.tileWidth(), g.tileHeight()), QSize(307, 378));
  EXPECT_NEAR(g.tileWidth() * 25.4 / kIdPhotoSheetDpi, 26, 0.05);
  EXPECT_NEAR(g.tileHeight() * 25.4 / kIdPhotoSheetDpi, 32, 0.05);
  EXPECT_EQ(g.cols, 3);
  EXPECT_EQ(g.rows, 3);
  EXPECT_EQ(g.origins.mid(0, 2), (QList<QPoint>{{112, 300}, {449, 300}}));
  EXPECT_TRUE(g.isFeasible());
  const IdPhotoLayoutSettings shown = IdPhotoLayoutSettings{}.withAutoLayoutFor(card, paper);
  EXPECT_EQ(QSize(shown.cols, shown.rows), QSize(3, 3));
  IdPhotoLayoutSettings manual;
  manual.autoLayout = false;
  manual.cols = 8;
  EXPECT_EQ(manual.withManualGridClampedFor(card).cols, 3);
  EXPECT_EQ(idPhotoLayoutGridLimits(IdPhotoLayoutSpace::of(paper, manual, card), false).maxCols, 3);
}

TEST(IdPhotoPrintLayout, FitIsStrictAndInfeasibleSheetsAreRecognised) {
  EXPECT_EQ(idPhotoFitCount(100, 30, 5, 8), 2);  // 3 tiles and 2 gaps fill 100 exactly: one fewer
  EXPECT_EQ(idPhotoFitCount(101, 30, 5, 8), 3);
  EXPECT_EQ(idPhotoFitCount(30, 30, 5, 8), 0);
  EXPECT_EQ(idPhotoFitCount(0, 30, 5, 8), 0);

  IdPhotoLayoutSettings automatic;
  const IdPhotoLayoutGeometry huge = computeIdPhotoLayoutGeometry(idPhotoPrintPaperById("paper_6inch"), automatic, iplSpec(2000, 2500));
  EXPECT_EQ(huge.cols * huge.rows, 0);
  EXPECT_TRUE(huge.origins.isEmpty());
  EXPECT_FALSE(huge.isFeasible());

  // Manual 1 x 1 although nothing fits within the margins: feasible while the tile fits on the sheet.
  IdPhotoLayoutSettings manual;
  manual.autoLayout = false;
  manual.cols = 4;
  manual.rows = 3;
  manual.sidesIntervalW = 200;
  const IdPhotoLayoutGeometry tight = computeIdPhotoLayoutGeometry(idPhotoPrintPaperById("paper_6inch"), manual, iplSpec(1000, 579));
  EXPECT_EQ(tight.cols, 1);
  EXPECT_EQ(tight.rows, 2);
  EXPECT_TRUE(tight.isFeasible());
  // Wider than the sheet: the tile falls off.
  const IdPhotoLayoutGeometry wide = computeIdPhotoLayoutGeometry(idPhotoPrintPaperById("paper_6inch"), manual, iplSpec(1300, 579));
  EXPECT_FALSE(wide.isFeasible());

  // The dialog's manual grid: lowered by a wider margin, not raised back.
  IdPhotoLayoutSettings editing = manual;
  editing.sidesIntervalW = 70;
  editing.cols = 9;
  editing = editing.withManualGridClampedFor(iplSpec(413, 579));
  EXPECT_EQ(editing.cols, 2);
  editing.sidesIntervalW = 300;
  editing = editing.withManualGridClampedFor(iplSpec(413, 579));
  EXPECT_EQ(editing.cols, 1);
  editing.sidesIntervalW = 70;
  EXPECT_EQ(editing.withManualGridClampedFor(iplSpec(413, 579)).cols, 1);
  EXPECT_EQ(automatic.withManualGridClampedFor(iplSpec(413, 579)).cols, 5);  // automatic: kept as stored

  // Manual limits go up to 20 and follow the turn.
  IdPhotoLayoutSettings small;
  small.sidesIntervalW = small.sidesIntervalH = 0;
  small.photoIntervalW = small.photoIntervalH = 0;
  const IdPhotoLayoutSpace space = IdPhotoLayoutSpace::of(idPhotoPrintPaperById("paper_a4"), small, 100, 150);
  EXPECT_EQ(idPhotoLayoutGridLimits(space, false).maxCols, 20);
  EXPECT_EQ(idPhotoLayoutGridLimits(space, false).maxRows, 20);
  const IdPhotoLayoutGridLimits turned = idPhotoLayoutGridLimits(IdPhotoLayoutSpace::of(idPhotoPrintPaperById("paper_6inch"), small, 413, 579), true);
  EXPECT_EQ(turned.maxCols, 2);  // 1205 across tiles 579 wide
  EXPECT_EQ(turned.maxRows, 4);  // 1795 down tiles 413 high
}

TEST(IdPhotoPrintLayout, PapersAndStoredSettingsReadLeniently) {
  EXPECT_EQ(idPhotoPrintPaperById("paper_a4").orientedSize(IdPhotoLayoutOrientation::portrait), QSize(2479, 3508));
  EXPECT_EQ(idPhotoPrintPaperById("nope").id, QStringLiteral("paper_6inch"));
  QStringList labels;
  for (const IdPhotoPrintPaper& p : idPhotoPrintPapers()) labels << p.sizeLabel();
  EXPECT_EQ(labels, (QStringList{"152×102mm", "127×89mm", "297×210mm"}));

  EXPECT_EQ(IdPhotoLayoutSettings::fromPersistMap(std::nullopt), IdPhotoLayoutSettings{});
  const IdPhotoLayoutSettings read = IdPhotoLayoutSettings::fromPersistMap(QJsonObject{
      {"cols", 12}, {"rows", "4"}, {"orientation", 1.6}, {"photoIntervalW", "abc"}, {"photoIntervalH", "12.5"},
      {"sidesIntervalW", 250}, {"paperId", "paper_a5"}, {"autoLayout", false}});
  EXPECT_EQ(read.cols, 8);
  EXPECT_EQ(read.rows, 3);
  EXPECT_EQ(read.orientation, IdPhotoLayoutOrientation::landscape);
  EXPECT_EQ(read.photoIntervalW, 30);
  EXPECT_EQ(read.photoIntervalH, 12.5);
  EXPECT_EQ(read.sidesIntervalW, 250);  // reals are not clamped
  EXPECT_EQ(read.paperId, QStringLiteral("paper_a5"));  // kept, laid out on 6-inch paper
  EXPECT_EQ(idPhotoPrintPaperById(read.paperId).id, QStringLiteral("paper_6inch"));
  EXPECT_FALSE(read.autoLayout);
  EXPECT_TRUE(read.cropLines);

  IdPhotoLayoutSettings edited;
  edited.paperId = QStringLiteral("paper_5inch");
  edited.orientation = IdPhotoLayoutOrientation::landscape;
  edited.autoLayout = false;
  edited.cols = 3;
  edited.rows = 1;
  edited.photoRotated = true;
  edited.photoIntervalW = 12.5;
  edited.cropLines = false;
  EXPECT_EQ(IdPhotoLayoutSettings::fromPersistMap(edited.toPersistMap()), edited);
  // A manual grid beyond 8 x 3 is kept while the dialog is open and reads back capped.
  edited.cols = 14;
  EXPECT_EQ(IdPhotoLayoutSettings::fromPersistMap(edited.toPersistMap()).cols, 8);

  EXPECT_THROW(IdPhotoLayoutSettings::fromPersistMap(QJsonObject{{"paperId", 3}}), StateError);
  EXPECT_THROW(IdPhotoLayoutSettings::fromPersistMap(QJsonObject{{"cropLines", "yes"}}), StateError);
}

}  // namespace
}  // namespace zv
