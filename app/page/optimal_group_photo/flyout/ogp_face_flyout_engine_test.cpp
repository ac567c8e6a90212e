// The face flyout against the real engine library and its stand-in models:
// a face replaced by its sibling from another shot through the flyout, and
// the expression editor's preview changing with "微笑". Pictures of the
// flyout go to screenshots/ogp_flyout.
#include <gtest/gtest.h>

#include <QLineEdit>
#include <QPushButton>

#include "data/optimal_group_photo/ogp_cluster_repository.h"
#include "face_avatar_waits.h"
#include "ogp_flyout_fixture.h"
#include "ogp_fusion_photos.h"
#include "page/component/settings/settings_dialog_switch.h"
#include "page/component/slider/custom_slider.h"
#include "page/optimal_group_photo/flyout/ogp_donor_pick_grid.h"
#include "page/optimal_group_photo/flyout/ogp_expression_edit_preview.h"
#include "page/optimal_group_photo/flyout/ogp_expression_edit_sliders.h"
#include "page/optimal_group_photo/flyout/ogp_flyout_pill_bar.h"
#include "page/optimal_group_photo/flyout/ogp_replacement_face_pick_tile.h"
#include "service/native/engine_lib.h"
#include "service/native/system_operations.h"
#include "service/optimal_group_photo/ogp_preview_cache.h"

