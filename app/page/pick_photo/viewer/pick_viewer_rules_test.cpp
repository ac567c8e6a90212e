// The viewers' and slide show's rules as tables: keys to marks on any
// layout, zoom steps and limits, double-click, the strip, unpicking, the
// compare set and the order and looks of the slide-show effects.
#include "page/pick_photo/viewer/pick_viewer_rules.h"

#include <gtest/gtest.h>

namespace zv {
namespace {

// Under a Russian layout the P and X keys report the letters З and Ч.
constexpr int kPickRuleKeyZe = 0x0417;
constexpr int kPickRuleKeyChe = 0x0427;

// A mark is a pair of stars and flag where 0 means that half is not touched: 3,0 asks for three
// stars, 0,1 for the accept flag and 0,2 for the reject flag. Keys without a mark must give
// nullopt rather than 0,0.
TEST(PickViewerRules, KeysGiveMarksFromTheLogicalThenPhysicalKeyThenTheCharacter) {
  struct Case {
    const char* what;
    int key;
    quint32 scan;
    QString text;
    std::optional<PickKeyMark> mark;
  };
  // The rows with an unknown key and scan code 0 leave the typed text as the sole source, and the
  // capital X shows that its case does not matter. Digit 6 carries the scan code just after digit
  // 5, so both the logical and the physical lookup must stop at five.
  const Case cases[] = {
      {"digit 3", Qt::Key_3, pickScanCodeOfDigit(3), "3", PickKeyMark{3, 0}},
      {"P", Qt::Key_P, pickScanCodeOfP(), "p", PickKeyMark{0, 1}},
      {"X", Qt::Key_X, pickScanCodeOfX(), "x", PickKeyMark{0, 2}},
      // A French layout: the 1 key types "&".
      {"AZERTY 1", Qt::Key_Ampersand, pickScanCodeOfDigit(1), "&", PickKeyMark{1, 0}},
      // A Russian layout: P types "з", X types "ч".
      {"Cyrillic P", kPickRuleKeyZe, pickScanCodeOfP(), QStringLiteral("з"), PickKeyMark{0, 1}},
      {"Cyrillic X", kPickRuleKeyChe, pickScanCodeOfX(), QStringLiteral("ч"), PickKeyMark{0, 2}},
      {"numpad 5 by text", Qt::Key_unknown, 0, "5", PickKeyMark{5, 0}},
      {"capital X by text", Qt::Key_unknown, 0, "X", PickKeyMark{0, 2}},
      {"digit 6", Qt::Key_6, pickScanCodeOfDigit(5) + 1, "6", std::nullopt},
      {"letter a", Qt::Key_A, 0, "a", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(pickKeyMark(c.key, c.scan, c.text), c.mark) << c.what;
}

// Stars and flags share this one rule, so a value of 0 means cleared for both and pressing the
// value already set gives 0.
TEST(PickViewerRules, APressedValueTogglesAndAnotherReplaces) {
  struct Case {
    int current, pressed, result;
  };
  // 3 on 3 stars clears, 3 on 1 sets 3; P on the accept flag clears, X on it sets the reject flag.
  const Case cases[] = {{3, 3, 0}, {1, 3, 3}, {1, 1, 0}, {1, 2, 2}, {0, 5, 5}};
  for (const Case& c : cases) EXPECT_EQ(pickToggledValue(c.current, c.pressed), c.result) << c.current << c.pressed;
}

TEST(PickViewerRules, ZoomStepsFromTheCurrentScaleAboutTheCentreAndTheButtonsStopAtTheLimits) {
  const QSizeF view(1000, 600);
  struct Case {
    double scale;
    bool in;
    double target;
    bool canOut, canIn;
  };
  // One step adds or takes 1.0 and is not clamped, so 4.5 goes to 5.5. The button states are
  // judged on the scale before the step: at 1.0 zooming out is off, at 5.0 zooming in is off.
  const Case cases[] = {{1.0, true, 2.0, false, true}, {4.5, true, 5.5, true, true}, {5.0, false, 4.0, true, false},
                        {2.0, false, 1.0, true, true}};
  for (const Case& c : cases) {
    const QTransform t = pickViewerZoomTarget(c.scale, c.in, view);
    EXPECT_DOUBLE_EQ(pickViewerScaleOf(t), c.target) << c.scale;
    EXPECT_EQ(t.map(QPointF(500, 300)), QPointF(500, 300)) << "the centre stays";
    EXPECT_EQ(pickViewerCanZoomOut(c.scale), c.canOut) << c.scale;
    EXPECT_EQ(pickViewerCanZoomIn(c.scale), c.canIn) << c.scale;
  }
}

// The second call passes another point on purpose: once the view is zoomed, the result is the
// identity wherever the pointer is.
TEST(PickViewerRules, DoubleClickZoomsThreeTimesAboutThePointerAndASecondFitsAgain) {
  const QPointF p(200, 150);
  const QTransform zoomed = pickViewerDoubleClickTarget(QTransform(), p);
  EXPECT_DOUBLE_EQ(pickViewerScaleOf(zoomed), 3.0);
  EXPECT_EQ(zoomed.map(p), p);
  EXPECT_TRUE(pickViewerDoubleClickTarget(zoomed, QPointF(10, 10)).isIdentity());
}

TEST(PickViewerRules, TheWheelZoomsAboutItsAnchorWithinItsLimits) {
  const QPointF anchor(300, 200);
  // A negative delta zooms in, and the scale grows exponentially with it: -500 times ln 2 doubles
  // the scale.
  const QTransform in = pickViewerWheelZoom(QTransform(), anchor, -500 * std::log(2.0));
  EXPECT_NEAR(pickViewerScaleOf(in), 2.0, 1e-9);
  EXPECT_NEAR(in.map(anchor).x(), anchor.x(), 1e-9);
  // Huge deltas show the clamps. The wheel stops at 5.0 and at 0.8, so unlike the zoom-out button
  // it may go below the fitted size.
  EXPECT_NEAR(pickViewerScaleOf(pickViewerWheelZoom(in, anchor, -100000)), 5.0, 1e-9);
  EXPECT_NEAR(pickViewerScaleOf(pickViewerWheelZoom(in, anchor, 100000)), 0.8, 1e-9);
}

TEST(PickViewerRules, TheStripCentresItsThumbnailAndUnpickingStepsBack) {
  // Ten thumbnails of 80 px with nine gaps of 5 px give 845; less half the window and plus half a
  // thumbnail that is 385. The first index gives -465, a negative offset which
  // PickViewerStrip::scrollToIndex clamps to the scroll bar's range.
  EXPECT_DOUBLE_EQ(pickStripOffset(10, 1000), 800 + 45 - 500 + 40);
  EXPECT_DOUBLE_EQ(pickStripOffset(0, 1000), -5 - 500 + 40);
  // Index 2 of 5 shows index 1; index 0 keeps 0 (the next photo moves in).
  EXPECT_EQ(pickIndexAfterUnpick(2), 1);
  EXPECT_EQ(pickIndexAfterUnpick(0), 0);
}

TEST(PickViewerRules, TheHelpListsTheKeysOfTheMode) {
  // The second argument changes the list outside compare mode, seven lines for 1 against five for
  // 0, while in compare mode it must make no difference.
  EXPECT_EQ(pickViewerHelpLines(false, 1).size(), 7);
  EXPECT_TRUE(pickViewerHelpLines(false, 1).contains(QStringLiteral("P 键：切换旗标 ✓")));
  EXPECT_EQ(pickViewerHelpLines(false, 0).size(), 5);
  EXPECT_EQ(pickViewerHelpLines(true, 1), pickViewerHelpLines(true, 0));
  EXPECT_TRUE(pickViewerHelpLines(true, 1).contains(QStringLiteral("空格键：选择/取消选择")));
}

// Each call makes a separate record and leaves its path at the default, so the photos differ by
// pointer, id and name but not by path.
LocalPhotoPtr pickRulePhoto(int id) {
  auto p = std::make_shared<LocalPhoto>();
  p->id = id;
  p->name = QStringLiteral("p%1.jpg").arg(id);
  return p;
}

// The set runs through 0,2 then 0,2,1,4, where photo 3 is refused without a change. Taking out 0
// and 1 leaves 2,4, and taking out 4 would leave a single photo, so the set ends and remembers
// photo 2.
TEST(PickCompareSetRules, TheCurrentJoinsFirstAFifthIsRefusedAndOneLeftEnds) {
  const QList<LocalPhotoPtr> p = {pickRulePhoto(0), pickRulePhoto(1), pickRulePhoto(2), pickRulePhoto(3), pickRulePhoto(4)};
  PickCompareSet set;
  EXPECT_EQ(set.toggle(p[2], p[0]), PickCompareSet::Toggle::changed);
  EXPECT_EQ(set.photos(), QList<LocalPhotoPtr>({p[0], p[2]}));
  set.toggle(p[1], p[0]);
  set.toggle(p[4], p[0]);
  EXPECT_EQ(set.toggle(p[3], p[0]), PickCompareSet::Toggle::full);
  EXPECT_EQ(set.photos(), QList<LocalPhotoPtr>({p[0], p[2], p[1], p[4]}));
  set.toggle(p[0], p[0]);
  set.toggle(p[1], p[0]);
  EXPECT_EQ(set.toggle(p[4], p[0]), PickCompareSet::Toggle::ended);
  EXPECT_FALSE(set.active());
  EXPECT_EQ(set.lastLeft(), p[2]);
  // Records, not paths, are compared: an equal copy is another photo.
  auto copy = std::make_shared<LocalPhoto>(*p[1]);
  // The set is empty again here, so photo 1 joins first as the current one and its copy second.
  // Were the two taken for the same photo, the size would not be 2.
  set.toggle(copy, p[1]);
  EXPECT_EQ(set.photos().size(), 2);
}

// Three photos less one still compare, but two less one cannot, so the last photo goes as well and
// the set becomes inactive.
TEST(PickCompareSetRules, UnpickingLeavesTwoOrEmptiesTheSet) {
  const QList<LocalPhotoPtr> p = {pickRulePhoto(0), pickRulePhoto(1), pickRulePhoto(2)};
  PickCompareSet set;
  set.toggle(p[1], p[0]);
  set.toggle(p[2], p[0]);
  set.removeUnpicked(p[1]);
  EXPECT_EQ(set.photos(), QList<LocalPhotoPtr>({p[0], p[2]}));
  set.removeUnpicked(p[2]);
  EXPECT_FALSE(set.active());
}

TEST(PickCompareSetRules, CellsGrowTallerWithoutTheStrip) {
  // Two cells share 1440 - 40 - 20 = 1380 px, so each is 690 wide, and 900 - 144 - 86 leaves 670
  // for the height, an aspect of about 1.03. The 86 is the strip's fixed height; without the strip
  // the cell is taller and its aspect smaller.
  EXPECT_DOUBLE_EQ(pickCompareCellAspect(1440, 900, 2, true), ((1440 - 40 - 20) / 2.0) / (900 - 144 - 86));
  EXPECT_GT(pickCompareCellAspect(1440, 900, 3, true), pickCompareCellAspect(1440, 900, 3, false));
}

// The index moves on before it is looked up, so the effect after index 0 has to be fade. Six steps
// are needed to see the fifth effect wrap round to the first.
TEST(PickSlideShowRules, TransitionsStartWithFadeAndCycleEveryFive) {
  QStringList order;
  int index = 0;
  for (int step = 0; step < 6; ++step) {
    index = pickSlideNextEffect(index);
    order << pickSlideEffects()[index];
  }
  EXPECT_EQ(order, QStringList({"fade", "slide", "zoom", "flip", "cube", "fade"}));
}

TEST(PickSlideShowRules, EachEffectDrawsItsPageAsTheOffsetRuns) {
  const QSizeF page(800, 600);
  const QPointF centre(400, 300);
  struct Case {
    const char* effect;
    double x;
    bool blank, black;
    double opacity;
  };
  // The offset counts in pages: at 0.5 the page is half a page away. Fade and zoom lose opacity
  // with the distance, the flip turns black somewhere between 0.25 and 0.75, and an unknown effect
  // name still draws an opaque page.
  const Case cases[] = {
      {"fade", 0.5, false, false, 0.5},  {"fade", 1.5, true, false, 0.0}, {"zoom", -0.25, false, false, 0.75},
      {"flip", 0.75, false, true, 1.0},  {"flip", 0.25, false, false, 1.0}, {"cube", 0.5, false, false, 1.0},
      {"slide", 0.5, false, false, 1.0}, {"other", 0.5, false, false, 1.0},
  };
  for (const Case& c : cases) {
    const PickSlidePageLook look = pickSlidePageLook(c.effect, c.x, page);
    EXPECT_EQ(look.blank, c.blank) << c.effect << c.x;
    EXPECT_EQ(look.blackPage, c.black) << c.effect << c.x;
    // A blank page is not drawn, so its opacity has no meaning and the 0.0 in the table is just a
    // filler.
    if (!c.blank) {
      EXPECT_DOUBLE_EQ(look.opacity, c.opacity) << c.effect << c.x;
    }
  }
  // At rest every effect shows the page as it is.
  for (const QString& effect : pickSlideEffects()) {
    const PickSlidePageLook rest = pickSlidePageLook(effect, 0, page);
    EXPECT_FALSE(rest.blank);
    EXPECT_EQ(rest.transform.map(QPointF(10, 20)), QPointF(10, 20)) << effect.toStdString();
  }
  EXPECT_EQ(pickSlidePageLook("fade", 0.5, page).transform.map(centre), centre);
  // Half of the 800 px page width moves the corner to x = 400, while fade above must leave the
  // page in place.
  EXPECT_EQ(pickSlidePageLook("slide", 0.5, page).transform.map(QPointF(0, 0)), QPointF(400, 0));
  // The flip turns about the left edge coming in: that edge stays.
  EXPECT_NEAR(pickSlidePageLook("flip", 0.3, page).transform.map(QPointF(0, 300)).x(), 0.0, 1e-6);
}

}  // namespace
}  // namespace zv
