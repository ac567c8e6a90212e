// A photo's fusion timeline and the compose steps made of it: the merge
// order, one face step per run of replacements, AI patches read only from
// the project's preview folder, all-or-nothing replace operations, and the
// preview the real engine composes from the steps.
#include "service/optimal_group_photo/ogp_fusion_compose_service.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>

#include "engine_call_waits.h"
#include "future_error.h"
#include "future_wait.h"
#include "ogp_fusion_photos.h"
#include "service/native/engine_lib.h"
#include "service/native/system_operations.h"
#include "data/optimal_group_photo/ogp_expression_edit.h"
#include "utils/data_errors.h"

namespace zv::ogp {
namespace {

using testing_support::awaitResult;

// The donor id is the target id plus 100, so a pair for face 1 looks for donor 101. The lookup
// tables in these tests are keyed to match.
OgpReplacementPair composePair(qint64 target, qint64 seq, int mode = kOgpFusionDirect) {
  OgpReplacementPair p;
  p.targetFaceId = target;
  p.sourceFaceId = target + 100;
  p.blendSeq = seq;
  p.weights.fusionMode = mode;
  return p;
}

// The selection covers x 120 to 240 and y 100 to 200, inside a crop that starts at (100, 80). The
// engine test samples the centre of that selection, (180, 150).
OgpAiInpaintEdit composeEdit(qint64 id, qint64 seq, const QString& rel) {
  OgpAiInpaintEdit e;
  e.id = id;
  e.blendSeq = seq;
  e.patchRelpath = rel;
  e.cropLeft = 100, e.cropTop = 80, e.cropWidth = 200, e.cropHeight = 160;
  e.selectionLeft = 120, e.selectionTop = 100, e.selectionWidth = 120, e.selectionHeight = 100;
  e.uploadScale = 1;
  e.uploadPatchWidth = 200, e.uploadPatchHeight = 160;
  e.apiOutputWidth = 400, e.apiOutputHeight = 320;
  return e;
}

// Step kinds with the target ids of each face step: "F1,2 P F3".
QString describeSteps(const std::vector<bridge::OgpFusionComposeStep>& steps) {
  QStringList out;
  for (const auto& s : steps) {
    if (s.kind == kOgpComposeAiPatchStep) {
      out << QStringLiteral("P");
      continue;
    }
    QStringList ids;
    // The box x is read back as an id, which works because recordingBuild stores the target id
    // there.
    for (const auto& op : s.replaceOps) ids << QString::number(int(op.targetFace.box.x));
    out << QStringLiteral("F") + ids.join(QLatin1Char(','));
  }
  return out.join(QLatin1Char(' '));
}

class OgpComposeSteps : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir_.isValid());
    // The folder has to exist before writePatch runs, because QImage::save does not create missing
    // directories.
    QDir(dir_.path()).mkpath(QStringLiteral(".ogp_preview/patches"));
  }
  // Saves a plain green image of the edit's upload size, 200 by 160, and returns the relative path
  // unchanged so that it can go straight into composeEdit.
  QString writePatch(const QString& rel) const {
    QImage patch(200, 160, QImage::Format_RGB32);
    patch.fill(QColor(30, 200, 60));
    EXPECT_TRUE(patch.save(dir_.filePath(rel), "JPEG", 90));
    return rel;
  }
  // Builds one operation per pair whose box x is the pair's target id.
  OgpBuildReplaceOps recordingBuild() {
    return [this](const QList<OgpReplacementPair>& pairs) {
      ++buildCalls_;
      std::vector<bridge::OgpReplaceOp> ops;
      for (const auto& p : pairs) {
        bridge::OgpReplaceOp op;
        op.targetFace.box.x = float(p.targetFaceId);
        ops.push_back(op);
      }
      // The future is already finished, so awaiting the callback adds no delay of its own.
      return QtFuture::makeReadyFuture(ops);
    };
  }
  QString steps(const QList<OgpFusionTimelineEntry>& timeline) {
    return describeSteps(awaitResult(OgpFusionComposeService::buildComposeSteps(recordingBuild(), dir_.path(), timeline)));
  }
  QTemporaryDir dir_;
  int buildCalls_ = 0;
};

