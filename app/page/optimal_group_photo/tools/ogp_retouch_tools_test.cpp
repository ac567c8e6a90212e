// The tool strip and the brush options of the group-photo page as the
// photographer uses them: four or five tools, the size button, the picker's
// ranges, presets and double clicks. Screenshots go to the build folder.
#include "database/ogp_detail_fixture.h"
#include "page/component/slider/custom_slider.h"
#include "page/optimal_group_photo/tools/ogp_brush_presets.h"
#include "page/optimal_group_photo/tools/ogp_clone_options_bar.h"
#include "page/optimal_group_photo/tools/ogp_retouch_tool_panel.h"
#include "widget_probe.h"

#include <QApplication>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace zv::ogp {
namespace {

const QString kToolShots = QStringLiteral("ogp_tools");

// Maps a ratio to a point on the track, whose usable part starts and ends 6 pixels inside its
// edges. On a track 200 pixels wide, 0 gives x 6, 0.5 gives 100 and 1 gives 194.
QPoint brushTrackAt(CustomSlider* slider, double ratio) {
  return QPoint(qRound(6 + ratio * (slider->track()->width() - 12)), slider->track()->height() / 2);
}

// The options bar on a dark window, its changes recorded.
struct BrushBarHost {
  // The settings come by value so that the recording handlers can be put in before the bar gets
  // them. The handlers hold this host's address, so a host must stay where it was built.
  explicit BrushBarHost(OgpBrushSettings s) {
    s.onRadiusRatio = [this](double v) { sent << qMakePair(QStringLiteral("ratio"), v); };
    s.onHardness = [this](double v) { sent << qMakePair(QStringLiteral("hardness"), v); };
    s.onOpacity = [this](double v) { sent << qMakePair(QStringLiteral("opacity"), v); };
    window.setStyleSheet(QStringLiteral("background:#101012;"));
    window.resize(420, 420);
    bar = new OgpCloneOptionsBar(s, &window);
    bar->move(160, 10);
    window.show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(&window));
  }
  OgpBrushPickerFlyout* open() {
    QTest::mouseClick(bar, Qt::LeftButton);
    // A missing picker is recorded as a failure but does not end the test, so callers must check
    // the result before they use it.
    OgpBrushPickerFlyout* picker = bar->openPickerFlyout();
    EXPECT_NE(picker, nullptr);
    if (picker) {
      EXPECT_TRUE(QTest::qWaitForWindowExposed(picker));
    }
    return picker;
  }
  QWidget window;
  OgpCloneOptionsBar* bar = nullptr;
  QList<QPair<QString, double>> sent;
};

// The handler only records, so the eraser stays current through all the clicks. Comparing the
// recorded tools with the expected list then shows that each button reports its own tool once, in
// display order, and that the current one is not swallowed.
TEST(OgpRetouchToolPanel, TheAiSwitchDecidesBetweenFourAndFiveToolsAndEveryClickIsHandedOn) {
  struct Case {
    bool ai;
    QList<OgpRetouchTool> tools;
    // The rule below the face swap button is there in both cases; the second one comes and goes
    // with the AI button.
    int rules;
  };
  const Case cases[] = {
      {false, {OgpRetouchTool::select, OgpRetouchTool::cloneStamp, OgpRetouchTool::eraser, OgpRetouchTool::blur}, 1},
      {true,
       {OgpRetouchTool::select, OgpRetouchTool::cloneStamp, OgpRetouchTool::eraser, OgpRetouchTool::blur,
        OgpRetouchTool::aiInpaint},
       2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.ai ? "ai on" : "ai off");
    QList<OgpRetouchTool> picked;
    QWidget window;
    window.resize(45, 400);
    auto* panel = new OgpRetouchToolPanel(OgpRetouchTool::eraser, [&](OgpRetouchTool t) { picked << t; }, c.ai, &window);
    panel->resize(45, 400);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    QList<OgpRetouchTool> shown;
    for (OgpRetouchToolButton* b : panel->visibleButtons()) {
      shown << b->tool();
      EXPECT_EQ(b->toolTip(), ogpRetouchToolLabel(b->tool()));
      EXPECT_EQ(b->isCurrent(), b->tool() == OgpRetouchTool::eraser);
      QTest::mouseClick(b, Qt::LeftButton);  // the current tool too
    }
    EXPECT_EQ(shown, c.tools);
    EXPECT_EQ(picked, c.tools);
    EXPECT_EQ(panel->visibleRuleCount(), c.rules);
    testing_support::saveScreenshot(&window, kToolShots + (c.ai ? QStringLiteral("/panel_five") : QStringLiteral("/panel_four")));
  }
  EXPECT_EQ(ogpRetouchToolText(OgpRetouchTool::cloneStamp), QStringLiteral("OgpRetouchTool.cloneStamp"));
}

