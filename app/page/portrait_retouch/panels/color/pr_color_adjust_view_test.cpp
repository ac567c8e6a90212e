/*
 * Drives the panel with Qt mouse, hover and bus events and checks what reaches the page. The
 * fixture plays the page: it records each committed state in changes, counts finished gestures in
 * ends, and gives the state back through setView. Tests call make first, then reach a control by
 * section key and object name, which opens the section if needed. Most expectations rest on one
 * rule: a drag changes only the pending state, and its release commits once.
 */
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QEnterEvent>
#include <QLabel>
#include <QLineEdit>
#include <QTest>

#include <cmath>
#include <limits>
#include <memory>

#include "page/component/settings/settings_dialog_switch.h"
#include "page/component/slider/custom_slider.h"
#include "page/portrait_retouch/panels/color/pr_color_adjust_view.h"
#include "page/portrait_retouch/panels/color/painters/pr_hue_color.h"
#include "page/portrait_retouch/panels/color/pr_color_editor_wheel.h"
#include "page/portrait_retouch/panels/color/pr_color_section_bodies.h"
#include "page/portrait_retouch/panels/color/pr_color_sections.h"
#include "page/portrait_retouch/panels/color/pr_color_slider_binding.h"
#include "page/portrait_retouch/panels/pr_hover_scroll_area.h"
#include "page/portrait_retouch/panels/pr_panel_section.h"
#include "utils/event_bus.h"

