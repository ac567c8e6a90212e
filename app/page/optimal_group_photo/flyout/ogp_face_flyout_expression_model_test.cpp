// The face flyout and the expression edit it applies, on the real engine,
// with the expression set the stand-in serves a user (made from the
// set-up's model tool: it gives every face back) and with the small
// stand-in set whose generator does change the face. Pictures go to
// screenshots/ogp_flyout_expression_model.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QTemporaryDir>

#include "data/optimal_group_photo/ogp_cluster_repository.h"
#include "future_wait.h"
#include "ogp_flyout_fixture.h"
#include "ogp_fusion_photos.h"
#include "page/component/slider/custom_slider.h"
#include "page/optimal_group_photo/flyout/ogp_expression_edit_preview.h"
#include "page/optimal_group_photo/flyout/ogp_expression_edit_sliders.h"
#include "page/optimal_group_photo/flyout/ogp_face_replace_controls.h"
#include "page/optimal_group_photo/flyout/ogp_flyout_pill_bar.h"
#include "page/optimal_group_photo/flyout/ogp_replacement_face_pick_tile.h"
#include "page/optimal_group_photo/flyout/ogp_donor_pick_grid.h"
#include "served_expression_set.h"
#include "service/native/engine_lib.h"
#include "service/native/system_operations.h"

