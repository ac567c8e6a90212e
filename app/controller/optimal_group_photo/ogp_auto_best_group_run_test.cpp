// The one-click best group photo over a real database: the plan's rows are
// written as one undoable batch, a cancel or a failure writes nothing.
#include <gtest/gtest.h>

#include <QPromise>

#include "controller/optimal_group_photo/ogp_auto_best_group_run.h"
#include "controller/optimal_group_photo/ogp_detail_eye_check.h"
#include "controller/optimal_group_photo/ogp_project_detail_controller.h"
#include "data/optimal_group_photo/ogp_cluster_repository.h"
#include "data/optimal_group_photo/ogp_project_repository.h"
#include "data/optimal_group_photo/ogp_replacement_repository.h"
#include "database/ogp_detail_fixture.h"
#include "ogp_pose_faces.h"
#include "service/native/eye_detection_service.h"
#include "service/tracking/tracking_service.h"
#include "tool_output.h"
#include "utils/data_errors.h"

namespace zv::ogp {
namespace {

using testing_support::awaitFuture;
using testing_support::awaitResult;
using testing_support::ogpPoseFace;

// An eye batch that never ends on its own: it streams two items and
// waits, so that a cancel can land in the middle.
class HangingEyeBatch : public EyeDetectionService {
 public:
  // Both promises are started and kept in the member lists, because a QPromise that is destroyed
  // unfinished cancels its future, which would end the run by itself. The two items sit at result
  // indexes 0 and 1 with fractions 0.3 and 0.6.
  EyeRun<std::vector<OgpEyeBatchOutput>> detectClosedEyesForPhotos(const QList<OgpEyeBatchInput>&) override {
    ++asked;
    auto stream = std::make_shared<QPromise<bridge::ClusterProgress>>();
    stream->start();
    bridge::ClusterProgress item;
    item.fraction = 0.3;
    item.message = "第 1 张";
    stream->addResult(item);
    item.fraction = 0.6;
    stream->addResult(item, 1);
    streams << stream;
    auto result = std::make_shared<QPromise<std::vector<OgpEyeBatchOutput>>>();
    result->start();
    results << result;
    return {stream->future(), result->future()};
  }
  // Counts the batches requested; a test that expects every face to be analysed already checks
  // that it stays 0.
  int asked = 0;
  QList<std::shared_ptr<QPromise<bridge::ClusterProgress>>> streams;
  QList<std::shared_ptr<QPromise<std::vector<OgpEyeBatchOutput>>>> results;
};

// Holds one project of three photos and two people, with fakes for the engine, the loading bar and
// the composition. A test first adjusts the stored rows, then calls open(), which builds the
// controllers over them.
class OgpAutoBestRunTest : public testing::OgpDbFixture {
 protected:
  void SetUp() override {
    OgpDbFixture::SetUp();
    project_ = createStoredProject(QStringLiteral("连拍"));
    exec(QStringLiteral("UPDATE ogp_projects SET is_clustered = 1 WHERE id = ?"), {project_.id});
    personA_ = addCluster(project_.id);
    personB_ = addCluster(project_.id);
    // Photo 1: A's eyes closed. Photo 2: both closed. Photo 3: B's closed.
    // Photos 1 and 3 tie on marks and scores: the smaller id is the base.
    for (int i = 1; i <= 3; ++i) images_ << addImage(project_.id, project_.path + QStringLiteral("/IMG_%1.jpg").arg(i));
    // Index i in faceA_ and faceB_ is that person's face on images_[i], so faceA_[2] is A's only
    // open-eyed face and thus the only flawless donor for A.
    faceA_ << addPoseFace(images_[0], personA_, true) << addPoseFace(images_[1], personA_, true)
           << addPoseFace(images_[2], personA_, false);
    faceB_ << addPoseFace(images_[0], personB_, false) << addPoseFace(images_[1], personB_, true)
           << addPoseFace(images_[2], personB_, true);
  }
  // The run refers to the eye check and the detail controller, and the eye check to the detail
  // controller, so they go in that order, and before the fixture's own teardown.
  void TearDown() override {
    run_.reset();
    eyeCheck_.reset();
    detail_.reset();
    OgpDbFixture::TearDown();
  }
  // With `with106`, the face also carries its 106 points (which an
  // automatic expression edit needs).
  qint64 addPoseFace(qint64 image, qint64 cluster, bool closed, bool with106 = false) {
    testing_support::OgpPoseFaceSpec spec;
    // The offset by cluster keeps the two people apart on a photo: clusters 1 and 2 would start at
    // x 300 and 500, within the 800 by 600 that open() reports as the photo size.
    spec.originX = 100 + 200 * double(cluster);
    spec.originY = 200;
    const OgpFaceModel face = ogpPoseFace(0, spec);
    const bridge::FaceDetection d = ogpFaceToDetection(with106 ? testing_support::ogpWithLandmarks106(face) : face);
    return sql([&](SqliteConnection& c) {
      // The openness is stored with the face, 0.05 for shut and 0.95 for open, so that no face
      // counts as unanalysed unless a test sets the column to NULL.
      const qint64 id = OgpClusterRepository::insertOgpFaceFromPipelineDetection(c, d, std::vector<float>(8, 0.5f),
                                                                                 closed, image, closed ? 0.05 : 0.95);
      c.execute(QStringLiteral("UPDATE ogp_faces SET cluster_id = ? WHERE id = ?"), {cluster, id});
      return id;
    });
  }
  // With `previews`, the warm-ups of the expression editor are theirs.
  void open(std::shared_ptr<OgpFaceEditPreviews> previews = {}) {
    // Call this after the test has prepared its rows, and again only once the previous controllers
    // are reset. It selects the second photo, so that a later selection of the first one can only
    // come from the run.
    OgpDetailServices s;
    s.database = &db();
    if (previews) {
      s.facePreviews = std::move(previews);
      s.groupPhoto = std::make_shared<testing::OgpQuietGroupPhoto>();
      s.waitPackReady = [](const QString&) { return QtFuture::makeReadyFuture(); };
    }
    s.imageDimensions = [](const QString&) { return QtFuture::makeReadyFuture(bridge::ImageDimensions{800, 600}); };
    // Recompositions started by the detail controller, as undo does, land in their own list and
    // are not mixed with those the run asks for itself.
    s.regenerateFusedPreview = [this](qint64 id, std::function<void(const QString&)>) {
      undoRecomposed_ << id;
      return QtFuture::makeReadyFuture();
    };
    detail_ = std::make_unique<OgpProjectDetailController>(project_, s);
    ASSERT_TRUE(awaitFuture(detail_->reloadImagesKeepSelection(images_[1])));
    OgpEyeCheckServices e;
    e.basicModelsReady = [] { return true; };
    e.eyes = [this] { return eyes_; };
    e.showNotice = [this](const OgpNotice& n) { notices_ << n; };
    eyeCheck_ = std::make_unique<OgpDetailEyeCheck>(*detail_, e);
    OgpAutoBestServices a;
    a.basicModelsReady = [] { return true; };
    a.showNotice = e.showNotice;
    // Keeps the bar's cancel action so that a test can press it at a chosen moment.
    a.showLoadingBar = [this](std::function<void()> onCancel) {
      cancel_ = std::move(onCancel);
      OgpAutoBestLoadingBar bar;
      bar.report = [this](double percent, const QString& text) { percents_.append({percent, text}); };
      bar.release = [this] { ++released_; };
      return bar;
    };
    // Reports one halfway step and completes at once; the 0.5 has to reach the loading bar as 80
    // percent, which the first test checks.
    a.regenerateFusedPreview = [this](qint64 id, std::function<void(double, const QString&)> onProgress) {
      recomposed_ << id;
      onProgress(0.5, QStringLiteral("合成中"));
      return QtFuture::makeReadyFuture();
    };
    // An event without a result is recorded as -1, which sets it apart from a finish with 0
    // (failed) or 1 (succeeded).
    a.track = [this](const QString& event, const TrackOptions& o) { tracked_.append({event, o.result.value_or(-1)}); };
    run_ = std::make_unique<OgpAutoBestGroupRun>(*detail_, *eyeCheck_, a);
  }
  // The replacement rows as sqlite3 prints them, ids and times left out.
  QString replacementDump() {
    // The sqlite3 tool opens the database file on a connection of its own, so the dump shows
    // committed rows only. Columns are joined by a bar and a NULL prints as nothing; the fixed
    // order lets two dumps be compared as text.
    return testing_support::toolOutput(
        QStringLiteral("sqlite3"),
        {dbPath(), QStringLiteral("SELECT target_face_id, source_face_id, fusion_mode, identity_enhance, replace_range, "
                                  "expression_controls_json, blend_seq FROM ogp_face_replacements ORDER BY target_face_id")});
  }

