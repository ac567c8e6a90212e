/*
 * Runs the eye checks against real rows in the fixture's database, while a scripted service stands
 * in for the engine. A test adds faces, scripts the progress items and the answer, runs a check
 * and waits for it, then compares the stored columns, the reported progress and the notices. The
 * service, the readiness flag and the recorders are shared members that the callbacks read when
 * called, so a test can change them between two checks. The last test needs no engine: it marks
 * faces directly and follows the least-defect pick into the detail controller's selection.
 */
#include <gtest/gtest.h>

#include <QPromise>

#include "controller/optimal_group_photo/ogp_detail_eye_check.h"
#include "controller/optimal_group_photo/ogp_project_detail_controller.h"
#include "data/optimal_group_photo/ogp_project_repository.h"
#include "data/optimal_group_photo/ogp_cluster_repository.h"
#include "database/ogp_db_fixture.h"
#include "ogp_pose_faces.h"
#include "service/errors/ai_engine_error.h"
#include "service/native/eye_detection_service.h"

namespace zv::ogp {
namespace {

using testing_support::awaitFuture;
using testing_support::awaitResult;

// The promise is filled and finished before its future is handed out, so a reader finds every item
// waiting. An empty list gives a finished stream with no results.
template <typename T>
QFuture<T> eyeCheckReadyStream(const QList<T>& items) {
  QPromise<T> p;
  p.start();
  for (const T& item : items) p.addResult(item);
  p.finish();
  return p.future();
}

// The fraction goes in unscaled, so a test can pass 45 as well as 0.45 and see how the check reads
// it.
bridge::ClusterProgress eyeCheckItem(double fraction, const char* message) {
  bridge::ClusterProgress item;
  item.stage = "eye_detection";
  item.fraction = fraction;
  item.message = message;
  return item;
}

// The engine's eye checks as scripted answers, recording what was asked.
class ScriptedEyeService : public EyeDetectionService {
 public:
  // The call is recorded before the outcome is chosen, so a failing check counts as asked too. A
  // set failure affects only the result; the progress stream still delivers its items.
  EyeRun<EyeStateWithFaceMinOpenResult> detectClosedEyesForFaceBoxes(const QString& path,
                                                                    const QList<FaceBox>& boxes) override {
    askedPaths << path;
    askedBoxes << boxes;
    QFuture<EyeStateWithFaceMinOpenResult> result =
        failure ? QtFuture::makeExceptionalFuture<EyeStateWithFaceMinOpenResult>(failure)
                : QtFuture::makeReadyFuture(single);
    return {eyeCheckReadyStream(items), result};
  }
  // Answers with the scripted batch whatever the failure member holds.
  EyeRun<std::vector<OgpEyeBatchOutput>> detectClosedEyesForPhotos(const QList<OgpEyeBatchInput>& images) override {
    askedBatches << images;
    return {eyeCheckReadyStream(items), QtFuture::makeReadyFuture(batch)};
  }
  QList<bridge::ClusterProgress> items;
  // Flags and openness are lists matched by position to the boxes sent; a test may leave them
  // shorter than that.
  EyeStateWithFaceMinOpenResult single;
  std::vector<OgpEyeBatchOutput> batch;
  std::exception_ptr failure;
  // Entry n of the paths and of the boxes belongs to the same call. Nothing clears these lists, so
  // a second check in a test is found at index 1.
  QStringList askedPaths;
  QList<QList<FaceBox>> askedBoxes;
  QList<QList<OgpEyeBatchInput>> askedBatches;
};

// Holds one stored project with one photo, a detail controller that has it selected, and the eye
// check built on that controller.
class OgpEyeCheckTest : public testing::OgpDbFixture {
 protected:
  void SetUp() override {
    OgpDbFixture::SetUp();
    project_ = createStoredProject();
    image_ = addImage(project_.id, project_.path + QStringLiteral("/a.jpg"));
    OgpDetailServices s;
    s.database = &db();
    // A fixed size is answered without opening a file, so the photo paths need no image behind
    // them.
    s.imageDimensions = [](const QString&) { return QtFuture::makeReadyFuture(bridge::ImageDimensions{800, 600}); };
    detail_ = std::make_unique<OgpProjectDetailController>(project_, s);
    // The photo has to be in the controller before a check can find it. A failed assertion here
    // ends the setup, and the test body is then not run.
    ASSERT_TRUE(awaitFuture(detail_->reloadImagesKeepSelection(image_)));
    OgpEyeCheckServices e;
    e.basicModelsReady = [this] { return ready_; };
    // Hands out the same service for each check, so what was asked adds up over a test.
    e.eyes = [this] { return eyes_; };
    e.showNotice = [this](const OgpNotice& n) { notices_ << n; };
    check_ = std::make_unique<OgpDetailEyeCheck>(*detail_, e);
  }
  void TearDown() override {
    // The check holds a reference to the detail controller, and that one uses the database, so
    // they go in this order before the fixture closes down.
    check_.reset();
    detail_.reset();
    OgpDbFixture::TearDown();
  }
  QVariant eyeColumn(qint64 face, const char* column) {
    // A column name cannot be bound as an SQL parameter, so it is put into the text; the face id
    // is bound.
    return value(QStringLiteral("SELECT %1 FROM ogp_faces WHERE id = ?").arg(QLatin1String(column)), {face});
  }

