// "一键合成最佳合照" as the photographer fills it in: with and without a
// preset base, the base grid with its green frame, the sliders locked by the
// identity switch, typed values, and what "开始合成" hands to the run. The
// tiles are real-size photos decoded on workers at 2.5 × their side.
#include "future_wait.h"
#include "info_bar_texts.h"
#include "page/component/dialog/dialog_route.h"
#include "page/component/slider/custom_slider.h"
#include "page/component/viewport/zoomable_viewport.h"
#include "page/optimal_group_photo/dialogs/ogp_auto_best_base_grid.h"
#include "page/optimal_group_photo/dialogs/ogp_auto_best_dialog.h"
#include "page/optimal_group_photo/dialogs/ogp_base_image_preview_dialog.h"
#include "widget_probe.h"

#include <QApplication>
#include <QCheckBox>
#include <QTemporaryDir>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QTest>
#include <QtConcurrent/QtConcurrentRun>

#include <gtest/gtest.h>

namespace zv::ogp {
namespace {

using testing_support::awaitCondition;

const QString kAutoBestShots = QStringLiteral("ogp_auto_best");

// Fills only id and path. The file need not exist, so tests that do not look at pictures can skip
// writing photos.
OgpImageModel autoBestImage(qint64 id, const QString& path) {
  OgpImageModel m;
  m.id = id;
  m.path = path;
  return m;
}

// Gives each test a shown page, a temporary folder for photos and a list that records what the
// dialog's start hands over, in place of a real run.
class OgpAutoBestDialogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir_.isValid());
    page_ = std::make_unique<QWidget>();
    page_->setStyleSheet(QStringLiteral("background:#101012;"));
    page_->resize(1200, 860);
    page_->show();
    // The window must really be on screen, because the tests check isVisible() and click widgets,
    // which need a shown and laid-out parent.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(page_.get()));
  }
  void TearDown() override {
    // Routes are closed and pending events handled while the page still exists, so the dialogs are
    // gone before their window is destroyed.
    for (DialogRoute* route : DialogRoute::openRoutes()) route->pop();
    testing_support::processPendingEvents();
    page_.reset();
  }
  // Six camera-size frames, each its own colour, written off this thread.
  QList<OgpImageModel> writePhotos(int n) {
    QList<OgpImageModel> images;
    // Ids start at 10, so an id can never be mistaken for an index: images[2] has id 12.
    for (int i = 0; i < n; ++i) images << autoBestImage(10 + i, dir_.filePath(QStringLiteral("IMG_%1.jpg").arg(i)));
    // The worker holds its own copy of the list, so it does not depend on the local one.
    auto writing = QtConcurrent::run([images] {
      for (int i = 0; i < images.size(); ++i) {
        QImage photo(4000, 3000, QImage::Format_RGB32);
        // The hue advances by 50 degrees per photo: 0, 50, 100 and so on, up to 250 for the sixth,
        // so the tiles can be told apart in a screenshot.
        photo.fill(QColor::fromHsv(i * 50 % 360, 120, 200));
        QPainter p(&photo);
        p.fillRect(1200, 900, 1600, 1200, QColor(30, 30, 30));
        // Painting has to be finished before the image is saved.
        p.end();
        photo.save(images[i].path, "JPEG", 85);
      }
    });
    // EXPECT, not ASSERT, because a fatal assertion cannot be used in a function that returns a
    // value.
    EXPECT_TRUE(testing_support::awaitFuture(writing, 60000));
    return images;
  }
  // Opens the dialog as the page would, but without a controller. Returns null when there are no
  // images or no route; callers check this before using the pointer.
  OgpAutoBestDialog* open(std::optional<OgpImageModel> preset, const QList<OgpImageModel>& images, qint64 selected,
                          bool modelKeepsPixels = false) {
    // Stays empty when no image has the selected id, and opening() then takes the first one.
    std::optional<OgpImageModel> current;
    for (const OgpImageModel& m : images)
      if (m.id == selected) current = m;
    std::optional<OgpAutoBestDialogState> state = OgpAutoBestDialogState::opening(images, current, preset);
    if (!state) return nullptr;
    OgpAutoBestDialogConfig config;
    config.state = *state;
    config.projectFolder = dir_.path();
    config.expressionModelKeepsPixels = modelKeepsPixels;
    // Only records the options. It runs inside the click on the start button, so started_ can be
    // checked right after the click.
    config.onStart = [this](const OgpAutoBestOptions& o) { started_ << o; };
    if (!showOgpAutoBestDialog(page_.get(), config)) return nullptr;
    return testing_support::awaitChild<OgpAutoBestDialog>(page_.get());
  }
  // Returns a list, not one id, so that two framed tiles, or none, fail the comparison. Needs a
  // dialog opened without a preset, as baseGrid() is null otherwise.
  QList<qint64> greenTiles(OgpAutoBestDialog* d) const {
    QList<qint64> out;
    for (OgpAutoBestBaseTile* t : d->baseGrid()->tiles())
      if (t->isChosen()) out << t->image().id;
    return out;
  }

  QTemporaryDir dir_;
  std::unique_ptr<QWidget> page_;
  // One entry for each start; a test that starts more than once must clear it in between.
  QList<OgpAutoBestOptions> started_;
};