  OgpProject project_;
  qint64 personA_ = 0, personB_ = 0;
  QList<qint64> images_, faceA_, faceB_;
  std::shared_ptr<HangingEyeBatch> eyes_ = std::make_shared<HangingEyeBatch>();
  std::unique_ptr<OgpProjectDetailController> detail_;
  std::unique_ptr<OgpDetailEyeCheck> eyeCheck_;
  std::unique_ptr<OgpAutoBestGroupRun> run_;
  std::function<void()> cancel_;
  QList<QPair<double, QString>> percents_;
  QList<QPair<QString, int>> tracked_;
  QList<OgpNotice> notices_;
  QList<qint64> recomposed_, undoRecomposed_;
  int released_ = 0;
};

// Photos 1 and 3 have one shut face each, so the tie goes to photo 1. A is shut there and on photo
// 2, which leaves photo 3 as the donor.
TEST_F(OgpAutoBestRunTest, TheClosedFaceOnTheBaseGetsItsSiblingAndUndoRestoresTheRows) {
  // The base already had a replacement: the run drops it, undo brings it back.
  sql([&](SqliteConnection& c) {
    OgpUpsertArgs args;
    args.projectId = project_.id;
    args.targetFaceId = faceB_[0];
    args.sourceFaceId = faceB_[1];
    OgpReplacementRepository::upsert(c, args);
  });
  const QString before = replacementDump();
  ASSERT_FALSE(before.isEmpty());
  open();
  ASSERT_TRUE(awaitFuture(run_->runAutoBestGroup({})));

  EXPECT_EQ(eyes_->asked, 0);  // every face already analysed
  // A single row is left, so the earlier replacement of B's face is gone. The fields after the two
  // ids read: mode 1 because the poses match, identity enhancement stored as 0 although the option
  // defaults to true, range 2.3, no expression controls, and blend sequence 1.
  EXPECT_EQ(replacementDump(), QStringLiteral("%1|%2|1|0|2.3||1").arg(faceA_[0]).arg(faceA_[2]));
  EXPECT_EQ(recomposed_, QList<qint64>{images_[0]});
  EXPECT_EQ(value(QStringLiteral("SELECT primary_image_id FROM ogp_projects")).toLongLong(), images_[0]);
  // open() had selected the second photo, so the run itself moved the selection to the base.
  EXPECT_EQ(detail_->selectedImage()->id, images_[0]);
  EXPECT_TRUE(run_->mergeCelebrationVisible());
  EXPECT_EQ(run_->mergeCelebrationThumbPaths().size(), 3);
  EXPECT_EQ(run_->mergeCelebrationBaseImageId(), images_[0]);
  ASSERT_FALSE(notices_.isEmpty());
  EXPECT_EQ(notices_.last().text, QStringLiteral("已对底图应用一键合成"));
  EXPECT_EQ(tracked_, (QList<QPair<QString, int>>{{QStringLiteral("optimal_group_photo_task_start"), -1},
                                                  {QStringLiteral("optimal_group_photo_task_finish"), 1}}));
  EXPECT_EQ(percents_.first(), qMakePair(0.0, QStringLiteral("正在启动…")));
  EXPECT_TRUE(percents_.contains(qMakePair(64.0, QStringLiteral("正在保存替换方案…"))));
  EXPECT_TRUE(percents_.contains(qMakePair(80.0, QStringLiteral("合成中"))));
  // A lower bound, because the release hook may be called more than once in a run.
  EXPECT_GE(released_, 1);

  ASSERT_TRUE(detail_->canUndo());
  // Undo has to bring back the dropped row and remove the new one in a single step, and then
  // recompose the base through the detail controller's own hook.
  ASSERT_TRUE(awaitFuture(detail_->undo()));
  EXPECT_EQ(replacementDump(), before);
  EXPECT_EQ(undoRecomposed_, QList<qint64>{images_[0]});
  run_->dismissMergeCelebration();
  EXPECT_FALSE(run_->mergeCelebrationVisible());
  EXPECT_TRUE(run_->mergeCelebrationThumbPaths().isEmpty());
}

// Clearing the openness of B's face on photo 3 leaves one photo to analyse, so the run asks the
// engine for one batch and waits there.
TEST_F(OgpAutoBestRunTest, ACancelDuringTheEyeBatchWritesNothingAndRecordsNoFinish) {
  exec(QStringLiteral("UPDATE ogp_faces SET min_eye_open_prob = NULL WHERE id = ?"), {faceB_[2]});
  open();
  QFuture<void> running = run_->runAutoBestGroup({});
  ASSERT_TRUE(QTest::qWaitFor([&] { return eyes_->asked == 1; }, 5000));
  ASSERT_TRUE(cancel_);
  cancel_();
  // The run's future has to complete while the engine's stream and result are both still open.
  ASSERT_TRUE(awaitFuture(running));
  // The engine's run finishing later changes nothing either.
  eyes_->streams[0]->finish();
  // A complete answer for photo 3 that arrives after the cancel; its values must not reach the
  // database.
  OgpEyeBatchOutput out;
  out.path = (project_.path + QStringLiteral("/IMG_3.jpg")).toStdString();
  out.faceClosedEyes = {false, false};
  eyes_->results[0]->addResult(std::vector<OgpEyeBatchOutput>{out});
  eyes_->results[0]->finish();
  // Lets queued continuations run first; without this the checks below could pass merely because a
  // late write had not happened yet.
  testing_support::processPendingEvents();
  EXPECT_EQ(value(QStringLiteral("SELECT COUNT(*) FROM ogp_face_replacements")).toInt(), 0);
  EXPECT_TRUE(value(QStringLiteral("SELECT min_eye_open_prob FROM ogp_faces WHERE id = ?"), {faceB_[2]}).isNull());
  EXPECT_TRUE(value(QStringLiteral("SELECT primary_image_id FROM ogp_projects")).isNull());
  // A cancelled run leaves its start event without a finish, whereas a failed one records a finish
  // with result 0.
  EXPECT_EQ(tracked_, (QList<QPair<QString, int>>{{QStringLiteral("optimal_group_photo_task_start"), -1}}));
  EXPECT_TRUE(notices_.isEmpty());
  EXPECT_TRUE(recomposed_.isEmpty());
}

TEST_F(OgpAutoBestRunTest, AFailureAfterTheDeletionsLeavesTheBaseAsItWas) {
  sql([&](SqliteConnection& c) {
    OgpUpsertArgs args;
    args.projectId = project_.id;
    args.targetFaceId = faceB_[0];
    args.sourceFaceId = faceB_[1];
    OgpReplacementRepository::upsert(c, args);
  });
  // Taken after the setup row is stored and before the trigger exists, since the trigger would
  // refuse that insert too.
  const QString before = replacementDump();
  // Any new row fails: the old one was already deleted in the same transaction.
  exec(QStringLiteral("CREATE TRIGGER fail_new_rows BEFORE INSERT ON ogp_face_replacements "
                      "BEGIN SELECT RAISE(ABORT, 'disk full'); END"));
  open();
  ASSERT_TRUE(awaitFuture(run_->runAutoBestGroup({})));
  EXPECT_EQ(replacementDump(), before);
  // A batch that was rolled back must not leave an undo entry, and the base must not be recomposed
  // for it either.
  EXPECT_FALSE(detail_->canUndo());
  EXPECT_TRUE(recomposed_.isEmpty());
  ASSERT_FALSE(notices_.isEmpty());
  EXPECT_EQ(notices_.last().title, QStringLiteral("失败"));
  EXPECT_EQ(notices_.last().severity, OgpNotice::Severity::error);
  ASSERT_EQ(tracked_.size(), 2);
  EXPECT_EQ(tracked_[1], qMakePair(QStringLiteral("optimal_group_photo_task_finish"), 0));
}

// The default options do not allow automatic edits, so a run without a donor has nothing to store.
// Photo 1 stays the base with one defect, as photo 3 now has two.
TEST_F(OgpAutoBestRunTest, NoDonorAndNoEditsEndsWithoutWriting) {
  // A is closed everywhere now.
  exec(QStringLiteral("UPDATE ogp_faces SET has_closed_eye = 1 WHERE id = ?"), {faceA_[2]});
  open();
  ASSERT_TRUE(awaitFuture(run_->runAutoBestGroup({})));
  ASSERT_FALSE(notices_.isEmpty());
  EXPECT_EQ(notices_.last().text, QStringLiteral("未找到无瑕疵的人脸用来替换，未修改照片"));
  EXPECT_EQ(value(QStringLiteral("SELECT COUNT(*) FROM ogp_face_replacements")).toInt(), 0);
  // Just the start event: a run that ends without a change records no finish.
  EXPECT_EQ(tracked_.size(), 1);
}

// Expression warm-ups that report what the test says of the model; with
// nothing to say, the warm-up fails as one whose model is not loaded.
class ReportingFacePreviews : public OgpFaceEditPreviews {
 public:
  explicit ReportingFacePreviews(std::optional<bool> keepsPixels) : keeps_(keepsPixels) {}
  // A true result is the unhelpful one: the model left the pixels as they were, so an edit would
  // change nothing. The failure is delivered through the future and not thrown from the call, so
  // it shows up where the run awaits it.
  QFuture<bool> warmLpLandmarks(const bridge::FaceDetection&, const QString&, bool) override {
    ++asked;
    if (!keeps_) return QtFuture::makeExceptionalFuture<bool>(std::make_exception_ptr(StateError(QStringLiteral("模型未加载"))));
    return QtFuture::makeReadyFuture(*keeps_);
  }
  int asked = 0;

