// The group-photo import operations through the application's engine client
// against the real library and the generated stand-in models: a batch of
// photos streams its records and leaves one result per photo to take once.
#include <gtest/gtest.h>

#include <QDir>
#include <QTemporaryDir>
#include <QTest>

#include <set>

#include "engine_call.h"
#include "engine_call_waits.h"
#include "engine_lib.h"
#include "ogp_test_photos.h"
#include "optimal_group_photo_service.h"
#include "system_operations.h"

namespace zv {
namespace {

using testing_engine::await;
using testing_engine::engineError;
using zv::bridge::OgpImportImageProgress;
using zv::bridge::OgpImportPipelineImageInput;

// The folder is a fixed one under the test directory, not the fixture's temporary one, so the path
// is the same for each model loaded in the suite set-up.
QString importModelsDir() {
  return testing_support::importStandInModelsDir(QStringLiteral(ZV_TEST_TMP_DIR) + QStringLiteral("/ogp_import_models"));
}

// Photos with two red squares each, the stand-in detector's faces.
std::vector<OgpImportPipelineImageInput> writePhotos(const QString& dir, int count) {
  // The order of this list matters: the tests compare results with inputs by index. The index also
  // goes into the file name, so the paths are distinct and can identify a photo.
  std::vector<OgpImportPipelineImageInput> inputs;
  for (int i = 0; i < count; ++i) {
    OgpImportPipelineImageInput in;
    in.path = testing_support::writeGroupPhoto(dir, QStringLiteral("group_%1.jpg").arg(i), i).toStdString();
    inputs.push_back(in);
  }
  return inputs;
}

// Binding and model loading happen once for the suite, while the photos live in a temporary folder
// per test. The import slot belongs to the shared engine, so a batch should be taken by the test
// that ran it.
class OgpImportOperations : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    if (!EngineLib::instance().isBound()) await(initEngineLib(QStringLiteral(ZV_BIN_DIR)));
    for (const char* id : testing_support::kImportStandInModels) {
      await(loadModel(QString::fromLatin1(id),
                      importModelsDir() + QStringLiteral("/%1.onnx").arg(QLatin1String(id)), QString()));
    }
  }
  // Runs one batch to its end and returns only the progress records. The results stay in the
  // engine's import slot until the caller takes them.
  QList<OgpImportImageProgress> runBatch(const std::vector<OgpImportPipelineImageInput>& inputs, bool eyes) {
    QFuture<OgpImportImageProgress> stream =
        engineCall<EngineOp::ogp_run_import_pipeline_batch_with_progress>(inputs, 0.9f, eyes, 0.0f);
    EXPECT_TRUE(QTest::qWaitFor([&] { return stream.isFinished(); }, 120000));
    return stream.results();
  }
  QTemporaryDir dir_;
};