TEST_F(OgpAutoBestDialogTest, NothingOpensWithoutPhotos) {
  // With no images opening() already gives no state, so the helper returns before it tries to show
  // anything.
  EXPECT_EQ(open(std::nullopt, {}, 0), nullptr);
  EXPECT_TRUE(DialogRoute::openRoutes(page_.get()).isEmpty());
}

TEST_F(OgpAutoBestDialogTest, APresetBaseHidesTheBaseChoiceAndIsWhatTheRunGets) {
  const QList<OgpImageModel> images = {autoBestImage(1, dir_.filePath("a.jpg")), autoBestImage(2, dir_.filePath("b.jpg"))};
  // The preset is id 2 while the selected photo is id 1, so the test fails if the current photo
  // wins over the preset.
  OgpAutoBestDialog* d = open(images[1], images, 1);
  ASSERT_NE(d, nullptr);
  // The base controls are not built at all with a preset, so these are null and not merely hidden.
  EXPECT_EQ(d->autoSelectBox(), nullptr);
  EXPECT_EQ(d->baseGrid(), nullptr);
  EXPECT_EQ(d->findChild<QLabel*>(QStringLiteral("ogpAutoBestDescription"))->text(),
            QStringLiteral("自动替换闭眼、侧脸、歪头、仰头、低头。"));
  testing_support::saveScreenshot(page_.get(), kAutoBestShots + QStringLiteral("/preset"));
  QTest::mouseClick(d->startButton(), Qt::LeftButton);
  ASSERT_EQ(started_.size(), 1);
  EXPECT_EQ(started_[0].manualBaseImageId, std::optional<qint64>(2));
  // From here on the expected values are the defaults of the state, since no control was touched;
  // 2.3 lies within 1.5 to 2.8 and passes the clamp unchanged.
  EXPECT_TRUE(started_[0].identityEnhance);
  EXPECT_DOUBLE_EQ(started_[0].expressionWeight, 1.0);
  EXPECT_DOUBLE_EQ(started_[0].faceSharpenAmount, 0.2);
  EXPECT_DOUBLE_EQ(started_[0].replaceRange, 2.3);
  EXPECT_FALSE(started_[0].allowAutoFaceEdit);
  // The options arrive at once, but the route may take some event loop turns to go, so its end is
  // waited for.
  EXPECT_TRUE(awaitCondition([this] { return DialogRoute::openRoutes(page_.get()).isEmpty(); }, "dialog closed"));
}

