// Baking a group photo's edits into a new working base against the real
// engine with the stand-in models: the faces found again keep their persons,
// the edits and history go, the baked base is what later exports start from;
// a failure after the file was written leaves the photo as it was. And the
// greedy face matching on its own.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QImage>
#include <QtTest/QTest>

#include "controller/optimal_group_photo/ogp_project_baker.h"
#include "controller/optimal_group_photo/ogp_project_detail_controller.h"
#include "controller/optimal_group_photo/ogp_project_exporter.h"
#include "data/database.h"
#include "data/optimal_group_photo/ogp_cluster_repository.h"
#include "data/sqlite/sqlite_connection.h"
#include "future_wait.h"
#include "ogp_import_engine.h"
#include "service/export/running_exports.h"
#include "service/native/optimal_group_photo_service.h"
#include "service/optimal_group_photo/ogp_bake_swap.h"
#include "service/optimal_group_photo/ogp_image_bake_service.h"
#include "service/optimal_group_photo/ogp_preview_cache.h"
#include "tool_output.h"

namespace zv::ogp {
namespace {

using testing_support::awaitFuture;
using testing_support::awaitResult;
using testing_support::toolOutput;

// The optional person stays unset by default, which lets a case tell a face matched by id from one
// that also hands on a person.
OgpFaceModel bakeSourceFace(qint64 id, double x, double y, double w, double h, std::optional<qint64> cluster = {}) {
  OgpFaceModel f;
  f.id = id;
  f.x = x, f.y = y, f.width = w, f.height = h;
  f.clusterId = cluster;
  return f;
}

bridge::FaceDetection bakeDetected(float x, float y, float w, float h) {
  bridge::FaceDetection d;
  d.box = {x, y, w, h};
  return d;
}

// Source 1 carries person 7 and source 2 has none, so a match to source 2 shows in the face map
// alone. In the third case the box (5,5,100,100) shares 9025 of 10975 combined square units with
// source 1, about 0.82, and still gets nothing because the earlier detection has taken that face.
// In the last case the box at x 600 touches no source and stays out of both maps.
TEST(OgpFaceMatching, GreedyInDetectionOrderFromHalfOverlap) {
  // Source 1 at (0,0,100,100). A box (0,0,100,50) overlaps it 0.5; (0,0,100,49) 0.49.
  const QList<OgpFaceModel> sources{bakeSourceFace(1, 0, 0, 100, 100, 7), bakeSourceFace(2, 300, 0, 100, 100)};
  struct Case {
    const char* name;
    std::vector<bridge::FaceDetection> detected;
    // Keyed by the detection's index, with the source face's id as value. A detection without a
    // match has no entry, rather than a zero.
    QHash<int, qint64> faces;
    // Smaller than the face map whenever a matched source has no person: two matches, but only {0,
    // 7} here.
    QHash<int, qint64> clusters;
  } cases[] = {
      {"exactly half is a match", {bakeDetected(0, 0, 100, 50)}, {{0, 1}}, {{0, 7}}},
      {"just under half is none", {bakeDetected(0, 0, 100, 49)}, {}, {}},
      {"the first detection takes the face", {bakeDetected(0, 0, 100, 100), bakeDetected(5, 5, 100, 100)}, {{0, 1}}, {{0, 7}}},
      {"the second falls to the next face when it overlaps enough",
       {bakeDetected(0, 0, 100, 100), bakeDetected(300, 0, 100, 90)},
       {{0, 1}, {1, 2}},
       {{0, 7}}},
      {"more detections than sources", {bakeDetected(0, 0, 100, 100), bakeDetected(300, 0, 100, 100), bakeDetected(600, 0, 50, 50)},
       {{0, 1}, {1, 2}},
       {{0, 7}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const OgpDetectedFaceMatch m = ogpMapDetectedFacesToOriginal(c.detected, sources);
    EXPECT_EQ(m.faceIdByIndex, c.faces);
    EXPECT_EQ(m.clusterIdByIndex, c.clusters);
  }
  // A tie keeps the earlier face.
  const QList<OgpFaceModel> twins{bakeSourceFace(5, 0, 0, 100, 100), bakeSourceFace(6, 0, 0, 100, 100)};
  // Both twins overlap the box completely, so only their order decides. Letting a later equal
  // overlap win would give 6.
  EXPECT_EQ(ogpMapDetectedFacesToOriginal({bakeDetected(0, 0, 100, 100)}, twins).faceIdByIndex, (QHash<int, qint64>{{0, 5}}));
}

// The real engine, or one whose detection after the bake's write finds no photo.
class BakeTestEngine : public OptimalGroupPhotoService {
 public:
  // The real result is taken in either case, so the engine's run is used up as usual and only its
  // content is swapped for an empty batch. The flag is read when the result is asked for, not when
  // the detection ends.
  QFuture<bridge::OgpImportPipelineBatchOutput> takeImportPipelineBatchResult() override {
    QFuture<bridge::OgpImportPipelineBatchOutput> real = OptimalGroupPhotoService::takeImportPipelineBatchResult();
    if (!loseDetection) return real;
    return real.then([](bridge::OgpImportPipelineBatchOutput) { return bridge::OgpImportPipelineBatchOutput{}; });
  }
  bool loseDetection = false;
};

// Gives each test a project with one 800 x 600 photo, two detected faces that belong to one
// person, and two kinds of edits: an inpaint row and a saved clone stamp stroke. Controller,
// exporter and baker share one engine and one database, so a test can act through one of them and
// check the outcome through another or directly in the tables and files.
class OgpBakeTest : public testing_engine::OgpImportProjectFixture {
 protected:
  void SetUp() override {
    OgpImportProjectFixture::SetUp();
    createProject(true);
    photo_ = testing_engine::writeGroupPhoto(photos_.path(), QStringLiteral("合影.jpg"), 0);
    // The camera tag is there to be looked for in the baked file later, as proof that metadata
    // survives the bake. The overwrite option stops exiftool from leaving a backup copy beside the
    // photo.
    ASSERT_EQ(QProcess::execute(QStringLiteral("exiftool"), {QStringLiteral("-q"), QStringLiteral("-overwrite_original"),
                                                             QStringLiteral("-Make=ZorvikTestCam"), photo_}),
              0);
    imageId_ = addImage(project_.id, photo_);
    // The photo's own faces are what the detector finds on it.
    OgpImageBakeService probe(db(), engine_);
    // Detecting with the same service that a bake uses puts the source faces where the later
    // detection will see them, so the half-overlap matching has real boxes to work on.
    const OgpBakedDetection found = awaitResult(probe.redetect(photo_, false, {}, {}), 60000);
    ASSERT_EQ(found.image.faces.size(), 2u);
    cluster_ = addCluster(project_.id);
    // Each face is inserted first and given its person by a separate update. The ids are kept in
    // insertion order, which the first test relies on when it compares them with a list sorted by
    // id.
    sql([&](SqliteConnection& c) {
      for (size_t i = 0; i < found.image.faces.size(); ++i) {
        const qint64 id = OgpClusterRepository::insertOgpFaceFromPipelineDetection(
            c, found.image.faces[i], found.image.embeddings[i], false, imageId_, std::nullopt);
        c.execute(QStringLiteral("UPDATE ogp_faces SET cluster_id = ? WHERE id = ?"), {cluster_, id});
        sourceIds_ << id;
      }
      return 0;
    });
    // This row makes the photo count as edited in the database, apart from the strokes. The tests
    // follow the row itself: it must be gone after a good bake and still there after a failed one.
    exec(QStringLiteral("INSERT INTO ogp_ai_inpaint_edits (project_id, image_id, blend_seq, selection_left, "
                        "selection_top, selection_width, selection_height, crop_left, crop_top, crop_width, "
                        "crop_height, upload_scale, upload_patch_width, upload_patch_height, api_output_width, "
                        "api_output_height, prompt, patch_relpath, updated_at) VALUES (?, ?, 1, 10, 10, 50, 50, 0, "
                        "0, 100, 100, 1, 100, 100, 100, 100, '', '.ogp_preview/patches/ai_inpaint_42.jpg', 1)"),
         {project_.id, imageId_});

    services_.database = &db();
    services_.groupPhoto = engine_;
    detail_ = std::make_unique<OgpProjectDetailController>(project_, services_);
    ASSERT_TRUE(awaitFuture(detail_->initData()));
    OgpExportServices e;
    e.engine = engine_;
    exporter_ = std::make_unique<OgpProjectExporter>(detail_.get(), e);
    OgpBakeHooks h;
    // Without this the baker would make a client of its own, and setting loseDetection on the
    // fixture's engine would have no effect on the bake.
    h.engine = engine_;
    h.showNotice = [this](const OgpNotice& n) { notices_ << n; };
    // What a quit would be told while the bake runs.
    h.acquireLoadingOverlay = [this] {
      // The message setter doubles as a probe: whenever the baker reports progress, the running
      // job's description is recorded at that moment. The hide call is left empty, so these tests
      // also cover a bake that has no overlay to release.
      return std::make_pair(std::function<void(const QString&)>([this](const QString&) {
                              runningWhileBaking_ << RunningExports::instance().describe();
                            }),
                            std::function<void()>());
    };
    baker_ = std::make_unique<OgpProjectBaker>(detail_.get(), exporter_.get(), h);

    OgpCloneStampStroke stroke;
    // Coordinates come in x, y pairs: a level line from (20,20) to (200,20). The first test later
    // compares the pixel at (100,20), which lies in the middle of it.
    stroke.points = {20, 20, 200, 20};
    stroke.brushRadius = 12;
    stroke.sourceX = 120;  // the first face's red onto the dark top
    stroke.sourceY = 210;
    stroke.hardness = 1;
    stroke.commitSeq = 2;
    detail_->replaceCloneStampStrokes(imageId_, {stroke});
    // The save is awaited so that it can't still be running when a test starts its bake, which has
    // to remove the strokes again.
    ASSERT_TRUE(awaitFuture(detail_->saveStrokes(imageId_)));
  }

  // The controller's warm-up resumes on it: it goes once that has ended.
  void TearDown() override {
    // Null when an assertion stopped SetUp before the controller was made; TearDown runs even
    // then.
    if (detail_) {
      EXPECT_TRUE(awaitFuture(detail_->whenIdle(), 60000));
      EXPECT_TRUE(awaitFuture(detail_->previewWarmup(), 60000));
    }
    // Taken down in the reverse order of construction, since the baker was given the exporter and
    // both were given the controller.
    baker_.reset();
    exporter_.reset();
    detail_.reset();
    OgpImportProjectFixture::TearDown();
  }
  // A failed export is recorded without ending the test, and the path comes back regardless; the
  // comparison that follows then fails as well.
  QString exportJpeg(const QString& name) {
    const QString out = photos_.filePath(QStringLiteral("out/") + name);
    EXPECT_TRUE(awaitFuture(exporter_->exportSingleImage(OgpExportFormat::jpg, imageId_, 0, {}, out, 95), 60000));
    return out;
  }
  // The project opened again, as after a restart.
  void reopen() {
    // A second controller beside detail_, which keeps what it holds in memory. Checks after a
    // reopening therefore look at files and rows. The three waits come before the end of the scope
    // because the controller is a local and its tasks must not outlive it.
    OgpProjectDetailController again(project_, services_);
    EXPECT_TRUE(awaitFuture(again.initData(), 60000));
    EXPECT_TRUE(awaitFuture(again.whenIdle(), 60000));
    EXPECT_TRUE(awaitFuture(again.previewWarmup(), 60000));
  }
  // cmp exits with 0 only for equal content; a difference gives 1 and a file it can't read gives
  // 2, so a missing file counts as not equal.
  static bool sameBytes(const QString& a, const QString& b) {
    return QProcess::execute(QStringLiteral("cmp"), {QStringLiteral("-s"), a, b}) == 0;
  }
  // A table name can't be bound as a parameter, so it is put into the text; the image id is bound.
  int rows(const QString& table) {
    return value(QStringLiteral("SELECT COUNT(*) FROM %1 WHERE image_id = ?").arg(table), {imageId_}).toInt();
  }

  std::shared_ptr<BakeTestEngine> engine_ = std::make_shared<BakeTestEngine>();
  QString photo_;
  qint64 imageId_ = 0;
  qint64 cluster_ = 0;
  QList<qint64> sourceIds_;
  OgpDetailServices services_;
  std::unique_ptr<OgpProjectDetailController> detail_;
  std::unique_ptr<OgpProjectExporter> exporter_;
  std::unique_ptr<OgpProjectBaker> baker_;
  QList<OgpNotice> notices_;
  QStringList runningWhileBaking_;
};

TEST_F(OgpBakeTest, BakeFlattensTheEditsIntoANewBaseWhoseFacesKeepTheirPersons) {
  // Taken while the edits are still live, so that it shows the stroke as an export renders it
  // without a bake.
  const QString before = exportJpeg(QStringLiteral("before.jpg"));
  ASSERT_TRUE(awaitFuture(baker_->bakeImageForImage(imageId_), 60000));
  ASSERT_EQ(notices_.size(), 1);
  EXPECT_EQ(notices_[0].text, QStringLiteral("已烘焙为新的工作底图"));
  EXPECT_FALSE(baker_->isBaking());
  // The quit guard knew of the bake while it ran, and knows of nothing now.
  ASSERT_FALSE(runningWhileBaking_.isEmpty());
  // The loop would pass on an empty list, hence the assertion before it. The count reads 0/1 in
  // every sample because the single photo isn't done while messages are still being set.
  for (const QString& running : runningWhileBaking_) EXPECT_EQ(running, QStringLiteral("最佳合照烘焙（已完成 0/1 张）"));
  EXPECT_FALSE(RunningExports::instance().isRunning());

  const QString baked = ogpBakedImagePath(project_.path, imageId_);
  EXPECT_TRUE(QFile::exists(baked));
  EXPECT_FALSE(QFile::exists(ogpBakedImageTempPath(project_.path, imageId_)));
  EXPECT_EQ(toolOutput(QStringLiteral("exiftool"), {QStringLiteral("-s3"), QStringLiteral("-Make"), baked}),
            QStringLiteral("ZorvikTestCam"));
  // Quality 100 and the full 800 x 600 size: the base is what later exports start from, so a loss
  // here would carry into them.
  EXPECT_EQ(toolOutput(QStringLiteral("identify"), {QStringLiteral("-format"), QStringLiteral("%Q %w %h"), baked}),
            QStringLiteral("100 800 600"));
  EXPECT_TRUE(baker_->hasBakedImage(imageId_));
  EXPECT_EQ(rows(QStringLiteral("ogp_ai_inpaint_edits")), 0);
  // The strokes exist on disk and in the controller's memory, and the undo history is separate
  // again. Each is checked, since one left behind could bring an edit back onto a base that
  // already contains it.
  EXPECT_FALSE(QFile::exists(ogpRetouchStrokesPath(project_.path, imageId_)));
  EXPECT_TRUE(detail_->cloneStampStrokesFor(imageId_).isEmpty());
  EXPECT_FALSE(exporter_->imageIsEdited(imageId_));
  // The history object itself must be gone; one that is merely empty would fail here.
  EXPECT_EQ(detail_->existingHistory(imageId_), nullptr);
  // Both faces found again, each anchored to its own face and person.
  EXPECT_EQ(value(QStringLiteral("SELECT group_concat(original_face_id) FROM (SELECT original_face_id FROM "
                                 "ogp_baked_faces WHERE image_id = ? ORDER BY original_face_id)"),
                  {imageId_})
                .toString(),
            QStringLiteral("%1,%2").arg(sourceIds_[0]).arg(sourceIds_[1]));
  EXPECT_EQ(value(QStringLiteral("SELECT COUNT(*) FROM ogp_baked_faces WHERE image_id = ? AND cluster_id = ?"),
                  {imageId_, cluster_})
                .toInt(),
            2);
  EXPECT_EQ(value(QStringLiteral("SELECT path FROM ogp_baked_images WHERE image_id = ?"), {imageId_}).toString(),
            QFileInfo(baked).absoluteFilePath());

  // Exports start from the baked base and replay nothing more: the strokes
  // are in it once, as they were in the export before the bake.
  const QString after = exportJpeg(QStringLiteral("after.jpg"));
  EXPECT_TRUE(sameBytes(after, baked));
  const QImage a(before), b(after);
  const QRgb pa = a.pixel(100, 20), pb = b.pixel(100, 20);
  // The two pictures went through different JPEG encodings, so the pixel is compared with a
  // tolerance: the differences of the three channels together must stay below 20. A stroke lost in
  // the bake would show the dark top in place of the red and go far beyond that.
  EXPECT_LT(std::abs(qRed(pa) - qRed(pb)) + std::abs(qGreen(pa) - qGreen(pb)) + std::abs(qBlue(pa) - qBlue(pb)), 20);

  // Nothing left to bake; restoring the photo returns the imported one.
  ASSERT_TRUE(awaitFuture(baker_->bakeImageForImage(imageId_)));
  // Still the one notice from the first bake: with no edits left, the call finishes without
  // reporting anything.
  EXPECT_EQ(notices_.size(), 1);
  ASSERT_TRUE(awaitFuture(detail_->restoreAllFaceReplacementsForImage(imageId_), 60000));
  EXPECT_FALSE(QFile::exists(baked));
  EXPECT_FALSE(baker_->hasBakedImage(imageId_));
  EXPECT_FALSE(exporter_->imageIsEdited(imageId_));
  EXPECT_TRUE(sameBytes(exportJpeg(QStringLiteral("restored.jpg")), photo_)) << "an untouched photo is copied as is";
  // Counts can't be negative, so a sum of 0 means that both tables are empty for this photo.
  EXPECT_EQ(rows(QStringLiteral("ogp_baked_faces")) + rows(QStringLiteral("ogp_baked_images")), 0);
  EXPECT_EQ(detail_->workBasePathFor(*detail_->imageById(imageId_)), photo_);
  // Baked faces live in their own table, so the two imported rows are still there to return to.
  EXPECT_EQ(rows(QStringLiteral("ogp_faces")), 2);
}

TEST_F(OgpBakeTest, AFailureAfterTheFileWasWrittenLeavesThePhotoAsItWas) {
  const QString before = exportJpeg(QStringLiteral("before.jpg"));
  // The detection runs on the file the bake has just written, so losing its result makes the bake
  // fail with a temporary file already on disk.
  engine_->loseDetection = true;
  // The future ends normally even for a failed bake; the failure can be told only by the notice
  // and by the state left behind.
  ASSERT_TRUE(awaitFuture(baker_->bakeImageForImage(imageId_), 60000));
  ASSERT_EQ(notices_.size(), 1);
  EXPECT_EQ(notices_[0].title, QStringLiteral("烘焙失败"));
  EXPECT_EQ(notices_[0].text, QStringLiteral("烘焙图人脸检测失败"));
  EXPECT_FALSE(baker_->isBaking());
  EXPECT_FALSE(QFile::exists(ogpBakedImagePath(project_.path, imageId_)));
  EXPECT_FALSE(QFile::exists(ogpBakedImageTempPath(project_.path, imageId_)));
  EXPECT_EQ(rows(QStringLiteral("ogp_ai_inpaint_edits")), 1);
  EXPECT_EQ(rows(QStringLiteral("ogp_baked_images")), 0);
  EXPECT_TRUE(exporter_->imageIsEdited(imageId_));
  // Edited once: the same export as before the attempt.
  EXPECT_TRUE(sameBytes(exportJpeg(QStringLiteral("again.jpg")), before));

  // A photo already baked keeps its base and rows when a later bake fails.
  engine_->loseDetection = false;
  ASSERT_TRUE(awaitFuture(baker_->bakeImageForImage(imageId_), 60000));
  const QString baked = ogpBakedImagePath(project_.path, imageId_);
  ASSERT_TRUE(QFile::exists(baked));
  // Held in memory because a later bake writes to the same path. If the file couldn't be read this
  // would be empty, and the comparison below would fail.
  const QByteArray firstBase = [&] {
    QFile f(baked);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
  }();
  // The successful bake removed all edits, so a new stroke is needed: without one the next call
  // would return at once and never reach the failing detection.
  detail_->replaceCloneStampStrokes(imageId_, detail_->cloneStampStrokesFor(imageId_) << OgpCloneStampStroke{
                                                  {300, 500, 500, 500}, 12, 600, 410, 1, 1, 0, 3});
  engine_->loseDetection = true;
  ASSERT_TRUE(awaitFuture(baker_->bakeImageForImage(imageId_), 60000));
  QFile f(baked);
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  EXPECT_EQ(f.readAll(), firstBase);
  EXPECT_EQ(rows(QStringLiteral("ogp_baked_images")), 1);
  EXPECT_EQ(rows(QStringLiteral("ogp_baked_faces")), 2);
}

// Builds by hand the files and rows that an interrupted bake would leave, then opens the project
// again and checks what the opening made of them. The database decides: files of a bake that was
// not committed are dropped, and those of a committed one are moved into place.
TEST_F(OgpBakeTest, ABakeStoppedAroundItsCommitIsFinishedOrUndoneAtTheNextOpening) {
  ASSERT_TRUE(awaitFuture(baker_->bakeImageForImage(imageId_), 60000));
  const QString baked = ogpBakedImagePath(project_.path, imageId_);
  const QString temp = ogpBakedImageTempPath(project_.path, imageId_);
  const QString backup = ogpBakeBackupPath(baked);
  // With no edits left the export is a plain copy of the base, which gives a reference that
  // survives the changes to the baked file below.
  const QString firstBase = exportJpeg(QStringLiteral("first_base.jpg"));
  ASSERT_TRUE(sameBytes(firstBase, baked));
  // Queried anew on each call, because every commit in the loop changes the recorded size.
  const auto bakedSize = [&] {
    return value(QStringLiteral("SELECT file_size FROM ogp_baked_images WHERE image_id = ?"), {imageId_}).toLongLong();
  };

  // Stopped before the commit: its file goes, the committed base stays.
  ASSERT_TRUE(QFile::copy(photo_, temp));
  reopen();
  EXPECT_FALSE(QFile::exists(temp));
  EXPECT_TRUE(sameBytes(baked, firstBase));

  // Stopped after the commit, before any file moved, and between the old
  // base's move aside and the new one's move in: the committed file stands
  // and the strokes it flattened are not kept to be replayed on it.
  struct Stop {
    const char* name;
    bool oldBaseSetAside;
  } stops[] = {{"before the files moved", false}, {"between the two moves", true}};
  for (const Stop& stop : stops) {
    SCOPED_TRACE(stop.name);
    const QString next = photos_.filePath(QStringLiteral("next_%1.jpg").arg(int(stop.oldBaseSetAside)));
    {
      QImage picture(photo_);
      // A different pixel colour and a different quality, 90 or 91, give each pass its own bytes,
      // so the final comparison can't be satisfied by the base of an earlier pass.
      picture.setPixel(1, 1, stop.oldBaseSetAside ? 0xff0000ff : 0xff00ff00);
      ASSERT_TRUE(picture.save(next, "JPG", 90 + int(stop.oldBaseSetAside)));
    }
    ASSERT_TRUE(QFile::copy(next, temp));
    QFile strokes(ogpRetouchStrokesPath(project_.path, imageId_));
    ASSERT_TRUE(strokes.open(QIODevice::WriteOnly));
    // Even an empty list has to go: what counts is that the opening removes the file, not what it
    // holds.
    strokes.write("[]");
    strokes.close();
    // The commit is put together here instead of going through bakeImageForImage, because only
    // then can its file step be replaced by one that stops partway.
    OgpBakeCommit commit;
    commit.imageId = imageId_;
    commit.projectId = project_.id;
    commit.bakedPath = baked;
    // Measured on the temporary file, since the baked path still holds the previous base at this
    // point.
    commit.fileSize = QFileInfo(temp).size();
    commit.detection = awaitResult(baker_->bakeService().redetect(temp, false, {}, {}), 60000);
    const bool aside = stop.oldBaseSetAside;
    // Does nothing in the first pass, and in the second only moves the old base aside; in neither
    // does the new file move in. The paths are captured by reference, which holds because the
    // commit is awaited within the same pass.
    commit.commitFile = [&, aside] {
      if (aside) QFile::rename(baked, backup);
    };
    ASSERT_TRUE(awaitFuture(baker_->bakeService().commit(std::move(commit), project_.path), 60000));
    // The commit has gone through and the new file is still waiting, so whatever puts it in place
    // must happen in the reopening.
    ASSERT_TRUE(QFile::exists(temp));
    reopen();
    EXPECT_FALSE(QFile::exists(temp));
    EXPECT_FALSE(QFile::exists(backup));
    EXPECT_FALSE(QFile::exists(ogpRetouchStrokesPath(project_.path, imageId_)));
    EXPECT_TRUE(sameBytes(baked, next));
    // File and row must agree after the recovery, as they do after an undisturbed bake.
    EXPECT_EQ(QFileInfo(baked).size(), bakedSize());
    EXPECT_EQ(rows(QStringLiteral("ogp_baked_faces")), 2);
  }

  // A base set aside by a swap that then failed, with nothing to move in, is put back.
  ASSERT_TRUE(QFile::rename(baked, backup));
  // No commit took place here, so the row still describes the file that was set aside, and the
  // reopening has no newer one to prefer.
  reopen();
  EXPECT_TRUE(QFile::exists(baked));
  EXPECT_FALSE(QFile::exists(backup));
}

}  // namespace
}  // namespace zv::ogp