TEST(OgpFusionTimeline, MergesByBlendSequenceReplacementsFirstAtEqualSequences) {
  // By sequence the input is R2 at 1, A2 at 2, R1 and A1 at 5, and R3 at 7. Only the pair at 5
  // needs the tie rule, which puts R1 before A1 although the edits are passed first.
  const QList<OgpFusionTimelineEntry> t = ogpMergeFusionTimeline(
      {composeEdit(1, 5, {}), composeEdit(2, 2, {})}, {composePair(1, 5), composePair(2, 1), composePair(3, 7)});
  QStringList order;
  for (const auto& e : t) {
    order << (e.kind == OgpFusionTimelineKind::faceReplace ? QStringLiteral("R%1").arg(e.pair->targetFaceId)
                                                           : QStringLiteral("A%1").arg(e.edit->id));
  }
  EXPECT_EQ(order.join(QLatin1Char(' ')), QStringLiteral("R2 A2 R1 A1 R3"));
  EXPECT_EQ(ogpFusionTimelineKindName(OgpFusionTimelineKind::aiInpaint), QStringLiteral("OgpFusionTimelineKind.aiInpaint"));
}

TEST_F(OgpComposeSteps, RunsOfReplacementsBecomeOneStepAndEveryAiEditClosesOne) {
  const QString patch = writePatch(QStringLiteral(".ogp_preview/patches/ai_inpaint_1.jpg"));
  // The file is really created, so the case below shows that the path is refused, not that the
  // file is absent.
  QFile outside(dir_.filePath(QStringLiteral("outside.jpg")));
  ASSERT_TRUE(outside.open(QIODevice::WriteOnly));
  // No file is written under this name. Its edits yield no step, yet they still split the
  // replacements around them, hence F1 F2 and not F1,2.
  const QString missing = QStringLiteral(".ogp_preview/patches/ai_inpaint_9.jpg");
  const struct {
    QList<OgpAiInpaintEdit> edits;
    QList<OgpReplacementPair> pairs;
    QString steps;
  } cases[] = {
      {{composeEdit(1, 2, patch)}, {composePair(1, 1), composePair(2, 3), composePair(3, 4)}, QStringLiteral("F1 P F2,3")},
      {{composeEdit(9, 2, missing)}, {composePair(1, 1), composePair(2, 3)}, QStringLiteral("F1 F2")},
      {{composeEdit(9, 2, QString())}, {composePair(1, 1), composePair(2, 3)}, QStringLiteral("F1 F2")},
      // A stored path that leaves the preview folder is never read.
      {{composeEdit(4, 2, QStringLiteral(".ogp_preview/../outside.jpg"))}, {composePair(1, 1)}, QStringLiteral("F1")},
      {{composeEdit(9, 1, missing), composeEdit(8, 2, missing)}, {}, QString()},
      {{}, {}, QString()},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(steps(ogpMergeFusionTimeline(c.edits, c.pairs)), c.steps) << c.steps.toStdString();
  }
  // The patch step carries the absolute file and the edit's crop context.
  const auto built = awaitResult(OgpFusionComposeService::buildComposeSteps(
      recordingBuild(), dir_.path(), ogpMergeFusionTimeline({composeEdit(1, 2, patch)}, {})));
  ASSERT_EQ(built.size(), 1u);
  // The resolved path is compared in canonical form, so the check also holds where the temporary
  // directory is reached through a symbolic link.
  EXPECT_EQ(QString::fromStdString(built[0].patchPath), QFileInfo(dir_.filePath(patch)).canonicalFilePath());
  EXPECT_TRUE(built[0].replaceOps.empty());
  EXPECT_EQ(built[0].cropContext.apiOutputWidth, 400u);
  EXPECT_EQ(built[0].cropContext.selectionLeft, 120.0);
}