TEST_F(OgpAutoBestDialogTest, TheGreenFrameFollowsTheChosenBaseAndReturnsToTheCurrentPhoto) {
  const QList<OgpImageModel> images = writePhotos(6);
  // The third photo is selected, so falling back to the first one by mistake would show as id 10
  // in place of 12.
  OgpAutoBestDialog* d = open(std::nullopt, images, images[2].id);
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(d->findChild<QLabel*>(QStringLiteral("ogpAutoBestDescription"))->text(),
            QStringLiteral("自动选择最优底图，并替换闭眼、侧脸、歪头、仰头、低头。"));
  ASSERT_NE(d->autoSelectBox(), nullptr);
  EXPECT_TRUE(d->autoSelectBox()->isChecked());
  EXPECT_FALSE(d->baseGrid()->isVisible());
  // Switching the automatic choice off reveals the grid and sets the manual base to the current
  // photo.
  d->autoSelectBox()->click();
  ASSERT_TRUE(d->baseGrid()->isVisible());
  EXPECT_EQ(greenTiles(d), QList<qint64>{images[2].id});
  // Every tile is decoded on a worker at 2.5 × its side, never at full size.
  ASSERT_TRUE(awaitCondition(
      [d] {
        // Tiles are decoded independently, so the wait ends only once each of them has its
        // picture.
        for (OgpAutoBestBaseTile* t : d->baseGrid()->tiles())
          if (!t->pictureShown()) return false;
        return true;
      },
      "tiles decoded", 20000));
  const double side = d->baseGrid()->tileSide();
  // The expected side comes from the grid's real width after layout, not from a fixed number, so
  // the check does not depend on margins or the scroll bar.
  EXPECT_DOUBLE_EQ(side, ogpAutoBestTileSide(d->baseGrid()->width()));
  for (OgpAutoBestBaseTile* t : d->baseGrid()->tiles()) {
    EXPECT_EQ(t->decodeWidth(), ogpAutoBestTileDecodeWidth(side));
    EXPECT_NEAR(t->picture().width(), t->decodeWidth(), 1);  // the shape's rounding
  }
  // Moves the choice to id 14, which the two clicks below must undo.
  QTest::mouseClick(d->baseGrid()->tiles()[4], Qt::LeftButton);
  EXPECT_EQ(greenTiles(d), QList<qint64>{images[4].id});
  QTest::qWait(300);  // the pictures fade in
  testing_support::saveScreenshot(page_.get(), kAutoBestShots + QStringLiteral("/base_grid"));
  // The first click returns to automatic, the second to manual again, and this second one resets
  // the base to id 12.
  d->autoSelectBox()->click();
  d->autoSelectBox()->click();
  EXPECT_EQ(greenTiles(d), QList<qint64>{images[2].id});
  QTest::mouseClick(d->startButton(), Qt::LeftButton);
  ASSERT_EQ(started_.size(), 1);
  // The run has to get the reset id 12, not the earlier pick 14.
  EXPECT_EQ(started_[0].manualBaseImageId, std::optional<qint64>(images[2].id));
}

