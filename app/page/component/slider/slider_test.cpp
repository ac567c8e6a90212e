/*
 * Checks the slider's number conversions as plain function calls, then drives real CustomSlider
 * widgets with synthetic mouse events and reads back what their callbacks report. The fixture
 * plays the caller: a reported value is recorded and written back through setConfig, so the next
 * step starts from it. Its clock is a field that tests advance by hand, so click gaps and long
 * presses need no waiting. The remaining tests read geometry, cursors and the configs that the
 * builder functions produce.
 */
#include <gtest/gtest.h>

#include <QLabel>
#include <QLineEdit>
#include <QTest>

#include "page/component/slider/custom_slider.h"
#include "page/component/slider/slider_builders.h"
#include "page/component/slider/slider_math.h"

namespace zv {

TEST(SliderMath, BidirectionalRatioAndValue) {
  EXPECT_DOUBLE_EQ(bidirectionalSliderValue(0.5, -1, 1), 0);
  EXPECT_DOUBLE_EQ(bidirectionalSliderValue(0, -1, 1), -1);
  EXPECT_DOUBLE_EQ(bidirectionalSliderValue(1, -1, 1), 1);
  // Half of the positive side covers half of the right half: 0.5 + 0.5 x 0.5 = 0.75.
  EXPECT_DOUBLE_EQ(bidirectionalSliderRatio(0.5, -1, 1), 0.75);
  // Uneven range keeps zero in the middle.
  EXPECT_DOUBLE_EQ(bidirectionalSliderRatio(0, -1, 2), 0.5);
  // The right half spans 0 to 2 here, so 1 lies halfway along it, at 0.75 as well.
  EXPECT_DOUBLE_EQ(bidirectionalSliderRatio(1, -1, 2), 0.75);
  // min >= 0: the whole left half maps to 0.
  EXPECT_DOUBLE_EQ(bidirectionalSliderValue(0.1, 0, 1), 0);
  EXPECT_DOUBLE_EQ(bidirectionalSliderRatio(-0.3, 0, 1), 0.5);
  // Converting there and back must return the value on both sides of zero and at both ends.
  for (double v : {-1.0, -0.3, 0.0, 0.42, 1.0}) {
    EXPECT_NEAR(bidirectionalSliderValue(bidirectionalSliderRatio(v, -1, 1), -1, 1), v, 1e-12);
  }
  // A width of 212 leaves 200 px of travel after the 6 px insets: (106 - 6) / 200 = 0.5, while x =
  // 500 gives 2.47 and is clamped to 1.
  EXPECT_DOUBLE_EQ(sliderPositionToRatio(6, 212), 0);
  EXPECT_DOUBLE_EQ(sliderPositionToRatio(106, 212), 0.5);
  EXPECT_DOUBLE_EQ(sliderPositionToRatio(500, 212), 1);
}

TEST(SliderMath, DefaultTextAndParsing) {
  // 99.9 is cut to 99, so the text shows 100 only once the value reaches it.
  EXPECT_EQ(sliderDisplayValue(0.999, {}), "99");
  // A small negative value is cut to zero and must not leave a minus sign behind.
  EXPECT_EQ(sliderDisplayValue(-0.004, {}), "0");
  EXPECT_EQ(sliderDisplayValue(0.256, {}), "25");
  EXPECT_EQ(sliderDisplayValue(-0.5, {}), "-50");
  EXPECT_EQ(sliderDisplayValue(1.0, {}), "100");
  EXPECT_DOUBLE_EQ(*sliderParseRawValue(" 25 ", 0, 1, {}, false), 0.25);
  // 150 is read as 1.5, then clamped to the maximum.
  EXPECT_DOUBLE_EQ(*sliderParseRawValue("150", 0, 1, {}, false), 1.0);
  EXPECT_DOUBLE_EQ(*sliderParseRawValue("2.3", 1.5, 2.8, {}, true), 2.3);  // own format: taken as is
  // These test that no value is present: a parsed 0 would be a value and fail here.
  EXPECT_FALSE(sliderParseRawValue("", 0, 1, {}, false));
  EXPECT_FALSE(sliderParseRawValue("abc", 0, 1, {}, false));
  // Accepts only text that ends in the degree sign. "60°" becomes 60 and is clamped to 45; a bare
  // "60" is refused, and the slider must not fall back to reading it as a plain number.
  auto parse = [](const QString& t) -> std::optional<double> {
    if (t.endsWith(QStringLiteral("°"))) return t.chopped(1).toDouble();
    return std::nullopt;
  };
  EXPECT_DOUBLE_EQ(*sliderParseRawValue("60°", -45, 45, parse, true), 45);
  EXPECT_FALSE(sliderParseRawValue("60", -45, 45, parse, true));
}

namespace {

struct SliderFixture : ::testing::Test {
  void make(CustomSliderConfig c) {
    // Both callbacks are replaced here, so a test's own onChanged or onChangeEnd in the config
    // would be lost.
    c.onChanged = [this](double v) {
      changes.append(v);
      // Starts from the current config so that only the value changes; this runs inside the
      // slider's own callback.
      CustomSliderConfig next = slider->config();
      next.value = v;
      slider->setConfig(next);
    };
    c.onChangeEnd = [this] { ++ends; };
    slider.reset(new CustomSlider(c));
    // The clock reads the field at each call, so adding to it moves the slider's time.
    slider->setClockForTesting([this] { return now; });
    slider->resize(212, 40);
    slider->show();
  }
  QPoint at(double ratio) const {
    // The inverse of sliderPositionToRatio: on a track 212 wide, ratio 0.5 gives x = 106. Rounding
    // to a whole pixel shifts the ratio slightly, so click results are compared with a tolerance.
    return QPoint(qRound(6 + ratio * (slider->track()->width() - 12)), 10);
  }
  std::unique_ptr<CustomSlider> slider;
  QList<double> changes;
  int ends = 0;
  qint64 now = 1000;
};

}  // namespace

TEST_F(SliderFixture, ClickSetsThenSecondClickWithin300msResets) {
  make({.value = 0.2, .defaultValue = 0.5});
  QTest::mouseClick(slider->track(), Qt::LeftButton, {}, at(0.8));
  ASSERT_EQ(changes.size(), 1);
  EXPECT_NEAR(changes[0], 0.8, 0.01);
  now += 250;
  QTest::mouseClick(slider->track(), Qt::LeftButton, {}, at(0.9));
  ASSERT_EQ(changes.size(), 2);
  // The second click yields the default, not the 0.9 under the pointer, and so is compared
  // exactly.
  EXPECT_DOUBLE_EQ(changes[1], 0.5);
  EXPECT_EQ(ends, 2);
  // 300 ms apart: two ordinary clicks.
  now += 1000;
  QTest::mouseClick(slider->track(), Qt::LeftButton, {}, at(0.1));
  // A gap of exactly 300 ms is already too long for a reset, which would have given 0.5 instead of
  // 0.3.
  now += 300;
  QTest::mouseClick(slider->track(), Qt::LeftButton, {}, at(0.3));
  EXPECT_NEAR(changes.last(), 0.3, 0.01);
}

TEST_F(SliderFixture, LongPressChangesNothingAndDragReportsMovesThenOneEnd) {
  make({.value = 0.2});
  QTest::mousePress(slider->track(), Qt::LeftButton, {}, at(0.5));
  // After 400 ms the press no longer counts as a click, and 3 px of movement is too little for a
  // drag, so the release reports nothing.
  now += 400;
  QTest::mouseMove(slider->track(), at(0.5) + QPoint(3, 0));
  QTest::mouseRelease(slider->track(), Qt::LeftButton, {}, at(0.5) + QPoint(3, 0));
  EXPECT_TRUE(changes.isEmpty());
  EXPECT_EQ(ends, 0);
  QTest::mousePress(slider->track(), Qt::LeftButton, {}, at(0.2));
  QTest::mouseMove(slider->track(), at(0.2) + QPoint(5, 0));  // within 6 px: ignored
  EXPECT_TRUE(changes.isEmpty());
  QTest::mouseMove(slider->track(), at(0.5));
  QTest::mouseMove(slider->track(), at(0.7));
  // Only the two moves beyond the threshold report; the press and the small move add nothing, and
  // the end waits for the release.
  EXPECT_EQ(changes.size(), 2);
  EXPECT_EQ(ends, 0);
  QTest::mouseRelease(slider->track(), Qt::LeftButton, {}, at(0.7));
  EXPECT_EQ(ends, 1);
}

TEST_F(SliderFixture, EditingAcceptsTypedPercentAndKeepsTextWhileCallerUpdates) {
  make({.value = 0.2});
  slider->startEditingValue();
  EXPECT_TRUE(slider->isEditing());
  EXPECT_EQ(slider->editor()->text(), "20");
  slider->editor()->setText(QStringLiteral("45"));
  CustomSliderConfig c = slider->config();
  c.value = 0.3;  // the caller changes the value meanwhile
  slider->setConfig(c);
  EXPECT_EQ(slider->editor()->text(), "45");
  slider->applyEditedValue();
  ASSERT_EQ(changes.size(), 1);
  EXPECT_DOUBLE_EQ(changes[0], 0.45);
  EXPECT_EQ(ends, 1);
  EXPECT_FALSE(slider->isEditing());
  // The same value again closes without callbacks.
  slider->startEditingValue();
  // The fixture has written 0.45 back into the config, so this text equals the current value.
  slider->editor()->setText(QStringLiteral("45"));
  slider->applyEditedValue();
  EXPECT_EQ(changes.size(), 1);
  // Bad text restores the value text.
  slider->startEditingValue();
  slider->editor()->setText(QStringLiteral("abc"));
  slider->applyEditedValue();
  EXPECT_EQ(changes.size(), 1);
  EXPECT_EQ(slider->editor()->text(), "45");
}

TEST(CustomSlider, DisabledSliderOnlyReportsDisabledTaps) {
  int hints = 0;
  // No onChanged is given, and the slider acts as disabled. The counter is declared first because
  // the callback holds a reference to it.
  CustomSlider s({.value = 0.5, .onDisabledTap = [&] { ++hints; }});
  s.resize(212, 40);
  s.show();
  QTest::mouseClick(s.track(), Qt::LeftButton, {}, QPoint(150, 10));
  s.startEditingValue();
  // One hint comes from the click on the track, the other from the attempt to edit.
  EXPECT_EQ(hints, 2);
  EXPECT_FALSE(s.isEditing());
  EXPECT_EQ(s.track()->cursor().shape(), Qt::PointingHandCursor);
  CustomSlider plain({.value = 0.5});
  EXPECT_EQ(plain.track()->cursor().shape(), Qt::ArrowCursor);
}

TEST(CustomSlider, TrackGeometryAndNarrowWidth) {
  CustomSlider s({.value = 0.5, .min = -1, .max = 1, .bidirectional = true, .onChanged = [](double) {}});
  s.resize(212, 40);
  s.show();
  QCoreApplication::processEvents();
  const double w = s.track()->width();
  // The value 0.5 sits at ratio 0.75. The active part ends at that share of the full width, but
  // the thumb's left edge travels only w - 12: for w = 212 that is 159 against 150.
  EXPECT_DOUBLE_EQ(s.track()->activeEnd(), 0.75 * w);
  EXPECT_DOUBLE_EQ(s.track()->thumbLeft(), 0.75 * (w - 12));
  CustomSlider narrow({.value = 0.5, .onChanged = [](double) {}, .showValue = false});
  narrow.resize(18, 40);
  narrow.show();
  QCoreApplication::processEvents();
  // At 18 px the track takes no input even though onChanged is set, yet it keeps its height.
  EXPECT_FALSE(narrow.track()->hasInput());
  EXPECT_EQ(narrow.track()->height(), 16);
}

TEST(SliderBuilders, RangesModesAndDisabling) {
  std::unique_ptr<CustomSlider> p(buildParameterSlider(QStringLiteral("磨皮"), [](double) {}, {}, 0.3, 0.2));
  EXPECT_EQ(p->config().min, 0);
  EXPECT_EQ(p->config().max, 1);
  EXPECT_FALSE(p->config().bidirectional);
  EXPECT_EQ(*p->config().defaultValue, 0.2);
  EXPECT_EQ(p->config().thumbFillColor, QColor(0x27, 0x27, 0x29));
  // The leading true disables the slider: callbacks are passed in, yet it reports itself not
  // enabled and its config holds no onChangeEnd.
  std::unique_ptr<CustomSlider> b(buildBidirectionalSlider(true, QStringLiteral("色温"), [](double) {}, [] {}, 0));
  EXPECT_EQ(b->config().min, -1);
  EXPECT_TRUE(b->config().bidirectional);
  EXPECT_FALSE(b->isEnabledSlider());
  EXPECT_FALSE(bool(b->config().onChangeEnd));
  std::unique_ptr<CustomSlider> g(buildGradientBidirectionalSlider(false, {Qt::blue, Qt::yellow}, QStringLiteral("色调"),
                                                                   [](double) {}, {}, 0));
  EXPECT_EQ(g->config().gradientColors.size(), 2);
}

}  // namespace zv
