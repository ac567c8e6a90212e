// The expression preview's scheduling on a real detail controller with
// scripted engine crops: which crop it asks for, the quiet period, the
// immediate fetch at the end of a change, skipped fetches and late answers.
#include <gtest/gtest.h>

#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>

#include "ogp_flyout_fixture.h"
#include "page/component/slider/custom_slider.h"
#include "page/optimal_group_photo/flyout/ogp_expression_edit_preview.h"
#include "page/optimal_group_photo/flyout/ogp_expression_edit_sliders.h"
#include "page/optimal_group_photo/flyout/ogp_flyout_pill_bar.h"

namespace zv::ogp {
namespace {

using testing_support::awaitCondition;
using Previews = testing::OgpScriptedFaceEditPreviews;

// The colour at the centre of the picture shown.
QColor ogpShownColor(const OgpExpressionEditPreview& preview) {
  const QImage& img = preview.shownImage();
  return img.isNull() ? QColor() : img.pixelColor(img.width() / 2, img.height() / 2);
}

bool ogpNearColor(const QColor& a, const QColor& b) {
  return std::abs(a.red() - b.red()) < 12 && std::abs(a.green() - b.green()) < 12 && std::abs(a.blue() - b.blue()) < 12;
}

void ogpSendMouse(QWidget* target, QEvent::Type type, QPoint at, Qt::MouseButtons buttons) {
  QMouseEvent event(type, QPointF(at), target->mapToGlobal(QPointF(at)), Qt::LeftButton, buttons, Qt::NoModifier);
  QCoreApplication::sendEvent(target, &event);
}

class OgpExpressionPreviewTest : public testing::OgpFlyoutFixture {
 protected:
  std::unique_ptr<OgpExpressionEditPreview> makePreview(const OgpExpressionControls& controls, int counter = 0) {
    auto preview = std::make_unique<OgpExpressionEditPreview>(faceOn(photo_, targetId_), &controller(), controls, 0.2,
                                                              counter, page_.get());
    preview->resize(200, 200);
    preview->show();
    return preview;
  }
  bool awaitCalls(int n) {
    return awaitCondition([&] { return previews_->calls.size() == n; }, "engine crop calls");
  }
};

TEST_F(OgpExpressionPreviewTest, AsksForThePlainCropUntilAnExpressionValueLeavesItsDefault) {
  auto preview = makePreview(defaultOgpExpressionControls());
  ASSERT_TRUE(awaitCalls(1));
  EXPECT_FALSE(previews_->calls[0].edited) << "no wait for the expression model at opening";
  EXPECT_NEAR(previews_->calls[0].cropFactor, 2.3, 1e-6);
  EXPECT_TRUE(awaitCondition([&] { return previews_->warmups == 1; }, "the warm-up beside it"));
  ASSERT_TRUE(awaitCondition([&] { return !preview->shownImage().isNull(); }, "first picture"));

  struct Step {
    const char* name;
    std::function<void(OgpExpressionControls&)> change;
    bool fetches, edited;
  };
  const Step steps[] = {
      {"crop factor only", [](OgpExpressionControls& c) { c.cropFactor = 2.7f; }, true, false},
      {"smile", [](OgpExpressionControls& c) { c.smile = 0.4f; }, true, true},
      {"smile back to exactly 0", [](OgpExpressionControls& c) { c.smile = 0; }, true, false},
      {"smile 1e-7: within 1e-6 of the picture shown", [](OgpExpressionControls& c) { c.smile = 1e-7f; }, false, false},
      {"blink 2e-6", [](OgpExpressionControls& c) { c.blink = 2e-6f; }, true, true},
  };
  OgpExpressionControls controls = defaultOgpExpressionControls();
  int counter = 0;
  for (const Step& s : steps) {
    SCOPED_TRACE(s.name);
    const int before = int(previews_->calls.size());
    s.change(controls);
    preview->setParameters(controls, 0.2, ++counter);
    if (!s.fetches) {
      EXPECT_EQ(previews_->calls.size(), before);
      continue;
    }
    ASSERT_TRUE(awaitCalls(before + 1));
    EXPECT_EQ(previews_->calls.last().edited, s.edited);
    EXPECT_NEAR(previews_->calls.last().cropFactor, 2.7, 1e-6);
    ASSERT_TRUE(awaitCondition([&] { return !preview->isLoading(); }, "answer shown"));
    EXPECT_TRUE(ogpNearColor(ogpShownColor(*preview), Previews::colorOf(before)));
  }
}

TEST_F(OgpExpressionPreviewTest, ThePlainCropNeedsNoExpressionModel) {
  packFailure_ = QStringLiteral("表情模型未就绪");
  auto preview = makePreview(defaultOgpExpressionControls());
  ASSERT_TRUE(awaitCondition([&] { return !preview->isLoading(); }, "plain crop"));
  EXPECT_FALSE(preview->errorText());
  EXPECT_FALSE(preview->shownImage().isNull());
  OgpExpressionControls smile = defaultOgpExpressionControls();
  smile.smile = 0.3f;
  preview->setParameters(smile, 0.2, 1);
  ASSERT_TRUE(awaitCondition([&] { return preview->errorText().has_value(); }, "edited crop fails"));
  EXPECT_EQ(*preview->errorText(), QStringLiteral("预览加载失败"));
  EXPECT_FALSE(preview->shownImage().isNull()) << "the last picture stays";
  EXPECT_EQ(previews_->calls.size(), 1) << "the edited crop never reached the engine";
}

TEST_F(OgpExpressionPreviewTest, ThreeMovesAndARelease) {
  previews_->answerAtOnce = false;
  storeReplacement(targetId_, [] {
    OgpReplacementWeights w;
    w.fusionMode = 2;
    return w;
  }());
  OgpFaceFlyout* flyout = openFlyout();
  ASSERT_NE(flyout, nullptr);
  OgpExpressionEditPreview* preview = flyout->expressionPreview();
  ASSERT_NE(preview, nullptr);
  ASSERT_TRUE(awaitCalls(1));  // the opening's plain crop, still unanswered

  CustomSlider* smile = flyout->expressionSliders()->sliderFor(QStringLiteral("smile"));
  QWidget* track = reinterpret_cast<QWidget*>(smile->track());
  const int y = track->height() / 2;
  const int mid = track->width() / 2;
  ogpSendMouse(track, QEvent::MouseButtonPress, QPoint(mid, y), Qt::LeftButton);
  for (int dx : {20, 40, 60}) ogpSendMouse(track, QEvent::MouseMove, QPoint(mid + dx, y), Qt::LeftButton);
  EXPECT_GT(flyout->state().values().controls.smile, 0.0f);
  EXPECT_TRUE(preview->hasPendingFetch()) << "moves wait for the quiet period";
  EXPECT_EQ(previews_->calls.size(), 1);
  EXPECT_EQ(preview->generation(), 1);
  ogpSendMouse(track, QEvent::MouseButtonRelease, QPoint(mid + 60, y), Qt::NoButton);
  EXPECT_EQ(preview->generation(), 2) << "the release fetches at once";
  ASSERT_TRUE(awaitCalls(2));
  EXPECT_TRUE(previews_->calls[1].edited);
  EXPECT_FLOAT_EQ(previews_->calls[1].controls.smile, flyout->state().values().controls.smile);
  EXPECT_FALSE(preview->hasPendingFetch()) << "and nothing is left for the quiet period";

  // The later request answers first; the opening's late answer is dropped.
  previews_->answer(1, testing::ogpFlyoutTestJpeg(Qt::green));
  ASSERT_TRUE(awaitCondition([&] { return !preview->shownImage().isNull(); }, "newest answer shown"));
  previews_->answer(0, testing::ogpFlyoutTestJpeg(Qt::red));
  testing_support::processPendingEvents(20);
  EXPECT_TRUE(ogpNearColor(ogpShownColor(*preview), Qt::green));
  EXPECT_FALSE(preview->isLoading());
  EXPECT_EQ(previews_->calls.size(), 2);
}

TEST_F(OgpExpressionPreviewTest, AMoveWithoutReleaseFetchesOnceAfterTheQuietPeriod) {
  auto preview = makePreview(defaultOgpExpressionControls());
  ASSERT_TRUE(awaitCalls(1));
  OgpExpressionControls c = defaultOgpExpressionControls();
  for (float v : {1.0f, 2.0f, 3.0f}) {
    c.aaa = v;
    preview->setParameters(c, 0.2, 0);
  }
  EXPECT_TRUE(preview->hasPendingFetch());
  ASSERT_TRUE(awaitCalls(2));
  EXPECT_FLOAT_EQ(previews_->calls[1].controls.aaa, 3.0f) << "the last values";
  EXPECT_FALSE(preview->hasPendingFetch());
  preview->setParameters(c, 0.2 + 5e-10, 0);
  EXPECT_FALSE(preview->hasPendingFetch()) << "a sharpness within 1e-9 is no change";
}

TEST_F(OgpExpressionPreviewTest, FailuresShowTheirTextAndLeaveConfirmToTheDirtyRule) {
  previews_->answerAtOnce = false;
  OgpFaceFlyout* flyout = openFlyout();
  ASSERT_NE(flyout, nullptr);
  QTest::mouseClick(flyout->expressionPills(), Qt::LeftButton, {}, flyout->expressionPills()->optionRect(1).center());
  OgpExpressionEditPreview* preview = flyout->expressionPreview();
  ASSERT_NE(preview, nullptr);
  ASSERT_TRUE(awaitCalls(1));
  previews_->fail(0, QStringLiteral("engine broke"));
  ASSERT_TRUE(awaitCondition([&] { return preview->errorText().has_value(); }, "failure text"));
  EXPECT_EQ(*preview->errorText(), QStringLiteral("预览加载失败"));
  EXPECT_FALSE(preview->isLoading());
  EXPECT_FALSE(flyout->confirmButton()->isEnabled()) << "clean: nothing to apply";

  CustomSlider* blink = flyout->expressionSliders()->sliderFor(QStringLiteral("blink"));
  blink->startEditingValue();
  blink->editor()->setText(QStringLiteral("4"));
  blink->applyEditedValue();
  ASSERT_TRUE(awaitCalls(2));
  EXPECT_TRUE(preview->isLoading());
  EXPECT_FALSE(preview->errorText()) << "a new fetch clears the old text";
  previews_->answer(1, QByteArray());
  ASSERT_TRUE(awaitCondition([&] { return preview->errorText().has_value(); }, "empty result"));
  EXPECT_EQ(*preview->errorText(), QStringLiteral("预览生成失败"));
  EXPECT_TRUE(flyout->confirmButton()->isEnabled()) << "a failed preview does not block applying";
  testing_support::saveScreenshot(flyout, QStringLiteral("ogp_flyout/expression_preview_failed"));
}

}  // namespace
}  // namespace zv::ogp