TEST_F(OgpAutoBestDialogTest, AutomaticBaseSendsNoBaseAndTheLargePreviewOpensOverTheDialog) {
  const QList<OgpImageModel> images = writePhotos(2);
  OgpAutoBestDialog* d = open(std::nullopt, images, images[0].id);
  ASSERT_NE(d, nullptr);
  d->autoSelectBox()->click();
  OgpAutoBestBaseTile* tile = d->baseGrid()->tiles()[1];
  // A hover is simulated by sending the enter event directly, since the preview button appears
  // only on a hovered tile. sendEvent() returns after handling, so the next line can check at
  // once.
  QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), tile->mapToGlobal(QPointF(5, 5)));
  QApplication::sendEvent(tile, &enter);
  ASSERT_TRUE(tile->previewButton()->isVisible());
  EXPECT_EQ(tile->previewButton()->toolTip(), QStringLiteral("预览大图"));
  QTest::mouseClick(tile->previewButton(), Qt::LeftButton);
  // Two routes are the options dialog and the preview above it. The helper sets no onPreview, so
  // this also covers the default handler.
  ASSERT_TRUE(awaitCondition([this] { return DialogRoute::openRoutes(page_.get()).size() == 2; }, "preview open"));
  auto* name = testing_support::awaitChild<QLabel>(page_.get(), QStringLiteral("ogpBasePreviewName"));
  ASSERT_NE(name, nullptr);
  // These photos have no sourcePath, so the name comes from the path; tile 1 is IMG_1.jpg although
  // its id is 11.
  EXPECT_EQ(name->text(), QStringLiteral("IMG_1.jpg"));
  auto* viewport = testing_support::awaitChild<ZoomableViewport>(page_.get(), QStringLiteral("ogpBasePreviewViewport"));
  ASSERT_NE(viewport, nullptr);
  // The full photo, decoded on a worker, in a box 36 px in from each window edge.
  ASSERT_TRUE(awaitCondition([viewport] { return viewport->contentSize() == QSizeF(4000, 3000); }, "full photo", 20000));
  auto* box = page_->findChild<QWidget*>(QStringLiteral("ogpBasePreviewBox"));
  ASSERT_NE(box, nullptr);
  // 36 on each side takes 72 off both dimensions: a 1200 by 860 page gives 1128 by 788.
  EXPECT_EQ(box->geometry(), QRect(36, 36, page_->width() - 72, page_->height() - 72));
  testing_support::saveScreenshot(page_.get(), kAutoBestShots + QStringLiteral("/base_preview"));
  // The last route is the one on top, here the preview; the options dialog below stays open for
  // the rest of the test.
  DialogRoute::openRoutes(page_.get()).last()->pop();
  d->autoSelectBox()->click();  // back to automatic
  QTest::mouseClick(d->startButton(), Qt::LeftButton);
  ASSERT_EQ(started_.size(), 1);
  // The state still holds a manual id from the time the grid was shown, but it must not be sent.
  EXPECT_FALSE(started_[0].manualBaseImageId.has_value());
}

TEST_F(OgpAutoBestDialogTest, IdentityEnhanceLocksTheThreeExpressionSlidersWhichKeepTheirValues) {
  const QList<OgpImageModel> images = {autoBestImage(1, dir_.filePath("a.jpg"))};
  OgpAutoBestDialog* d = open(std::nullopt, images, 1);
  ASSERT_NE(d, nullptr);
  CustomSlider* follow = d->slider(2);
  // Clicks the track at a share of its usable length, leaving 6 px at each end. On a track 212 px
  // wide, 0.3 lands at 6 + 0.3 * 200 = 66.
  const auto clickAt = [](CustomSlider* s, double ratio) {
    QTest::mouseClick(s->track(), Qt::LeftButton, {},
                      QPoint(qRound(6 + ratio * (s->track()->width() - 12)), s->track()->height() / 2));
  };
  // The reason shows beside the locked sliders before any tap.
  EXPECT_TRUE(d->sliderLockReason()->isVisibleTo(d));
  EXPECT_EQ(d->sliderLockReason()->text(), QStringLiteral("关闭人脸一致性增强时才可调节"));
  // isVisibleTo() asks whether the label would show with the dialog, so the result does not depend
  // on the window itself being shown.
  EXPECT_FALSE(d->autoEditReason()->isVisibleTo(d));
  clickAt(follow, 0.3);
  // The click falls on a locked slider: the value stays at its default of 1.0 and the information
  // bar appears instead.
  EXPECT_DOUBLE_EQ(d->state().expressionFollow, 1.0);
  // The bar's title and content are compared as one joined text, hence the title in front of the
  // reason.
  EXPECT_TRUE(testing_support::shownInfoBarTexts(page_.get(), InfoBarSeverity::information)
                  .contains(QStringLiteral("提示关闭人脸一致性增强时才可调节")));
  d->identityBox()->click();
  EXPECT_FALSE(d->state().identityEnhance);
  EXPECT_FALSE(d->sliderLockReason()->isVisibleTo(d));
  // The same click as before now takes effect, because refresh() has put the writing handler back.
  clickAt(follow, 0.3);
  // A click can only hit whole pixels, so the value is compared with a tolerance.
  EXPECT_NEAR(d->state().expressionFollow, 0.3, 0.02);
  clickAt(d->slider(3), 0.5);
  EXPECT_NEAR(d->state().eyeEnhance, 0.5, 0.02);
  d->autoEditBox()->click();
  QTest::mouseClick(d->startButton(), Qt::LeftButton);
  ASSERT_EQ(started_.size(), 1);
  EXPECT_FALSE(started_[0].identityEnhance);
  EXPECT_TRUE(started_[0].allowAutoFaceEdit);
  EXPECT_NEAR(started_[0].expressionWeight, 0.3, 0.02);
  EXPECT_NEAR(started_[0].eyeRetargetWeight, 0.5, 0.02);
}

