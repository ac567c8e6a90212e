/*
 * Tests the portrait panel alone, with a fixture in the place of the page and its session. A
 * change leaves the panel through its callback, is recorded, and comes straight back through
 * setView, so checks on the shown state cover the whole loop. Most steps call a slider's onChanged
 * directly, which is a change without a gesture end; real mouse drags are used where the commit
 * count matters. Rows exist only while their section is open, so a test opens a section before it
 * asks for its sliders.
 */
#include <gtest/gtest.h>

#include <QLabel>
#include <QLayout>
#include <QScrollArea>
#include <QTest>
#include <cmath>
#include <limits>
#include <memory>

#include "page/component/slider/left_right_slider.h"
#include "page/portrait_retouch/panels/portrait/pr_face_tab_bar.h"
#include "page/portrait_retouch/panels/portrait/pr_portrait_panel.h"
#include "page/portrait_retouch/panels/pr_hover_scroll_area.h"
#include "page/portrait_retouch/panels/pr_panel_section.h"

namespace zv {

namespace {

// Plays the page: every change becomes the shown state at once.
struct PanelFixture : ::testing::Test {
  void SetUp() override { make(PrAdjustState(), false); }
  // Builds and shows a fresh panel; a test may call it again to start from another state. The
  // recorded changes and commits are not cleared.
  void make(const PrAdjustState& state, bool disabled) {
    panel.reset();
    disabled_ = disabled;
    panel = std::make_unique<PrPortraitPanel>(
        state,
        [this](const PrAdjustState& s) {
          changes.append(s);
          // Runs inside the slider's own callback, so setView has to cope with being called while
          // a row is still reporting its change. The flag is read at call time, which is why
          // disabled_ must match what the panel was last given.
          panel->setView(s, disabled_);
        },
        [this] { ++commits; }, disabled);
    panel->resize(280, 900);
    panel->show();
    // The visibility checks in the tests hold only once the window is really on screen.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(panel.get()));
  }
  void tapHeader(const QString& key) {
    PrSectionHeader* h = panel->header(key);
    QTest::mouseClick(h, Qt::LeftButton, {}, QPoint(100, 25));
  }
  void tapTab(PrFaceAdjustTab tab) {
    QTest::mouseClick(panel->faceTabBar()->tabAt(tab), Qt::LeftButton);
  }
  const PrAdjustState& shown() const { return panel->state(); }

