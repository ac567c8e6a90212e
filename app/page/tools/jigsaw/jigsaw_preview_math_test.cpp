/*
 * Checks the preview's arithmetic against worked numbers, with no widget, picture file or mouse
 * event involved. Zoom, pan, hit-test and clip cases are mostly tables of inputs and expected
 * results, while the strip, the size form and the SVG text are followed through longer runs. The
 * strip's layout and the form's solvers are both tried with a border and spacing of 15, so their
 * totals can be compared by hand. A form object carries its texts and lock from one edit to the
 * next, so the order of statements matters there.
 */
#include "page/tools/jigsaw/jigsaw_preview_math.h"

#include <gtest/gtest.h>

#include "data/jigsaw/template_presets.h"

namespace zv::jigsaw {
namespace {

TEST(JigsawPreviewMath, WheelMovesOneStepAndStopsAtBothEnds) {
  struct Case {
    double scale, delta;
    std::optional<int> step;
  };
  // The expected steps count from the highest one not above the scale: 63.4 counts as 50, so
  // zooming in gives 65 and zooming out 33. A scale below the list counts as 5, one above it as
  // 400. Only the sign of the delta matters, so -500 still moves one step.
  const Case cases[] = {{100, -120, 125}, {100, 120, 80},          {63.4, -1, 65},   {63.4, 1, 33},
                        {3, -120, 10},    {400, -120, std::nullopt}, {5, 120, std::nullopt}, {100, 0, std::nullopt},
                        {450, 120, 350},  {33, -500, 50}};
  for (const Case& c : cases) EXPECT_EQ(wheelZoomStep(c.scale, c.delta), c.step) << c.scale << " " << c.delta;
}

TEST(JigsawPreviewMath, PansStopWhereThePhotoEdgeMeetsTheSlot) {
  struct Case {
    std::optional<PhotoSize> photo;
    QSizeF slot;
    QPointF max;
  };
  // The overhang is shared by both sides: 200 across a slot of 100 gives (200 - 100) / 2 = 50, and
  // 200 down a slot of 50 gives 75.
  const Case cases[] = {
      {PhotoSize{2000, 1000}, {100, 100}, {50, 0}},  // cover 0.1: 200 × 100
      {PhotoSize{1000, 2000}, {100, 50}, {0, 75}},   // cover 0.1: 100 × 200
      {PhotoSize{1000, 500}, {200, 100}, {0, 0}},    // the slot's own aspect
      {std::nullopt, {100, 100}, {0, 0}},            // size not read yet
  };
  for (const Case& c : cases) {
    const QPointF m = jigsawMaxOffset(c.photo, c.slot);
    EXPECT_NEAR(m.x(), c.max.x(), 1e-9);
    EXPECT_NEAR(m.y(), c.max.y(), 1e-9);
  }
  // Each axis is limited to plus or minus its own maximum, so a maximum of 0 pins y at 0 whatever
  // the drag asked for.
  EXPECT_EQ(clampJigsawOffset({80, -30}, {50, 0}), QPointF(50, 0));
  EXPECT_EQ(clampJigsawOffset({-80, 10}, {50, 20}), QPointF(-50, 10));
}

TEST(JigsawPreviewMath, TheEarlierCellWinsOnASharedEdge) {
  GridLayout two{1, 2, {{0, 0, 1, 0, 1}, {1, 0, 1, 1, 2}}};
  // Zero border and spacing make the cells touch; with a gap between them no point would lie in
  // both.
  const GridGeometry g = gridGeometry(two, {200, 100}, 0, 0);  // cells 0..100 and 100..200
  struct Case {
    QPointF at;
    std::optional<int> cell;
  };
  const Case cases[] = {{{100, 50}, 0}, {{100.5, 50}, 1}, {{0, 0}, 0}, {{200, 100}, 1}, {{201, 50}, std::nullopt}};
  for (const Case& c : cases) EXPECT_EQ(gridCellAt(two, g, c.at), c.cell) << c.at.x();
}

TEST(JigsawPreviewMath, PsdClipSnapsToDevicePixelsAndMovesInByHalfOfOne) {
  // 100.3 × 1.5 = 150.45 device pixels, which snaps to 150, or 100 in slot units. Half a device
  // pixel is 0.5 / 1.5 = 1/3, taken off every side.
  const QRectF r = psdSlotClipRect({100.3, 50}, 1.5);
  EXPECT_NEAR(r.left(), 1.0 / 3, 1e-9);
  EXPECT_NEAR(r.top(), 1.0 / 3, 1e-9);
  EXPECT_NEAR(r.right(), 100 - 1.0 / 3, 1e-9);
  EXPECT_NEAR(r.bottom(), 50 - 1.0 / 3, 1e-9);
  // Narrower than one device pixel: the whole rectangle, unshrunk.
  EXPECT_EQ(psdSlotClipRect({0.4, 40}, 2), QRectF(0, 0, 0.4, 40));
  // A ratio beyond the bounds counts as 16.
  const QRectF fine = psdSlotClipRect({10, 10}, 100);
  EXPECT_NEAR(fine.left(), 0.5 / 16, 1e-9);
}

TEST(JigsawPreviewMath, LongStripFromPixelSizesKeepsAnUnreadablePhotoInPlace) {
  const QList<std::optional<PhotoSize>> three{PhotoSize{1000, 1000}, PhotoSize{1000, 2000}, PhotoSize{2000, 1000}};
  // At a base of 1000 the border and spacing of 15 come out as 30 each, so inner is 1000 - 2 × 30
  // = 940. The lengths follow each photo's aspect, and the height is 3290 of photos + 60 of border
  // + 60 of spacing = 3410.
  const LongImageLayout v = longImageLayout(three, {}, true, 0, 0, 15, 15);
  EXPECT_DOUBLE_EQ(v.base, 1000);
  EXPECT_DOUBLE_EQ(v.border, 30);
  EXPECT_DOUBLE_EQ(v.inner, 940);
  EXPECT_EQ(v.lengths, (QList<double>{940, 1880, 470}));
  EXPECT_DOUBLE_EQ(v.width, 1000);
  EXPECT_DOUBLE_EQ(v.height, 3410);
  EXPECT_EQ(v.item(2), QRectF(30, 30 + 940 + 30 + 1880 + 30, 940, 470));

  // The middle photo cannot be read: the third keeps its own length and place.
  const QList<std::optional<PhotoSize>> holed{PhotoSize{1000, 1000}, std::nullopt, PhotoSize{2000, 1000}};
  const LongImageLayout h = longImageLayout(holed, {false, true, false}, true, 0, 0, 15, 15);
  ASSERT_EQ(h.lengths.size(), 3);
  EXPECT_EQ(h.placeholder, (QList<bool>{false, true, false}));
  EXPECT_DOUBLE_EQ(h.lengths[2], 470);
  EXPECT_TRUE(longImageLayout({std::nullopt}, {true}, true, 0, 0, 15, 15).empty());

  // A typed base above 16000 counts as 16000; a strip longer than 65500 is based smaller.
  EXPECT_DOUBLE_EQ(longImageLayout(three, {}, true, 20000, 0, 0, 0).base, 16000);
  QList<std::optional<PhotoSize>> tall(40, PhotoSize{1000, 3000});
  const LongImageLayout t = longImageLayout(tall, {}, true, 0, 0, 0, 0);
  // At a base of 1000 the 40 photos would run to 40 × 3000 = 120000. Scaling by 65500 / 120000 and
  // rounding down gives 545, and 545 × 3 × 40 = 65400 stays under the cap.
  EXPECT_DOUBLE_EQ(t.base, std::floor(65500.0 / 120000 * 1000));
  EXPECT_LE(t.height, 65500);
  // Horizontal strips run along x from their height.
  const LongImageLayout x = longImageLayout(three, {}, false, 0, 0, 0, 0);
  EXPECT_DOUBLE_EQ(x.height, 1000);
  EXPECT_DOUBLE_EQ(x.width, 1000 + 500 + 2000);
}

TEST(JigsawPreviewMath, SizeFormKeepsTheStartingRatioAndTheCaps) {
  JigsawSizeInputs grid;
  JigsawSizeForm f(grid, 1200, 800);
  EXPECT_DOUBLE_EQ(f.ratio(), 1.5);
  struct Edit {
    bool width;
    QString typed, wantWidth, wantHeight;
  };
  // All rows run on the one form with its ratio locked at 1.5. 65500 / 1.5 rounds to 43667; a
  // height of 50000 would need a width of 75000, so the width is capped and the height worked out
  // again from it.
  const Edit edits[] = {{true, "3000", "3000", "2000"},
                        {true, "99999", "65500", "43667"},
                        {false, "50000", "65500", "43667"},
                        {true, "", "", "0"}};
  for (const Edit& e : edits) {
    if (e.width) f.editWidth(e.typed);
    else f.editHeight(e.typed);
    EXPECT_EQ(f.widthText, e.wantWidth) << e.typed.toStdString();
    EXPECT_EQ(f.heightText, e.wantHeight) << e.typed.toStdString();
  }
  EXPECT_FALSE(f.save().has_value());  // "请输入有效尺寸"

  // Unlocked sizes are free; locking again follows the starting ratio.
  EXPECT_FALSE(f.toggleLock().has_value());
  f.editWidth("1000");
  f.editHeight("1000");
  EXPECT_EQ(f.heightText, "1000");
  const auto free = f.save();
  ASSERT_TRUE(free.has_value());
  EXPECT_EQ(free->templateWidth, 1000);
  EXPECT_EQ(free->templateHeight, 1000);
  EXPECT_FALSE(f.toggleLock().has_value());
  // Locking keeps the width and recomputes the height: 1000 / 1.5 rounds to 667.
  EXPECT_EQ(f.heightText, "667");

  JigsawSizeInputs svg;
  svg.svgTemplate = true;
  JigsawSizeForm s(svg, 1000, 1000);
  EXPECT_EQ(s.toggleLock(), QStringLiteral("不规则模板不支持调整比例"));
  EXPECT_TRUE(s.ratioLocked);
}

TEST(JigsawPreviewMath, SizeFormSolvesTheStripFromItsPhotos) {
  JigsawSizeInputs strip;
  strip.longImage = true;
  strip.sizes = {PhotoSize{1000, 1000}, PhotoSize{1000, 1000}};
  // The same sums as the layout's: inner 940, two squares of 940, one gap of 30 and two borders of
  // 30 make 1970.
  EXPECT_EQ(longImageHeightFor(1000, strip), 1970);
  EXPECT_EQ(solveWidthByTargetHeight(1970, strip), 1000);
  EXPECT_EQ(solveHeightByTargetWidth(0, strip), 0);
  JigsawSizeForm f(strip, 1000, 1970);
  EXPECT_EQ(f.toggleLock(), QStringLiteral("长图模式不支持调整比例"));
  f.editWidth("1000");
  EXPECT_EQ(f.heightText, "1970");
  // A width whose strip would pass 65500 is brought back to the widest that fits.
  f.editWidth("40000");
  EXPECT_EQ(f.heightText, "65500");
  const int fitting = f.widthText.toInt();
  // The fitted width is a whole number and the height is rounded up, so solving back may pass the
  // cap slightly; one pixel of width adds about two to this strip.
  EXPECT_LE(longImageHeightFor(fitting, strip), 65500 + 2);
  EXPECT_LT(fitting, 40000);
  f.editWidth("1000");
  const auto saved = f.save();
  ASSERT_TRUE(saved.has_value());
  EXPECT_EQ(saved->longImageWidth, 1000);
  EXPECT_EQ(saved->height, 1970);
}

TEST(JigsawPreviewMath, PlaceholdersOfFilledSlotsAreHiddenAndOthersShown) {
  const QString svg = QStringLiteral(
      "<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 100 100\">"
      "<rect id=\"slot-3\" fill=\"#ccc\" opacity=\"0.5\" width=\"10\" height=\"10\"/>"
      "<rect id=\"slot-30\" fill=\"#ccc\" opacity=\"0.5\" width=\"10\" height=\"10\"/>"
      "<g clip-path=\"url(#slot-3)\" opacity=\"0.4\"><text>x</text></g>"
      "<rect id=\"slot-2\" clip-path=\"url(#slot-5)\" fill=\"#aaa\" width=\"5\" height=\"5\"/>"
      "<circle r=\"3\" fill=\"red\" opacity=\"0.7\"/></svg>");
  // Ids must match whole, so slot-3 leaves slot-30 shown. An element also counts through its
  // clip-path: the group has no id, and slot-2 is hidden because its clip names slot-5. The circle
  // names no slot and keeps its opacity.
  const auto out = svgWithSlotPlaceholders(svg, {QStringLiteral("slot-3"), QStringLiteral("slot-5")});
  ASSERT_TRUE(out.has_value());
  // The whole tag is compared, so attribute order counts: the old fill and opacity are dropped and
  // the new pair is written last.
  EXPECT_TRUE(out->contains(QStringLiteral("<rect id=\"slot-3\" width=\"10\" height=\"10\" fill=\"none\" opacity=\"0\"/>")))
      << out->toStdString();
  EXPECT_TRUE(out->contains(QStringLiteral("<rect id=\"slot-30\" fill=\"#ccc\" width=\"10\" height=\"10\"/>")));
  EXPECT_TRUE(out->contains(QStringLiteral("<g clip-path=\"url(#slot-3)\" fill=\"none\" opacity=\"0\">")));
  EXPECT_TRUE(out->contains(QStringLiteral("<rect id=\"slot-2\" clip-path=\"url(#slot-5)\" width=\"5\" height=\"5\" fill=\"none\" opacity=\"0\"/>")));
  EXPECT_TRUE(out->contains(QStringLiteral("<circle r=\"3\" fill=\"red\" opacity=\"0.7\"/>")));
  EXPECT_FALSE(svgWithSlotPlaceholders(QStringLiteral("<svg><rect"), {}).has_value());
}

}  // namespace
}  // namespace zv::jigsaw