// An expression model that gives faces back: 人脸一致性增强, the three
// sliders and 允许自动编辑人脸 say so, whether known on opening or learned
// while the dialog is open, cannot be turned on, and the run gets neither as on.
TEST_F(OgpAutoBestDialogTest, AModelThatCannotChangeFacesSaysSoBesideEachControlItFreezes) {
  const QList<OgpImageModel> images = {autoBestImage(1, dir_.filePath("a.jpg"))};
  // Both ways of learning about the model must end in the same state, so the checks below are
  // shared.
  for (bool learnedAfterOpening : {false, true}) {
    SCOPED_TRACE(learnedAfterOpening ? "learned after opening" : "known on opening");
    started_.clear();
    // Without the later discovery the flag is already set in the config; with it the dialog opens
    // unlocked.
    OgpAutoBestDialog* d = open(std::nullopt, images, 1, !learnedAfterOpening);
    ASSERT_NE(d, nullptr);
    if (learnedAfterOpening) {
      // Both boxes are switched on first, so that the lock has something to clear. Identity starts
      // on by default, automatic editing starts off.
      if (!d->identityBox()->isChecked()) d->identityBox()->click();
      ASSERT_TRUE(d->state().identityEnhance);
      if (!d->autoEditBox()->isChecked()) d->autoEditBox()->click();
      ASSERT_TRUE(d->state().allowAutoFaceEdit);
      // Stands for the controller's signal, which reaches the dialog through this same method.
      d->setExpressionModelKeepsPixels(true);
    }
    EXPECT_FALSE(d->identityBox()->isEnabled());
    EXPECT_FALSE(d->identityBox()->isChecked());
    EXPECT_FALSE(d->autoEditBox()->isEnabled());
    EXPECT_FALSE(d->autoEditBox()->isChecked());
    ASSERT_TRUE(d->sliderLockReason()->isVisibleTo(d));
    EXPECT_TRUE(d->sliderLockReason()->text().contains(QStringLiteral("人脸一致性增强、表情跟随、眼部增强、唇部增强不会改变照片")));
    ASSERT_TRUE(d->autoEditReason()->isVisibleTo(d));
    EXPECT_TRUE(d->autoEditReason()->text().contains(QStringLiteral("无法自动编辑人脸")));
    testing_support::saveScreenshot(d->window(), learnedAfterOpening
                                                     ? QStringLiteral("ogp_auto_best_model_learned_cannot_change_faces")
                                                     : QStringLiteral("ogp_auto_best_model_cannot_change_faces"));
    // A click on the box's row, or on a slider, changes nothing.
    QTest::mouseClick(d->autoEditBox()->parentWidget(), Qt::LeftButton, {}, QPoint(2, 2));
    // The click went to the row, not the box, so this rests on the row's own isEnabled() test.
    EXPECT_FALSE(d->state().allowAutoFaceEdit);
    CustomSlider* eye = d->slider(3);
    QTest::mouseClick(eye->track(), Qt::LeftButton, {}, QPoint(eye->track()->width() / 4, eye->track()->height() / 2));
    // On a free slider, a click at a quarter of the track would have given about 0.25.
    EXPECT_DOUBLE_EQ(d->state().eyeEnhance, 0.0);
    EXPECT_TRUE(testing_support::shownInfoBarTexts(page_.get(), InfoBarSeverity::information)
                    .join(QString()).contains(QStringLiteral("当前安装的表情模型无法改变表情")));
    QTest::mouseClick(d->startButton(), Qt::LeftButton);
    ASSERT_EQ(started_.size(), 1);
    // Both options go out as off even in the round where they had been switched on before the
    // lock.
    EXPECT_FALSE(started_[0].identityEnhance);
    EXPECT_FALSE(started_[0].allowAutoFaceEdit);
    // Gone, not only closed: the next opening must not find this one.
    ASSERT_TRUE(awaitCondition([this] { return !page_->findChild<OgpAutoBestDialog*>(); }, "dialog deleted"));
  }
}

