#include "controller/image_split/split_ruler_scale.h"

#include <gtest/gtest.h>

namespace zv {
namespace {

TEST(SplitRulerScale, MajorStep) {
  struct Case {
    int span;
    double length;
    int step;
  };
  const Case cases[] = {
      {4000, 520, 200},  // aims at 10 ticks: raw 400
      {0, 520, 100},     {4000, 1, 100},   {10, 520, 1},      {7, 100, 1},
      {1000, 52, 200},   // at least 4 ticks: raw 250
      {1000, 5200, 50},  // at most 14 ticks: raw 72
      {100000000, 520, 50000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.span) + " over " + std::to_string(c.length));
    EXPECT_EQ(rulerMajorStep(c.span, c.length), c.step);
  }
  EXPECT_EQ(rulerLabelEvery(4000, 200), 2);
  EXPECT_EQ(rulerLabelEvery(1200, 100), 1);  // 14 labels fit
  EXPECT_EQ(rulerLabelEvery(100000, 100), 72);
}

TEST(SplitRulerScale, TicksOfAWholePicture) {
  const QList<RulerTick> ticks = rulerTicks(4000, 0, 4000, 520);
  QList<int> majors;
  QList<int> labels;
  int minors = 0;
  for (const RulerTick& t : ticks) {
    if (t.major) majors << t.value;
    if (t.labelled) labels << t.value;
    if (!t.major) ++minors;
    EXPECT_DOUBLE_EQ(t.position, t.value / 4000.0 * 520);
  }
  ASSERT_EQ(majors.size(), 21);
  EXPECT_EQ(majors.first(), 0);
  EXPECT_EQ(majors.last(), 4000);
  ASSERT_EQ(labels.size(), 11);
  for (int i = 0; i < labels.size(); ++i) EXPECT_EQ(labels[i], i * 400);
  EXPECT_EQ(minors, 20 * 4);  // four between each pair of majors, none after the last
}

TEST(SplitRulerScale, TicksOfAVisibleRange) {
  // 130 .. 1130 steps by 50: the first major at 150, no minors before it.
  const QList<RulerTick> ticks = rulerTicks(5000, 130, 1130, 520);
  ASSERT_FALSE(ticks.isEmpty());
  EXPECT_EQ(ticks.first().value, 150);
  EXPECT_TRUE(ticks.first().major);
  EXPECT_DOUBLE_EQ(ticks.first().position, 20 / 1000.0 * 520);
  for (const RulerTick& t : ticks) {
    EXPECT_GE(t.value, 130);
    EXPECT_LE(t.value, 1130);
  }
  // An empty or reversed range shows the whole picture; a picture without
  // pixels shows nothing.
  EXPECT_EQ(rulerTicks(4000, 3000, 3000, 520).size(), rulerTicks(4000, 0, 4000, 520).size());
  EXPECT_EQ(rulerTicks(4000, 9000, 5000, 520).last().value, 4000);
  EXPECT_TRUE(rulerTicks(0, 0, 100, 520).isEmpty());
}

TEST(SplitRulerScale, BandsAndLabelPlaces) {
  const RulerBands b = rulerBands(24);
  EXPECT_DOUBLE_EQ(b.band, 10);  // 0.38 x 24 = 9.12, at least 10
  EXPECT_DOUBLE_EQ(b.tickRoom, 14);
  EXPECT_DOUBLE_EQ(rulerTickLength(b, true), 0.62 * 14);
  EXPECT_DOUBLE_EQ(rulerTickLength(b, false), 0.28 * 14);
  EXPECT_DOUBLE_EQ(rulerBands(100).band, 38);
  EXPECT_DOUBLE_EQ(rulerBands(1).band, 0);
  EXPECT_DOUBLE_EQ(rulerLabelOffset(rulerBands(100), 12), (38 - 3 - 12) / 2.0 + 3);
  EXPECT_DOUBLE_EQ(rulerLabelOffset(b, 12), 3);
  EXPECT_DOUBLE_EQ(rulerHorizontalLabelLeft(200, 30, 520), 185);
  EXPECT_DOUBLE_EQ(rulerHorizontalLabelLeft(5, 30, 520), 0);
  EXPECT_DOUBLE_EQ(rulerHorizontalLabelLeft(515, 30, 520), 490);
  EXPECT_DOUBLE_EQ(rulerVerticalLabelAnchor(200, 30, 520), 215);
  EXPECT_DOUBLE_EQ(rulerVerticalLabelAnchor(10, 30, 520), 40);  // near the top it starts at p
  EXPECT_DOUBLE_EQ(rulerVerticalLabelAnchor(510, 30, 520), 510);  // kept above the bottom
  EXPECT_DOUBLE_EQ(rulerVerticalLabelAnchor(519, 30, 520), 517);
}

TEST(SplitRulerScale, Dashes) {
  const QList<QPair<double, double>> dashes = dashSegments(30);
  ASSERT_EQ(dashes.size(), 3);
  EXPECT_EQ(dashes[0], qMakePair(0.0, 6.0));
  EXPECT_EQ(dashes[1], qMakePair(12.0, 18.0));
  EXPECT_EQ(dashes[2], qMakePair(24.0, 30.0));
  EXPECT_EQ(dashSegments(27).last(), qMakePair(24.0, 27.0));
  EXPECT_TRUE(dashSegments(0).isEmpty());
}

}  // namespace
}  // namespace zv
