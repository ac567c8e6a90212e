// The detail controller's fused preview from stored rows: the timeline of a
// photo, the replace operations of its pairs with faces and photos read from
// the database, and the picture held and saved after a regeneration.
#include <gtest/gtest.h>

#include <QFile>
#include <QFileInfo>

#include "controller/optimal_group_photo/ogp_project_detail_controller.h"
#include "data/optimal_group_photo/ogp_project_repository.h"
#include "data/optimal_group_photo/ogp_replacement_repository.h"
#include "database/ogp_db_fixture.h"
#include "future_error.h"
#include "service/native/face_cluster_service.h"
#include "service/native/optimal_group_photo_service.h"
#include "service/optimal_group_photo/ogp_preview_cache.h"

namespace zv::ogp {
namespace {

using testing_support::awaitFuture;
using testing_support::awaitResult;

// Composes a fixed picture and records the steps; saves nothing.
class FusedDetailGroupPhoto : public OptimalGroupPhotoService {
 public:
  // These answer as already finished, so opening the controller needs no model and no readable
  // picture.
  QFuture<void> warmupImportModels() override { return QtFuture::makeReadyFuture(); }
  QFuture<void> warmPreviewBase(const QString&) override { return QtFuture::makeReadyFuture(); }
  QFuture<void> clearPreviewBaseCache() override { return QtFuture::makeReadyFuture(); }
  QFuture<QByteArray> composeFusionTimelinePreviewWithProgress(const QString& base, OgpProgressCallback,
                                                               const std::vector<OgpFusionComposeStep>& s) override {
    // Each call overwrites the steps and base path, so the fields describe the latest composition,
    // while saved paths add up.
    steps = s;
    basePath = base;
    return QtFuture::makeReadyFuture(QByteArray("pixels"));
  }
  QFuture<QString> savePreviewRgbaAsJpeg(const QString& path, const QByteArray&) override {
    // Records the path and writes no file; a test that needs the fused file on disk has to create
    // it.
    savedTo << path;
    return QtFuture::makeReadyFuture(QStringLiteral("Saved"));
  }
  std::vector<OgpFusionComposeStep> steps;
  QString basePath;
  QStringList savedTo;
};

class OgpFusedDetailTest : public testing::OgpDbFixture {
 protected:
  void SetUp() override {
    OgpDbFixture::SetUp();
    project_ = createStoredProject();
    engine_ = std::make_shared<FusedDetailGroupPhoto>();
  }
  std::unique_ptr<OgpProjectDetailController> open() {
    OgpDetailServices s;
    s.database = &db();
    s.groupPhoto = engine_;
    s.faces = std::make_shared<FaceClusterService>();
    // Reports one fixed size for any path, because the photo files in these tests are empty and
    // could not be decoded.
    s.imageDimensions = [](const QString&) { return QtFuture::makeReadyFuture(bridge::ImageDimensions{4000, 3000}); };
    auto c = std::make_unique<OgpProjectDetailController>(project_, s);
    // Loading runs here, so rows a test wants the controller to find at the start must be stored
    // before open() is called.
    EXPECT_TRUE(awaitFuture(c->initData()));
    return c;
  }
  // Creates an empty file so that the path exists, then stores a photo and one face for it. The
  // face id is handed back through the pointer, which must not be null.
  qint64 photoWithFace(const QString& name, double x, qint64* face) {
    const QString path = project_.path + QLatin1Char('/') + name;
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    const qint64 image = addImage(project_.id, path);
    *face = addFace(image);
    // Fills in all five key points and gives the face its own x, which later shows which stored
    // face ended up in which role.
    exec(QStringLiteral("UPDATE ogp_faces SET x = ?, left_eye_x = 10, left_eye_y = 20, right_eye_x = 30, "
                        "right_eye_y = 20, nose_x = 20, nose_y = 30, left_mouth_x = 12, left_mouth_y = 40, "
                        "right_mouth_x = 28, right_mouth_y = 40 WHERE id = ?"),
         {x, *face});
    return image;
  }