TEST_F(OgpAutoBestDialogTest, TypedValuesAreClampedToTheirRanges) {
  const QList<OgpImageModel> images = {autoBestImage(1, dir_.filePath("a.jpg"))};
  OgpAutoBestDialog* d = open(std::nullopt, images, 1);
  ASSERT_NE(d, nullptr);
  // The typed text, the value expected in the state and the text the slider shows afterwards.
  struct Case {
    int slider;
    const char* typed;
    double value;
    QString shown;
  };
  // Slider 0 takes raw factors, limited to 1.5 to 2.8. Slider 1 takes percents: "150" is read as
  // 1.5 and limited to 1.0, shown as "100", while "35" is stored as 0.35.
  const Case cases[] = {{0, "3", 2.8, QStringLiteral("2.8")},
                        {0, "1", 1.5, QStringLiteral("1.5")},
                        {1, "150", 1.0, QStringLiteral("100")},
                        {1, "35", 0.35, QStringLiteral("35")}};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.typed);
    CustomSlider* s = d->slider(k.slider);
    // Opens the editor, fills it and applies it by direct calls, so no key events or focus are
    // involved.
    s->startEditingValue();
    s->editor()->setText(QString::fromLatin1(k.typed));
    s->applyEditedValue();
    // Knows only sliders 0 and 1; a case for another index would be compared with the sharpness.
    EXPECT_DOUBLE_EQ(k.slider == 0 ? d->state().replaceRange : d->state().faceSharpness, k.value);
    EXPECT_EQ(s->valueText(), k.shown);
  }
}

TEST(OgpAutoBestGridSizes, TilesKeepAtLeastOnePixelAndDecodeBetween120And560) {
  struct Case {
    double width;
    double side;
    int decode;
  };
  // Zero and negative widths count as 394: side 92.5, decoded at 231. Width 400 gives 376 / 4 = 94
  // and 2.5 * 94 = 235. Width 10 meets both lower limits, and 4000 both upper ones, as 994 is cut
  // to 512 and 1280 to 560.
  const Case cases[] = {{-1, 92.5, 231}, {0, 92.5, 231}, {10, 1, 120}, {400, 94, 235}, {4000, 512, 560}};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.width);
    EXPECT_DOUBLE_EQ(ogpAutoBestTileSide(k.width), k.side);
    EXPECT_EQ(ogpAutoBestTileDecodeWidth(ogpAutoBestTileSide(k.width)), k.decode);
  }
  OgpImageModel windows = autoBestImage(1, QStringLiteral("/p/IMG_9.jpg"));
  // A source path wins over the stored path, and its backslashes must be split on whatever system
  // the test runs on.
  windows.sourcePath = QStringLiteral("D:\\shots\\婚礼\\DSC_0001.NEF");
  EXPECT_EQ(ogpBasePreviewFileName(windows), QStringLiteral("DSC_0001.NEF"));
  EXPECT_EQ(ogpBasePreviewFileName(autoBestImage(2, QStringLiteral("/p/IMG_9.jpg"))), QStringLiteral("IMG_9.jpg"));
}

}  // namespace
}  // namespace zv::ogp
