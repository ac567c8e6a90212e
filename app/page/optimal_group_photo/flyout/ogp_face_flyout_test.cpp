// The face flyout on a real detail controller over a temporary database,
// with scripted engine crops: what it opens with, the value fields, the
// locks, picking and applying, the AI-edit question, the restore and the
// file names.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>

#include "data/optimal_group_photo/ogp_ai_inpaint_repository.h"
#include "ogp_flyout_fixture.h"
#include "page/component/dialog/dialog_route.h"
#include "page/component/feedback/info_bar_card.h"
#include "page/component/settings/settings_dialog_switch.h"
#include "page/component/slider/custom_slider.h"
#include "page/optimal_group_photo/flyout/ogp_donor_pick_grid.h"
#include "page/optimal_group_photo/flyout/ogp_expression_edit_preview.h"
#include "page/optimal_group_photo/flyout/ogp_expression_edit_sliders.h"
#include "page/optimal_group_photo/flyout/ogp_face_replace_controls.h"
#include "page/optimal_group_photo/flyout/ogp_flyout_pill_bar.h"
#include "page/optimal_group_photo/flyout/ogp_replacement_face_pick_tile.h"
#include "storage/storage_keys.h"

namespace zv::ogp {
namespace {

using testing_support::awaitCondition;
using testing_support::awaitFuture;

// Types `text` into the slider's value field and leaves it.
void ogpTypeInto(CustomSlider* slider, const QString& text) {
  slider->startEditingValue();
  slider->editor()->setText(text);
  slider->applyEditedValue();
}

// The click is sent to the bar itself, at the centre of the option's rectangle, so the bar's own
// hit test picks the pill.
void ogpTapPill(OgpFlyoutPillBar* bar, int index) {
  QTest::mouseClick(bar, Qt::LeftButton, {}, bar->optionRect(index).center());
}

// Two quick taps on the track: the slider's reset.
void ogpDoubleTapTrack(CustomSlider* slider) {
  QWidget* track = reinterpret_cast<QWidget*>(slider->track());
  // A third of the way along is none of the reset values the tests expect (0 or 20 for sharpness,
  // 2.3 for the range), so a tap that just moved the slider would not pass for a reset.
  QTest::mouseClick(track, Qt::LeftButton, {}, QPoint(track->width() / 3, track->height() / 2));
  QTest::mouseClick(track, Qt::LeftButton, {}, QPoint(track->width() / 3, track->height() / 2));
}

// Gives "title/content" for the cards found anywhere below the window, so a test can look for both
// texts with one string.
QStringList ogpShownBars(QWidget* window) {
  QStringList out;
  for (InfoBarCard* card : window->findChildren<InfoBarCard*>()) out << card->title() + QLatin1Char('/') + card->content();
  return out;
}

// Uses the page, controller, database, target face and donor face of the fixture and adds the one
// record that makes the flyout ask before it applies or restores.
class OgpFaceFlyoutTest : public testing::OgpFlyoutFixture {
 protected:
  // An AI region edit of the photo whose selection crosses the target face.
  qint64 addAiEditOverTheFace() {
    // Returns the new row's id, so a test can check that this very edit was removed. Crop and
    // selection are the same square, from 100 to 140 on both axes.
    return sql([&](SqliteConnection& conn) {
      OgpAiInpaintInsert in;
      in.projectId = project_.id;
      in.imageId = photo_;
      in.blendSeq = 1;
      in.crop.cropLeft = 100, in.crop.cropTop = 100, in.crop.cropWidth = 40, in.crop.cropHeight = 40;
      in.crop.selectionLeft = 100, in.crop.selectionTop = 100, in.crop.selectionWidth = 40;
      in.crop.selectionHeight = 40;
      in.patchBytes = QByteArray("patch");
      in.projectFolder = project_.path;
      return OgpAiInpaintEditRepository::insert(conn, in);
    });
  }
};

TEST_F(OgpFaceFlyoutTest, OpensWithTheStoredSettingsOrTheDefaults) {
  struct Case {
    const char* name;
    std::optional<OgpReplacementWeights> stored;
    int expressionTab, fusionTab;
    int width;
    bool restoreShown;
  };
  OgpReplacementWeights edit;
  edit.fusionMode = 2;
  edit.faceSharpenAmount = 0.4;
  edit.expressionControlsJson = QStringLiteral(R"({"smile":0.5,"aaa":12,"crop_factor":2.5})");
  OgpReplacementWeights direct;
  direct.fusionMode = 1;
  direct.replaceEyesOnly = true;
  direct.identityEnhance = false;
  direct.faceSharpenAmount = 0.35;
  const Case cases[] = {
      {"no replacement", std::nullopt, 0, 0, OgpFaceFlyout::kDonorViewWidth, false},
      {"stored expression edit", edit, 1, 0, OgpFaceFlyout::kEditViewWidth, true},
      {"stored direct eyes-only replacement", direct, 0, 1, OgpFaceFlyout::kDonorViewWidth, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The cases share one database, so the row of the previous case has to go first.
    exec(QStringLiteral("DELETE FROM ogp_face_replacements"));
    // An expression edit reworks the face's own pixels and is stored with the target as its
    // source; a replacement has the donor there.
    if (c.stored) storeReplacement(c.stored->fusionMode == 2 ? targetId_ : donorId_, *c.stored);
    // The controller of the previous case is dropped, so nothing it had loaded carries over into
    // this opening.
    controller_.reset();
    OgpFaceFlyout* flyout = openFlyout();
    ASSERT_NE(flyout, nullptr);
    EXPECT_TRUE(flyout->isVisible());
    EXPECT_EQ(flyout->width(), c.width);
    EXPECT_EQ(flyout->expressionPills()->selected(), c.expressionTab);
    EXPECT_EQ(flyout->restoreButton() != nullptr, c.restoreShown);
    // Whatever was stored, an opening without a change has nothing to confirm.
    EXPECT_FALSE(flyout->confirmButton()->isEnabled());
    OgpFaceReplaceControls* controls = flyout->replaceControls();
    if (c.expressionTab == 0) {
      EXPECT_EQ(controls->pillBar()->selected(), c.fusionTab);
      EXPECT_TRUE(controls->sharpnessSlider()->isVisible());
    }
    if (!c.stored) {
      // The fields show weights as percentages but the crop scale as it is: sharpness 0.2 reads 20
      // and follow 1.0 reads 100, while the range 2.3 stays 2.3.
      EXPECT_EQ(controls->rangeSlider()->valueText(), QStringLiteral("2.3"));
      EXPECT_EQ(controls->sharpnessSlider()->valueText(), QStringLiteral("20"));
      EXPECT_EQ(controls->followSlider()->valueText(), QStringLiteral("100"));
      EXPECT_EQ(controls->eyeSlider()->valueText(), QStringLiteral("0"));
      EXPECT_EQ(controls->lipSlider()->valueText(), QStringLiteral("0"));
      EXPECT_TRUE(controls->identityCheck()->isChecked());
      for (CustomSlider* s : {controls->followSlider(), controls->eyeSlider(), controls->lipSlider()})
        EXPECT_FALSE(s->isEnabledSlider()) << "locked while identity enhancement is on";
      // The range is not part of the identity lock, so it can be moved while the three rows above
      // cannot.
      EXPECT_TRUE(controls->rangeSlider()->isEnabledSlider());
      ASSERT_NE(flyout->donorGrid(), nullptr);
      for (OgpReplacementFacePickTile* tile : flyout->donorGrid()->tiles()) EXPECT_FALSE(tile->isSelected());
    } else if (c.expressionTab == 1) {
      OgpExpressionEditSliders* sliders = flyout->expressionSliders();
      ASSERT_TRUE(sliders->isVisible());
      // The number of decimals depends on the control: two for smile, none for aaa, one for the
      // crop factor and for blink, which is missing from the stored text and shows its default.
      EXPECT_EQ(sliders->sliderFor(QStringLiteral("smile"))->valueText(), QStringLiteral("0.50"));
      EXPECT_EQ(sliders->sliderFor(QStringLiteral("aaa"))->valueText(), QStringLiteral("12"));
      EXPECT_EQ(sliders->sliderFor(QStringLiteral("crop_factor"))->valueText(), QStringLiteral("2.5"));
      EXPECT_EQ(sliders->sliderFor(QStringLiteral("blink"))->valueText(), QStringLiteral("0.0"));
      EXPECT_EQ(sliders->sliderFor(QLatin1String(OgpExpressionEditSliders::kSharpnessKey))->valueText(),
                QStringLiteral("40"));
      ASSERT_NE(flyout->expressionPreview(), nullptr);
      EXPECT_EQ(flyout->expressionPreview()->width(), 374);
      // The preview's name carries the id of the face it was opened for.
      EXPECT_EQ(flyout->expressionPreview()->objectName(), QStringLiteral("expr_preview_%1").arg(targetId_));
    } else {
      EXPECT_TRUE(controls->eyesOnlyRadio()->isChecked());
      EXPECT_FALSE(controls->fullFaceRadio()->isChecked());
      EXPECT_TRUE(controls->directNote()->isVisible());
      // The direct view hides the weight rows instead of locking them.
      EXPECT_FALSE(controls->followSlider()->isVisible());
      EXPECT_EQ(controls->sharpnessSlider()->valueText(), QStringLiteral("35"));
      ASSERT_NE(flyout->donorGrid()->tileFor(donorId_), nullptr);
      // The stored source face decides which tile is marked at opening.
      EXPECT_TRUE(flyout->donorGrid()->tileFor(donorId_)->isSelected());
      EXPECT_EQ(flyout->donorGrid()->tileFor(donorId_)->frameColor(), QColor(0x00, 0xE6, 0x4B));
    }
    // Lets the closed flyout finish before the next case opens one on the same page.
    flyout->close();
    testing_support::processPendingEvents();
  }
}

TEST_F(OgpFaceFlyoutTest, ValueFieldsReadTypedNumbersClampedAndIgnoreLetters) {
  OgpReplacementWeights direct;
  direct.fusionMode = 1;
  storeReplacement(donorId_, direct);
  OgpFaceFlyout* flyout = openFlyout();
  ASSERT_NE(flyout, nullptr);
  // Leaving the direct tab turns identity enhancement on and so locks the weight rows; the cases
  // below use sharpness and range, which stay free.
  ogpTapPill(flyout->replaceControls()->pillBar(), 0);  // the smart view has every replacement slider
  OgpFaceReplaceControls* controls = flyout->replaceControls();
  struct Case {
    const char* typed;
    CustomSlider* slider;
    std::function<double()> read;
    double expected;
  };
  const auto sharpness = [flyout] { return flyout->state().values().faceSharpness; };
  const auto range = [flyout] { return flyout->state().values().replaceRange; };
  // The order matters, as a rejected text keeps the value before it: "abc" leaves the 1.0 that
  // "250" was cut to, and "x2" leaves 2.04. Sharpness is typed as a percentage, so 35 gives 0.35;
  // the range is typed directly and held to 1.5..2.8.
  const Case cases[] = {
      {"35", controls->sharpnessSlider(), sharpness, 0.35},
      {"250", controls->sharpnessSlider(), sharpness, 1.0},
      {"abc", controls->sharpnessSlider(), sharpness, 1.0},
      {"-4", controls->sharpnessSlider(), sharpness, 0.0},
      {"3", controls->rangeSlider(), range, 2.8},
      {"1", controls->rangeSlider(), range, 1.5},
      {"2.04", controls->rangeSlider(), range, 2.04},
      {"x2", controls->rangeSlider(), range, 2.04},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    ogpTypeInto(c.slider, QString::fromLatin1(c.typed));
    EXPECT_NEAR(c.read(), c.expected, 1e-12);
  }
  // The state keeps the typed 2.04 although the field shows 2.0; the rounded text must not be
  // written back.
  EXPECT_EQ(controls->rangeSlider()->valueText(), QStringLiteral("2.0")) << "one decimal shown";

  ogpTapPill(flyout->expressionPills(), 1);
  OgpExpressionEditSliders* sliders = flyout->expressionSliders();
  struct ExprCase {
    const char* key;
    const char* typed;
    double expected;
    const char* shown;
  };
  // Here too the second smile row relies on the first, keeping 0.5 when letters are typed. Numbers
  // beyond a control's limits stop there: 150 becomes 120 and -41 becomes -40.
  const ExprCase exprCases[] = {
      {"aaa", "150", 120, "120"},          {"wink_left", "-5", 0, "0.0"}, {"smile", "0.5", 0.5, "0.50"},
      {"smile", "smile", 0.5, "0.50"},     {"eyebrow", "-41", -40, "-40.0"},
      {"crop_factor", "9", 2.8, "2.8"},    {"face_sharpness", "35", 0.35, "35"},
  };
  for (const ExprCase& c : exprCases) {
    SCOPED_TRACE(std::string(c.key) + " " + c.typed);
    CustomSlider* slider = sliders->sliderFor(QString::fromLatin1(c.key));
    ASSERT_NE(slider, nullptr);
    ogpTypeInto(slider, QString::fromLatin1(c.typed));
    // Sharpness has a row among the editor's sliders but is kept beside the controls, so it is
    // read from the state directly.
    const double value = QLatin1String(c.key) == QLatin1String("face_sharpness")
                             ? flyout->state().values().faceSharpness
                             : readExpressionControlValue(flyout->state().values().controls, QString::fromLatin1(c.key));
    // The controls are floats, so they cannot be compared as closely as the double values above.
    EXPECT_NEAR(value, c.expected, 1e-6);
    EXPECT_EQ(slider->valueText(), QString::fromLatin1(c.shown));
  }
}

TEST_F(OgpFaceFlyoutTest, DoubleTapResetsSharpnessToZeroInTheReplacementViewsAndTo20InTheEditor) {
  OgpFaceFlyout* flyout = openFlyout();
  ASSERT_NE(flyout, nullptr);
  CustomSlider* replaceSharpness = flyout->replaceControls()->sharpnessSlider();
  // The flyout opens at 0.2, so 0 can come from nothing but the taps.
  ogpDoubleTapTrack(replaceSharpness);
  EXPECT_DOUBLE_EQ(flyout->state().values().faceSharpness, 0.0);
  ogpDoubleTapTrack(flyout->replaceControls()->rangeSlider());
  EXPECT_NEAR(flyout->state().values().replaceRange, 2.3, 1e-9);

  ogpTapPill(flyout->expressionPills(), 1);
  OgpExpressionEditSliders* sliders = flyout->expressionSliders();
  ogpDoubleTapTrack(sliders->sliderFor(QLatin1String(OgpExpressionEditSliders::kSharpnessKey)));
  // Sharpness is one value shared by both views. It was left at 0 above, so 0.2 here shows that
  // the editor has a reset value of its own.
  EXPECT_DOUBLE_EQ(flyout->state().values().faceSharpness, 0.2);
  ogpDoubleTapTrack(sliders->sliderFor(QStringLiteral("crop_factor")));
  EXPECT_FLOAT_EQ(flyout->state().values().controls.cropFactor, 2.3f);
  ogpDoubleTapTrack(sliders->sliderFor(QStringLiteral("eyebrow")));
  EXPECT_FLOAT_EQ(flyout->state().values().controls.eyebrow, 0.0f);
}

TEST_F(OgpFaceFlyoutTest, LockedRowsShowTheHintUntilIdentityEnhancementIsOff) {
  OgpFaceFlyout* flyout = openFlyout();
  ASSERT_NE(flyout, nullptr);
  OgpFaceReplaceControls* controls = flyout->replaceControls();
  // Without a stored row the flyout opens in the smart view with identity enhancement on, which is
  // the state that locks this row.
  ogpTypeInto(controls->followSlider(), QStringLiteral("30"));
  EXPECT_DOUBLE_EQ(flyout->state().values().expressionFollow, 1.0) << "typing into a locked row changes nothing";
  EXPECT_TRUE(ogpShownBars(page_.get()).contains(QStringLiteral("提示/关闭人脸一致性增强时才可调节")));

  // Clicks the row and not the check box, which is tested on its own further down.
  QTest::mouseClick(controls->identityRow(), Qt::LeftButton, {}, QPoint(120, 8));
  EXPECT_FALSE(flyout->state().values().identityEnhance) << "a tap anywhere on the row toggles";
  EXPECT_TRUE(controls->followSlider()->isEnabledSlider());
  ogpTypeInto(controls->eyeSlider(), QStringLiteral("30"));
  EXPECT_DOUBLE_EQ(flyout->state().values().eyeEnhance, 0.3);
  // Switching it back on through the box must lock the rows again at once, without reopening.
  controls->identityCheck()->click();
  EXPECT_TRUE(flyout->state().values().identityEnhance);
  EXPECT_FALSE(controls->lipSlider()->isEnabledSlider());
}

TEST_F(OgpFaceFlyoutTest, PickingADonorAndConfirmingStoresTheReplacementAndCloses) {
  OgpFaceFlyout* flyout = openFlyout();
  ASSERT_NE(flyout, nullptr);
  // Confirming closes the flyout and may delete it, so from then on it is reached through a
  // QPointer, which turns null with the object.
  QPointer<OgpFaceFlyout> alive(flyout);
  OgpReplacementFacePickTile* tile = flyout->donorGrid()->tileFor(donorId_);
  ASSERT_NE(tile, nullptr);
  QTest::mouseClick(tile, Qt::LeftButton, {}, QPoint(46, 46));
  EXPECT_TRUE(tile->isSelected());
  // The count includes the warm-up of the target at opening, so picking the donor brings it from 1
  // to 2.
  EXPECT_TRUE(awaitCondition([&] { return previews_->warmups == 2; }, "the target warmed at opening, then the donor"));
  EXPECT_TRUE(flyout->confirmButton()->isEnabled());
  // The eyes-only choice belongs to the direct view, so that tab is taken first. The picked donor
  // stays set across the change.
  ogpTapPill(flyout->replaceControls()->pillBar(), 1);
  flyout->replaceControls()->eyesOnlyRadio()->click();
  ogpTypeInto(flyout->replaceControls()->sharpnessSlider(), QStringLiteral("45"));

  flyout->confirmButton()->click();
  // Applying runs asynchronously after the click, so the closing of the flyout is awaited before
  // the database is read.
  ASSERT_TRUE(awaitCondition([&] { return !alive || !alive->isVisible(); }, "flyout closed"));
  const auto pair = storedPair();
  ASSERT_TRUE(pair);
  EXPECT_EQ(pair->sourceFaceId, donorId_);
  EXPECT_EQ(pair->weights.fusionMode, 1);
  EXPECT_TRUE(pair->weights.replaceEyesOnly);
  // The working copy still has identity enhancement on, since going from smart to direct keeps it;
  // the stored row must have it off all the same.
  EXPECT_FALSE(pair->weights.identityEnhance) << "never with a direct replacement";
  EXPECT_NEAR(pair->weights.faceSharpenAmount, 0.45, 1e-9);
  // One entry means that the photo was regenerated once and no other photo was touched.
  EXPECT_EQ(regenerated_, QList<qint64>{photo_});
  EXPECT_TRUE(notices_.contains(OgpNotice{OgpNotice::Severity::success, QStringLiteral("完成"), QStringLiteral("已替换人脸")}));
  // The barrier goes once the closed flyout's flow resumes, a turn or more later on a busy machine.
  EXPECT_TRUE(awaitCondition([&] { return page_->findChild<QWidget*>(QStringLiteral("ogpFaceFlyoutBarrier")) == nullptr; },
                             "the barrier goes with the flyout"));
}

TEST_F(OgpFaceFlyoutTest, ASmartReplacementOverAnAiEditAsksFirstAndCancelKeepsEverything) {
  const qint64 overFace = addAiEditOverTheFace();
  OgpFaceFlyout* flyout = openFlyout();
  ASSERT_NE(flyout, nullptr);
  QPointer<OgpFaceFlyout> alive(flyout);
  QTest::mouseClick(flyout->donorGrid()->tileFor(donorId_), Qt::LeftButton, {}, QPoint(46, 46));

  // Cancelling comes first because it leaves the flyout open with the donor picked, and the second
  // round confirms that same state. The other way round there would be no flyout left to cancel.
  for (const bool confirm : {false, true}) {
    SCOPED_TRACE(confirm ? "confirmed" : "cancelled");
    // The commit stays pending while the question is open, so its future can be awaited only after
    // the dialog was answered.
    const QFuture<void> committing = flyout->commitFlyout();
    ASSERT_TRUE(awaitCondition([&] { return !DialogRoute::openRoutes(page_.get()).isEmpty(); }, "the question"));
    DialogRoute* route = DialogRoute::openRoutes(page_.get()).last();
    EXPECT_TRUE(route->findChildren<QLabel*>().size() > 0);
    bool titled = false;
    // The dialog's labels are searched for the title text, so the check does not depend on their
    // order.
    for (QLabel* l : route->findChildren<QLabel*>()) titled = titled || l->text() == QStringLiteral("确认确定");
    EXPECT_TRUE(titled);
    if (confirm) {
      QTest::keyClick(route, Qt::Key_Return);
    } else {
      route->findChild<QPushButton*>(QStringLiteral("confirmCancel"))->click();
    }
    ASSERT_TRUE(awaitFuture(committing));
    // Cancelling must leave all three untouched: the picked donor in the flyout, the absent
    // replacement, and the AI edit in the database.
    if (!confirm) {
      EXPECT_TRUE(alive && alive->isVisible()) << "the flyout stays open with its values";
      EXPECT_EQ(alive->state().values().sourceFaceId, donorId_);
      EXPECT_FALSE(storedPair());
      EXPECT_EQ(value(QStringLiteral("SELECT COUNT(*) FROM ogp_ai_inpaint_edits")).toInt(), 1);
    }
  }
  testing_support::processPendingEvents();
  EXPECT_FALSE(alive && alive->isVisible());
  ASSERT_TRUE(storedPair());
  // Confirming removes the AI edit that crossed the face along with storing the replacement.
  EXPECT_EQ(value(QStringLiteral("SELECT COUNT(*) FROM ogp_ai_inpaint_edits WHERE id = ?"), {overFace}).toInt(), 0);
}

TEST_F(OgpFaceFlyoutTest, AStoredEditShownAsDonorViewIsDirtyButItsOwnFaceIsNoDonor) {
  OgpReplacementWeights edit;
  edit.fusionMode = 2;
  // The target is its own source here, as it is for a stored expression edit.
  storeReplacement(targetId_, edit);
  OgpFaceFlyout* flyout = openFlyout();
  ASSERT_NE(flyout, nullptr);
  EXPECT_FALSE(flyout->confirmButton()->isEnabled());
  ogpTapPill(flyout->expressionPills(), 0);
  EXPECT_EQ(flyout->expressionPreview(), nullptr) << "the preview goes with the editor";
  // The smart tab (0) differs from the stored mode 2, and a source face is set, so the state's
  // rule allows confirming.
  EXPECT_TRUE(flyout->confirmButton()->isEnabled());
  // The commit itself has to notice that the source is the target face: it ends without a notice,
  // a change or a closed flyout.
  ASSERT_TRUE(awaitFuture(flyout->commitFlyout()));
  EXPECT_TRUE(flyout->isVisible());
  EXPECT_TRUE(notices_.isEmpty());
  EXPECT_EQ(storedPair()->weights.fusionMode, 2) << "nothing applied";
}

TEST_F(OgpFaceFlyoutTest, TheWiderEditorOfAFaceAtTheRightEdgeStaysInsideTheWindow) {
  const OgpFaceModel target = faceOn(photo_, targetId_);
  // A tap 10 pixels from the right edge leaves no room to the right, so the flyout has to move
  // left to fit.
  ASSERT_TRUE(awaitFuture(openOgpFaceFlyout(page_.get(), &controller(), target,
                                            page_->mapToGlobal(QPoint(page_->width() - 10, 40)))));
  OgpFaceFlyout* flyout = page_->findChild<OgpFaceFlyout*>();
  ASSERT_NE(flyout, nullptr);
  QWidget* window = page_->window();
  const auto inside = [&] {
    // The flyout's corner is mapped into window coordinates first, as its own position is relative
    // to its parent.
    const QRect shown(flyout->mapTo(window, QPoint(0, 0)), flyout->size());
    return window->rect().contains(shown);
  };
  EXPECT_TRUE(inside());
  ogpTapPill(flyout->expressionPills(), 1);
  // Runs the layout work that the change of view may have posted, so the final position is
  // measured.
  QCoreApplication::processEvents();
  EXPECT_EQ(flyout->width(), OgpFaceFlyout::kEditViewWidth);
  EXPECT_TRUE(inside()) << "the editor at " << flyout->mapTo(window, QPoint(0, 0)).x() << ", " << flyout->width()
                        << " wide, in a window " << window->width() << " wide";
}

TEST_F(OgpFaceFlyoutTest, TheEditorAppliesTheControlsAndSharpness) {
  OgpFaceFlyout* flyout = openFlyout();
  ASSERT_NE(flyout, nullptr);
  QPointer<OgpFaceFlyout> alive(flyout);
  ogpTapPill(flyout->expressionPills(), 1);
  // Changing to the editor alone is no edit: its controls and sharpness still equal their
  // baselines.
  EXPECT_FALSE(flyout->confirmButton()->isEnabled());
  // No donor is picked in this test; the editor can be confirmed without one.
  ogpTypeInto(flyout->expressionSliders()->sliderFor(QStringLiteral("smile")), QStringLiteral("0.8"));
  ogpTypeInto(flyout->expressionSliders()->sliderFor(QStringLiteral("blink")), QStringLiteral("-3"));
  ASSERT_TRUE(flyout->confirmButton()->isEnabled());
  flyout->confirmButton()->click();
  ASSERT_TRUE(awaitCondition([&] { return !alive || !alive->isVisible(); }, "flyout closed"));
  const auto pair = storedPair();
  ASSERT_TRUE(pair);
  EXPECT_EQ(pair->weights.fusionMode, 2);
  // The edited face is stored as its own source, which is how an expression edit differs from a
  // replacement by a donor.
  EXPECT_EQ(pair->sourceFaceId, targetId_);
  // Reading the stored text back with the parser used at opening checks the whole way there and
  // back.
  const OgpExpressionControls stored = parseExprControls(pair->weights.expressionControlsJson);
  EXPECT_FLOAT_EQ(stored.smile, 0.8f);
  EXPECT_FLOAT_EQ(stored.blink, -3.0f);
  // Sharpness was not touched, yet it is stored with the controls at its opening value.
  EXPECT_NEAR(pair->weights.faceSharpenAmount, 0.2, 1e-6);
}

TEST_F(OgpFaceFlyoutTest, RestoreClosesTheFlyoutAndRemovesTheReplacement) {
  storeReplacement(donorId_, OgpReplacementWeights{});
  OgpFaceFlyout* flyout = openFlyout();
  ASSERT_NE(flyout, nullptr);
  QPointer<OgpFaceFlyout> alive(flyout);
  ASSERT_NE(flyout->restoreButton(), nullptr);
  flyout->restoreButton()->click();
  // Checked without waiting: the flyout closes within the click, while the removal goes on
  // afterwards.
  EXPECT_FALSE(alive && alive->isVisible());
  ASSERT_TRUE(awaitCondition([&] { return !storedPair(); }, "replacement removed"));
  // The controller's own map is awaited separately from the database row, since the two need not
  // change in the same turn.
  ASSERT_TRUE(awaitCondition([&] { return !controller().hasReplacementForFace(targetId_); }, "map entry removed"));
  EXPECT_TRUE(awaitCondition(
      [&] { return notices_.contains(OgpNotice{OgpNotice::Severity::success, QStringLiteral("完成"), QStringLiteral("已还原")}); },
      "the restore's own notice"));
}

TEST_F(OgpFaceFlyoutTest, RestoringAFaceUnderAnAiEditAsksAndRemovesBoth) {
  storeReplacement(donorId_, OgpReplacementWeights{});
  const qint64 overFace = addAiEditOverTheFace();
  // The edit is added before the opening, so the controller meets it already stored.
  OgpFaceFlyout* flyout = openFlyout();
  ASSERT_NE(flyout, nullptr);
  ASSERT_NE(flyout->restoreButton(), nullptr);
  flyout->restoreButton()->click();
  ASSERT_TRUE(awaitCondition([&] { return !DialogRoute::openRoutes(page_.get()).isEmpty(); }, "the question"));
  DialogRoute* route = DialogRoute::openRoutes(page_.get()).last();
  QStringList texts;
  for (QLabel* l : route->findChildren<QLabel*>()) texts << l->text();
  EXPECT_TRUE(texts.contains(QStringLiteral("确认还原")));
  // While the question is open the replacement must still be there, so that a cancel has nothing
  // to bring back.
  EXPECT_TRUE(storedPair()) << "nothing restored before the answer";
  QTest::keyClick(route, Qt::Key_Return);
  // The replacement and the AI edit are two records, so the removal of both is awaited.
  ASSERT_TRUE(awaitCondition([&] { return !storedPair(); }, "replacement removed"));
  ASSERT_TRUE(awaitCondition(
      [&] { return value(QStringLiteral("SELECT COUNT(*) FROM ogp_ai_inpaint_edits WHERE id = ?"), {overFace}).toInt() == 0; },
      "AI edit removed"));
  EXPECT_TRUE(awaitCondition(
      [&] { return notices_.contains(OgpNotice{OgpNotice::Severity::success, QStringLiteral("完成"), QStringLiteral("已还原")}); },
      "the restore's own notice"));
}

TEST_F(OgpFaceFlyoutTest, ADonorTileOffersItsPhotoInTheFileManager) {
  OgpFaceFlyout* flyout = openFlyout();
  ASSERT_NE(flyout, nullptr);
  OgpReplacementFacePickTile* tile = flyout->donorGrid()->tileFor(donorId_);
  ASSERT_NE(tile, nullptr);
  QTest::mouseClick(tile, Qt::RightButton, {}, QPoint(46, 46));
  // The click has returned while the menu is still open, so the tile's pointer to it can be
  // inspected here.
  auto* menu = qobject_cast<QMenu*>(tile->openMenu());
  ASSERT_NE(menu, nullptr);
  ASSERT_EQ(menu->actions().size(), 1);
  EXPECT_EQ(menu->actions()[0]->text(), QStringLiteral("打开文件所在位置"));
  EXPECT_FALSE(tile->isSelected()) << "the secondary button picks nothing";
  // An open popup keeps taking the mouse input, so it is closed before the test ends.
  menu->close();
}

TEST_F(OgpFaceFlyoutTest, ATapOnTheBarrierClosesAndDiscardsTheWorkingState) {
  OgpFaceFlyout* flyout = openFlyout();
  ASSERT_NE(flyout, nullptr);
  QPointer<OgpFaceFlyout> alive(flyout);
  // Picks a donor first, so that there is a change to lose.
  QTest::mouseClick(flyout->donorGrid()->tileFor(donorId_), Qt::LeftButton, {}, QPoint(46, 46));
  auto* barrier = page_->findChild<QWidget*>(QStringLiteral("ogpFaceFlyoutBarrier"));
  ASSERT_NE(barrier, nullptr);
  QTest::mouseClick(barrier, Qt::LeftButton, {}, QPoint(page_->width() - 20, page_->height() - 20));
  testing_support::processPendingEvents();
  // Stronger than being hidden: the flyout object is gone after the events have run, and the
  // barrier with it.
  EXPECT_FALSE(alive);
  EXPECT_EQ(page_->findChild<QWidget*>(QStringLiteral("ogpFaceFlyoutBarrier")), nullptr);
  EXPECT_FALSE(storedPair());
  // Had the pick been kept anywhere outside the flyout, the tile would be marked again now.
  OgpFaceFlyout* next = openFlyout();
  ASSERT_NE(next, nullptr);
  EXPECT_FALSE(next->donorGrid()->tileFor(donorId_)->isSelected()) << "a new opening starts from the stored values";
}

TEST_F(OgpFaceFlyoutTest, APageClosedWhileTheCandidatesLoadOpensNoFlyout) {
  const OgpFaceModel target = faceOn(photo_, targetId_);
  const QFuture<void> opening = openOgpFaceFlyout(page_.get(), &controller(), target, QPoint(10, 10));
  // The future is not awaited first, so the page is hidden while the opening is still under way.
  // The opening must check the page again after its loading and then end normally, leaving neither
  // flyout nor barrier.
  page_->hide();
  ASSERT_TRUE(awaitFuture(opening));
  testing_support::processPendingEvents();
  EXPECT_EQ(page_->findChild<OgpFaceFlyout*>(), nullptr);
  EXPECT_EQ(page_->findChild<QWidget*>(QStringLiteral("ogpFaceFlyoutBarrier")), nullptr);
}

TEST_F(OgpFaceFlyoutTest, AFaceWithoutSiblingsShowsTheEmptyHintAndNoNameToggle) {
  // Without a cluster the donor no longer counts as another photo of the same person. This has to
  // happen before the opening, which is when the candidates are loaded.
  exec(QStringLiteral("UPDATE ogp_faces SET cluster_id = NULL WHERE id = ?"), {donorId_});
  OgpFaceFlyout* flyout = openFlyout();
  ASSERT_NE(flyout, nullptr);
  ASSERT_NE(flyout->emptyHint(), nullptr);
  EXPECT_TRUE(flyout->emptyHint()->isVisible());
  // The grid and the name switch are not created at all in this case, so code that uses them has
  // to expect null.
  EXPECT_EQ(flyout->donorGrid(), nullptr);
  EXPECT_EQ(flyout->fileNameSwitch(), nullptr);
  auto* text = flyout->findChild<QLabel*>(QStringLiteral("ogpDonorEmptyText"));
  ASSERT_NE(text, nullptr);
  EXPECT_EQ(text->text(), QStringLiteral("暂无该人脸的其他照片\n建议导入多张同一批人的照片"));
}

TEST_F(OgpFaceFlyoutTest, TheFileNameToggleIsStoredAndSharedByTheNextFlyout) {
  OgpFaceFlyout* flyout = openFlyout();
  ASSERT_NE(flyout, nullptr);
  ASSERT_NE(flyout->fileNameSwitch(), nullptr);
  EXPECT_FALSE(flyout->fileNameSwitch()->isChecked());
  // While the names are off their labels do not exist, and the click below creates them in the
  // open flyout.
  EXPECT_EQ(flyout->findChild<QLabel*>(QStringLiteral("ogpDonorFileName")), nullptr);
  flyout->fileNameSwitch()->click();
  // The choice is written to the app's storage at the click, not when the flyout is confirmed or
  // closed.
  EXPECT_EQ(appStorage().readBool(QLatin1String(storage_keys::kOgpReplacementShowSelfFaceFileNames)), true);
  auto* name = flyout->findChild<QLabel*>(QStringLiteral("ogpDonorFileName"));
  ASSERT_NE(name, nullptr);
  EXPECT_EQ(name->text(), QStringLiteral("IMG_2.jpg"));
  flyout->close();
  testing_support::processPendingEvents();
  OgpFaceFlyout* next = openFlyout();
  ASSERT_NE(next, nullptr);
  // The second flyout starts from the stored choice, although the first was closed without
  // confirming.
  EXPECT_TRUE(next->fileNameSwitch()->isChecked());
}

TEST(OgpReplacementFacePickTile, FileNamesAndTheRevealedPath) {
  struct Case {
    const char* path;
    const char* source;
    const char* name;
    std::optional<QString> reveal;
  };
  // The name is what follows the last separator, and both kinds count on any platform:
  // "mixed\dir/x.png" gives "x.png". The path to reveal is the source path when there is one, so
  // the second case gives the file on D: and not the one on C:. Without either path there is
  // nothing to reveal.
  const Case cases[] = {
      {"/p/a/IMG_1.jpg", "", "IMG_1.jpg", QStringLiteral("/p/a/IMG_1.jpg")},
      {R"(C:\shots\DSC_2.JPG)", R"(D:\in\DSC_2.JPG)", "DSC_2.JPG", QStringLiteral(R"(D:\in\DSC_2.JPG)")},
      {"mixed\\dir/x.png", "", "x.png", QStringLiteral("mixed\\dir/x.png")},
      {"", "", "", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    OgpFaceModel face;
    face.image = OgpImageModel{};
    face.image->path = QString::fromUtf8(c.path);
    face.image->sourcePath = QString::fromUtf8(c.source);
    EXPECT_EQ(OgpReplacementFacePickTile::fileNameOf(face.image->path), QString::fromUtf8(c.name));
    EXPECT_EQ(OgpReplacementFacePickTile::revealPathOf(face), c.reveal);
  }
  EXPECT_EQ(OgpReplacementFacePickTile::revealPathOf(OgpFaceModel{}), std::nullopt) << "no image, no menu";
}

}  // namespace
}  // namespace zv::ogp