  std::unique_ptr<PrPortraitPanel> panel;
  bool disabled_ = false;
  QList<PrAdjustState> changes;
  int commits = 0;
};

TEST_F(PanelFixture, SectionsOpenAtStartAndTheirRowsInOrder) {
  const QStringList keys{"skin", "face", "hair", "detail", "body"};
  const QStringList titles{"皮肤调整", "面部调整", "头发调整", "细节调整", "全身美型"};
  const QList<bool> open{true, true, false, false, false};
  for (int i = 0; i < keys.size(); ++i) {
    EXPECT_EQ(panel->header(keys[i])->title(), titles[i]);
    EXPECT_EQ(panel->header(keys[i])->isExpanded(), open[i]) << keys[i].toStdString();
    EXPECT_EQ(panel->body(keys[i])->isVisible(), open[i]);
    EXPECT_EQ(panel->rowLabels(keys[i]).isEmpty(), !open[i]);  // closed bodies are not built
  }
  // Header, body and divider per section; none after "body".
  QLayout* column = panel->column()->layout();
  int dividers = 0;
  for (int i = 0; i < column->count(); ++i) {
    // The stretch at the end of the column is an item without a widget, hence the null check.
    QWidget* w = column->itemAt(i)->widget();
    if (w && w->objectName() == QStringLiteral("prSectionDivider")) ++dividers;
  }
  EXPECT_EQ(dividers, 4);
  // The stretch holds the last index, count - 1, so the body section directly before it proves
  // that no divider follows.
  EXPECT_EQ(column->indexOf(panel->body("body")), column->count() - 2);  // then the stretch

  EXPECT_EQ(panel->rowLabels("skin"), (QStringList{"祛除瑕疵", "磨皮匀肤", "清晰度", "肤色美白", "肤色透亮", "肤色统一",
                                                   "肤色色温", "肤色色调"}));
  // A default of 0.0 and no default at all are different settings: this slider has the first, the
  // whitening slider the second.
  EXPECT_EQ(panel->slider("skin", "清晰度")->config().defaultValue, std::optional<double>(0.0));
  EXPECT_FALSE(panel->slider("skin", "肤色美白")->config().defaultValue.has_value());
  EXPECT_EQ(panel->slider("skin", "肤色色温")->config().gradientColors.size(), 3);
  EXPECT_TRUE(panel->slider("skin", "肤色色调")->config().bidirectional);
  EXPECT_EQ(panel->faceTab(), PrFaceAdjustTab::faceShape);
  // Only the rows of the selected tab are counted, here those of the face shape tab.
  EXPECT_EQ(panel->rowLabels("face").size(), 12);

  tapHeader("hair");
  EXPECT_TRUE(panel->expanded().value("hair"));
  EXPECT_EQ(panel->rowLabels("hair"), (QStringList{"颅顶调整", "发量调整", "发际线"}));
  EXPECT_NE(panel->pair("hair", "发量调整"), nullptr);
  tapHeader("hair");
  EXPECT_FALSE(panel->expanded().value("hair"));
  EXPECT_TRUE(panel->rowLabels("hair").isEmpty());
  tapHeader("body");
  EXPECT_EQ(panel->rowLabels("body").size(), 11);
  EXPECT_EQ(panel->rowLabels("body").last(), QStringLiteral("长腿"));
  EXPECT_TRUE(changes.isEmpty());  // opening sections changes no value
}

TEST_F(PanelFixture, SkinResetAppearsWithAChangeAndRestoresTheGroup) {
  PrSectionHeader* skin = panel->header("skin");
  EXPECT_FALSE(skin->hasReset());
  panel->slider("skin", "祛除瑕疵")->config().onChanged(0.3);
  ASSERT_EQ(changes.size(), 1);
  EXPECT_DOUBLE_EQ(shown().flawRemovalDegree(), 0.3);
  // One slider writes two fields, the general degree and the one for the body. The smoothing
  // slider below does the same with its body field.
  EXPECT_DOUBLE_EQ(shown().flawRemovalBodyDegree(), 0.3);
  EXPECT_DOUBLE_EQ(panel->slider("skin", "祛除瑕疵")->config().value, 0.3);
  panel->slider("skin", "磨皮匀肤")->config().onChanged(0.5);
  EXPECT_DOUBLE_EQ(shown().retouchBodyDegree(), 0.5);
  ASSERT_TRUE(skin->hasReset());
  ASSERT_TRUE(skin->resetButton()->isVisible());

  // Cleared so that the count below covers the reset alone.
  changes.clear();
  QTest::mouseClick(skin->resetButton(), Qt::LeftButton);
  ASSERT_EQ(changes.size(), 1);
  // The two onChanged calls above committed nothing, so this single commit belongs to the reset.
  EXPECT_EQ(commits, 1);
  EXPECT_TRUE(shown().isSkinDefault());
  // The skin defaults are not all zero: after a reset this one stands at 0.6.
  EXPECT_DOUBLE_EQ(shown().skinPresetDegree(), 0.6);
  EXPECT_FALSE(skin->hasReset());
  EXPECT_TRUE(skin->isExpanded());  // the tap went to the button alone
}

TEST_F(PanelFixture, ResetButtonsFollowTheirGroups) {
  // NaN is unequal to every number, but an ordering test such as abs(v) > limit is false for it. A
  // group holding NaN must still count as changed, or its reset button would be missing.
  const double nan = std::numeric_limits<double>::quiet_NaN();
  struct Case {
    const char* key;
    PrAdjustEdit edit;
  };
  const QList<Case> cases{
      {"skin", PrAdjustEdit().skinTint(-0.2)},
      {"skin", PrAdjustEdit().skinTint(nan)},  // shown by an open section's slider
      {"face", PrAdjustEdit().eyeSizeLinked(false)},
      {"face", PrAdjustEdit().mouthTiltAdjust(0.1)},
      {"hair", PrAdjustEdit().hairVolumeLinked(false)},
      {"hair", PrAdjustEdit().hairlineAdjust(nan)},
      {"detail", PrAdjustEdit().eyeBrighteningDegree(0.2)},
      {"body", PrAdjustEdit().longLegs(0.1)},
      {"body", PrAdjustEdit().headShrinkAdjust(nan)},
  };
  for (const Case& c : cases) {
    // Each case starts from a default state, so edits do not add up and exactly one header may
    // offer a reset.
    panel->setView(PrAdjustState().copyWith(c.edit), false);
    for (const QString& key : PrPortraitPanel::sectionKeys()) {
      EXPECT_EQ(panel->header(key)->hasReset(), key == QLatin1String(c.key)) << c.key << " / " << key.toStdString();
    }
  }
  // A skin value no slider shows still counts for the skin group.
  panel->setView(PrAdjustState().copyWith(PrAdjustEdit().neutralGraySkinDegree(0.4)), false);
  EXPECT_TRUE(panel->header("skin")->hasReset());

  panel->setView(PrAdjustState().copyWith(PrAdjustEdit().hairVolumeLinked(false).hairCrownAdjust(0.3)), false);
  QTest::mouseClick(panel->header("hair")->resetButton(), Qt::LeftButton);
  // The reset restores the link flag along with the values.
  EXPECT_TRUE(shown().hairVolumeLinked());
  EXPECT_DOUBLE_EQ(shown().hairCrownAdjust(), 0.0);
  EXPECT_EQ(commits, 1);
}

TEST_F(PanelFixture, ADragChangesAtEveryStepAndCommitsOnce) {
  tapHeader("body");
  CustomSlider* waist = panel->slider("body", "瘦腰");
  ASSERT_NE(waist, nullptr);
  // Body is the last section, below the open skin and face rows, so its slider is scrolled into
  // view first.
  panel->scrollArea()->ensureWidgetVisible(waist);
  QWidget* track = reinterpret_cast<QWidget*>(waist->track());
  const int y = track->height() / 2;
  QTest::mousePress(track, Qt::LeftButton, {}, QPoint(10, y));
  for (int x = 30; x <= 150; x += 20) QTest::mouseMove(track, QPoint(x, y));
  QTest::mouseRelease(track, Qt::LeftButton, {}, QPoint(150, y));
  // The drag makes seven moves, x = 30 to 150 in steps of 20. The bound is looser than that and
  // only requires that changes arrive during the drag, not just at its end.
  EXPECT_GE(changes.size(), 5);
  EXPECT_EQ(commits, 1);
  EXPECT_GT(shown().waistSlimming(), 0.3);
  // The pointer only moves right, so the stored values may never fall from one step to the next.
  for (int i = 1; i < changes.size(); ++i) {
    EXPECT_GE(changes[i].waistSlimming(), changes[i - 1].waistSlimming());
  }
}

TEST_F(PanelFixture, AiBodyShapingIsDisabledWithItsReasonAndADragStoresNothing) {
  tapHeader("body");
  CustomSlider* ai = panel->slider("body", "AI美型");
  ASSERT_NE(ai, nullptr);
  // An empty onChanged is what marks a slider as locked; a live one such as the next row has it
  // set.
  EXPECT_FALSE(ai->config().onChanged) << "the slider looks live";
  QLabel* reason = panel->findChild<QLabel*>(QStringLiteral("prSliderLockReason"));
  ASSERT_NE(reason, nullptr);
  EXPECT_TRUE(reason->isVisible());
  EXPECT_TRUE(reason->text().contains(QStringLiteral("暂不可用"))) << reason->text().toStdString();
  // The next slider down still works, and the reason stands between them.
  CustomSlider* head = panel->slider("body", "小头");
  ASSERT_TRUE(head->config().onChanged);
  // The widgets may have different parents, so their positions are mapped to the panel before
  // comparing; y grows downwards.
  EXPECT_GT(reason->mapTo(panel.get(), QPoint()).y(), ai->mapTo(panel.get(), QPoint()).y());
  EXPECT_LT(reason->mapTo(panel.get(), QPoint()).y(), head->mapTo(panel.get(), QPoint()).y());
  panel->scrollArea()->ensureWidgetVisible(ai);
  QWidget* track = reinterpret_cast<QWidget*>(ai->track());
  const int y = track->height() / 2;
  QTest::mousePress(track, Qt::LeftButton, {}, QPoint(10, y));
  for (int x = 30; x <= 150; x += 20) QTest::mouseMove(track, QPoint(x, y));
  QTest::mouseRelease(track, Qt::LeftButton, {}, QPoint(150, y));
  EXPECT_TRUE(changes.isEmpty());
  // The release on a locked slider must not count as the end of a gesture either.
  EXPECT_EQ(commits, 0);
  EXPECT_EQ(shown().aiBodyReshaping(), 0.0);
}

TEST_F(PanelFixture, LinkedPairsMoveTogetherUnlinkedApart) {
  tapHeader("hair");
  LeftRightBidirectionalSlider* volume = panel->pair("hair", "发量调整");
  ASSERT_NE(volume, nullptr);
  EXPECT_TRUE(volume->linkButton()->isLinked());
  // The pair starts linked, so moving the left side writes 0.4 to both.
  volume->leftSlider()->config().onChanged(0.4);
  EXPECT_DOUBLE_EQ(shown().hairVolumeLeft(), 0.4);
  EXPECT_DOUBLE_EQ(shown().hairVolumeRight(), 0.4);

  QTest::mouseClick(volume->linkButton(), Qt::LeftButton);  // unlink: right takes left
  EXPECT_FALSE(shown().hairVolumeLinked());
  EXPECT_FALSE(volume->linkButton()->isLinked());
  EXPECT_EQ(commits, 0);  // the link button ends no gesture
  volume->rightSlider()->config().onChanged(-0.2);
  EXPECT_DOUBLE_EQ(shown().hairVolumeLeft(), 0.4);
  EXPECT_DOUBLE_EQ(shown().hairVolumeRight(), -0.2);

  QTest::mouseClick(volume->linkButton(), Qt::LeftButton);  // linking copies nothing
  EXPECT_TRUE(shown().hairVolumeLinked());
  EXPECT_DOUBLE_EQ(shown().hairVolumeLeft(), 0.4);
  EXPECT_DOUBLE_EQ(shown().hairVolumeRight(), -0.2);
  // Linking left the sides at 0.4 and -0.2. The next move, from either side, is what makes them
  // equal: both become 0.1.
  volume->rightSlider()->config().onChanged(0.1);
  EXPECT_DOUBLE_EQ(shown().hairVolumeLeft(), 0.1);
  EXPECT_DOUBLE_EQ(shown().hairVolumeRight(), 0.1);

  // The eyes tab: linked sets both, unlinked only the moved side.
  tapTab(PrFaceAdjustTab::eyes);
  panel->pair("face", "大小")->leftSlider()->config().onChanged(0.5);
  EXPECT_DOUBLE_EQ(shown().eyeSizeLeft(), 0.5);
  EXPECT_DOUBLE_EQ(shown().eyeSizeRight(), 0.5);
  // Here the link is cut by a new state from the page and not by the button; the pair has to
  // follow the state it is shown.
  panel->setView(shown().copyWith(PrAdjustEdit().eyeSizeLinked(false)), false);
  panel->pair("face", "大小")->leftSlider()->config().onChanged(-0.3);
  EXPECT_DOUBLE_EQ(shown().eyeSizeLeft(), -0.3);
  EXPECT_DOUBLE_EQ(shown().eyeSizeRight(), 0.5);
}

TEST_F(PanelFixture, FaceTabsShowOneGroupAndChangeNoValue) {
  const QList<QPair<PrFaceAdjustTab, QStringList>> groups{
      {PrFaceAdjustTab::eyebrows, {"粗细", "眉距", "倾斜", "形状", "位置"}},
      {PrFaceAdjustTab::eyes, {"大小", "眼距", "倾斜", "位置"}},
      {PrFaceAdjustTab::nose, {"大小", "鼻高", "左右", "鼻梁", "鼻翼", "鼻尖"}},
      {PrFaceAdjustTab::mouth, {"大小", "嘴宽", "上下", "左右", "倾斜"}},
  };
  PrFaceTabBar* bar = panel->faceTabBar();
  ASSERT_NE(bar, nullptr);
  QStringList labels;
  for (PrFaceTab* t : bar->tabs()) labels << t->label();
  EXPECT_EQ(labels, (QStringList{"脸型", "眉毛", "眼睛", "鼻子", "嘴巴"}));
  EXPECT_EQ(bar->tabAt(PrFaceAdjustTab::faceShape)->textColor(), QColor(255, 255, 255, 204));
  EXPECT_EQ(bar->tabAt(PrFaceAdjustTab::eyes)->borderColor(), QColor(Qt::transparent));
  // Slimming runs one way from 0, while face width goes both ways from -1.
  EXPECT_EQ(panel->slider("face", "瘦脸")->config().min, 0.0);
  EXPECT_EQ(panel->slider("face", "脸宽")->config().min, -1.0);
  for (const auto& [tab, rows] : groups) {
    tapTab(tab);
    EXPECT_EQ(panel->faceTab(), tab);
    // The comparison covers the order of the rows as well as their labels.
    EXPECT_EQ(panel->rowLabels("face"), rows);
    EXPECT_TRUE(bar->tabAt(tab)->isSelected());
  }
  EXPECT_TRUE(changes.isEmpty());

  tapTab(PrFaceAdjustTab::nose);
  // The nose and mouth tabs both have a slider with this label, so the selected tab decides which
  // field is written.
  panel->slider("face", "大小")->config().onChanged(0.7);
  EXPECT_DOUBLE_EQ(shown().noseSizeAdjust(), 0.7);
  tapTab(PrFaceAdjustTab::mouth);
  panel->slider("face", "大小")->config().onChanged(-0.6);
  EXPECT_DOUBLE_EQ(shown().mouthSizeAdjust(), -0.6);
  EXPECT_DOUBLE_EQ(shown().noseSizeAdjust(), 0.7);

  // A face reset keeps the tab; closing and opening the section too.
  QTest::mouseClick(panel->header("face")->resetButton(), Qt::LeftButton);
  // The mouth tab is showing, but the reset covers the whole face group, including the nose size
  // set to 0.7 above.
  EXPECT_TRUE(shown().isFaceDefault());
  EXPECT_EQ(panel->faceTab(), PrFaceAdjustTab::mouth);
  tapHeader("face");
  // The tab bar goes away with the closed section. The selected tab therefore has to be kept by
  // the panel, and the bar must be fetched again after reopening.
  EXPECT_EQ(panel->faceTabBar(), nullptr);
  tapHeader("face");
  EXPECT_EQ(panel->faceTab(), PrFaceAdjustTab::mouth);
  EXPECT_TRUE(panel->faceTabBar()->tabAt(PrFaceAdjustTab::mouth)->isSelected());
}

TEST_F(PanelFixture, DisabledPanelStillOpensSectionsButChangesNothing) {
  // Starts from changed values so that there is something to refuse: the skin header has a reset
  // button to click, and the hair pair is unlinked.
  make(PrAdjustState().copyWith(PrAdjustEdit().retouchDegree(0.4).hairVolumeLinked(false)), true);
  tapHeader("hair");
  EXPECT_TRUE(panel->expanded().value("hair"));
  EXPECT_FALSE(panel->slider("skin", "磨皮匀肤")->isEnabledSlider());
  EXPECT_DOUBLE_EQ(panel->slider("skin", "磨皮匀肤")->config().value, 0.4);  // still shows its value
  LeftRightBidirectionalSlider* volume = panel->pair("hair", "发量调整");
  EXPECT_FALSE(volume->leftSlider()->isEnabledSlider());
  QTest::mouseClick(volume->linkButton(), Qt::LeftButton);
  // Being disabled does not hide the button; the click on it just has no effect.
  ASSERT_TRUE(panel->header("skin")->resetButton()->isVisible());
  QTest::mouseClick(panel->header("skin")->resetButton(), Qt::LeftButton);
  tapTab(PrFaceAdjustTab::nose);
  EXPECT_EQ(panel->faceTab(), PrFaceAdjustTab::faceShape);
  EXPECT_EQ(panel->faceTabBar()->tabAt(PrFaceAdjustTab::nose)->cursor().shape(), Qt::ArrowCursor);
  EXPECT_TRUE(changes.isEmpty());
  EXPECT_EQ(commits, 0);

  // Enabled again by the page's next redraw.
  disabled_ = false;
  // state() returns a reference to the panel's own member, so setView has to work when its
  // argument is the state it already holds.
  panel->setView(panel->state(), false);
  EXPECT_TRUE(panel->slider("skin", "磨皮匀肤")->isEnabledSlider());
  tapTab(PrFaceAdjustTab::nose);
  EXPECT_EQ(panel->faceTab(), PrFaceAdjustTab::nose);
}

TEST_F(PanelFixture, HoverShowsTheScrollbarThumb) {
  QEvent leave(QEvent::Leave);
  // The window may have opened under the pointer, so the test first brings the panel to a known
  // state: not hovered, thumb hidden.
  QCoreApplication::sendEvent(panel->scrollArea(), &leave);
  ASSERT_TRUE(QTest::qWaitFor([&] { return !panel->isScrollbarShown(); }, 10000));
  QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
  QCoreApplication::sendEvent(panel->scrollArea(), &enter);
  EXPECT_TRUE(panel->isHovering());
  EXPECT_TRUE(panel->isScrollbarShown());
  QCoreApplication::sendEvent(panel->scrollArea(), &leave);
  // Hovering ends at once, but the thumb stays for a while; the two are separate states and only
  // the second needs a wait.
  EXPECT_FALSE(panel->isHovering());
  EXPECT_TRUE(panel->isScrollbarShown());  // fades after a delay
  EXPECT_TRUE(QTest::qWaitFor([&] { return !panel->isScrollbarShown(); }, 10000));
}

}  // namespace
}  // namespace zv