namespace zv::ogp {
namespace {

using testing_support::awaitCondition;
using testing_support::awaitFuture;
using testing_support::ogpMeanDifference;

// Camera-size frames.
constexpr int kOgpShotW = 6000;
constexpr int kOgpShotH = 4000;
constexpr float kOgpShotFaceScale = 2.0f;

// Replaces the base fixture's substitutes with real work: two JPEGs on disk, one face row for
// each, and crops and compositions made by the engine. The tests then drive the flyout with clicks
// and typed values and compare pixels.
class OgpFaceFlyoutEngineTest : public testing::OgpFlyoutFixture {
 protected:
  // The engine and both models are loaded once for the suite, since loading may take long; each
  // load gets up to 60 seconds. `<< id` names the model that failed.
  static void SetUpTestSuite() {
    ASSERT_TRUE(awaitFuture(initEngineLib(QStringLiteral(ZV_BIN_DIR)), 60000));
    const QString models = testing_support::fusionModelsDir();
    for (const auto& [id, file] : {std::pair{"landmark_106", "/landmark_106.onnx"},
                                   std::pair{"live_portrait", "/live_portrait/appearance_feature_extractor.onnx"}}) {
      ASSERT_TRUE(awaitFuture(loadModel(QString::fromLatin1(id), models + QString::fromLatin1(file), QString()), 60000))
          << id;
    }
  }
  void SetUp() override {
    // Must run first: the project folder, the photo ids, the cluster and the page used below come
    // from the base set-up.
    OgpFlyoutFixture::SetUp();
    recordRegeneration_ = false;  // the controller's own composition on the engine
    previews_.reset();            // and the engine's own crops
    photoWidth_ = kOgpShotW;
    photoHeight_ = kOgpShotH;
    const QString targetPath = project_.path + QStringLiteral("/IMG_1.jpg");
    const QString donorPath = project_.path + QStringLiteral("/IMG_2.jpg");
    testing_support::writeFusionPhoto(targetPath, kOgpShotW, kOgpShotH, QColor(170, 120, 90), kOgpShotFaceScale);
    testing_support::writeFusionPhoto(donorPath, kOgpShotW, kOgpShotH, QColor(60, 90, 160), kOgpShotFaceScale, true);
    // The statement has no WHERE, so each image row gets the new size. The face below is placed in
    // 6000 x 4000 coordinates and would not fit rows that kept another size.
    exec(QStringLiteral("UPDATE ogp_images SET width = ?, height = ?"), {kOgpShotW, kOgpShotH});
    // Clears the rows of the base set-up, so that the two faces inserted below are the only ones;
    // their new ids overwrite targetId_ and donorId_.
    exec(QStringLiteral("DELETE FROM ogp_faces"));
    const bridge::FaceDetection face =
        testing_support::fusionFace(kOgpShotW / 2.0f, kOgpShotH / 2.0f, kOgpShotFaceScale);
    // First pass: the target photo, with true and 0.05; second pass: the donor photo, with false
    // and 0.95. Both get the same position and the same eight-value vector.
    for (auto [image, id] : {std::pair{photo_, &targetId_}, std::pair{donorPhoto_, &donorId_}}) {
      *id = sql([&, image = image](SqliteConnection& c) {
        const qint64 faceId = OgpClusterRepository::insertOgpFaceFromPipelineDetection(
            c, face, std::vector<float>(8, 0.5f), image == photo_, image, image == photo_ ? 0.05 : 0.95);
        // No clustering runs here, so both rows are put into one cluster by hand.
        c.execute(QStringLiteral("UPDATE ogp_faces SET cluster_id = ? WHERE id = ?"), {cluster_, faceId});
        return faceId;
      });
    }
  }
  void shoot(const QString& name) { testing_support::saveScreenshot(page_.get(), QStringLiteral("ogp_flyout/") + name); }
};

TEST_F(OgpFaceFlyoutEngineTest, ADonorPickedAndConfirmedReplacesTheFaceInTheFusedPreview) {
  OgpFaceFlyout* flyout = openFlyout();
  ASSERT_NE(flyout, nullptr);
  // Closing may delete the flyout, so the wait further down accepts either a cleared pointer or a
  // hidden widget.
  QPointer<OgpFaceFlyout> alive(flyout);
  testing_support::awaitFaceAvatars(flyout);
  shoot(QStringLiteral("01_donor_view"));
  OgpReplacementFacePickTile* tile = flyout->donorGrid()->tileFor(donorId_);
  ASSERT_NE(tile, nullptr);
  QTest::mouseClick(tile, Qt::LeftButton, {}, QPoint(46, 46));
  ASSERT_TRUE(flyout->confirmButton()->isEnabled());
  flyout->fileNameSwitch()->click();
  // The avatars are awaited again after the switch, so the picture is not taken half loaded.
  testing_support::awaitFaceAvatars(flyout);
  shoot(QStringLiteral("02_donor_picked_with_name"));

  flyout->confirmButton()->click();
  ASSERT_TRUE(awaitCondition([&] { return !alive || !alive->isVisible(); }, "flyout closed", 120000));
  const auto pair = storedPair();
  ASSERT_TRUE(pair);
  EXPECT_EQ(pair->sourceFaceId, donorId_);
  EXPECT_TRUE(controller().hasReplacementForFace(targetId_));
  // The stored pair can be there before the preview JPEG is on disk, so the write has its own
  // wait; reading earlier could find no file or an old one.
  ASSERT_TRUE(awaitFuture(controller().waitFusedPreviewJpegWrite(photo_), 60000));
  const QImage fused(ogpFusedPreviewPath(project_.path, photo_));
  ASSERT_FALSE(fused.isNull());
  // The preview is the photo at preview size (long side 3000 here).
  EXPECT_EQ(fused.width(), 3000);
  // Brought to the fused size so that both pictures can be compared pixel by pixel.
  const QImage original = QImage(project_.path + QStringLiteral("/IMG_1.jpg"))
                              .scaled(fused.size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
  // With a 3000 pixel preview k is 0.5, so the cheek area starts at (1425, 1000) and measures 150
  // x 80.
  const double k = double(fused.width()) / kOgpShotW;
  // The donor's striped cheeks arrive on the target; the corners stay.
  const QRect cheeks(int((kOgpShotW / 2 - 150) * k), int(kOgpShotH / 2 * k), int(300 * k), int(160 * k));
  EXPECT_GT(ogpMeanDifference(fused, original, cheeks), 12.0);
  // Not compared for equality, because scaling and JPEG compression shift pixels slightly even
  // where nothing was pasted.
  EXPECT_LT(ogpMeanDifference(fused, original, QRect(20, 20, 200, 200)), 3.0);
}

TEST_F(OgpFaceFlyoutEngineTest, MovingSmileChangesTheCropPreview) {
  OgpFaceFlyout* flyout = openFlyout();
  ASSERT_NE(flyout, nullptr);
  QTest::mouseClick(flyout->expressionPills(), Qt::LeftButton, {}, flyout->expressionPills()->optionRect(1).center());
  OgpExpressionEditPreview* preview = flyout->expressionPreview();
  ASSERT_NE(preview, nullptr);
  // Both conditions are needed: the preview may be idle before its first crop is requested, or
  // still hold a picture while the next one loads.
  ASSERT_TRUE(awaitCondition([&] { return !preview->isLoading() && !preview->shownImage().isNull(); },
                             "plain crop", 60000));
  EXPECT_FALSE(preview->errorText());
  const QImage plain = preview->shownImage();
  shoot(QStringLiteral("03_editor_plain"));

  CustomSlider* smile = flyout->expressionSliders()->sliderFor(QStringLiteral("smile"));
  // The value is entered the way a user types it: open the editor, fill in the text, apply. The
  // text alone is not yet the slider's value.
  smile->startEditingValue();
  smile->editor()->setText(QStringLiteral("1.5"));
  smile->applyEditedValue();
  // Comparing with the plain crop keeps the wait from ending on the old picture, which may still
  // be shown just after the edit.
  ASSERT_TRUE(awaitCondition([&] { return !preview->isLoading() && preview->shownImage() != plain; }, "smile crop",
                             60000));
  EXPECT_FALSE(preview->errorText());
  const QImage smiled = preview->shownImage();
  // The difference below is taken over one rectangle in both pictures, so their sizes have to
  // agree first.
  ASSERT_EQ(smiled.size(), plain.size());
  EXPECT_GT(ogpMeanDifference(smiled, plain, smiled.rect().adjusted(0, 0, -1, -1)), 0.5);
  shoot(QStringLiteral("04_editor_smile"));
  EXPECT_TRUE(flyout->confirmButton()->isEnabled());
}

}  // namespace
}  // namespace zv::ogp