  OgpProject project_;
  // Shared with the controller, so the test can read the recorded steps after the controller has
  // used the service.
  std::shared_ptr<FusedDetailGroupPhoto> engine_;
};

TEST_F(OgpFusedDetailTest, RegenerationReplaysStoredPairsAndHoldsThePicture) {
  qint64 target = 0, donor = 0;
  const qint64 image = photoWithFace(QStringLiteral("A.jpg"), 111, &target);
  photoWithFace(QStringLiteral("B.jpg"), 222, &donor);
  OgpUpsertArgs args;
  args.projectId = project_.id;
  args.targetFaceId = target;
  args.sourceFaceId = donor;
  args.weights.fusionMode = kOgpFusionDirect;
  // The pair is written through the repository before the controller exists, so what is replayed
  // can come only from the database.
  ASSERT_TRUE(awaitFuture(OgpReplacementRepository(db()).upsert(args)));
  auto c = open();

  const QList<OgpFusionTimelineEntry> timeline = awaitResult(c->fusionTimelineFor(image));
  ASSERT_EQ(timeline.size(), 1);
  EXPECT_EQ(timeline[0].pair->targetFaceId, target);

  ASSERT_TRUE(awaitFuture(c->regenerateFusedPreviewForImage(image)));
  ASSERT_EQ(engine_->steps.size(), 1u);
  ASSERT_EQ(engine_->steps[0].replaceOps.size(), 1u);
  const bridge::OgpReplaceOp& op = engine_->steps[0].replaceOps[0];
  EXPECT_EQ(QString::fromStdString(op.donorImagePath), QFileInfo(project_.path + QStringLiteral("/B.jpg")).absoluteFilePath());
  // The x values tell the roles apart: 111 was stored for the face on A.jpg and 222 for the one on
  // B.jpg, so swapped faces would fail here.
  EXPECT_EQ(op.targetFace.box.x, 111.0f);
  EXPECT_EQ(op.donorFace.box.x, 222.0f);
  EXPECT_EQ(engine_->basePath, QFileInfo(project_.path + QStringLiteral("/A.jpg")).absoluteFilePath());
  EXPECT_TRUE(c->imageHasFusionEdits(image));
  const OgpFusedPreviewView shown = c->fusedPreviewStateFor(*c->imageById(image));
  EXPECT_EQ(shown.rgba, QByteArray("pixels"));
  // The picture is held in memory as soon as the regeneration ends, while the JPEG has its own
  // future. It must be awaited before the saved path is checked.
  ASSERT_TRUE(awaitFuture(c->waitFusedPreviewJpegWrite(image)));
  EXPECT_EQ(engine_->savedTo, QStringList{ogpFusedPreviewPath(project_.path, image)});
  // The count stands at 2 once the picture is composed and saved; discarding it further down adds
  // a single step, to 3.
  EXPECT_EQ(c->fusedPreviewEpochFor(image), 2);

  // Deleting the donor face takes its replacement with it: nothing is left
  // to fuse, so the held picture and the file go and the flags follow.
  QFile fused(ogpFusedPreviewPath(project_.path, image));
  // The engine double saves nothing, so an empty file is put at the fused path to give the next
  // regeneration something to delete.
  ASSERT_TRUE(fused.open(QIODevice::WriteOnly));
  fused.close();
  exec(QStringLiteral("DELETE FROM ogp_faces WHERE id = ?"), {donor});
  ASSERT_TRUE(awaitFuture(c->regenerateFusedPreviewForImage(image)));
  EXPECT_EQ(c->fusedPreviewRgbaFor(image), std::nullopt);
  EXPECT_FALSE(QFile::exists(ogpFusedPreviewPath(project_.path, image)));
  // Regenerating also refreshes the edit flags, so the controller notices a row that was deleted
  // behind its back.
  EXPECT_FALSE(c->imageHasFusionEdits(image));
  EXPECT_EQ(c->fusedPreviewEpochFor(image), 3);
}

}  // namespace
}  // namespace zv::ogp