// The error starts in the callback and has to pass through both the step building and the preview
// coroutine before it reaches the caller with its text intact.
TEST_F(OgpComposeSteps, AFailingReplaceBuildFailsTheWholeComposition) {
  OgpFusionComposeService service(std::make_shared<OptimalGroupPhotoService>());
  const OgpBuildReplaceOps failing = [](const QList<OgpReplacementPair>&) {
    // The failure is delivered inside the future instead of being thrown by the callback, as an
    // asynchronous lookup would deliver it.
    return QtFuture::makeExceptionalFuture<std::vector<bridge::OgpReplaceOp>>(
        std::make_exception_ptr(StateError(QStringLiteral("人脸数据缺失"))));
  };
  QList<double> progress;
  const auto f = service.composePreviewPacked(dir_.filePath(QStringLiteral("a.jpg")), failing,
                                              [&](double p, const QString&) { progress << p; }, dir_.path(),
                                              ogpMergeFusionTimeline({}, {composePair(1, 1)}));
  EXPECT_EQ(testing_support::awaitErrorText(f), QStringLiteral("人脸数据缺失"));
  // The first report is sent before the steps are built, and the failure comes before the engine
  // could send more.
  EXPECT_EQ(progress, QList<double>{0.02});
  // Nothing to compose: none, without progress or engine.
  progress.clear();
  EXPECT_EQ(awaitResult(service.composePreviewPacked(dir_.filePath(QStringLiteral("a.jpg")), recordingBuild(), {}, dir_.path(), {})),
            std::nullopt);
  EXPECT_EQ(awaitResult(service.composePreviewPacked(
                dir_.filePath(QStringLiteral("a.jpg")), recordingBuild(), [&](double p, const QString&) { progress << p; },
                dir_.path(), ogpMergeFusionTimeline({composeEdit(9, 1, QStringLiteral("none.jpg"))}, {}))),
            std::nullopt);
  // This single value comes from the second call. Its timeline is not empty, so progress starts,
  // but the patch cannot be resolved and no step is left for the engine.
  EXPECT_EQ(progress, QList<double>{0.02});
}

// The landmarks are placed relative to x, and the tests pass the id as x. The box x of a finished
// operation therefore tells which face was used.
OgpFaceModel composeFace(qint64 id, qint64 imageId, double x) {
  OgpFaceModel f;
  f.id = id;
  f.imageId = imageId;
  f.x = x, f.y = 10, f.width = 50, f.height = 60;
  f.leftEyeX = x + 10, f.leftEyeY = 20, f.rightEyeX = x + 30, f.rightEyeY = 20, f.noseX = x + 20, f.noseY = 35;
  f.leftMouthX = x + 12, f.leftMouthY = 50, f.rightMouthX = x + 28, f.rightMouthY = 50;
  return f;
}