// The sizes are diameters, twice the radius ratio times the short side: 2 x 0.001 x 3000 is 6, 2 x
// 0.12 x 3000 is 720 and 2 x 0.12 x 2250 is 540. With a short side of 0 the product is 0, and both
// texts are expected to stop at 1.
TEST(OgpBrushPicker, SizeSliderSpansSixToSevenHundredTwentyPixelsAtShortSide3000) {
  struct Case {
    double shortSide;
    double trackRatio;  // where the size track is clicked
    QString shown;
    QString barText;
  };
  const Case cases[] = {
      {3000, 0.0, QStringLiteral("6 px"), QStringLiteral("6")},
      {3000, 1.0, QStringLiteral("720 px"), QStringLiteral("720")},
      {2250, 1.0, QStringLiteral("540 px"), QStringLiteral("540")},
      {0, 1.0, QStringLiteral("1 px"), QStringLiteral("1")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.shown.toStdString());
    BrushBarHost host({.radiusRatio = 0.015, .hardness = 0.5, .opacity = 1, .previewShortSide = c.shortSide});
    OgpBrushPickerFlyout* picker = host.open();
    ASSERT_NE(picker, nullptr);
    QTest::mouseClick(picker->sizeSlider()->track(), Qt::LeftButton, {}, brushTrackAt(picker->sizeSlider(), c.trackRatio));
    EXPECT_EQ(picker->valueText(0), c.shown);
    ASSERT_FALSE(host.sent.isEmpty());
    // The last entry counts, since one click may report more than one value.
    EXPECT_EQ(host.sent.last().first, QStringLiteral("ratio"));
    EXPECT_DOUBLE_EQ(host.sent.last().second, c.trackRatio == 0 ? 0.001 : 0.12);
    // The bar shows what the controller gives back.
    OgpBrushSettings back = host.bar->settings();
    // The recorder stands in for the controller here: nothing flows back to the bar by itself, so
    // the sent ratio is put into its settings by hand.
    back.radiusRatio = host.sent.last().second;
    host.bar->setSettings(back);
    EXPECT_EQ(host.bar->sizeText(), c.barText);
  }
}

// The diameter follows the short side: 48 px at 3000 means a radius ratio of 0.008, and 480 px
// means 0.08. Unlike the size slider's text, a preset's tooltip has no lower bound of 1, so a
// short side of 0 gives 0 px.
TEST(OgpBrushPicker, PresetTooltipsNameTheDiameterAndTheEdge) {
  struct Case {
    double shortSide;
    int preset;  // 1-based, in display order
    QString tooltip;
  };
  const Case cases[] = {
      {3000, 1, QStringLiteral("48 px · 硬边")},  {3000, 8, QStringLiteral("480 px · 柔边")},
      {3000, 9, QStringLiteral("120 px · 中等")}, {0, 1, QStringLiteral("0 px · 硬边")},
      {0, 10, QStringLiteral("0 px · 中等")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.tooltip.toStdString());
    // Built without a bar or handlers, since the tooltips depend on the short side and the presets
    // alone.
    OgpBrushPickerFlyout picker({.previewShortSide = c.shortSide});
    ASSERT_EQ(picker.presetCells().size(), 10);
    EXPECT_EQ(picker.presetCells()[c.preset - 1]->toolTip(), c.tooltip);
  }
}

TEST(OgpBrushPicker, APresetIsMarkedOnlyWhileTheValuesAreItsOwnAndAClickSendsSizeThenHardness) {
  // Radius 0.02 with hardness 1.0 is the second preset. The opacity of 0.7 belongs to no preset
  // and must not prevent the match.
  BrushBarHost host({.radiusRatio = 0.02, .hardness = 1.0, .opacity = 0.7, .previewShortSide = 3000});
  OgpBrushPickerFlyout* picker = host.open();
  ASSERT_NE(picker, nullptr);
  const auto selected = [picker] {
    QList<int> out;
    // Collects every marked cell, numbered from 1, so a second mark left behind would fail the
    // comparison too.
    for (int i = 0; i < picker->presetCells().size(); ++i)
      if (picker->presetCells()[i]->isSelected()) out << i + 1;
    return out;
  };
  EXPECT_EQ(selected(), QList<int>{2});
  testing_support::saveScreenshot(&host.window, kToolShots + QStringLiteral("/picker_preset2"));
  // A size change of 0.0001 already leaves the preset.
  picker->sizeSlider()->config().onChanged(0.0201);
  EXPECT_TRUE(selected().isEmpty());
  // Drops the 0.0201 just sent, so that the count below covers the preset's click alone.
  host.sent.clear();
  QTest::mouseClick(picker->presetCells()[5], Qt::LeftButton);  // 0.02, soft
  EXPECT_EQ(selected(), QList<int>{6});
  // Exactly two: a third entry would mean that the preset had sent an opacity as well.
  ASSERT_EQ(host.sent.size(), 2);
  EXPECT_EQ(host.sent[0], qMakePair(QStringLiteral("ratio"), 0.02));
  EXPECT_EQ(host.sent[1], qMakePair(QStringLiteral("hardness"), 0.0));
  EXPECT_DOUBLE_EQ(picker->opacity(), 0.7);  // presets leave the opacity alone
  EXPECT_EQ(picker->valueText(2), QStringLiteral("70%"));
  // Values changed elsewhere meanwhile are not shown until it opens again.
  OgpBrushSettings elsewhere = host.bar->settings();
  elsewhere.radiusRatio = 0.08;
  host.bar->setSettings(elsewhere);
  // Still the preset's 2 x 0.02 x 3000; the 0.08 given to the bar would read 480 px.
  EXPECT_EQ(picker->valueText(0), QStringLiteral("120 px"));
}

