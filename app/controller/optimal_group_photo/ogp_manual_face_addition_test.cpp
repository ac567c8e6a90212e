// Adding a missed face by framing it, with the real engine and the import's
// stand-in models (red squares are faces).
#include <gtest/gtest.h>

#include <QPainter>
#include <QtTest/QTest>

#include "controller/optimal_group_photo/ogp_detail_eye_check.h"
#include "controller/optimal_group_photo/ogp_manual_face_addition.h"
#include "controller/optimal_group_photo/ogp_project_detail_controller.h"
#include "controller/optimal_group_photo/ogp_uncluster_controller.h"
#include "data/optimal_group_photo/ogp_project_repository.h"
#include "ogp_import_engine.h"
#include "service/native/optimal_group_photo_service.h"
#include "service/optimal_group_photo/ogp_manual_face_geometry.h"

namespace zv::ogp {
namespace {

using testing_engine::await;

// The group-photo engine recording the pipeline setting it is asked for
// and, when told to, running the pipeline at another one.
class OgpPipelineSettingProbe : public OptimalGroupPhotoService {
 public:
  QFuture<OgpImportImageProgress> runImportPipelineBatch(const std::vector<OgpImportPipelineImageInput>& inputs,
                                                         bool detectClosedEyes, double number) override {
    // Noted before runAt replaces it, so the list holds what the addition asked for even when the
    // pipeline runs at another setting.
    asked << number;
    return OptimalGroupPhotoService::runImportPipelineBatch(inputs, detectClosedEyes, runAt.value_or(number));
  }
  QList<double> asked;
  std::optional<double> runAt;
};

// Two bright red faces and a dark red one.
QString writeManualFacePhoto(const QString& dir, QColor darkRed) {
  // The squares have their centres at (152, 232), (632, 432) and, for the dark one, (416, 192).
  // The large frame of the tests, 216..616 by 42..342, holds the dark centre alone.
  QImage img(800, 600, QImage::Format_RGB32);
  img.fill(QColor(20, 20, 20));
  QPainter p(&img);
  p.fillRect(120, 200, 64, 64, QColor(255, 0, 0));
  p.fillRect(600, 400, 64, 64, QColor(255, 0, 0));
  p.fillRect(384, 160, 64, 64, darkRed);
  p.end();
  const QString path = dir + QStringLiteral("/IMG_01.jpg");
  EXPECT_TRUE(img.save(path, "JPEG", 95));
  return path;
}

class OgpManualFaceAdd : public testing_engine::OgpImportProjectFixture {
 protected:
  void SetUp() override {
    OgpImportProjectFixture::SetUp();
    createProject(false);
  }
  void TearDown() override {
    // Taken down in reverse order of creation, because the addition refers to the other two and
    // the eye check to the detail controller.
    addition_.reset();
    eyes_.reset();
    detail_.reset();
    OgpDbFixture::TearDown();
  }
  // Imports the photo and opens the project as the detail screen would.
  void importAndOpen(QColor darkRed = QColor(150, 0, 0), std::shared_ptr<OptimalGroupPhotoService> groupPhoto = {}) {
    const QString photo = writeManualFacePhoto(photos_.path(), darkRed);
    {
      OgpUnclusterController importer(project_, OgpImportEngines{}, &db());
      OgpImportUiHooks ui;
      ui.showNotice = [this](const OgpNotice& n) { notices_ << n; };
      ui.openImportDialog = [](OgpImportProgressController*, std::function<void()>) {
        // A dialog that counts as drawn at once, so the import starts without the wait for it.
        return std::optional<OgpImportDialogHandle>(OgpImportDialogHandle{QtFuture::makeReadyFuture(), [] {}});
      };
      importer.setUiHooks(ui);
      ASSERT_TRUE(testing_support::awaitFuture(importer.importFromDroppedImagePaths({photo}), 120000));
    }
    // The stand-in import finds the dark face too; taking its row out leaves
    // the photo as an import that missed it.
    exec(QStringLiteral("DELETE FROM ogp_faces WHERE x > 340 AND x < 480 AND y < 260"));
    // Read again because the import changed the row; the detail controller must start from a
    // clustered project or the addition refuses.
    project_ = *await(OgpProjectRepository(db()).getProject(project_.id));
    ASSERT_TRUE(project_.isClustered) << (notices_.isEmpty() ? std::string() : notices_.last().text.toStdString());
    OgpDetailServices s;
    s.database = &db();
    s.showNotice = [this](const OgpNotice& n) { notices_ << n; };
    detail_ = std::make_unique<OgpProjectDetailController>(project_, s);
    // The controller starts without images; they arrive with the reload below.
    ASSERT_EQ(detail_->images().size(), 0);
    ASSERT_TRUE(testing_support::awaitFuture(detail_->reloadImagesKeepSelection(0)));
    ASSERT_EQ(detail_->images().size(), 1);
    image_ = detail_->images()[0].id;
    OgpEyeCheckServices e;
    e.basicModelsReady = [] { return true; };
    e.showNotice = s.showNotice;
    eyes_ = std::make_unique<OgpDetailEyeCheck>(*detail_, e);
    OgpManualAddFaceServices m;
    m.modelsReady = [] { return true; };
    // When empty, the addition's constructor creates the real engine.
    m.groupPhoto = std::move(groupPhoto);
    m.showNotice = s.showNotice;
    m.showProgress = [this](OgpManualAddFaceProgress* p) {
      // The progress object is the context, so the connection ends with it while the texts stay in
      // shown_. The initial "准备中…" is not recorded, as no signal announces it.
      QObject::connect(p, &OgpManualAddFaceProgress::changed, p, [this, p] { shown_ << p->message(); });
      return QtFuture::makeReadyFuture();
    };
    addition_ = std::make_unique<OgpManualFaceAddition>(*detail_, *eyes_, m);
  }
  int faceCount() { return value(QStringLiteral("SELECT COUNT(*) FROM ogp_faces")).toInt(); }
  // Waits for the whole addition, cleanup included, so the tests can look at rows, notices and
  // temporary files right after it.
  void frame(const QRectF& r) { ASSERT_TRUE(testing_support::awaitFuture(addition_->addFacesInSelectedRegion(image_, r), 120000)); }