// Runs the same five photos with and without the closed-eye check. The second round also needs the
// first one's result to be gone, which the failing take at the end of the loop confirms.
TEST_F(OgpImportOperations, FivePhotosEndOnceEachAndAreTakenOnceInOrder) {
  const auto inputs = writePhotos(dir_.path(), 5);
  for (const bool eyes : {true, false}) {
    SCOPED_TRACE(eyes);
    const QList<OgpImportImageProgress> items = runBatch(inputs, eyes);
    // A multiset keeps repeats, so a photo that ended twice or a count posted twice would show in
    // the comparison. The order in which the photos finish is left open.
    std::multiset<uint32_t> done;
    for (const OgpImportImageProgress& p : items) {
      EXPECT_EQ(p.totalImages, 5u);
      EXPECT_GE(p.fraction, 0.0);
      EXPECT_LE(p.fraction, 1.0);
      if (p.stage == "completed" || p.stage == "failed") {
        EXPECT_EQ(p.stage, "completed") << p.message;
        done.insert(p.doneImages);
      }
    }
    EXPECT_EQ(done, (std::multiset<uint32_t>{1, 2, 3, 4, 5}));
    const bridge::OgpImportPipelineBatchOutput out =
        await(engineCall<EngineOp::ogp_take_import_pipeline_batch_result>());
    // Both sizes are fatal checks because the loop below indexes the two lists side by side.
    ASSERT_EQ(out.imageResults.size(), 5u);
    ASSERT_EQ(out.eyeResults.size(), 5u);
    for (size_t i = 0; i < 5; ++i) {
      SCOPED_TRACE(i);
      const auto& r = out.imageResults[i];
      // Results are in input order, whatever order the photos finished in.
      EXPECT_EQ(r.path, inputs[i].path);
      EXPECT_FALSE(r.error.has_value()) << r.error.value_or("");
      EXPECT_GE(r.faces.size(), 2u);  // the stand-in may give a square once per anchor
      // Faces and embeddings are parallel lists: entry n of one belongs to entry n of the other.
      EXPECT_EQ(r.faces.size(), r.embeddings.size());
      EXPECT_EQ(r.imageWidth, 800u);
      ASSERT_TRUE(r.detectDiag.has_value());
      EXPECT_FALSE(r.detectDiag->tiledDetection);
      EXPECT_EQ(out.eyeResults[i].path, inputs[i].path);
      // With the eye check off, a photo still has its entry in eyeResults, with the path set and
      // the list empty. With it on, there is one value per face.
      EXPECT_EQ(out.eyeResults[i].faceClosedEyes.size(), eyes ? r.faces.size() : 0u);
    }
    EXPECT_EQ(engineError(engineCall<EngineOp::ogp_take_import_pipeline_batch_result>()),
              QStringLiteral("无 OGP 导入流水线结果"));
  }
}

// Cancels a running batch and checks that each photo still has a result, either finished or marked
// as cancelled. Sixteen photos are used so that some are still waiting when the cancel comes.
TEST_F(OgpImportOperations, CancelMidBatchStillLeavesOneResultPerPhoto) {
  const auto inputs = writePhotos(dir_.path(), 16);
  // The stream is kept here instead of using runBatch, which would return only after the batch has
  // ended.
  QFuture<OgpImportImageProgress> stream =
      engineCall<EngineOp::ogp_run_import_pipeline_batch_with_progress>(inputs, 0.9f, true, 0.0f);
  // Cancel once the first photo has ended.
  ASSERT_TRUE(QTest::qWaitFor(
      [&] {
        // Only results that have already arrived are read, so resultAt does not block inside the
        // wait.
        for (int i = 0; i < stream.resultCount(); ++i) {
          if (stream.resultAt(i).stage == "completed") return true;
        }
        // Also stops waiting when the stream has ended without a completed photo; otherwise the
        // loop would run to its full time limit.
        return stream.isFinished();
      },
      120000));
  await(engineCall<EngineOp::cancel_ogp_import_tasks>());
  // The cancel call returning does not mean the batch has ended. The result is taken only after
  // the stream has finished.
  ASSERT_TRUE(QTest::qWaitFor([&] { return stream.isFinished(); }, 120000));
  const auto out = await(engineCall<EngineOp::ogp_take_import_pipeline_batch_result>());
  ASSERT_EQ(out.imageResults.size(), inputs.size());
  int cancelled = 0, completed = 0;
  for (const auto& r : out.imageResults) {
    // The result's text for a cancelled photo differs from the one in the progress records, which
    // is the shorter "已取消" checked below.
    if (r.error == std::optional<std::string>("任务已取消")) ++cancelled;
    if (!r.error) ++completed;
  }
  EXPECT_GT(completed, 0);
  EXPECT_GT(cancelled, 0);
  // The two counts must cover the whole batch, so a photo with any other error fails the test.
  EXPECT_EQ(cancelled + completed, int(inputs.size()));
  // Photos in work when the cancel came end with "已取消"; those never taken post nothing.
  std::set<std::string> posted;
  for (const OgpImportImageProgress& p : stream.results()) {
    posted.insert(p.path);
    if (p.stage == "failed") {
      EXPECT_EQ(p.message, "已取消");
    }
  }
  // At least one photo must never have been started, which shows that the cancel kept waiting
  // photos from being taken up.
  EXPECT_LT(posted.size(), inputs.size());
}