// Both clicks land at 0.7 of the track, far from the minimum, so the last value sent can only be
// the minimum if the pair was taken as a double click.
TEST(OgpBrushPicker, DoubleClickingATrackSetsTheSliderMinimum) {
  struct Case {
    int slider;
    QString key;
    double minimum;
    QString shown;
  };
  const Case cases[] = {{0, QStringLiteral("ratio"), 0.001, QStringLiteral("6 px")},
                        {1, QStringLiteral("hardness"), 0.0, QStringLiteral("0%")},
                        {2, QStringLiteral("opacity"), 0.05, QStringLiteral("5%")}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key.toStdString());
    BrushBarHost host({.radiusRatio = 0.05, .hardness = 0.6, .opacity = 0.8, .previewShortSide = 3000});
    OgpBrushPickerFlyout* picker = host.open();
    ASSERT_NE(picker, nullptr);
    CustomSlider* slider = c.slider == 0 ? picker->sizeSlider() : c.slider == 1 ? picker->hardnessSlider() : picker->opacitySlider();
    // The slider reads this variable as its clock, so the gap between the clicks is exactly 120 ms
    // however slowly the test runs.
    qint64 now = 1000;
    slider->setClockForTesting([&now] { return now; });
    QTest::mouseClick(slider->track(), Qt::LeftButton, {}, brushTrackAt(slider, 0.7));
    now += 120;
    QTest::mouseClick(slider->track(), Qt::LeftButton, {}, brushTrackAt(slider, 0.7));
    ASSERT_FALSE(host.sent.isEmpty());
    EXPECT_EQ(host.sent.last().first, c.key);
    EXPECT_DOUBLE_EQ(host.sent.last().second, c.minimum);
    EXPECT_EQ(picker->valueText(c.slider), c.shown);
  }
}

class OgpBrushBarOnControllerTest : public testing::OgpDetailFixture {};

TEST_F(OgpBrushBarOnControllerTest, TheBarAndThePickerWorkOnTheControllersBrush) {
  addPhoto();
  auto c = openDetail(4000, 3000);
  ASSERT_TRUE(c->selectedImage().has_value());
  // The work base is awaited first, then the short side is read. It must be above 0, because the
  // bar's text stops at 1 without a short side and the comparisons below would prove little.
  ASSERT_TRUE(testing_support::awaitFuture(c->ensureWorkBaseLogical(*c->selectedImage())));
  const double side = c->previewShortSidePxFor(*c->selectedImage());
  ASSERT_GT(side, 0);
  QWidget window;
  window.resize(420, 420);
  OgpCloneOptionsBar* bar = ogpCloneOptionsBarFor(c.get(), &window);
  window.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  // 0.015 is the radius ratio the controller is expected to start with.
  EXPECT_EQ(bar->sizeText(), QString::number(ogpBrushPixelSize(0.015, side)));
  int updates = 0;
  // Connected after the bar is built, so the count starts with the first change made below.
  QObject::connect(c.get(), &OgpProjectDetailController::changed, [&updates] { ++updates; });
  // A change made elsewhere (the brush-size keys) reaches the bar.
  c->setCloneStampBrushRadiusRel(0.05);
  EXPECT_EQ(updates, 1);
  EXPECT_EQ(bar->sizeText(), QString::number(ogpBrushPixelSize(0.05, side)));
  c->setCloneStampBrushRadiusRel(0.05);  // unchanged: nobody is bothered
  EXPECT_EQ(updates, 1);
  QTest::mouseClick(bar, Qt::LeftButton);
  OgpBrushPickerFlyout* picker = bar->openPickerFlyout();
  ASSERT_NE(picker, nullptr);
  QTest::mouseClick(picker->presetCells()[3], Qt::LeftButton);  // 0.08, hard
  EXPECT_DOUBLE_EQ(c->cloneStampBrushRadiusRel(), 0.08);
  EXPECT_DOUBLE_EQ(c->brushHardness(), 1.0);
  EXPECT_EQ(bar->sizeText(), QString::number(ogpBrushPixelSize(0.08, side)));
  // The left end of the opacity track is 0.05, not 0.
  QTest::mouseClick(picker->opacitySlider()->track(), Qt::LeftButton, {}, brushTrackAt(picker->opacitySlider(), 0.0));
  EXPECT_DOUBLE_EQ(c->brushOpacity(), 0.05);
  // One update for the first 0.05, none for its repeat, two for the preset's size and hardness,
  // and one for the opacity.
  EXPECT_EQ(updates, 4);
}

}  // namespace
}  // namespace zv::ogp