  std::unique_ptr<OgpProjectDetailController> detail_;
  std::unique_ptr<OgpDetailEyeCheck> eyes_;
  std::unique_ptr<OgpManualFaceAddition> addition_;
  qint64 image_ = 0;
  QList<OgpNotice> notices_;
  QStringList shown_;
};

TEST_F(OgpManualFaceAdd, AFramedDarkRedFaceIsFoundAtTheLowerSettingAndFramingItAgainIsARepeat) {
  auto engine = std::make_shared<OgpPipelineSettingProbe>();
  // In the frame's crop the stand-in detector finds this face, and the
  // stand-in quality model rates it between 0.28 and 0.4.
  importAndOpen(QColor(155, 40, 0), engine);
  // The two bright faces; the dark one's row was deleted in importAndOpen().
  ASSERT_EQ(faceCount(), 2);
  notices_.clear();

  // At the import's setting the same frame keeps only the bright face the
  // margin cuts into, which lies outside the frame.
  engine->runAt = 0.4;
  frame(QRectF(QPointF(216, 42), QPointF(616, 342)));
  ASSERT_EQ(notices_.size(), 1);
  // This text, and not the one for no face at all, shows that the detector did return a face and
  // that the centre test dropped it: 152 lies left of the frame's edge at 216.
  EXPECT_EQ(notices_[0].text, QStringLiteral("框选区域内未检测到可添加的人脸"));
  EXPECT_EQ(faceCount(), 2);
  notices_.clear();

  engine->runAt.reset();
  frame(QRectF(QPointF(216, 42), QPointF(616, 342)));
  ASSERT_EQ(notices_.size(), 1);
  EXPECT_EQ(notices_[0].title, QStringLiteral("成功")) << notices_[0].text.toStdString();
  EXPECT_EQ(notices_[0].text, QStringLiteral("已添加 1 个人脸并完成人物分组"));
  EXPECT_EQ(faceCount(), 3);
  // No row without a cluster: the regrouping took in the new face, which was stored without one.
  EXPECT_EQ(value(QStringLiteral("SELECT COUNT(*) FROM ogp_faces WHERE cluster_id IS NULL")).toInt(), 0);
  // The pipeline is asked to leave closed eyes out, so the new row's value must come from the eye
  // check that follows the regrouping.
  EXPECT_EQ(value(QStringLiteral("SELECT COUNT(*) FROM ogp_faces WHERE min_eye_open_prob IS NULL")).toInt(), 0);
  EXPECT_EQ(shown_.last(), QStringLiteral("完成"));
  EXPECT_FALSE(addition_->manualAddFaceRunning());

  // The face just added is now known: framing it again finds only a repeat.
  frame(QRectF(QPointF(216, 42), QPointF(616, 342)));
  // The mapped box now meets a known one, so one face is skipped and none is kept.
  EXPECT_EQ(notices_.last().text, QStringLiteral("检测到的人脸均与已有记录重复"));
  EXPECT_EQ(faceCount(), 3);
  // All three runs, the refused ones too, must have removed their temporary crop.
  EXPECT_FALSE(QDir(QDir::tempPath()).entryList({QStringLiteral("ogp_add_face_*")}).size() > 0);
  // Three frames, three requests at 0.28; the first is listed as such although it ran at 0.4.
  EXPECT_EQ(engine->asked, (QList<double>{0.28, 0.28, 0.28}));
}

TEST_F(OgpManualFaceAdd, TooSmallFramesAndASecondRequestDoNothing) {
  importAndOpen();
  notices_.clear();
  // 47 wide and 200 high: one short side is enough for a refusal. It comes before the dialog
  // opens, so no progress text is recorded.
  frame(QRectF(QPointF(100, 100), QPointF(147, 300)));
  ASSERT_EQ(notices_.size(), 1);
  EXPECT_EQ(notices_[0].text, QStringLiteral("框选区域过小，请拖大后再试"));
  EXPECT_TRUE(shown_.isEmpty());
  // 60 wide, 40 of it inside the photo: refused inside the run.
  frame(QRectF(QPointF(760, 100), QPointF(820, 160)));
  EXPECT_EQ(notices_.last().text, QStringLiteral("框选区域过小，请拖大后再试"));
  // This refusal comes after the dialog was opened, so the dialog has to be closed as well.
  EXPECT_EQ(shown_.last(), QStringLiteral("完成"));

  // A frame of 112 x 112 that leaves 24 pixels around the dark face on each side. Without the
  // cancel it would be searched.
  QFuture<void> first = addition_->addFacesInSelectedRegion(image_, QRectF(QPointF(360, 136), QPointF(472, 248)));
  const int before = shown_.size();
  QFuture<void> second = addition_->addFacesInSelectedRegion(image_, QRectF(QPointF(360, 136), QPointF(472, 248)));
  // The second request is dropped, not queued: its future is finished while the first still runs.
  EXPECT_TRUE(second.isFinished());
  addition_->cancelManualAddFace();
  ASSERT_TRUE(testing_support::awaitFuture(first, 120000));
  // More texts after the second request show that the first went on and was ended by the cancel.
  EXPECT_GT(shown_.size(), before);
  EXPECT_EQ(shown_.last(), QStringLiteral("已取消"));
  // The cancel took effect before the storing step, so no row was added.
  EXPECT_EQ(faceCount(), 2);
}

TEST_F(OgpManualFaceAdd, ClosingTheControllerStopsARunningAddition) {
  importAndOpen();
  notices_.clear();
  // The page going away closes the controller while the frame is searched.
  QFuture<void> running = addition_->addFacesInSelectedRegion(image_, QRectF(QPointF(216, 42), QPointF(616, 342)));
  ASSERT_TRUE(addition_->manualAddFaceRunning());
  // The controller's closing signal is connected to the cancel in the addition's constructor.
  detail_->onClose();
  ASSERT_TRUE(testing_support::awaitFuture(running, 120000));
  EXPECT_EQ(shown_.last(), QStringLiteral("已取消"));
  // A cancel shows no notice. The message is evaluated on failure alone, when the list has a last
  // entry.
  EXPECT_TRUE(notices_.isEmpty()) << notices_.last().text.toStdString();
  EXPECT_EQ(faceCount(), 2);
  EXPECT_FALSE(addition_->manualAddFaceRunning());
}

TEST(OgpManualFaceGeometry, FramesScaleWidenAndMapBack) {
  // Both axes grow by 4000 / 1000 = 3000 / 750 = 4.
  EXPECT_EQ(ogpScaleFrameToDecoded(QRectF(QPointF(100, 100), QPointF(300, 300)), 1000, 750, 4000, 3000),
            QRectF(QPointF(400, 400), QPointF(1200, 1200)));
  // A frame of 100 x 100 gains 12 pixels on each side.
  EXPECT_EQ(ogpManualFaceCropRect(QRectF(QPointF(1000, 1000), QPointF(1100, 1100)), 4000, 3000),
            QRectF(QPointF(988, 988), QPointF(1112, 1112)));
  // The margin would reach below 0, so it is cut at the photo's edge.
  EXPECT_EQ(ogpManualFaceCropRect(QRectF(QPointF(0, 10), QPointF(100, 110)), 4000, 3000).left(), 0);
  // A region of 200 x 100 at (100, 50), written as a JPEG of 400 x 200. One crop pixel is half a
  // photo pixel, so x is 100 + 40 / 2 = 120 and the width 80 / 2 = 40.
  bridge::GprCropRegionJpegResult crop{100, 50, 200, 100, 400, 200};
  const bridge::FaceBox box = ogpMapBoxFromCrop({40, 20, 80, 60}, crop);
  EXPECT_EQ(box.x, 120);
  EXPECT_EQ(box.y, 60);
  EXPECT_EQ(box.width, 40);
  EXPECT_EQ(box.height, 30);
  // A JPEG width of 0 gives no scale to divide by, so x becomes 100 + 40 = 140.
  crop.jpegWidth = 0;
  EXPECT_EQ(ogpMapBoxFromCrop({40, 20, 80, 60}, crop).x, 140);  // shifted, not scaled
  bridge::FaceLandmark lm;
  lm.nose = {10, 10};
  lm.densePoints = std::vector<bridge::F32Pair>{{2, 4}};
  const auto mapped = ogpMapLandmarkFromCrop(lm, bridge::GprCropRegionJpegResult{100, 50, 200, 100, 400, 200});
  // Points map as boxes do: 100 + 10 / 2 = 105 and 50 + 10 / 2 = 55; the dense points follow the
  // same rule.
  EXPECT_EQ(mapped->nose, (bridge::F32Pair{105, 55}));
  EXPECT_EQ(mapped->densePoints->at(0), (bridge::F32Pair{101, 52}));
  EXPECT_FALSE(ogpMapLandmarkFromCrop(std::nullopt, crop));
}

}  // namespace
}  // namespace zv::ogp