namespace zv::ogp {
namespace {

using testing_support::awaitCondition;
using testing_support::awaitFuture;
using testing_support::awaitResult;

constexpr int kShotW = 2000;
constexpr int kShotH = 1500;
// Upper limit in milliseconds for waits on engine work; a wait ends as soon as its condition
// holds.
constexpr int kEngineMs = 120000;

// Runs the same flyout against two expression sets. Both load under the id "live_portrait", so the
// suite set-up leaves that model out and each test installs its own set before it opens the
// flyout.
class OgpFlyoutExpressionModelTest : public testing::OgpFlyoutFixture {
 protected:
  static void SetUpTestSuite() {
    ASSERT_TRUE(awaitFuture(initEngineLib(QStringLiteral(ZV_BIN_DIR)), 60000));
    ASSERT_TRUE(awaitFuture(loadModel(QStringLiteral("landmark_106"),
                                      testing_support::fusionModelsDir() + QStringLiteral("/landmark_106.onnx"), QString()),
                            60000));
  }
  // The set of the last test is still loaded at this point. The result is dropped, as no test is
  // left that could depend on it.
  static void TearDownTestSuite() { (void)awaitFuture(releaseDeferredModel(QStringLiteral("live_portrait")), 60000); }
  void SetUp() override {
    // Comes first, because the lines below use the project, photo ids and cluster it creates.
    OgpFlyoutFixture::SetUp();
    previews_.reset();  // the engine's own crops and warm-ups
    photoWidth_ = kShotW;
    photoHeight_ = kShotH;
    testing_support::writeFusionPhoto(project_.path + QStringLiteral("/IMG_1.jpg"), kShotW, kShotH,
                                      QColor(170, 120, 90), 1.0f);
    testing_support::writeFusionPhoto(project_.path + QStringLiteral("/IMG_2.jpg"), kShotW, kShotH,
                                      QColor(60, 90, 160), 1.0f, true);
    // Keeps the stored sizes in step with the files just written; the face is centred by the same
    // constants, at (1000, 750).
    exec(QStringLiteral("UPDATE ogp_images SET width = ?, height = ?"), {kShotW, kShotH});
    // Only the two faces inserted below remain, so targetId_ and donorId_ must be set again.
    exec(QStringLiteral("DELETE FROM ogp_faces"));
    const bridge::FaceDetection face = testing_support::fusionFace(kShotW / 2.0f, kShotH / 2.0f, 1.0f);
    // The target row goes in with true and 0.05, the donor row with false and 0.95. Both then join
    // the same cluster by hand, since no clustering runs here.
    for (auto [image, id] : {std::pair{photo_, &targetId_}, std::pair{donorPhoto_, &donorId_}}) {
      *id = sql([&, image = image](SqliteConnection& c) {
        const qint64 faceId = OgpClusterRepository::insertOgpFaceFromPipelineDetection(
            c, face, std::vector<float>(8, 0.5f), image == photo_, image, image == photo_ ? 0.05 : 0.95);
        c.execute(QStringLiteral("UPDATE ogp_faces SET cluster_id = ? WHERE id = ?"), {cluster_, faceId});
        return faceId;
      });
    }
  }
  // The old set is released first because the new one takes the same id. A failed ASSERT only
  // leaves this helper, not the test, so callers wrap it in ASSERT_NO_FATAL_FAILURE.
  static void loadExpressionSet(const QString& folder) {
    ASSERT_TRUE(awaitFuture(releaseDeferredModel(QStringLiteral("live_portrait")), 60000));
    ASSERT_TRUE(awaitFuture(
        loadModel(QStringLiteral("live_portrait"), folder + QStringLiteral("/appearance_feature_extractor.onnx"), QString()),
        60000));
  }
  // The flyout once the engine answered what the expression model can do.
  OgpFaceFlyout* openCheckedFlyout() {
    OgpFaceFlyout* flyout = openFlyout();
    if (!flyout) return nullptr;
    // The answer is an optional that stays empty until the engine has reported. Checks made
    // earlier could see controls that are not locked yet. EXPECT is used because ASSERT cannot
    // return from a function with a result, so the flyout is returned even after a timeout.
    EXPECT_TRUE(awaitCondition([&] { return controller().expressionModelKeepsPixels().has_value(); },
                               "the engine's answer", kEngineMs));
    return flyout;
  }
  void pickDonor(OgpFaceFlyout* flyout) {
    OgpReplacementFacePickTile* tile = flyout->donorGrid()->tileFor(donorId_);
    ASSERT_NE(tile, nullptr);
    QTest::mouseClick(tile, Qt::LeftButton, {}, QPoint(46, 46));
  }
  void openEditor(OgpFaceFlyout* flyout) {
    // A real click on the pill instead of a call to setExpressionTab, so the pill's own mouse
    // handling is covered as well.
    QTest::mouseClick(flyout->expressionPills(), Qt::LeftButton, {},
                      flyout->expressionPills()->optionRect(kOgpFlyoutEditTab).center());
  }
  bool anyNoticeSays(const QString& text) const {
    // Searches each notice collected so far, in title and text, so that it can also show that a
    // message never came.
    for (const OgpNotice& n : notices_)
      if (n.text.contains(text) || n.title.contains(text)) return true;
    return false;
  }
  void shoot(const QString& name) {
    testing_support::saveScreenshot(page_.get(), QStringLiteral("ogp_flyout_expression_model/") + name);
  }
  static OgpExpressionControls smile() {
    // Only the smile differs from the defaults, which gives the edit something to do if the model
    // can move a face.
    OgpExpressionControls c = defaultOgpExpressionControls();
    c.smile = 1.0f;
    return c;
  }
};

// Covers both guards against an edit without effect: the flyout disables its controls, and the
// controller, called directly, refuses the edit and stores nothing.
TEST_F(OgpFlyoutExpressionModelTest, TheServedSetLocksTheExpressionControlsAndAnEditChangesNothingStored) {
  QTemporaryDir dir;
  const QString set = testing_support::writeServedExpressionSet(dir.path());
  // The networks are made by the set-up's tool; where it has not produced them the test is
  // skipped, not failed.
  if (set.isEmpty()) GTEST_SKIP() << "the set-up made no expression networks in " << standin::defaultMadeModelsDir().toStdString();
  ASSERT_NO_FATAL_FAILURE(loadExpressionSet(set));
  OgpFaceFlyout* flyout = openCheckedFlyout();
  ASSERT_NE(flyout, nullptr);
  // Compared as an optional, so a missing answer fails here just like a false one.
  ASSERT_EQ(controller().expressionModelKeepsPixels(), std::optional<bool>(true));

  // 智能替换: the three weights are disabled, with the reason under them;
  // the replacement itself stays possible.
  ASSERT_NO_FATAL_FAILURE(pickDonor(flyout));
  OgpFaceReplaceControls* controls = flyout->replaceControls();
  ASSERT_EQ(flyout->state().fusionTab(), kOgpFlyoutSmartTab);
  // 人脸一致性增强 works on the expression model's result: it is disabled too.
  EXPECT_FALSE(controls->identityCheck()->isEnabled());
  // The value is remembered instead of assumed, so the check holds whatever the default is: a
  // click on the disabled box must leave it alone.
  const bool identityBefore = flyout->state().values().identityEnhance;
  controls->identityCheck()->click();
  EXPECT_EQ(flyout->state().values().identityEnhance, identityBefore);
  for (CustomSlider* s : {controls->followSlider(), controls->eyeSlider(), controls->lipSlider()})
    EXPECT_FALSE(s->isEnabledSlider()) << s->objectName().toStdString();
  EXPECT_TRUE(controls->modelLockReason()->isVisible());
  EXPECT_TRUE(controls->modelLockReason()->text().contains(QStringLiteral("表情模型无法改变表情")));
  EXPECT_TRUE(controls->modelLockReason()->text().contains(QStringLiteral("人脸一致性增强")));
  // Read to its last line, inside the flyout's own frame.
  testing_support::processPendingEvents();
  // The label's rectangle in flyout coordinates. QRect::bottom() is the last row inside, hence the
  // height less 1: in a flyout 482 high, a label at 440 with height 42 ends on row 481 and fits,
  // while height 43 would not.
  const QRect reason(controls->modelLockReason()->mapTo(flyout, QPoint(0, 0)), controls->modelLockReason()->size());
  EXPECT_LE(reason.bottom(), flyout->height() - 1) << "the reason runs past the flyout's bottom";
  // Fitting the frame is not enough, since a squeezed label would cut off lines; it must be at
  // least as high as its wrapped text needs at this width.
  EXPECT_GE(controls->modelLockReason()->height(), controls->modelLockReason()->heightForWidth(reason.width()));
  // The paste range does not depend on the expression model, so this slider and the confirm button
  // stay usable.
  EXPECT_TRUE(controls->rangeSlider()->isEnabledSlider());
  EXPECT_TRUE(flyout->confirmButton()->isEnabled());
  shoot(QStringLiteral("01_smart_replace_locked"));

  // 表情编辑: every slider disabled, the reason above them, no 确定.
  openEditor(flyout);
  OgpExpressionEditSliders* sliders = flyout->expressionSliders();
  EXPECT_TRUE(sliders->isLocked());
  EXPECT_TRUE(sliders->reasonLabel()->isVisible());
  EXPECT_EQ(sliders->reasonLabel()->text(), ogpExpressionModelKeepsPixelsText());
  for (const char* key : {"smile", "blink", "rotate_yaw", OgpExpressionEditSliders::kSharpnessKey})
    EXPECT_FALSE(sliders->sliderFor(QLatin1String(key))->isEnabledSlider()) << key;
  // The donor is still picked, and made the button usable on the replace side, but it must not
  // count for an expression edit.
  EXPECT_FALSE(flyout->confirmButton()->isEnabled());
  // The lock covers the controls only: the face's crop must still load and show.
  ASSERT_TRUE(awaitCondition(
      [&] { return !flyout->expressionPreview()->isLoading() && !flyout->expressionPreview()->shownImage().isNull(); },
      "the face's crop", kEngineMs));
  shoot(QStringLiteral("02_expression_edit_locked"));

  // The edit asked anyway, as "确定" would: nothing stored, no undo step,
  // no "已应用".
  const OgpFaceModel target = faceOn(photo_, targetId_);
  // Goes round the disabled button on purpose. The empty list means that no AI region edits are to
  // be removed.
  QFuture<bool> applying = controller().applyFaceExpressionEdit(target, smile(), {}, 0.2);
  ASSERT_TRUE(awaitFuture(applying, kEngineMs));
  // The refusal arrives as a plain false, not as an exception; runCommit reads false as "not
  // applied" and keeps the flyout open.
  EXPECT_FALSE(applying.result());
  EXPECT_FALSE(storedPair());
  EXPECT_FALSE(controller().canUndo());
  EXPECT_FALSE(controller().hasReplacementForFace(targetId_));
  EXPECT_FALSE(anyNoticeSays(QStringLiteral("已应用")));
  // Stops here when there is no notice, because last() on an empty list is invalid.
  ASSERT_FALSE(notices_.isEmpty());
  EXPECT_EQ(notices_.last().title, QStringLiteral("照片未改变"));
  EXPECT_EQ(notices_.last().text, ogpExpressionModelKeepsPixelsText());
}

// The counterpart: with a set that does move the face nothing may be locked, and the edit has to
// go through to the stored pair and an undo step.
TEST_F(OgpFlyoutExpressionModelTest, ASetThatMovesTheFaceKeepsTheControlsAndAppliesTheEdit) {
  ASSERT_NO_FATAL_FAILURE(loadExpressionSet(testing_support::fusionModelsDir() + QStringLiteral("/live_portrait")));
  OgpFaceFlyout* flyout = openCheckedFlyout();
  ASSERT_NE(flyout, nullptr);
  ASSERT_EQ(controller().expressionModelKeepsPixels(), std::optional<bool>(false));
  ASSERT_NO_FATAL_FAILURE(pickDonor(flyout));
  // The weights can be adjusted only while identity enhancement is off, which is a lock apart from
  // the model's. The box is clicked first so that the loop sees the model's lock alone.
  flyout->replaceControls()->identityCheck()->click();
  for (CustomSlider* s : {flyout->replaceControls()->followSlider(), flyout->replaceControls()->eyeSlider()})
    EXPECT_TRUE(s->isEnabledSlider());
  EXPECT_FALSE(flyout->replaceControls()->modelLockReason()->isVisible());

  openEditor(flyout);
  OgpExpressionEditSliders* sliders = flyout->expressionSliders();
  EXPECT_FALSE(sliders->isLocked());
  EXPECT_FALSE(sliders->reasonLabel()->isVisible());
  CustomSlider* smileSlider = sliders->sliderFor(QStringLiteral("smile"));
  ASSERT_TRUE(smileSlider->isEnabledSlider());
  smileSlider->startEditingValue();
  smileSlider->editor()->setText(QStringLiteral("1"));
  smileSlider->applyEditedValue();
  ASSERT_TRUE(flyout->confirmButton()->isEnabled());
  QPointer<OgpFaceFlyout> alive(flyout);
  flyout->confirmButton()->click();
  // runCommit closes the flyout only after a successful apply, so the stored pair can be read once
  // it is gone.
  ASSERT_TRUE(awaitCondition([&] { return !alive || !alive->isVisible(); }, "flyout closed", kEngineMs));
  const auto pair = storedPair();
  ASSERT_TRUE(pair);
  // An expression edit is stored in the same kind of pair as a replacement; the fusion mode tells
  // them apart.
  EXPECT_EQ(pair->weights.fusionMode, kOgpFlyoutExpressionMode);
  EXPECT_TRUE(controller().canUndo());
  EXPECT_TRUE(anyNoticeSays(QStringLiteral("已应用表情编辑")));
}

}  // namespace
}  // namespace zv::ogp