 private:
  std::optional<bool> keeps_;
};

// A's face is shut everywhere, so only an automatic edit could help: made
// when the expression model can change a face, left out (nothing stored,
// nothing to undo) when it cannot or could not be tried, and then said why.
TEST_F(OgpAutoBestRunTest, AnAutomaticEditIsMadeOnlyWhenTheExpressionModelCanChangeTheFace) {
  // A's face shut on every shot, with the points an automatic edit needs.
  exec(QStringLiteral("DELETE FROM ogp_faces WHERE cluster_id = ?"), {personA_});
  // These faces get new ids, so faceA_ still lists the deleted ones from here on. B is open on
  // photo 1, which leaves A's face as the base's only defect.
  for (qint64 image : images_) addPoseFace(image, personA_, true, true);
  for (int i = 1; i <= 3; ++i) {  // the warm-up asks for the base's file
    QFile photo(project_.path + QStringLiteral("/IMG_%1.jpg").arg(i));
    ASSERT_TRUE(photo.open(QIODevice::WriteOnly));
  }
  // keepsPixels is handed to the fake warm-up as it is, with no value standing for a model that
  // cannot be tried. stored is a minimum when above 0 and exact when 0.
  struct Case {
    const char* model;
    std::optional<bool> keepsPixels;
    int stored;  // at least
    QString told;
  };
  const Case cases[] = {
      {"changes faces", false, 1, QStringLiteral("已对底图应用一键合成")},
      {"keeps pixels", true, 0,
       QStringLiteral("未找到更合适的人脸照片；当前安装的表情模型无法改变表情，无法自动编辑，未修改照片")},
      {"cannot be tried", std::nullopt, 0,
       QStringLiteral("未找到更合适的人脸照片；无法试用表情模型（模型未加载），无法自动编辑，未修改照片")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.model);
    // The cases share one database, so the rows of the case before are removed; the undo history
    // starts empty because open() builds new controllers.
    exec(QStringLiteral("DELETE FROM ogp_face_replacements"));
    notices_.clear();
    auto previews = std::make_shared<ReportingFacePreviews>(c.keepsPixels);
    open(previews);
    OgpAutoBestOptions options;
    options.allowAutoFaceEdit = true;
    ASSERT_TRUE(awaitFuture(run_->runAutoBestGroup(options)));
    // The run tries the model once, however many faces or controls it goes on to plan.
    EXPECT_EQ(previews->asked, 1);
    // Automatic edits are stored with mode 2, next to 1 for direct and 0 for smart replacements.
    const int stored = value(QStringLiteral("SELECT COUNT(*) FROM ogp_face_replacements WHERE fusion_mode = 2")).toInt();
    ASSERT_FALSE(notices_.isEmpty());
    EXPECT_EQ(notices_.last().text, c.told);
    if (c.stored == 0) {
      EXPECT_EQ(stored, 0);
      EXPECT_FALSE(detail_->canUndo());
    } else {
      EXPECT_GE(stored, c.stored);
      EXPECT_TRUE(detail_->canUndo());
    }
    // open() would otherwise replace detail_ while the old run and eye check still refer to it.
    run_.reset();
    eyeCheck_.reset();
    detail_.reset();
  }
}

}  // namespace
}  // namespace zv::ogp
