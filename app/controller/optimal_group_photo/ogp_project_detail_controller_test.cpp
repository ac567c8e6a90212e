/*
 * Runs the project detail controller against the fixture database and an engine that only records
 * calls. Each test stores rows, starts a load through onInit or initData, waits for it, and then
 * reads the controller's public state. Changes made behind the controller reach it through bus
 * events or an explicit reload, so the tests write to the database first and emit afterwards. The
 * data generation counter tells whether a load really took new data.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QtTest/QTest>

#include "controller/optimal_group_photo/ogp_project_detail_controller.h"
#include "data/optimal_group_photo/ogp_project_repository.h"
#include "database/ogp_db_fixture.h"
#include "service/native/face_cluster_service.h"
#include "service/native/optimal_group_photo_service.h"
#include "utils/event_bus.h"

namespace zv::ogp {
namespace {

using testing_support::awaitFuture;
using testing_support::awaitResult;

// Records the engine calls the controller starts without waiting.
class RecordingGroupPhoto : public OptimalGroupPhotoService {
 public:
  // The future is already finished, so work chained to it need not wait for the engine. The count
  // is what tells one warmup from a repeated one.
  QFuture<void> warmupImportModels() override {
    ++warmups;
    return QtFuture::makeReadyFuture();
  }
  QFuture<void> warmPreviewBase(const QString& path) override {
    warmed << path;
    return QtFuture::makeReadyFuture();
  }
  QFuture<void> clearPreviewBaseCache() override {
    ++cleared;
    return QtFuture::makeReadyFuture();
  }
  int warmups = 0, cleared = 0;
  QStringList warmed;
};

// Controllers made within one test share engine_, so its counts add up across them. Their
// callbacks write to notices_ through this, so a controller has to stay local to the test body and
// die before the fixture.
class OgpDetailTest : public testing::OgpDbFixture {
 protected:
  void SetUp() override {
    OgpDbFixture::SetUp();
    project_ = createStoredProject();
    engine_ = std::make_shared<RecordingGroupPhoto>();
  }
  // Builds a controller but loads nothing and registers nothing; the test chooses between onInit
  // and initData.
  std::unique_ptr<OgpProjectDetailController> make() {
    OgpDetailServices s;
    s.database = &db();
    s.groupPhoto = engine_;
    s.faces = std::make_shared<FaceClusterService>();
    // Every path reports 4000 x 3000 whatever the file holds, which is why addPhoto can get by
    // with empty files.
    s.imageDimensions = [](const QString&) { return QtFuture::makeReadyFuture(bridge::ImageDimensions{4000, 3000}); };
    s.showNotice = [this](const OgpNotice& n) { notices_ << n; };
    return std::make_unique<OgpProjectDetailController>(project_, s);
  }
  // A photo file in the project folder with its row.
  qint64 addPhoto(const QString& name) {
    const QString path = project_.path + QLatin1Char('/') + name;
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    return addImage(project_.id, path);
  }

  OgpProject project_;
  std::shared_ptr<RecordingGroupPhoto> engine_;
  QList<OgpNotice> notices_;
};

TEST_F(OgpDetailTest, AnEmptyProjectLoadsOnceAndWarmsTheImportModelsOnce) {
  auto c = make();
  EXPECT_TRUE(c->isLoading());
  c->onInit();
  // onInit gives the test nothing to await here, so the loading flag is polled while the event
  // loop runs.
  ASSERT_TRUE(QTest::qWaitFor([&] { return !c->isLoading(); }, 5000));
  EXPECT_EQ(c->selectedIndex(), 0);
  EXPECT_FALSE(c->selectedImage());
  EXPECT_EQ(c->faceDataGeneration(), 1);
  // A second load on the same controller must not raise the warmup count; it stays at 1.
  ASSERT_TRUE(awaitFuture(c->initData()));
  EXPECT_EQ(engine_->warmups, 1);
  EXPECT_TRUE(notices_.isEmpty());
  c->onClose();
  EXPECT_EQ(engine_->cleared, 1);
  // A new page warms them again.
  auto again = make();
  ASSERT_TRUE(awaitFuture(again->initData()));
  EXPECT_EQ(engine_->warmups, 2);
}

TEST_F(OgpDetailTest, ReloadsKeepTheSelectionInsideTheListAndIgnoreOtherProjects) {
  QList<qint64> ids;
  for (int i = 1; i <= 4; ++i) ids << addPhoto(QStringLiteral("IMG_%1.jpg").arg(i));
  auto c = make();
  c->onInit();
  ASSERT_TRUE(QTest::qWaitFor([&] { return !c->isLoading(); }, 5000));
  ASSERT_EQ(c->images().size(), 4);
  // The current photo's base is measured and warmed in the engine.
  ASSERT_TRUE(awaitFuture(c->previewWarmup()));
  // Comparing the whole list also proves that none of the other three photos was warmed.
  EXPECT_EQ(engine_->warmed, QStringList{c->images()[0].path});
  EXPECT_EQ(c->logicalSizeFor(c->images()[0]), (OgpLogicalSize{3000, 4000}));
  // 4000 x 3000 scaled by 0.75 gives 3000 x 2250, so the 4:3 ratio is kept.
  EXPECT_EQ(c->previewContentSizeFor(c->images()[0]), QSizeF(3000, 2250));

  c->setSelectedIndex(3);
  c->setMultiSelectedIndices({0, 2, 3});
  // Only the rows change here. The controller still lists four photos until an event makes it read
  // again.
  exec(QStringLiteral("UPDATE ogp_images SET is_deleted = 1 WHERE id IN (?, ?)"), {ids[2], ids[3]});
  const int generation = c->faceDataGeneration();
  bus().emitEvent(QString::fromLatin1(events::kOgpImagesDeleted), project_.id + 1);
  // Gives a wrongly started reload time to show. Two rows are already marked deleted, so a list
  // that still has four photos proves that nothing was read.
  QTest::qWait(50);
  EXPECT_EQ(c->images().size(), 4);
  bus().emitEvent(QString::fromLatin1(events::kOgpImagesDeleted), project_.id);
  ASSERT_TRUE(QTest::qWaitFor([&] { return c->faceDataGeneration() == generation + 1; }, 5000));
  EXPECT_EQ(c->images().size(), 2);
  // Index 3 no longer exists in a list of two, so the selection falls back to the last index, 1.
  EXPECT_EQ(c->selectedIndex(), 1);
  // Of {0, 2, 3} only 0 is still a valid index; the other two are dropped rather than moved.
  EXPECT_EQ(c->multiSelectedIndices(), QSet<int>{0});

  // An id that is gone keeps the clamped index; one still listed becomes current.
  ASSERT_TRUE(awaitFuture(c->reloadImagesKeepSelection(ids[3])));
  EXPECT_EQ(c->selectedIndex(), 1);
  ASSERT_TRUE(awaitFuture(c->reloadImagesKeepSelection(ids[0])));
  EXPECT_EQ(c->selectedIndex(), 0);
  EXPECT_EQ(c->multiSelectedIndices(), QSet<int>{});
}

TEST_F(OgpDetailTest, AnImportOfItsProjectReloadsWithTheLeastDefectChoiceAwaited) {
  auto c = make();
  QList<bool> leastDefectCalls;
  OgpDetailServices s;
  s.database = &db();
  s.groupPhoto = engine_;
  // Keeps the flag of every call in order, so the test can tell the call made by the opening load
  // from the one made by the import.
  s.refreshLeastDefectImage = [&](bool select) {
    leastDefectCalls << select;
    return QtFuture::makeReadyFuture();
  };
  // Faces, image dimensions and notices are left unset in these services, and the load has to
  // finish without them.
  c = std::make_unique<OgpProjectDetailController>(project_, s);
  c->onInit();
  ASSERT_TRUE(QTest::qWaitFor([&] { return !c->isLoading(); }, 5000));
  addPhoto(QStringLiteral("new.jpg"));
  bus().emitEvent(QString::fromLatin1(events::kOgpImagesImported), project_.id + 1);
  // An import into another project must not even set the mark, so this is checked directly after
  // the event.
  EXPECT_FALSE(c->pendingImportRefresh());
  // The refresh may finish before the event returns; either way the mark ends cleared.
  bus().emitEvent(QString::fromLatin1(events::kOgpImagesImported), project_.id);
  // The mark alone is not enough to wait for, since it is also clear before a refresh starts. The
  // second recorded call shows that the refresh really ran.
  ASSERT_TRUE(QTest::qWaitFor([&] { return !c->pendingImportRefresh() && leastDefectCalls.size() == 2; }, 5000));
  EXPECT_EQ(c->images().size(), 1);
  // The opening load passes false and the import passes true.
  EXPECT_EQ(leastDefectCalls, (QList<bool>{false, true}));
}

TEST_F(OgpDetailTest, LoadsRunOneAfterAnotherAndAFailureIsShown) {
  addPhoto(QStringLiteral("a.jpg"));
  auto c = make();
  // Both are queued at once; the second starts after the first. Loads can
  // finish at once when the reads are quick, so the order is what is checked.
  QStringList finished;
  QFuture<void> first = c->initData();
  QFuture<void> second = c->initData();
  QFuture<void> firstSeen = first.then([&] { finished << QStringLiteral("first"); });
  QFuture<void> secondSeen = second.then([&] { finished << QStringLiteral("second"); });
  ASSERT_TRUE(awaitFuture(firstSeen));
  ASSERT_TRUE(awaitFuture(secondSeen));
  EXPECT_EQ(finished, (QStringList{QStringLiteral("first"), QStringLiteral("second")}));
  // Both queued loads count: neither was merged into the other or skipped.
  EXPECT_EQ(c->faceDataGeneration(), 2);
  // Without this table the next load fails while reading, which stands for any database error
  // during a load.
  exec(QStringLiteral("DROP TABLE ogp_ai_inpaint_edits"));
  ASSERT_TRUE(awaitFuture(c->initData()));
  ASSERT_EQ(notices_.size(), 1);
  EXPECT_EQ(notices_[0].title, QStringLiteral("加载失败"));
  // A failed load still has to end the loading state, and the generation stays at 2 because no new
  // data was taken.
  EXPECT_FALSE(c->isLoading());
  EXPECT_EQ(c->faceDataGeneration(), 2);
}

TEST_F(OgpDetailTest, FacesComeFromTheBakedBaseWhenThereIsOneAndSizesHaveDefaults) {
  const qint64 image = addPhoto(QStringLiteral("a.jpg"));
  const qint64 face = addFace(image);
  auto c = make();
  ASSERT_TRUE(awaitFuture(c->initData()));
  // This first call also fills the face cache, which the check after the inserts relies on.
  EXPECT_EQ(awaitResult(c->facesOnImage(image)).size(), 1);
  const qint64 baked = sql([&](SqliteConnection& conn) {
    return conn.insert("ogp_baked_images", {{"image_id", image}, {"path", QStringLiteral("/b.jpg")}, {"baked_at", 1}});
  });
  // original_face_id links the baked face to the face it came from; the lookup by original face
  // further down depends on it.
  sql([&](SqliteConnection& conn) {
    return conn.insert("ogp_baked_faces", {{"baked_image_id", baked}, {"image_id", image}, {"original_face_id", face},
                                           {"x", 5.0}, {"y", 5.0}, {"width", 10.0}, {"height", 10.0},
                                           {"feature", QByteArray(8, '\0')}});
  });
  // Cached until cleared.
  EXPECT_FALSE(awaitResult(c->facesOnImage(image)).first().isBakedFace);
  // The baked rows were written straight to the database, so the controller cannot know about them
  // until its cache is dropped.
  c->clearFaceCache();
  const QList<OgpFaceModel> faces = awaitResult(c->facesOnImage(image));
  ASSERT_EQ(faces.size(), 1);
  EXPECT_TRUE(faces.first().isBakedFace);
  OgpFaceModel original;
  original.id = face;
  original.imageId = image;
  // Asking with the original face returns the baked one, because the image now has a baked base.
  EXPECT_EQ(awaitResult(c->activeFaceOnImage(image, original)).id, faces.first().id);

  OgpImageModel sizeless;
  // No row has this id and the model carries no size, so both ways of asking fall back to 600 and
  // 800. The last check shows that the awaited lookup did not change the answer.
  sizeless.id = 999;
  EXPECT_EQ(c->logicalSizeFor(sizeless), (OgpLogicalSize{600, 800}));
  EXPECT_EQ(awaitResult(c->ensureWorkBaseLogicalForId(999)), (OgpLogicalSize{600, 800}));
  EXPECT_EQ(c->logicalSizeFor(sizeless), (OgpLogicalSize{600, 800}));
}

TEST_F(OgpDetailTest, ASecondControllerOfTheProjectEndsTheFirst) {
  auto first = make();
  first->onInit();
  ASSERT_TRUE(QTest::qWaitFor([&] { return !first->isLoading(); }, 5000));
  OgpProjectDetailController::registerInstance(first.get());
  auto second = make();
  // Registering takes a plain pointer and the test keeps ownership. A second controller for the
  // same project ends the one registered before, which shows as one cleared preview cache.
  OgpProjectDetailController::registerInstance(second.get());
  EXPECT_EQ(OgpProjectDetailController::registered(project_.id), second.get());
  EXPECT_EQ(OgpProjectDetailController::registryTag(project_.id), QStringLiteral("ogp-detail-%1").arg(project_.id));
  EXPECT_EQ(engine_->cleared, 1);
  // The ended one no longer follows its project's events.
  const int generation = first->faceDataGeneration();
  bus().emitEvent(QString::fromLatin1(events::kOgpImagesDeleted), project_.id);
  QTest::qWait(100);
  EXPECT_EQ(first->faceDataGeneration(), generation);
  // Destroying the controller also removes its registry entry, so no dangling pointer is handed
  // out afterwards.
  second.reset();
  EXPECT_EQ(OgpProjectDetailController::registered(project_.id), nullptr);
}

}  // namespace
}  // namespace zv::ogp