TEST(OgpReplaceOpsForPairs, OneOperationPerPairOrNoneAtAll) {
  // Faces 1 and 2 belong to photo 10, their donors 101 and 102 to photo 20. The donor path of an
  // operation thus shows whose photo was taken.
  QHash<qint64, OgpFaceModel> faces{{1, composeFace(1, 10, 1)}, {2, composeFace(2, 10, 2)},
                                    {101, composeFace(101, 20, 101)}, {102, composeFace(102, 20, 102)}};
  QHash<qint64, OgpImageModel> images;
  images.insert(10, OgpImageModel{10, 1, QStringLiteral("/p/目标.jpg")});
  images.insert(20, OgpImageModel{20, 1, QStringLiteral("/p/供体.jpg")});
  OgpReplaceOpSources sources;
  // The lookups capture the maps by reference, so photos removed later in the test are also gone
  // for the copies of sources passed to each call.
  sources.targetFace = [&](const OgpReplacementPair& p) {
    return QtFuture::makeReadyFuture(faces.contains(p.targetFaceId) ? std::optional(faces[p.targetFaceId]) : std::nullopt);
  };
  sources.sourceFace = [&](const OgpReplacementPair& p) {
    return QtFuture::makeReadyFuture(faces.contains(p.sourceFaceId) ? std::optional(faces[p.sourceFaceId]) : std::nullopt);
  };
  sources.image = [&](qint64 id) {
    return QtFuture::makeReadyFuture(images.contains(id) ? std::optional(images[id]) : std::nullopt);
  };
  sources.workBaseAbsPath = [](const OgpImageModel& i) { return QStringLiteral("/work") + i.path; };

  OgpReplacementPair smart = composePair(1, 1, kOgpFusionSmart);
  smart.weights.identityEnhance = true;
  smart.weights.expressionWeight = 0.5;
  OgpReplacementPair expression = composePair(2, 2, kOgpFusionExpression);
  // The identity flag and the weight are set in order to be ignored in expression mode, while the
  // sharpening amount must carry over.
  expression.weights.identityEnhance = true;
  expression.weights.expressionWeight = 0.7;
  expression.weights.faceSharpenAmount = 0.4;
  const auto ops = awaitResult(ogpBuildReplaceOpsForPairs(sources, {smart, expression}));
  ASSERT_EQ(ops.size(), 2u);
  EXPECT_EQ(ops[0].donorImagePath, "/work/p/供体.jpg");
  EXPECT_EQ(ops[0].donorFace.box.x, 101.0f);
  EXPECT_TRUE(ops[0].identityEnhance);
  EXPECT_FLOAT_EQ(ops[0].expressionWeight, 0.5f);
  EXPECT_FALSE(ops[0].expressionControls.has_value());
  EXPECT_EQ(ops[1].fusionMode, kOgpFusionExpression);
  EXPECT_EQ(ops[1].donorImagePath, "/work/p/目标.jpg");
  EXPECT_EQ(ops[1].donorFace.box.x, 2.0f) << "the target stands in for the donor";
  EXPECT_FALSE(ops[1].identityEnhance);
  // Zero is the untouched default of the operation: the stored 0.7 is not copied, because the
  // expression branch returns before the weights.
  EXPECT_EQ(ops[1].expressionWeight, 0.0f);
  EXPECT_FLOAT_EQ(ops[1].faceSharpenAmount, 0.4f);
  ASSERT_TRUE(ops[1].expressionControls.has_value());
  EXPECT_EQ(*ops[1].expressionControls, defaultOgpExpressionControls());
  OgpReplacementPair direct = composePair(1, 3, kOgpFusionDirect);
  direct.weights.identityEnhance = true;
  EXPECT_FALSE(awaitResult(ogpBuildReplaceOpsForPairs(sources, {direct}))[0].identityEnhance);

  OgpReplacementPair goneDonor = composePair(2, 4);
  // Target 2 exists here and only the donor is unknown. With goneTarget the lookup of face 7
  // itself comes back empty, and both report the same text.
  goneDonor.sourceFaceId = 999;
  OgpReplacementPair goneTarget = composePair(7, 5);
  OgpReplacementPair expressionOfGoneImage = composePair(1, 6, kOgpFusionExpression);
  OgpReplacementPair donorOfGoneImage = composePair(2, 7);
  // The rows depend on their order, since removals made by a before hook last: photo 10 is gone
  // from the third row on and photo 20 from the fourth. The last row has no hook and relies on
  // photo 20 being gone already.
  const struct {
    QList<OgpReplacementPair> pairs;
    std::function<void()> before;
    QString error;
  } failures[] = {
      {{smart, goneDonor}, {}, QStringLiteral("人脸数据缺失")},
      {{goneTarget}, {}, QStringLiteral("人脸数据缺失")},
      {{expressionOfGoneImage}, [&] { images.remove(10); }, QStringLiteral("目标图不存在")},
      {{donorOfGoneImage}, [&] { images.remove(20); }, QStringLiteral("用于替换的照片不存在")},
      // All faces are asked for at once; the first pair's failure still wins.
      {{donorOfGoneImage, goneTarget}, {}, QStringLiteral("用于替换的照片不存在")},
  };
  for (const auto& c : failures) {
    if (c.before) c.before();
    // The first failing row starts with a pair that succeeds, so an error there also shows that
    // its finished operation is not returned on its own.
    EXPECT_EQ(testing_support::awaitErrorText(ogpBuildReplaceOpsForPairs(sources, c.pairs)), c.error);
  }
}

// Records the steps the service hands the real engine.
class RecordingGroupPhoto : public OptimalGroupPhotoService {
 public:
  QFuture<QByteArray> composeFusionTimelinePreviewWithProgress(const QString& basePath, OgpProgressCallback onProgress,
                                                               const std::vector<OgpFusionComposeStep>& steps) override {
    // The arguments are copied before the call is forwarded, so they are there to check whatever
    // the engine then does with the steps.
    sent = steps;
    base = basePath;
    return OptimalGroupPhotoService::composeFusionTimelinePreviewWithProgress(basePath, std::move(onProgress), steps);
  }
  std::vector<OgpFusionComposeStep> sent;
  QString base;
};