// Expects idle, empty slots at the start. A result left untaken by an earlier test in the same
// process would make one of these takes succeed.
TEST_F(OgpImportOperations, CancelAndTheOtherTakersAnswerThroughTheBridge) {
  EXPECT_EQ(await(engineCall<EngineOp::cancel_ogp_import_tasks>()), 0u);  // nothing running
  EXPECT_EQ(engineError(engineCall<EngineOp::take_optimal_group_photo_preview_batch_result>()),
            QStringLiteral("no preview batch result available"));
  EXPECT_EQ(engineError(engineCall<EngineOp::take_optimal_group_photo_export_batch_result>()),
            QStringLiteral("no export batch result available"));
  EXPECT_EQ(engineError(engineCall<EngineOp::take_optimal_group_photo_export_batch_packed_result>()),
            QStringLiteral("no export batch packed result available"));
  await(engineCall<EngineOp::optimal_group_photo_clear_preview_base_cache>());
  // An empty batch stores two empty lists.
  EXPECT_TRUE(runBatch({}, true).isEmpty());
  // The take succeeds although there were no photos: an empty batch still fills the slot, and that
  // differs from the error of a slot that was never filled.
  const auto out = await(engineCall<EngineOp::ogp_take_import_pipeline_batch_result>());
  EXPECT_TRUE(out.imageResults.empty());
  EXPECT_TRUE(out.eyeResults.empty());
}

// Two services share one engine slot for import results. The test starts their batches back to
// back and checks that neither receives the other's output.
TEST_F(OgpImportOperations, TheServiceHandsEachBatchItsOwnOutputAndAddsTheDensePoints) {
  const auto inputs = writePhotos(dir_.path(), 2);
  OptimalGroupPhotoService first;
  OptimalGroupPhotoService second;
  await(first.warmupImportModels());
  QFuture<OgpImportImageProgress> a = first.runImportPipelineBatch({inputs[0]}, false, 0.4);
  QFuture<OgpImportImageProgress> b = second.runImportPipelineBatch({inputs[1]}, false, 0.4);
  ASSERT_TRUE(QTest::qWaitFor([&] { return a.isFinished() && b.isFinished(); }, 120000));
  // Taken in the opposite order to the runs. If the output simply stayed in the engine's slot, the
  // second batch could replace the first before it was read.
  const bridge::OgpImportPipelineBatchOutput outB = await(second.takeImportPipelineBatchResult());
  const bridge::OgpImportPipelineBatchOutput outA = await(first.takeImportPipelineBatchResult());
  ASSERT_EQ(outA.imageResults.size(), 1u);
  ASSERT_EQ(outB.imageResults.size(), 1u);
  EXPECT_EQ(outA.imageResults[0].path, inputs[0].path);
  EXPECT_EQ(outB.imageResults[0].path, inputs[1].path);

  // A copy with the dense points removed, so the points found after the call must come from the
  // call itself.
  bridge::ImageFaceResult stripped = outA.imageResults[0];
  // With no faces the loops below would check nothing and the test would pass without meaning.
  ASSERT_FALSE(stripped.faces.empty());
  for (auto& f : stripped.faces) {
    if (f.landmarks) f.landmarks->densePoints.reset();
  }
  const bridge::ImageFaceResult enriched = await(first.enrichWithLandmarks106(stripped));
  ASSERT_EQ(enriched.faces.size(), stripped.faces.size());
  for (const auto& f : enriched.faces) {
    ASSERT_TRUE(f.landmarks && f.landmarks->densePoints);
    EXPECT_EQ(f.landmarks->densePoints->size(), 106u);
  }
  // Adding points must leave the embeddings as they were, since they are matched to the faces by
  // index.
  EXPECT_EQ(enriched.embeddings, stripped.embeddings);
  EXPECT_EQ(await(first.cancelImportTasks()), 0u);
}

}  // namespace
}  // namespace zv