namespace zv {

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// The panel on a stand-in page that adopts every committed state and hands
// it back, as the retouch page does.
struct ColorPanel : ::testing::Test {
  // May be called again within a test. That replaces the panel but keeps changes and ends, so a
  // test that counts from zero has to clear them itself.
  void make(const PrAdjustState& state = {}, bool disabled = false) {
    disabled_ = disabled;
    view = std::make_unique<PrColorAdjustView>(
        state,
        [this](const PrAdjustState& s) {
          changes.push_back(s);
          // Passing true for replaced sends every commit through the branch that drops a pending
          // state.
          view->setView(s, disabled_, true);
        },
        [this] { ++ends; }, disabled);
    view->resize(280, 900);
    view->show();
    // Lets the layout run, since at() needs the real width of a track.
    QCoreApplication::processEvents();
  }
  void open(const QString& key) {
    // A header click toggles, so a section that is already open must not be clicked.
    if (!view->view().expanded.value(key)) QTest::mouseClick(view->header(key), Qt::LeftButton);
    // A fatal failure here leaves only this helper; the calling test goes on.
    ASSERT_NE(view->body(key), nullptr) << key.toStdString();
    QCoreApplication::processEvents();
  }
  CustomSlider* slider(const QString& key, const char* name) {
    open(key);
    auto* s = view->body(key)->findChild<CustomSlider*>(QLatin1String(name));
    EXPECT_NE(s, nullptr) << name;
    // With the fixture's clock, the time between two clicks is set by adding to now, not by
    // waiting.
    if (s) s->setClockForTesting([this] { return now; });
    return s;
  }
  // Turns a ratio of 0..1 into a point on the track, with 6 pixels kept free at each end for half
  // the thumb. On a track 212 wide, 0.75 gives 6 + 0.75 * 200 = 156.
  static QPoint at(CustomSlider* s, double ratio) {
    return QPoint(qRound(6 + ratio * (s->track()->width() - 12)), 10);
  }
  std::unique_ptr<PrColorAdjustView> view;
  // Committed states in order; a preview during a drag adds nothing.
  std::vector<PrAdjustState> changes;
  // Calls of onDragEnd, which can outnumber the changes when a pending value was dropped.
  int ends = 0;
  bool disabled_ = false;
  // Fake time for the sliders: 200 later still makes a double click, 1000 later does not.
  qint64 now = 10000;
};

TEST(PrColorSections, OrderTitlesAndOpenAtCreation) {
  QStringList keys, titles;
  for (const auto& s : prColorSections()) {
    keys << s.key;
    titles << s.title;
    EXPECT_EQ(s.openAtCreation, s.key == "whiteBalance" || s.key == "tone") << s.key.toStdString();
  }
  // The panel picks its body builders by position, so a change of this order has to be matched in
  // that table.
  EXPECT_EQ(keys, QStringList({"whiteBalance", "tone", "curve", "hsl", "colorEditor", "colorGrading", "detail",
                               "grain", "lens", "calibration"}));
  EXPECT_EQ(titles, QStringList({"白平衡", "影调", "曲线", "HSL", "色彩编辑器", "颜色分级", "细节", "颗粒", "镜头调整",
                                 "校准"}));
}

TEST_F(ColorPanel, ResetButtonShowsPerSectionForChangesAndNaN) {
  struct Case {
    const char* key;
    PrAdjustEdit changed;
    PrAdjustEdit nan;
  };
  // For each section, one field moved off its default and one field set to NaN. Either must bring
  // up that section's reset and no other, which also catches a field assigned to the wrong
  // section.
  const Case cases[] = {
      {"whiteBalance", PrAdjustEdit().globalTint(0.1), PrAdjustEdit().globalTemperature(kNaN)},
      {"tone", PrAdjustEdit().colorSaturation(-0.2), PrAdjustEdit().exposure(kNaN)},
      {"curve", PrAdjustEdit().curveDarks(0.1), PrAdjustEdit().curveMidtoneSplit(kNaN)},
      {"hsl", PrAdjustEdit().hslAquaLum(0.3), PrAdjustEdit().hslRedHue(kNaN)},
      {"colorEditor", PrAdjustEdit().ceHueRange(29), PrAdjustEdit().ceSmoothness(kNaN)},
      {"colorGrading", PrAdjustEdit().colorGradingBlend(0.4), PrAdjustEdit().cgGlobalLum(kNaN)},
      {"detail", PrAdjustEdit().sharpenRadius(1.5), PrAdjustEdit().cnrDetail(kNaN)},
      {"grain", PrAdjustEdit().grainAmount(0.2), PrAdjustEdit().grainAmount(kNaN)},
      {"lens", PrAdjustEdit().lensConstrainCrop(false), PrAdjustEdit().lensVignetteMidpoint(kNaN)},
      {"calibration", PrAdjustEdit().calibGreenSat(-0.1), PrAdjustEdit().calibShadowTint(kNaN)},
  };
  make();
  for (const auto& s : prColorSections()) EXPECT_FALSE(view->header(s.key)->hasReset()) << s.key.toStdString();
  for (const Case& c : cases) {
    for (const PrAdjustEdit* edit : {&c.changed, &c.nan}) {
      view->setView(PrAdjustState().copyWith(*edit), false, true);
      for (const auto& s : prColorSections()) {
        EXPECT_EQ(view->header(s.key)->hasReset(), s.key == c.key) << c.key << " shown on " << s.key.toStdString();
      }
    }
  }
}

// Resets a section that holds three edits, one of them NaN, while the tint belongs to another
// section and has to survive.
TEST_F(ColorPanel, ResetCommitsTheSectionDefaultsOnce) {
  const PrAdjustState start =
      PrAdjustState().copyWith(PrAdjustEdit().exposure(1.2).contrast(0.4).vibrance(kNaN).globalTint(0.2));
  make(start);
  PrSectionHeader* tone = view->header("tone");
  ASSERT_TRUE(tone->hasReset());
  QTest::mouseClick(reinterpret_cast<QWidget*>(tone->resetButton()), Qt::LeftButton);
  // All three fields go back in a single change, not in one commit per field.
  ASSERT_EQ(changes.size(), 1u);
  EXPECT_EQ(ends, 1);
  EXPECT_TRUE(changes[0].isToneDefault());
  EXPECT_EQ(changes[0].globalTint(), 0.2);
  EXPECT_FALSE(view->header("tone")->hasReset());
  EXPECT_TRUE(view->header("whiteBalance")->hasReset());
}

// Follows one drag from press to release. The middle of the track is 0 on a range of -1..1, so
// ratio 0.8 stands for (0.8 - 0.5) * 2 = 0.6.
TEST_F(ColorPanel, ContrastDragPreviewsThenCommitsOnce) {
  make();
  CustomSlider* s = slider("tone", "contrast");
  QTest::mousePress(s->track(), Qt::LeftButton, {}, at(s, 0.5));
  QTest::mouseMove(s->track(), at(s, 0.7));
  QTest::mouseMove(s->track(), at(s, 0.8));
  EXPECT_TRUE(changes.empty());
  EXPECT_EQ(ends, 0);
  EXPECT_TRUE(view->hasPendingState());
  EXPECT_NEAR(view->effective().contrast(), 0.6, 0.01);
  // The text is cut, not rounded, so the expected value is built with int() from the exact pending
  // contrast.
  EXPECT_EQ(s->valueText(), QString::number(int(view->effective().contrast() * 100)));
  EXPECT_TRUE(view->header("tone")->hasReset());  // the header follows the pending state
  QTest::mouseRelease(s->track(), Qt::LeftButton, {}, at(s, 0.8));
  ASSERT_EQ(changes.size(), 1u);
  EXPECT_EQ(ends, 1);
  EXPECT_NEAR(changes[0].contrast(), 0.6, 0.01);
  EXPECT_FALSE(view->hasPendingState());
  // The page has handed the state back by now, so the committed value equals the one reported.
  EXPECT_EQ(view->committedState().contrast(), changes[0].contrast());
}

TEST_F(ColorPanel, TrackClickCommitsOnceAndQuickSecondClickRestoresDefault) {
  make();
  CustomSlider* s = slider("tone", "highlights");
  QTest::mouseClick(s->track(), Qt::LeftButton, {}, at(s, 0.75));
  ASSERT_EQ(changes.size(), 1u);
  EXPECT_EQ(ends, 1);
  EXPECT_NEAR(changes[0].highlights(), 0.5, 0.01);
  // Close enough in time for the next click to count as the second of a double click.
  now += 200;
  // The spot differs on purpose: as a plain click it would give 0.8, yet the default 0 is
  // expected.
  QTest::mouseClick(s->track(), Qt::LeftButton, {}, at(s, 0.9));
  ASSERT_EQ(changes.size(), 2u);
  EXPECT_EQ(ends, 2);
  EXPECT_EQ(changes[1].highlights(), 0.0);
}

TEST_F(ColorPanel, DisabledPanelTogglesSectionsButChangesNothing) {
  // Contrast is off its default, so the tone section needs a reset and the click on its button
  // below is a real attempt.
  make(PrAdjustState().copyWith(PrAdjustEdit().contrast(0.3).lensVignette(0.4)), true);
  CustomSlider* contrast = slider("tone", "contrast");
  EXPECT_FALSE(contrast->isEnabledSlider());
  QTest::mouseClick(contrast->track(), Qt::LeftButton, {}, at(contrast, 0.9));
  QTest::mousePress(contrast->track(), Qt::LeftButton, {}, at(contrast, 0.5));
  QTest::mouseMove(contrast->track(), at(contrast, 0.9));
  QTest::mouseRelease(contrast->track(), Qt::LeftButton, {}, at(contrast, 0.9));
  QTest::mouseClick(reinterpret_cast<QWidget*>(view->header("tone")->resetButton()), Qt::LeftButton);
  // Sections still open and close, the HSL mode still switches.
  open("hsl");
  EXPECT_TRUE(view->view().expanded.value("hsl"));
  auto tabs = view->body("hsl")->findChild<QWidget*>("prHslTabs")->findChildren<QAbstractButton*>();
  ASSERT_EQ(tabs.size(), 3);
  QTest::mouseClick(tabs[2], Qt::LeftButton);
  // The open sections and the HSL tab are view state, not adjustment values, so they change
  // without a commit.
  EXPECT_EQ(view->view().hslTab, 2);
  QTest::mouseClick(view->header("hsl"), Qt::LeftButton);
  EXPECT_FALSE(view->view().expanded.value("hsl"));
  // Lens: the midpoint slider and the switch are inert as well.
  EXPECT_FALSE(slider("lens", "lensVignetteMidpoint")->isEnabledSlider());
  auto* lock = view->body("lens")->findChild<SettingsDialogSwitch*>("lensConstrainCrop");
  QTest::mouseClick(lock, Qt::LeftButton);
  EXPECT_TRUE(lock->isChecked());
  // The colour editor wheel ignores drags.
  open("colorEditor");
  EXPECT_TRUE(view->body("colorEditor")->findChild<PrColorEditorWheel*>()->isInert());
  EXPECT_TRUE(changes.empty());
  EXPECT_EQ(ends, 0);
  EXPECT_EQ(view->effective().contrast(), 0.3);
}

// A stored value beyond the slider's limit of 5 is limited in the display only. Merely showing it
// must not rewrite the state, which keeps 7 until the user moves the slider.
TEST_F(ColorPanel, StoredExposureOfSevenShowsFiveUntilMoved) {
  make(PrAdjustState().copyWith(PrAdjustEdit().exposure(7)));
  CustomSlider* s = slider("tone", "exposure");
  EXPECT_EQ(s->valueText(), "5.00");
  EXPECT_EQ(s->config().value, 5.0);
  // The thumb is 12 pixels wide, so this is its left edge at the far right end.
  EXPECT_DOUBLE_EQ(s->track()->thumbLeft(), s->track()->width() - 12.0);
  EXPECT_EQ(view->effective().exposure(), 7.0);
  QTest::mouseClick(s->track(), Qt::LeftButton, {}, at(s, 0.75));
  ASSERT_EQ(changes.size(), 1u);
  // On the range -5..5, ratio 0.75 is 2.5.
  EXPECT_NEAR(changes[0].exposure(), 2.5, 0.05);
  EXPECT_EQ(s->valueText(), QString::number(changes[0].exposure(), 'f', 2));
}

TEST_F(ColorPanel, AnotherStateDuringADragDropsThePendingValue) {
  make();
  CustomSlider* s = slider("tone", "contrast");
  QTest::mousePress(s->track(), Qt::LeftButton, {}, at(s, 0.5));
  QTest::mouseMove(s->track(), at(s, 0.9));
  ASSERT_TRUE(view->hasPendingState());
  // The page redrawing the same values keeps the drag.
  view->setView(PrAdjustState(), false, false);
  // The same values come with replaced false, so the pending state stays on top.
  EXPECT_TRUE(view->hasPendingState());
  // Another photo comes in.
  view->setView(PrAdjustState().copyWith(PrAdjustEdit().contrast(-0.25)), false, true);
  EXPECT_FALSE(view->hasPendingState());
  EXPECT_EQ(s->valueText(), "-25");
  // The slider still finishes its gesture, but commitPendingSliderChange finds nothing pending and
  // calls only onDragEnd.
  QTest::mouseRelease(s->track(), Qt::LeftButton, {}, at(s, 0.9));
  EXPECT_TRUE(changes.empty());
  EXPECT_EQ(ends, 1);  // the gesture's end still reaches the page
}

TEST(PrSameAdjustValues, NaNMatchesNaNAndAnyOtherDifferenceCounts) {
  const PrAdjustState nan = PrAdjustState().copyWith(PrAdjustEdit().exposure(kNaN));
  // An empty edit makes a copy with the same NaN, which a plain comparison would call different.
  EXPECT_TRUE(prSameAdjustValues(nan, nan.copyWith(PrAdjustEdit())));
  EXPECT_FALSE(prSameAdjustValues(nan, PrAdjustState()));
  EXPECT_FALSE(prSameAdjustValues(PrAdjustState(), PrAdjustState().copyWith(PrAdjustEdit().lensConstrainCrop(false))));
  EXPECT_FALSE(prSameAdjustValues(PrAdjustState(),
                                  PrAdjustState().copyWith(PrAdjustEdit().curveRgbPoints({0, 0, 0.5, 0.6, 1, 1}))));
  // The straight line written out as points matches the default state.
  EXPECT_TRUE(prSameAdjustValues(PrAdjustState().copyWith(PrAdjustEdit().curveRgbPoints({0, 0, 1, 1})), PrAdjustState()));
}

TEST_F(ColorPanel, EverySectionButCalibrationIsFollowedByADivider) {
  make();
  for (const auto& s : prColorSections()) {
    EXPECT_EQ(view->dividerAfter(s.key) == nullptr, s.key == "calibration") << s.key.toStdString();
  }
}

TEST_F(ColorPanel, VignetteMidpointActsOnlyWhileTheVignetteIsNotZero) {
  struct Case {
    double vignette;
    bool usable;
  };
  // NaN is not equal to 0, so it counts as a vignette and leaves the midpoint usable.
  for (const Case c : {Case{0.0, false}, Case{-0.3, true}, Case{kNaN, true}}) {
    // The records outlive the panel made in the previous round.
    changes.clear();
    ends = 0;
    make(PrAdjustState().copyWith(PrAdjustEdit().lensVignette(c.vignette).lensVignetteMidpoint(0.8)));
    CustomSlider* mid = slider("lens", "lensVignetteMidpoint");
    EXPECT_EQ(mid->isEnabledSlider(), c.usable) << c.vignette;
    QTest::mouseClick(mid->track(), Qt::LeftButton, {}, at(mid, 0.2));
    now += 100;
    // The first click commits a new midpoint, and this one, 100 later, restores the default: two
    // changes while usable, none otherwise.
    QTest::mouseClick(mid->track(), Qt::LeftButton, {}, at(mid, 0.2));
    if (c.usable) {
      ASSERT_EQ(changes.size(), 2u);
      EXPECT_EQ(changes[1].lensVignetteMidpoint(), 0.5);  // the double click's default
    } else {
      EXPECT_TRUE(changes.empty());
      EXPECT_EQ(ends, 0);
    }
  }
  // A vignette drag makes the midpoint usable before it is committed.
  changes.clear();
  make();
  CustomSlider* vignette = slider("lens", "lensVignette");
  CustomSlider* mid = slider("lens", "lensVignetteMidpoint");
  ASSERT_FALSE(mid->isEnabledSlider());
  QTest::mousePress(vignette->track(), Qt::LeftButton, {}, at(vignette, 0.5));
  QTest::mouseMove(vignette->track(), at(vignette, 0.2));
  // The midpoint reads the effective state, so the pending vignette is enough to enable it.
  EXPECT_TRUE(mid->isEnabledSlider());
  EXPECT_TRUE(changes.empty());
  QTest::mouseRelease(vignette->track(), Qt::LeftButton, {}, at(vignette, 0.2));
  ASSERT_EQ(changes.size(), 1u);
  EXPECT_LT(changes[0].lensVignette(), 0);
}

TEST_F(ColorPanel, LensSwitchCommitsAtOnceAndTheResetTurnsItBackOn) {
  make();
  open("lens");
  auto* lock = view->body("lens")->findChild<SettingsDialogSwitch*>("lensConstrainCrop");
  ASSERT_TRUE(lock->isChecked());
  QTest::mouseClick(lock, Qt::LeftButton);
  ASSERT_EQ(changes.size(), 1u);
  // A switch has no drag, yet it ends a gesture like a slider does.
  EXPECT_EQ(ends, 1);
  EXPECT_FALSE(changes[0].lensConstrainCrop());
  EXPECT_FALSE(lock->isChecked());
  ASSERT_TRUE(view->header("lens")->hasReset());
  QTest::mouseClick(reinterpret_cast<QWidget*>(view->header("lens")->resetButton()), Qt::LeftButton);
  ASSERT_EQ(changes.size(), 2u);
  EXPECT_TRUE(changes[1].lensConstrainCrop());
  // The switch was not clicked this time; it follows the state that the page handed back after the
  // reset.
  EXPECT_TRUE(lock->isChecked());
}

TEST_F(ColorPanel, CalibrationShowsThePrimariesInOrder) {
  make();
  open("calibration");
  QStringList texts;
  // Children are listed in the order they were created, so labels and sliders come out interleaved
  // as they stand in the section. The casts skip layouts and other objects.
  for (QObject* o : view->body("calibration")->children()) {
    if (auto* l = qobject_cast<QLabel*>(o)) texts << l->text();
    if (auto* s = qobject_cast<CustomSlider*>(o)) texts << s->config().label;
  }
  EXPECT_EQ(texts, QStringList({"阴影色调", "红原色", "色相", "饱和度", "绿原色", "色相", "饱和度", "蓝原色", "色相",
                                "饱和度"}));
}

TEST_F(ColorPanel, ColourEditorReadoutRangeAndWheel) {
  make();
  CustomSlider* range = slider("colorEditor", "ceHueRange");
  auto* readout = view->body("colorEditor")->findChild<QLabel*>("prColorEditorReadout");
  EXPECT_EQ(readout->text(), QStringLiteral("H: 0°  范围: ±30°"));
  // The slider works on 0..1 for 0..180 degrees, so the default of 30 is 30 / 180 = 1/6. Its text
  // cuts 16.67 to 16.
  EXPECT_DOUBLE_EQ(range->config().value, 1.0 / 6.0);
  EXPECT_EQ(range->valueText(), "16");
  // Five pixels past the right end, so the result also shows that the position is limited to the
  // full 180.
  QTest::mouseClick(range->track(), Qt::LeftButton, {}, QPoint(range->track()->width() + 5, 10));
  ASSERT_EQ(changes.size(), 1u);
  EXPECT_DOUBLE_EQ(changes[0].ceHueRange(), 180.0);
  // Long enough that the next click is a plain one and does not restore the default.
  now += 1000;
  QTest::mouseClick(range->track(), Qt::LeftButton, {}, QPoint(0, 10));
  EXPECT_DOUBLE_EQ(changes.back().ceHueRange(), 0.0);

  // A drag on the wheel sets the centre only; a click changes nothing.
  auto* wheel = view->body("colorEditor")->findChild<PrColorEditorWheel*>();
  const QPoint c(wheel->width() / 2, wheel->height() / 2);
  const std::size_t before = changes.size();
  // This spot stands for hue 90, so a wheel that reacted to clicks would show up as an extra
  // change.
  QTest::mouseClick(wheel, Qt::LeftButton, {}, c + QPoint(40, 0));
  EXPECT_EQ(changes.size(), before);
  // The press is straight above the centre, at hue 0, and the moves lead to the right, at hue 90.
  QTest::mousePress(wheel, Qt::LeftButton, {}, c + QPoint(0, -40));
  QTest::mouseMove(wheel, c + QPoint(40, -2));
  QTest::mouseMove(wheel, c + QPoint(40, 0));
  EXPECT_NEAR(view->effective().ceHueCenter(), 90.0, 1e-9);
  EXPECT_EQ(readout->text(), QStringLiteral("H: 90°  范围: ±0°"));
  QTest::mouseRelease(wheel, Qt::LeftButton, {}, c + QPoint(40, 0));
  ASSERT_EQ(changes.size(), before + 1);
  EXPECT_NEAR(changes.back().ceHueCenter(), 90.0, 1e-9);
  // The range still has the 0 from the slider click before, and the smoothness its default, so the
  // drag touched neither.
  EXPECT_EQ(changes.back().ceHueRange(), 0.0);
  EXPECT_EQ(changes.back().ceSmoothness(), 0.5);
}

TEST(PrColorEditor, HueGeometryAndTrack) {
  // In a square of side 100 the top is hue 0 and the angle grows clockwise: right 90, bottom 180,
  // left 270.
  EXPECT_DOUBLE_EQ(prColorEditorHueAt({50, 0}, 100), 0.0);
  EXPECT_DOUBLE_EQ(prColorEditorHueAt({100, 50}, 100), 90.0);
  EXPECT_DOUBLE_EQ(prColorEditorHueAt({50, 100}, 100), 180.0);
  EXPECT_DOUBLE_EQ(prColorEditorHueAt({0, 50}, 100), 270.0);
  EXPECT_DOUBLE_EQ(prColorEditorHueAt({50, 50}, 100), 90.0);  // the centre: direction only
  // The three stops lie 30 degrees apart around the centre, so hue 10 gives -20, 10 and 40, and
  // -20 wraps to 340.
  const QList<QColor> track = prColorEditorHueGradient(10);
  ASSERT_EQ(track.size(), 3);
  EXPECT_EQ(track[0], prHueToColor(340));
  EXPECT_EQ(track[1], prHueToColor(10));
  EXPECT_EQ(track[2], prHueToColor(40));
  EXPECT_EQ(prHueToColor(-20), prHueToColor(340));
  EXPECT_EQ(prHueToColor(0).rgb(), qRgb(255, 0, 0));
  EXPECT_EQ(prHueToColor(120).rgb(), qRgb(0, 255, 0));
}

TEST_F(ColorPanel, DetailFinerSlidersFollowTheirMainValue) {
  // The radius is stored above its limit of 3, and the noise reduction is NaN, to check display
  // and enabling apart from each other.
  make(PrAdjustState().copyWith(PrAdjustEdit().sharpenRadius(5).noiseReduction(kNaN)));
  CustomSlider* amount = slider("detail", "sharpenAmount");
  CustomSlider* radius = slider("detail", "sharpenRadius");
  EXPECT_EQ(radius->valueText(), "3.0");
  // The sharpening amount is still 0, so its finer sliders are off.
  EXPECT_FALSE(radius->isEnabledSlider());
  EXPECT_FALSE(slider("detail", "sharpenDetail")->isEnabledSlider());
  EXPECT_TRUE(slider("detail", "nrDetail")->isEnabledSlider());  // NaN is not 0
  EXPECT_FALSE(slider("detail", "cnrSmoothness")->isEnabledSlider());
  QTest::mousePress(amount->track(), Qt::LeftButton, {}, at(amount, 0.0));
  QTest::mouseMove(amount->track(), at(amount, 0.4));
  // Enabled by the pending amount, before anything is committed.
  EXPECT_TRUE(radius->isEnabledSlider());
  QTest::mouseRelease(amount->track(), Qt::LeftButton, {}, at(amount, 0.4));
  ASSERT_EQ(changes.size(), 1u);
  EXPECT_EQ(changes[0].sharpenRadius(), 5.0);  // kept until the radius is moved
  // The radius is typed as a plain number.
  radius->startEditingValue();
  radius->editor()->setText("2.5");
  radius->applyEditedValue();
  ASSERT_EQ(changes.size(), 2u);
  EXPECT_DOUBLE_EQ(changes[1].sharpenRadius(), 2.5);
  // One end for the drag and one for the typed value, which commits like a gesture of its own.
  EXPECT_EQ(ends, 2);
}

TEST_F(ColorPanel, HslTabsPickTheFieldTheSlidersChange) {
  make(PrAdjustState().copyWith(PrAdjustEdit().hslOrangeSat(0.4).hslOrangeHue(-0.2)));
  // The same slider object serves all three tabs, so the pointer stays valid when the tab changes
  // below.
  CustomSlider* orange = slider("hsl", "hsl_1");
  EXPECT_EQ(orange->config().label, QStringLiteral("橙色"));
  // The hue tab is shown first, hence -20 from the stored hue of -0.2.
  EXPECT_EQ(orange->valueText(), "-20");
  auto tabs = view->body("hsl")->findChild<QWidget*>("prHslTabs")->findChildren<QAbstractButton*>();
  QTest::mouseClick(tabs[1], Qt::LeftButton);
  // Switching the tab makes the slider read the saturation of 0.4 without any commit.
  EXPECT_EQ(orange->valueText(), "40");
  EXPECT_EQ(orange->config().gradientColors, QList<QColor>({QColor(0x808080), QColor(0xFF8844)}));
  QTest::mouseClick(orange->track(), Qt::LeftButton, {}, at(orange, 0.25));
  ASSERT_EQ(changes.size(), 1u);
  // Ratio 0.25 is -0.5 on the range -1..1, written to the saturation alone; the two checks after
  // it guard the other fields.
  EXPECT_NEAR(changes[0].hslOrangeSat(), -0.5, 0.01);
  EXPECT_EQ(changes[0].hslOrangeHue(), -0.2);
  EXPECT_EQ(changes[0].hslOrangeLum(), 0.0);
  EXPECT_TRUE(tabs[1]->isChecked());
  EXPECT_FALSE(tabs[0]->isChecked());
}

TEST_F(ColorPanel, HistogramEventsStoreAndClearTheHistogram) {
  make();
  PrHistogramData h;
  h.red[10] = 5;
  bus().emitEvent(QString::fromLatin1(events::kPrHistogramUpdate), prEventPayload(h));
  ASSERT_TRUE(view->view().histogram.has_value());
  EXPECT_EQ(view->view().histogram->red[10], 5);
  bus().emitEvent(QString::fromLatin1(events::kPrOriginalHistogramUpdate), prEventPayload(h));
  EXPECT_TRUE(view->view().curveHistogram.has_value());
  // An event without a payload clears the histogram, which also hides the strip.
  bus().emitEvent(QString::fromLatin1(events::kPrHistogramUpdate));
  EXPECT_FALSE(view->view().histogram.has_value());
  // The bus is shared, so the count is compared with the one before, not with a fixed number.
  const int listeners = bus().listenerCount(QString::fromLatin1(events::kPrHistogramUpdate));
  // Destroying the panel must remove its listener, or the bus would go on calling into it.
  view.reset();
  EXPECT_EQ(bus().listenerCount(QString::fromLatin1(events::kPrHistogramUpdate)), listeners - 1);
}

TEST_F(ColorPanel, PointerInsideKeepsTheScrollThumbShown) {
  make();
  PrHoverScrollArea* scroll = view->scrollArea();
  QEvent leave(QEvent::Leave);
  QCoreApplication::sendEvent(scroll, &leave);
  EXPECT_FALSE(view->view().hovering);
  // Waits until the thumb has faded out, so that the opacity checked after the enter event can
  // only come from that event.
  ASSERT_TRUE(QTest::qWaitFor([&] { return scroll->thumbOpacity() == 0.0; }, 3000));
  QEnterEvent enter(QPointF(10, 10), QPointF(10, 10), QPointF(10, 10));
  QCoreApplication::sendEvent(scroll, &enter);
  EXPECT_TRUE(view->view().hovering);
  EXPECT_GT(scroll->thumbOpacity(), 0.0);
  QCoreApplication::sendEvent(scroll, &leave);
  EXPECT_FALSE(view->view().hovering);
  // Leaving starts the fade again, so the thumb is not left on the screen.
  EXPECT_TRUE(QTest::qWaitFor([&] { return scroll->thumbOpacity() == 0.0; }, 3000));
}

}  // namespace
}  // namespace zv