TEST_F(OgpComposeSteps, RealEngineComposesReplacementAiEditReplacementReplacement) {
  // The engine library is bound only if that has not happened yet in this process. The landmark
  // model is then loaded before composing starts.
  if (!EngineLib::instance().isBound()) testing_engine::await(initEngineLib(QStringLiteral(ZV_BIN_DIR)));
  testing_engine::await(loadModel(QStringLiteral("landmark_106"),
                                  testing_support::fusionModelsDir() + QStringLiteral("/landmark_106.onnx"), QString()));
  // The non-ASCII file names are deliberate test input: the donor's reaches the engine as UTF-8
  // through toStdString, and the base photo's as a QString.
  const QString photo = testing_support::writeFusionPhoto(dir_.filePath(QStringLiteral("合照.jpg")), 1600, 1200,
                                                          QColor(170, 120, 90), 1.6f);
  const QString donor = testing_support::writeFusionPhoto(dir_.filePath(QStringLiteral("供体.jpg")), 1600, 1200,
                                                          QColor(60, 90, 160), 1.6f, true);
  const QString patch = writePatch(QStringLiteral(".ogp_preview/patches/ai_inpaint_1.jpg"));
  // Each pair gets the same face and donor, and only the replace range comes from the pair. What
  // tells the steps apart is the number of operations in them.
  const OgpBuildReplaceOps build = [&](const QList<OgpReplacementPair>& pairs) {
    std::vector<bridge::OgpReplaceOp> ops;
    for (const auto& p : pairs) {
      bridge::OgpReplaceOp op;
      op.donorImagePath = donor.toStdString();
      op.targetFace = testing_support::fusionFace(800, 600, 1.6f);
      op.donorFace = op.targetFace;
      op.fusionMode = kOgpFusionDirect;
      op.replaceRange = float(p.weights.replaceRange);
      ops.push_back(op);
    }
    return QtFuture::makeReadyFuture(ops);
  };
  auto engine = std::make_shared<RecordingGroupPhoto>();
  OgpFusionComposeService service(engine);
  QList<double> progress;
  // Merged, this is R1, A1, R2, R3, so the engine should receive a face step with one operation,
  // the patch step, and a face step with two.
  const auto timeline =
      ogpMergeFusionTimeline({composeEdit(1, 2, patch)}, {composePair(1, 1), composePair(2, 3), composePair(3, 4)});
  const std::optional<QByteArray> packed = awaitResult(service.composePreviewPacked(
      photo, build,
      [&](double p, const QString&) { progress << p; }, dir_.path(), timeline));
  ASSERT_TRUE(packed.has_value());
  // The preview keeps the photo's 1600 by 1200 size here. Eight bytes precede the pixels and each
  // pixel takes four, which makes 7680008 bytes.
  EXPECT_EQ(packed->size(), 8 + 1600 * 1200 * 4);
  ASSERT_EQ(engine->sent.size(), 3u);
  EXPECT_EQ(engine->sent[0].kind, kOgpComposeFaceStep);
  EXPECT_EQ(engine->sent[0].replaceOps.size(), 1u);
  EXPECT_EQ(engine->sent[1].kind, kOgpComposeAiPatchStep);
  EXPECT_EQ(engine->sent[2].replaceOps.size(), 2u);
  EXPECT_EQ(engine->base, QFileInfo(photo).absoluteFilePath());
  ASSERT_GE(progress.size(), 2);
  EXPECT_EQ(progress.first(), 0.02);
  // The loop starts at 1 because the first report, 0.02, is sent by the service itself. Later ones
  // come from the engine and are scaled into 0.05 to 0.92.
  for (qsizetype i = 1; i < progress.size(); ++i) {
    EXPECT_GE(progress[i], 0.05);
    EXPECT_LE(progress[i], 0.92);
  }
  // The patch's green is in the selection.
  const auto* px = reinterpret_cast<const uchar*>(packed->constData()) + 8;
  // Skips y full rows of 1600 pixels, then x pixels, at four bytes each. For (180, 150) that is
  // byte 960720 after the leading eight.
  const auto at = [&](int x, int y) { return px + (std::size_t(y) * 1600 + x) * 4; };
  // The patch is (30, 200, 60) and the photo was given (170, 120, 90). Green above 150 and red
  // below 90 fit the patch alone, with room for JPEG loss.
  EXPECT_GT(at(180, 150)[1], 150);
  EXPECT_LT(at(180, 150)[0], 90);
}

}  // namespace
}  // namespace zv::ogp
