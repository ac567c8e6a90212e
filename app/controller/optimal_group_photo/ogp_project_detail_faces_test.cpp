/*
 * Drives the detail controller's face edits against a stored project: replacing a face with a
 * donor, editing an expression, undoing, redoing, restoring and refusing. A test stores its rows
 * and stroke files first, opens the controller, waits on the future of one action, then compares
 * rows, strokes, history, notices, events and overlay counts. A text dump of the database taken
 * just before the action is the reference for what has to be put back. Two preview doubles decide
 * whether the expression warm-up succeeds or fails, and a counter of failing regenerations decides
 * whether the picture can be rebuilt after the row is stored.
 */
#include <gtest/gtest.h>

#include <QJsonDocument>
#include <QJsonObject>
#include <QSemaphore>

#include "data/optimal_group_photo/ogp_ai_inpaint_repository.h"
#include "database/ogp_detail_fixture.h"
#include "service/optimal_group_photo/ogp_preview_cache.h"
#include "service/optimal_group_photo/ogp_retouch_strokes_store.h"

namespace zv::ogp {
namespace {

using testing_support::awaitFuture;
using testing_support::awaitResult;

// Points are a flat list of x, y pairs: faceEditStroke(1, 118, 110) gives {118, 110, 122, 110}, a
// short horizontal line. The caller picks the commit sequence, so a test can check that a later
// edit is ordered after its strokes.
OgpCloneStampStroke faceEditStroke(int seq, float x, float y) {
  OgpCloneStampStroke s;
  s.points = {x, y, x + 4, y};
  s.brushRadius = 6;
  s.commitSeq = seq;
  return s;
}

using testing::withoutIdCounters;

// The expression set warms up and is found to change faces.
class TriedFacePreviews : public OgpFaceEditPreviews {
 public:
  // A finished future holding false is a normal answer, not an error, so an expression edit goes
  // ahead on it. An exceptional future makes the edit refuse instead.
  QFuture<bool> warmLpLandmarks(const bridge::FaceDetection&, const QString&, bool) override {
    return QtFuture::makeReadyFuture(false);
  }
};

// The target and the donor share a cluster but sit on different photos, which makes the donor a
// valid replacement candidate. Strokes and AI edits placed around 100 to 140 fall on the target
// face; those at 700 or 800 miss it.
class OgpFaceEditTest : public testing::OgpDetailFixture {
 protected:
  void SetUp() override {
    OgpDetailFixture::SetUp();
    cluster_ = addCluster(project_.id);
    photo_ = addPhoto(QStringLiteral("IMG_1.jpg"));
    donorPhoto_ = addPhoto(QStringLiteral("IMG_2.jpg"));
    targetId_ = addKeyPointFace(photo_, cluster_);
    donorId_ = addKeyPointFace(donorPhoto_, cluster_, 500, 500);
  }
  OgpFaceModel faceOf(OgpProjectDetailController& c, qint64 imageId, qint64 faceId) {
    for (const OgpFaceModel& f : awaitResult(c.facesOnImage(imageId)))
      if (f.id == faceId) return f;
    // The function returns a value, so a fatal assertion cannot be used here. The failure is
    // recorded and the test carries on with a default face.
    ADD_FAILURE() << "no face " << faceId;
    return {};
  }
  // Inserts the row directly, without going through the controller, and returns its id. Every such
  // edit has blend sequence 1, so tests tell them apart by id.
  qint64 addAiEditOver(qint64 imageId, double left, double top) {
    return sql([&](SqliteConnection& conn) {
      OgpAiInpaintInsert in;
      in.projectId = project_.id;
      in.imageId = imageId;
      in.blendSeq = 1;
      // Crop and selection are the same 40 by 40 square: addAiEditOver(photo_, 100, 100) covers
      // 100 to 140 on both axes, which takes in the stroke that runs from (118, 110) to (122,
      // 110).
      in.crop.cropLeft = left, in.crop.cropTop = top, in.crop.cropWidth = 40, in.crop.cropHeight = 40;
      in.crop.selectionLeft = left, in.crop.selectionTop = top, in.crop.selectionWidth = 40;
      in.crop.selectionHeight = 40;
      in.patchBytes = QByteArray("patch");
      in.projectFolder = project_.path;
      return OgpAiInpaintEditRepository::insert(conn, in);
    });
  }
  qint64 cluster_ = 0, photo_ = 0, donorPhoto_ = 0, targetId_ = 0, donorId_ = 0;
};

TEST_F(OgpFaceEditTest, AnEditFlagsReadThatOutlivesItsControllerLeavesItAlone) {
  auto c = openDetail();
  // The database worker runs one job after another: a job held open keeps
  // the controller's reads queued behind it, however fast the machine.
  QSemaphore gate;
  // The semaphore starts empty, so the job blocks in acquire() until the release below. The job
  // holds the gate by reference, which is why its future is awaited before the test returns.
  const QFuture<void> holding = db().runWrite([&gate](SqliteConnection&) { gate.acquire(); });
  const QFuture<void> refreshing = c->refreshImageEditFlags(photo_);
  ASSERT_FALSE(refreshing.isFinished()) << "the reads are still running";
  // The controller has to go before the gate opens. Released first, the reads could finish while
  // it still existed and the test would prove nothing.
  c.reset();  // the page closed meanwhile
  gate.release();
  EXPECT_TRUE(awaitFuture(holding));
  EXPECT_TRUE(awaitFuture(refreshing));
  // Runs whatever is still queued, so a late callback aimed at the destroyed controller would show
  // up inside this test.
  testing_support::processPendingEvents();
}

TEST_F(OgpFaceEditTest, ReplaceThenUndoLeavesTheDatabaseAsBeforeAndRedoAppliesItAgain) {
  // One stroke lies on the target face and one far from it, so pruning can be seen to take the
  // first and spare the second.
  const QList<OgpCloneStampStroke> strokes{faceEditStroke(1, 118, 110), faceEditStroke(2, 800, 800)};
  ogpWriteCloneStampStrokesFile(ogpRetouchStrokesPath(project_.path, photo_), strokes);
  const qint64 overFace = addAiEditOver(photo_, 100, 100);
  const qint64 elsewhere = addAiEditOver(photo_, 700, 700);
  auto c = openDetail();
  const OgpFaceModel target = faceOf(*c, photo_, targetId_);
  const OgpFaceModel donor = faceOf(*c, donorPhoto_, donorId_);
  // Taken after all setup and before the edit, so undo is measured against exactly the state the
  // edit started from.
  const QString before = dump();

  // Planning names the AI edits a face change would displace and leaves their rows in place. The
  // removal happens when the list is handed to applyFaceReplace.
  const OgpAiEditClearPlan plan = awaitResult(c->planAiInpaintClearForFaceChange(target, false, 2.3, donor));
  ASSERT_EQ(plan.toRemove.size(), 1);
  EXPECT_EQ(plan.toRemove[0].id, overFace);
  ASSERT_TRUE(awaitResult(c->applyFaceReplace(target, donor, plan.toRemove, {})));

  const auto pair = sql([&](SqliteConnection& conn) { return OgpReplacementRepository::pairForTarget(conn, targetId_, {}); });
  ASSERT_TRUE(pair);
  EXPECT_EQ(pair->sourceFaceId, donorId_);
  // The strokes hold sequences 1 and 2, so the pair must get at least 3 to be ordered after both.
  EXPECT_GT(pair->blendSeq, 2) << "above the strokes' sequence";
  EXPECT_EQ(c->cloneStampStrokesFor(photo_), QList<OgpCloneStampStroke>{strokes[1]}) << "the stroke on the face goes";
  // One comparison checks both count and identity. A single remaining row gives its plain id,
  // while two would give text such as "1,2", which converts to 0.
  EXPECT_EQ(value(QStringLiteral("SELECT group_concat(id) FROM ogp_ai_inpaint_edits")).toLongLong(), elsewhere);
  EXPECT_TRUE(c->hasReplacementForFace(targetId_));
  // One regeneration, for the target's photo; the donor's photo is read from but not changed.
  EXPECT_EQ(regenerated_, QList<qint64>{photo_});
  EXPECT_EQ(overlayMessages_, QStringList{QStringLiteral("合成中")});
  EXPECT_EQ(events_, (QStringList{QStringLiteral("ogp_project_updated"), QStringLiteral("ogp_project_cover_updated")}));
  EXPECT_EQ(notices_.last(), (OgpNotice{OgpNotice::Severity::success, QStringLiteral("完成"), QStringLiteral("已替换人脸")}));
  EXPECT_EQ(overlays_, 1);
  EXPECT_EQ(released_, 1);

  ASSERT_TRUE(awaitFuture(c->undo()));
  // Id counters are left out because a row that was inserted and deleted again can leave its
  // counter advanced, which is no difference in the stored edits.
  EXPECT_EQ(withoutIdCounters(dump()), withoutIdCounters(before));
  EXPECT_EQ(c->cloneStampStrokesFor(photo_), strokes);
  EXPECT_FALSE(c->hasReplacementForFace(targetId_));

  ASSERT_TRUE(awaitFuture(c->redo()));
  const auto again = sql([&](SqliteConnection& conn) { return OgpReplacementRepository::pairForTarget(conn, targetId_, {}); });
  // Redo has to restore an equal pair, not merely some replacement for the same face.
  EXPECT_EQ(again, pair);
  EXPECT_EQ(c->cloneStampStrokesFor(photo_), QList<OgpCloneStampStroke>{strokes[1]});
  EXPECT_EQ(value(QStringLiteral("SELECT count(*) FROM ogp_ai_inpaint_edits")).toInt(), 1);
}

TEST_F(OgpFaceEditTest, DirectReplacementStoresNoIdentityPrunesNothingAndRestoresToTheFormerDatabase) {
  const QList<OgpCloneStampStroke> strokes{faceEditStroke(1, 118, 110)};
  ogpWriteCloneStampStrokesFile(ogpRetouchStrokesPath(project_.path, photo_), strokes);
  auto c = openDetail();
  const OgpFaceModel target = faceOf(*c, photo_, targetId_);
  const QString before = dump();
  OgpFaceReplaceChoice direct;
  direct.fusionMode = kOgpFusionDirect;
  // Asks for identity enhancement together with direct fusion on purpose: the stored row must come
  // out with 0, so the flag is dropped for this mode rather than saved as requested.
  direct.identityEnhance = true;
  ASSERT_TRUE(awaitResult(c->applyFaceReplace(target, faceOf(*c, donorPhoto_, donorId_), {}, direct)));
  EXPECT_EQ(value(QStringLiteral("SELECT identity_enhance FROM ogp_face_replacements")).toInt(), 0);
  EXPECT_EQ(value(QStringLiteral("SELECT fusion_mode FROM ogp_face_replacements")).toInt(), kOgpFusionDirect);
  // The same stroke is pruned by a replacement in the default mode, but a direct one leaves it
  // alone.
  EXPECT_EQ(c->cloneStampStrokesFor(photo_), strokes);

  ASSERT_TRUE(awaitFuture(c->restoreFaceReplacement({}, photo_, targetId_)));
  EXPECT_EQ(withoutIdCounters(dump()), withoutIdCounters(before));
  EXPECT_EQ(c->cloneStampStrokesFor(photo_), strokes) << "a direct replacement's restore prunes nothing";
  EXPECT_FALSE(c->imageIdsWithReplacements().contains(photo_));
  EXPECT_EQ(notices_.last().text, QStringLiteral("已还原"));
  // Rebuilt from storage: the stroke alone, the replacement cannot be undone.
  EXPECT_EQ(c->historyFor(photo_).ops().size(), 1);
  // Replace and restore may each raise an overlay; equal counts show that none is left standing.
  EXPECT_EQ(released_, overlays_);
}

// The removal of the AI edit and the writing of the pair must succeed or fail together. Here the
// second step is made impossible after a valid plan, so the first has to be taken back.
TEST_F(OgpFaceEditTest, AFailureAfterTheAiEditRemovalLeavesTheDatabaseUnchanged) {
  const qint64 overFace = addAiEditOver(photo_, 100, 100);
  auto c = openDetail();
  const OgpFaceModel target = faceOf(*c, photo_, targetId_);
  const OgpFaceModel donor = faceOf(*c, donorPhoto_, donorId_);
  const OgpAiEditClearPlan plan = awaitResult(c->planAiInpaintClearForFaceChange(target, false, 2.3, donor));
  ASSERT_EQ(plan.toRemove.size(), 1);
  // The history is loaded first so that the count below describes the stored edits and a later
  // load cannot change it.
  ASSERT_TRUE(awaitFuture(c->ensureEditHistoryLoaded(photo_)));
  const qsizetype opsBefore = c->historyFor(photo_).ops().size();
  // The target goes meanwhile: the row cannot be written after the removal.
  exec(QStringLiteral("DELETE FROM ogp_faces WHERE id = ?"), {targetId_});
  // Taken after the target row is deleted: that deletion belongs to the setup and must survive the
  // failed edit.
  const QString before = dump();

  EXPECT_FALSE(awaitResult(c->applyFaceReplace(target, donor, plan.toRemove, {})));
  // The dumps are compared with their id counters included, a stricter check than after undo: the
  // failed edit may not leave even a counter moved.
  EXPECT_EQ(dump(), before);
  EXPECT_EQ(value(QStringLiteral("SELECT id FROM ogp_ai_inpaint_edits")).toLongLong(), overFace);
  EXPECT_EQ(c->historyFor(photo_).ops().size(), opsBefore);
  ASSERT_FALSE(notices_.isEmpty());
  EXPECT_EQ(notices_.last().severity, OgpNotice::Severity::error);
  EXPECT_EQ(notices_.last().title, QStringLiteral("错误"));
  EXPECT_EQ(notices_.last().text, QStringLiteral("目标脸不存在"));
  EXPECT_TRUE(events_.isEmpty());
  EXPECT_TRUE(regenerated_.isEmpty());
  // The overlay was raised before the failure and has to come down on this path as well.
  EXPECT_EQ(released_, 1);
}

// The preview fails after the row is stored: the edit is taken back whole,
// named to the user, and leaves nothing to undo or redo.
TEST_F(OgpFaceEditTest, APreviewThatFailsTakesTheEditBackAndNamesTheFace) {
  // The failure notices open with the cluster's name, so it is set here. With no name set, the
  // next test sees the general wording for a selected face.
  exec(QStringLiteral("UPDATE ogp_clusters SET name = ? WHERE id = ?"), {QStringLiteral("人物1"), cluster_});
  const QList<OgpCloneStampStroke> strokes{faceEditStroke(1, 118, 110), faceEditStroke(2, 800, 800)};
  ogpWriteCloneStampStrokesFile(ogpRetouchStrokesPath(project_.path, photo_), strokes);
  addAiEditOver(photo_, 100, 100);
  // The warm-up must succeed for the expression edit at the end of the test; if it failed, that
  // edit would be refused before reaching the preview.
  auto c = openDetail(1000, 1000, std::make_shared<TriedFacePreviews>());
  const OgpFaceModel target = faceOf(*c, photo_, targetId_);
  const OgpFaceModel donor = faceOf(*c, donorPhoto_, donorId_);
  const OgpAiEditClearPlan plan = awaitResult(c->planAiInpaintClearForFaceChange(target, false, 2.3, donor));
  ASSERT_EQ(plan.toRemove.size(), 1);
  ASSERT_TRUE(awaitFuture(c->ensureEditHistoryLoaded(photo_)));
  const QList<OgpEditOp> opsBefore = c->historyFor(photo_).ops();
  const QString before = dump();

  // One failure is enough for the new preview to fail and for the regeneration after the take-back
  // to succeed, hence the two entries expected in regenerated_.
  failingRegenerations_ = 1;
  EXPECT_FALSE(awaitResult(c->applyFaceReplace(target, donor, plan.toRemove, {})));
  EXPECT_EQ(withoutIdCounters(dump()), withoutIdCounters(before)) << "row, AI edit and sequence as before";
  EXPECT_EQ(c->cloneStampStrokesFor(photo_), strokes) << "the pruned stroke is back";
  EXPECT_FALSE(c->hasReplacementForFace(targetId_));
  EXPECT_FALSE(c->imageIdsWithReplacements().contains(photo_));
  EXPECT_EQ(c->historyFor(photo_).ops(), opsBefore);
  EXPECT_FALSE(c->canRedo());
  EXPECT_EQ(notices_.last(), (OgpNotice{OgpNotice::Severity::error, QStringLiteral("错误"),
                                        QStringLiteral("人物1的替换未完成：合成失败，已恢复原状")}));
  EXPECT_EQ(regenerated_, (QList<qint64>{photo_, photo_})) << "the failed preview, then the one taken back";
  EXPECT_TRUE(events_.isEmpty());
  EXPECT_EQ(released_, overlays_);
  // With nothing to redo the future still finishes normally and the database stays as it was.
  ASSERT_TRUE(awaitFuture(c->redo()));
  EXPECT_EQ(withoutIdCounters(dump()), withoutIdCounters(before)) << "nothing to redo";

  // Over a replacement that stands: the former pair comes back, in storage and memory.
  ASSERT_TRUE(awaitResult(c->applyFaceReplace(target, donor, {}, {})));
  const auto replaced = sql([&](SqliteConnection& conn) { return OgpReplacementRepository::pairForTarget(conn, targetId_, {}); });
  ASSERT_TRUE(replaced);
  const qsizetype opsReplaced = c->historyFor(photo_).ops().size();
  failingRegenerations_ = 1;
  // An expression edit on the same target would take the place of the donor's pair, so taking it
  // back means restoring the former pair rather than just deleting a row.
  EXPECT_FALSE(awaitResult(c->applyFaceExpressionEdit(target, defaultOgpExpressionControls(), {}, 0.2)));
  EXPECT_EQ(sql([&](SqliteConnection& conn) { return OgpReplacementRepository::pairForTarget(conn, targetId_, {}); }),
            replaced);
  // Had the failed edit stayed in memory, the map would name the target itself as source, since an
  // expression edit uses the face as its own donor.
  EXPECT_EQ(c->replacementSourceByTarget().value(targetId_), donorId_);
  EXPECT_EQ(c->historyFor(photo_).ops().size(), opsReplaced);
  EXPECT_EQ(notices_.last().text, QStringLiteral("人物1的表情编辑未完成：合成失败，已恢复原状"));
}

TEST_F(OgpFaceEditTest, ATakeBackThatFailsTooSaysSoAndLeavesItToUndo) {
  auto c = openDetail();
  // The first failure hits the new preview and the second the regeneration of the take-back. The
  // edit therefore stays on the history, where the user can retry through undo.
  failingRegenerations_ = 2;
  EXPECT_FALSE(awaitResult(c->applyFaceReplace(faceOf(*c, photo_, targetId_), faceOf(*c, donorPhoto_, donorId_), {}, {})));
  EXPECT_EQ(notices_.last(),
            (OgpNotice{OgpNotice::Severity::error, QStringLiteral("错误"),
                       QStringLiteral("所选人脸的替换未完成：合成失败；恢复原状也未完成：合成失败，可点击撤销重试")}));
  ASSERT_TRUE(c->canUndo());
  // Both failures are spent by now, so the regeneration that belongs to this undo succeeds and the
  // row goes.
  ASSERT_TRUE(awaitFuture(c->undo()));
  EXPECT_EQ(value(QStringLiteral("SELECT count(*) FROM ogp_face_replacements")).toInt(), 0);
  EXPECT_FALSE(c->hasReplacementForFace(targetId_));
  EXPECT_FALSE(c->imageIdsWithReplacements().contains(photo_));
}

TEST_F(OgpFaceEditTest, RefusalsComeBeforeTheOverlayAndAnyRow) {
  auto c = openDetail();
  const OgpFaceModel target = faceOf(*c, photo_, targetId_);
  OgpFaceModel blind = target;
  // One missing eye coordinate is enough for the face to count as having no key points.
  blind.leftEyeX.reset();
  struct Case {
    const char* name;
    bool ready;
    QString pack;
    bool expression;
    OgpFaceModel face;
    OgpNotice expected;
  };
  const Case cases[] = {
      {"models not ready", false, {}, false, target,
       {OgpNotice::Severity::warning, QStringLiteral("提示"), QStringLiteral("识别功能还未就绪，请稍后再试")}},
      {"no key points", true, {}, false, blind,
       {OgpNotice::Severity::warning, QStringLiteral("提示"), QStringLiteral("这张脸角度或清晰度不够，暂时无法替换")}},
      {"no key points, expression", true, {}, true, blind,
       {OgpNotice::Severity::warning, QStringLiteral("提示"), QStringLiteral("这张脸角度或清晰度不够，暂时无法编辑")}},
      {"pack not loaded", true, QStringLiteral("模型文件损坏"), true, target,
       {OgpNotice::Severity::error, QStringLiteral("错误"), QStringLiteral("合照模型未就绪：模型文件损坏")}},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    // Both switches are set for each case, so nothing carries over from the case before.
    modelsReady_ = k.ready;
    packFailure_ = k.pack;
    const bool applied = k.expression
                             ? awaitResult(c->applyFaceExpressionEdit(k.face, defaultOgpExpressionControls(), {}, 0.2))
                             : awaitResult(c->applyFaceReplace(k.face, faceOf(*c, donorPhoto_, donorId_), {}, {}));
    EXPECT_FALSE(applied);
    EXPECT_EQ(notices_.last(), k.expected);
  }
  // Checked after the loop, so it covers all four refusals together: each must return before any
  // overlay, row or event.
  EXPECT_EQ(overlays_, 0);
  EXPECT_EQ(value(QStringLiteral("SELECT count(*) FROM ogp_face_replacements")).toInt(), 0);
  EXPECT_TRUE(events_.isEmpty());
}

TEST_F(OgpFaceEditTest, ExpressionEditUsesTheFaceItselfAndKeepsStrokes) {
  const QList<OgpCloneStampStroke> strokes{faceEditStroke(1, 118, 110)};
  ogpWriteCloneStampStrokesFile(ogpRetouchStrokesPath(project_.path, photo_), strokes);
  auto c = openDetail(1000, 1000, std::make_shared<TriedFacePreviews>());
  OgpExpressionControls smile = defaultOgpExpressionControls();
  smile.smile = 0.7f;
  ASSERT_TRUE(awaitResult(c->applyFaceExpressionEdit(faceOf(*c, photo_, targetId_), smile, {}, 0.4)));
  const auto pair = sql([&](SqliteConnection& conn) { return OgpReplacementRepository::pairForTarget(conn, targetId_, {}); });
  ASSERT_TRUE(pair);
  // The face is its own source: target and source carry the same id, and the fusion mode marks the
  // pair as an expression edit.
  EXPECT_EQ(pair->sourceFaceId, targetId_);
  EXPECT_EQ(pair->weights.fusionMode, kOgpFusionExpression);
  EXPECT_DOUBLE_EQ(pair->weights.replaceRange, 2.3);
  EXPECT_NEAR(pair->weights.faceSharpenAmount, 0.4, 1e-9);
  ASSERT_TRUE(pair->weights.expressionControlsJson);
  // The controls are stored as JSON text, so the smile is parsed back and compared with a
  // tolerance, since 0.7f has no exact decimal form.
  EXPECT_NEAR(ogpExpressionControlsFromJson(
                  QJsonDocument::fromJson(pair->weights.expressionControlsJson->toUtf8()).object())
                  .smile,
              0.7, 1e-6);
  // The stroke lies on the edited face, yet an expression edit prunes nothing, unlike a
  // replacement in the default mode.
  EXPECT_EQ(c->cloneStampStrokesFor(photo_), strokes);
  EXPECT_EQ(notices_.last().text, QStringLiteral("已应用表情编辑"));
}

TEST_F(OgpFaceEditTest, RestoringAnUneditedPhotoOnlySaysSo) {
  auto c = openDetail();
  ASSERT_TRUE(awaitFuture(c->restoreAllFaceReplacementsForImage(photo_)));
  // The whole list is compared, so a second notice would fail the test as well.
  EXPECT_EQ(notices_, (QList<OgpNotice>{{OgpNotice::Severity::info, QString(), QStringLiteral("当前照片无可还原的编辑")}}));
  EXPECT_EQ(overlays_, 0);
}

TEST_F(OgpFaceEditTest, CandidatesAreTheClusterOnOtherPhotosOnce) {
  auto c = openDetail();
  const QList<OgpFaceModel> picks = awaitResult(c->replacementPickSections(faceOf(*c, photo_, targetId_)));
  // The cluster holds two faces, the target and the donor. The target's own photo is left out, so
  // one remains.
  ASSERT_EQ(picks.size(), 1);
  EXPECT_EQ(picks[0].id, donorId_);
  OgpFaceModel loose = faceOf(*c, photo_, targetId_);
  // A face without a cluster has no candidates; the result is an empty list, not an error.
  loose.clusterId.reset();
  EXPECT_TRUE(awaitResult(c->replacementPickSections(loose)).isEmpty());
}

// Records what the flyout asked of the engine; landmark warm-ups fail.
class RecordingFacePreviews : public OgpFaceEditPreviews {
 public:
  QFuture<bool> warmLpLandmarks(const bridge::FaceDetection&, const QString& path, bool onPreviewBase) override {
    // The call is recorded before the failure is returned, so tests can count attempts that did
    // not succeed.
    warmed << qMakePair(path, onPreviewBase);
    return QtFuture::makeExceptionalFuture<bool>(std::make_exception_ptr(StateError(QStringLiteral("模型未加载"))));
  }
  QFuture<QByteArray> cropPreview(const QString&, const bridge::FaceDetection&, const bridge::OgpExpressionControls&,
                                  double sharpen) override {
    // Stores the value as it reaches the engine, after any limit the controller has applied.
    sharpens << sharpen;
    return QtFuture::makeReadyFuture(QByteArray("jpeg"));
  }
  QList<QPair<QString, bool>> warmed;
  QList<double> sharpens;
};

TEST_F(OgpFaceEditTest, WarmUpsOnlyLogTheirFailuresAndPreviewsClampTheSharpening) {
  auto previews = std::make_shared<RecordingFacePreviews>();
  auto c = openDetail(1000, 1000, previews);
  const OgpFaceModel target = faceOf(*c, photo_, targetId_);
  // The double fails both warm-ups, yet the controller's futures must finish without an error and
  // without a notice, because a warm-up merely prepares for a later action.
  ASSERT_TRUE(awaitFuture(c->warmSmartReplaceTargetFace(target)));
  ASSERT_TRUE(awaitFuture(c->warmSmartReplaceDonorFace(faceOf(*c, donorPhoto_, donorId_))));
  ASSERT_EQ(previews->warmed.size(), 2);
  EXPECT_TRUE(previews->warmed[0].first.endsWith(QStringLiteral("IMG_1.jpg")));
  EXPECT_TRUE(previews->warmed[0].second) << "the target on the preview-scaled base";
  EXPECT_FALSE(previews->warmed[1].second) << "the donor on the full photo";
  EXPECT_TRUE(notices_.isEmpty());

  EXPECT_EQ(awaitResult(c->expressionEditCropPreview(target, defaultOgpExpressionControls(), 3)), QByteArray("jpeg"));
  // A request of 3 arrives as 1.0, the upper limit.
  EXPECT_EQ(previews->sharpens, QList<double>{1.0});
  OgpFaceModel gone = target;
  // No photo has this id. The preview answers with an empty optional instead of failing.
  gone.imageId = 999;
  EXPECT_EQ(awaitResult(c->expressionEditCropPreview(gone, defaultOgpExpressionControls(), 0.2)), std::nullopt);
}

// An expression edit whose expression set could not be tried is refused with
// the warm-up's reason: nothing stored, no overlay, nothing announced as done.
TEST_F(OgpFaceEditTest, AnExpressionEditWhoseWarmUpFailedIsRefusedWithTheReason) {
  auto previews = std::make_shared<RecordingFacePreviews>();
  auto c = openDetail(1000, 1000, previews);
  OgpExpressionControls smile = defaultOgpExpressionControls();
  smile.smile = 0.7f;
  // The same failing warm-up that passes silently when a face is merely prepared must stop an edit
  // that depends on its outcome.
  EXPECT_FALSE(awaitResult(c->applyFaceExpressionEdit(faceOf(*c, photo_, targetId_), smile, {}, 0.4)));
  ASSERT_EQ(previews->warmed.size(), 1);
  ASSERT_FALSE(notices_.isEmpty());
  EXPECT_EQ(notices_.last(), (OgpNotice{OgpNotice::Severity::error, QStringLiteral("错误"),
                                        QStringLiteral("表情编辑未能进行：无法试用表情模型（模型未加载）")}));
  EXPECT_EQ(notices_.size(), 1);
  EXPECT_EQ(overlays_, 0);
  EXPECT_EQ(value(QStringLiteral("SELECT count(*) FROM ogp_face_replacements")).toInt(), 0);
  EXPECT_TRUE(events_.isEmpty());
  // The question stays unanswered after a failed trial; storing true or false would turn an error
  // into a verdict on the model.
  EXPECT_EQ(c->expressionModelKeepsPixels(), std::nullopt);
}

}  // namespace
}  // namespace zv::ogp