  OgpProject project_;
  qint64 image_ = 0;
  bool ready_ = true;
  std::shared_ptr<ScriptedEyeService> eyes_ = std::make_shared<ScriptedEyeService>();
  std::unique_ptr<OgpProjectDetailController> detail_;
  std::unique_ptr<OgpDetailEyeCheck> check_;
  QList<OgpNotice> notices_;
  QList<QPair<double, QString>> progress_;
  OgpDetailEyeCheck::Progress onProgress = [this](double f, const QString& m) { progress_.append({f, m}); };
};

// Openness alone decides whether a face counts as analysed: b has a closed flag but no openness,
// so it is sent along with a. The answer covers one face of the two.
TEST_F(OgpEyeCheckTest, OnlyUnanalysedFacesAreSentAndShortFlagListsStoreNotClosedWithoutOpenness) {
  const qint64 done = addFace(image_);
  const qint64 a = addFace(image_);
  const qint64 b = addFace(image_);
  exec(QStringLiteral("UPDATE ogp_faces SET min_eye_open_prob = 0.8 WHERE id = ?"), {done});
  exec(QStringLiteral("UPDATE ogp_faces SET has_closed_eye = 1 WHERE id = ?"), {b});
  eyes_->items = {eyeCheckItem(45, " "), eyeCheckItem(1.0, "第 2/2 个人脸：闭眼检查已完成")};
  eyes_->single.faceClosedEyes = {true};
  eyes_->single.faceMinEyeOpen = {0.05f};
  // The screen's cached faces are read and then dropped.
  ASSERT_TRUE(awaitResult(detail_->facesOnImage(image_)).size() == 3);

  EXPECT_TRUE(awaitResult(check_->detectClosedEyeForImage(image_, onProgress)));
  ASSERT_EQ(eyes_->askedBoxes.size(), 1);
  EXPECT_EQ(eyes_->askedBoxes[0].size(), 2);
  EXPECT_TRUE(eyes_->askedPaths[0].endsWith(QStringLiteral("/a.jpg")));
  EXPECT_EQ(eyeColumn(a, "has_closed_eye").toInt(), 1);
  // The float 0.05f is not exactly 0.05 as a double, hence the tolerance.
  EXPECT_NEAR(eyeColumn(a, "min_eye_open_prob").toDouble(), 0.05, 1e-6);
  // The flag list ends before b, so its earlier 1 is overwritten with 0 while its openness stays
  // null.
  EXPECT_EQ(eyeColumn(b, "has_closed_eye").toInt(), 0);
  EXPECT_TRUE(eyeColumn(b, "min_eye_open_prob").isNull());
  EXPECT_DOUBLE_EQ(eyeColumn(done, "min_eye_open_prob").toDouble(), 0.8);
  // The cached faces predate the write; with them dropped, the next check reads the new openness.
  EXPECT_FALSE(detail_->faceCache().contains(image_));
  ASSERT_EQ(progress_.size(), 4);
  EXPECT_EQ(progress_[0], qMakePair(0.08, QStringLiteral("正在检测闭眼…")));
  // An item fraction above 1 is taken as a percentage: 45 becomes 0.45, and the engine's share
  // runs from 0.08 over a span of 0.9, giving 0.485. Its blank message is replaced by the default
  // text.
  EXPECT_DOUBLE_EQ(progress_[1].first, 0.08 + 0.9 * 0.45);
  EXPECT_EQ(progress_[1].second, QStringLiteral("正在检测闭眼…"));
  EXPECT_EQ(progress_[2].second, QStringLiteral("第 2/2 个人脸：闭眼检查已完成"));
  EXPECT_EQ(progress_[3], qMakePair(1.0, QStringLiteral("闭眼检测完成")));
  EXPECT_TRUE(notices_.isEmpty());

  // Face b stays unanalysed and is the only one sent again.
  EXPECT_TRUE(awaitResult(check_->detectClosedEyeForImage(image_, {})));
  ASSERT_EQ(eyes_->askedBoxes.size(), 2);
  EXPECT_EQ(eyes_->askedBoxes[1].size(), 1);
}

// Three ways to end without an engine call, with different answers: true when nothing is left to
// do, false and silent for an unknown photo, false with a notice when the models are not ready.
TEST_F(OgpEyeCheckTest, NothingIsAskedWhenAllFacesAreAnalysedTheModelsAreNotReadyOrThePhotoIsGone) {
  const qint64 face = addFace(image_);
  exec(QStringLiteral("UPDATE ogp_faces SET min_eye_open_prob = 0.7 WHERE id = ?"), {face});
  EXPECT_TRUE(awaitResult(check_->detectClosedEyeForImage(image_, onProgress)));
  EXPECT_FALSE(awaitResult(check_->detectClosedEyeForImage(image_ + 100, onProgress)));
  // This photo has just returned true, so the false that follows shows that readiness is checked
  // before the search for unanalysed faces.
  ready_ = false;
  EXPECT_FALSE(awaitResult(check_->detectClosedEyeForImage(image_, onProgress)));
  EXPECT_TRUE(eyes_->askedBoxes.isEmpty());
  EXPECT_TRUE(progress_.isEmpty());
  ASSERT_EQ(notices_.size(), 1);
  EXPECT_EQ(notices_[0].text, QStringLiteral("识别功能还未就绪，请稍后再试"));
  EXPECT_EQ(notices_[0].severity, OgpNotice::Severity::warning);
}

TEST_F(OgpEyeCheckTest, AFailedCheckWritesNothingRecordsTheEngineErrorAndNamesWhatFailed) {
  QStringList trackedModules;
  // The tracker is one instance for the whole process, so earlier state is cleared first and the
  // sink is taken out again at the end, as it refers to a local list.
  AiEngineErrorTracker::instance().reset();
  AiEngineErrorTracker::instance().setSink(
      [&](const QString&, const QString&, const QVariantMap& props) {
        trackedModules << props.value(QStringLiteral("source_module")).toString();
      });
  const qint64 face = addFace(image_);
  // The bracketed tag is what gets this failure its own user text and an entry in the tracker.
  eyes_->failure = std::make_exception_ptr(std::runtime_error("[AI_ENGINE_INFERENCE_FAILED:cause=ort:model=eye_classifier]"));
  EXPECT_FALSE(awaitResult(check_->detectClosedEyeForImage(image_, onProgress)));
  EXPECT_TRUE(eyeColumn(face, "min_eye_open_prob").isNull());
  ASSERT_EQ(notices_.size(), 1);
  EXPECT_EQ(notices_[0].title, QStringLiteral("提示"));
  EXPECT_EQ(notices_[0].text, QStringLiteral("闭眼检测失败：") + QString::fromUtf8(kAiInferenceFailedText));
  EXPECT_EQ(trackedModules, QStringList{QStringLiteral("optimal_group_photo")});

  // An untagged failure is shown in its user form, never as raw text.
  eyes_->failure = std::make_exception_ptr(std::runtime_error("sqlite: disk I/O error"));
  EXPECT_FALSE(awaitResult(check_->detectClosedEyeForImage(image_, onProgress)));
  ASSERT_EQ(notices_.size(), 2);
  EXPECT_TRUE(notices_[1].text.startsWith(QStringLiteral("闭眼检测失败："))) << notices_[1].text.toStdString();
  // Still one entry: the untagged failure produced a notice but was not tracked.
  EXPECT_EQ(trackedModules.size(), 1);
  AiEngineErrorTracker::instance().setSink({});
  AiEngineErrorTracker::instance().reset();
}

TEST_F(OgpEyeCheckTest, TheProjectBatchStoresEveryPhotoAndACancelWritesNothing) {
  const qint64 second = addImage(project_.id, project_.path + QStringLiteral("/b.jpg"));
  const qint64 analysed = addImage(project_.id, project_.path + QStringLiteral("/c.jpg"));
  const qint64 a = addFace(image_);
  const qint64 b = addFace(second);
  const qint64 c = addFace(analysed);
  exec(QStringLiteral("UPDATE ogp_faces SET min_eye_open_prob = 0.9 WHERE id = ?"), {c});
  eyes_->items = {eyeCheckItem(0.5, "a"), eyeCheckItem(1.0, "")};
  OgpEyeBatchOutput outA, outB;
  outA.path = (project_.path + QStringLiteral("/a.jpg")).toStdString();
  outA.faceClosedEyes = {true};
  outA.faceMinEyeOpen = {0.1f};
  outB.path = (project_.path + QStringLiteral("/b.jpg")).toStdString();
  outB.faceClosedEyes = {false};
  outB.faceMinEyeOpen = {0.97f};
  eyes_->batch = {outA, outB};

  bool cancel = false;
  // Cancels from inside the progress callback, at the first engine item, so the run has to ask
  // isCancelled again after it has started.
  auto cancelOnFirst = [&](double f, const QString& m) {
    progress_.append({f, m});
    if (m == QStringLiteral("a")) cancel = true;
  };
  EXPECT_FALSE(awaitResult(check_->ensureClosedEyeBatchForAutoBest([&] { return cancel; }, cancelOnFirst)));
  // The scripted batch already holds results for both photos, so the nulls show that the cancel is
  // honoured before anything is stored.
  EXPECT_TRUE(eyeColumn(a, "min_eye_open_prob").isNull());
  EXPECT_TRUE(eyeColumn(b, "min_eye_open_prob").isNull());
  EXPECT_TRUE(notices_.isEmpty());

  progress_.clear();
  EXPECT_TRUE(awaitResult(check_->ensureClosedEyeBatchForAutoBest([] { return false; }, onProgress)));
  // The cancelled run had reached the engine too, so the second run is entry 1.
  ASSERT_EQ(eyes_->askedBatches.size(), 2);
  EXPECT_EQ(eyes_->askedBatches[1].size(), 2);  // the analysed photo is not sent
  EXPECT_EQ(eyeColumn(a, "has_closed_eye").toInt(), 1);
  EXPECT_NEAR(eyeColumn(b, "min_eye_open_prob").toDouble(), 0.97, 1e-6);
  EXPECT_EQ(progress_.first(), qMakePair(0.0, QStringLiteral("正在检查闭眼状态…")));
  // Index 0 is the start and index 1 the item "a"; this one came with an empty message and gets
  // the default text.
  EXPECT_EQ(progress_[2], qMakePair(1.0, QStringLiteral("正在检查闭眼")));
  EXPECT_EQ(progress_.last(), qMakePair(1.0, QStringLiteral("闭眼检查完成")));
  EXPECT_TRUE(detail_->faceCache().isEmpty());

  // Everything analysed: no engine call.
  EXPECT_TRUE(awaitResult(check_->ensureClosedEyeBatchForAutoBest({}, onProgress)));
  EXPECT_EQ(eyes_->askedBatches.size(), 2);
  EXPECT_EQ(progress_.last(), qMakePair(1.0, QStringLiteral("已就绪")));
}

TEST_F(OgpEyeCheckTest, TheLeastDefectPhotoIsPickedAndSelectedOnlyWhenAsked) {
  const qint64 clean = addImage(project_.id, project_.path + QStringLiteral("/b.jpg"));
  // Both photos get the same pose and an openness of 0.5, so the closed flag is the only
  // difference the pick can rest on.
  auto addPosed = [&](qint64 image, bool closed) {
    const bridge::FaceDetection d = ogpFaceToDetection(testing_support::ogpPoseFace(0));
    sql([&](SqliteConnection& c) {
      return OgpClusterRepository::insertOgpFaceFromPipelineDetection(c, d, std::vector<float>(8, 0.5f), closed, image, 0.5);
    });
  };
  addPosed(image_, true);
  addPosed(clean, false);
  int changes = 0;
  QObject::connect(detail_.get(), &OgpProjectDetailController::changed, [&] { ++changes; });

  // Not clustered yet: no pick.
  ASSERT_TRUE(awaitFuture(check_->refreshLeastDefectImage(true)));
  EXPECT_FALSE(check_->leastDefectImageId());
  // The row changes without the controller knowing, so its images are reloaded before the next
  // pick.
  exec(QStringLiteral("UPDATE ogp_projects SET is_clustered = 1"));
  ASSERT_TRUE(awaitFuture(detail_->reloadImagesKeepSelection(image_)));
  const int selectedBefore = detail_->selectedIndex();

  ASSERT_TRUE(awaitFuture(check_->refreshLeastDefectImage(false)));
  EXPECT_EQ(check_->leastDefectImageId(), clean);
  // The pick is updated, but the selection stays where it was because it was not asked to move.
  EXPECT_EQ(detail_->selectedIndex(), selectedBefore);
  changes = 0;
  ASSERT_TRUE(awaitFuture(check_->refreshLeastDefectImage(true)));
  EXPECT_EQ(detail_->selectedImage()->id, clean);
  // At least one, since selecting a photo may notify in more than one step.
  EXPECT_GE(changes, 1);
  // Already selected: only the notification.
  changes = 0;
  ASSERT_TRUE(awaitFuture(check_->refreshLeastDefectImage(true)));
  EXPECT_EQ(detail_->selectedImage()->id, clean);
  EXPECT_EQ(changes, 1);
}

}  // namespace
}  // namespace zv::ogp
