// The face clustering service against the real engine library and the small
// generated face models: a folder of photos through the batch, its progress
// and its result; cancel; avatars.
#include "face_cluster_service.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include "engine_call.h"
#include "engine_lib.h"
#include "system_operations.h"
#include "engine_call_waits.h"
#include "stand_in_model_files.h"

namespace zv {
namespace {

using testing_engine::await;
using testing_engine::engineError;

// The static is initialised on the first call, so the models are written once per process and
// later calls return the same folder.
QString modelsDir() {
  static const QString dir =
      testing_support::writeStandInModels(QStringLiteral(ZV_TEST_TMP_DIR "/face_cluster_service_models"));
  return dir;
}

// Dark photos with one saturated red square each (the stand-in detector's
// only colour of a face).
QStringList writePhotos(const QString& dir, int count, int side) {
  QStringList paths;
  for (int i = 0; i < count; ++i) {
    QImage img(side, side, QImage::Format_RGB32);
    img.fill(QColor(20, 20, 20));
    QPainter p(&img);
    // The square moves 3 pixels to the right per photo, so the files differ. With side 640 the
    // left edges are 160, 163 and 166, and the square is 213 pixels wide.
    p.fillRect(side / 4 + i * 3, side / 4, side / 3, side / 3, QColor(255, 0, 0));
    p.end();
    const QString path = dir + QStringLiteral("/photo_%1.jpg").arg(i);
    // ASSERT macros need a void function, so a helper that returns a list has to stop the process
    // instead.
    if (!img.save(path, "JPEG", 92)) std::abort();
    paths.push_back(path);
  }
  return paths;
}

template <typename T>
void waitStream(const QFuture<T>& f) {
  // Runs the event loop for up to two minutes. A failed stream counts as finished too, so a run's
  // error shows up in the take and not here. The assertion leaves only this helper, and the
  // calling test goes on.
  ASSERT_TRUE(QTest::qWaitFor([&] { return f.isFinished(); }, 120000));
}

class FaceClusterServiceTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // The engine library is bound once per process, so an already bound one is kept. The models
    // are loaded here once for the whole suite instead of before each test.
    if (!EngineLib::instance().isBound()) await(initEngineLib(QStringLiteral(ZV_BIN_DIR)));
    for (const char* id : {"face_detection", "face_recognition", "face_quality"}) {
      await(loadModel(QString::fromLatin1(id), modelsDir() + QStringLiteral("/%1.onnx").arg(QLatin1String(id)),
                      QString()));
    }
  }
  // A new folder per test, removed with the fixture, so file names can repeat between tests.
  QTemporaryDir dir_;
};

TEST_F(FaceClusterServiceTest, FolderRunsToAResultThatIsTakenOnce) {
  const QStringList photos = writePhotos(dir_.path(), 3, 640);
  FaceClusterService service;
  ClusterOptions options;
  // Lowered from the default of 0.3, so that the drawn squares are not dropped for poor face
  // quality.
  options.faceQualityThreshold = 0.0;
  QFuture<ClusterProgress> stream = service.clusterWithProgress(photos, false, 0.55, options);
  waitStream(stream);
  const QList<ClusterProgress> items = stream.results();
  ASSERT_GE(items.size(), 2);
  EXPECT_EQ(items.first().stage, "detecting");
  EXPECT_EQ(items.first().message, "正在处理 1 / 3 张");
  double last = 0;
  for (const ClusterProgress& p : items) {
    // The progress must not run backwards; the small tolerance allows for rounding in the
    // fractions.
    EXPECT_GE(p.fraction, last - 1e-9) << p.stage << " " << p.message;
    last = p.fraction;
  }
  EXPECT_EQ(items.last().stage, "completed");
  EXPECT_DOUBLE_EQ(items.last().fraction, 1.0);

  const ClusterResult result = await(service.getLastClusterResult());
  EXPECT_TRUE(result.success);
  EXPECT_EQ(result.totalImages, 3u);
  ASSERT_EQ(result.imageResults.size(), 3u);
  EXPECT_GE(result.totalFaces, 3u);
  EXPECT_GE(result.totalClusters, 1u);
  for (const auto& image : result.imageResults) {
    EXPECT_FALSE(image.error.has_value());
    // Faces and embeddings are parallel lists matched by index, so their lengths must agree.
    EXPECT_EQ(image.faces.size(), image.embeddings.size());
    ASSERT_TRUE(image.perceptualHash.has_value());
    EXPECT_EQ(image.perceptualHash->size(), 4u);
  }
  // The first take consumed the parked result, and the run's own take had already emptied the
  // engine's slot. This second call therefore reaches an empty slot.
  EXPECT_EQ(engineError(service.getLastClusterResult()), QStringLiteral("没有可用的聚类结果"));
}

TEST_F(FaceClusterServiceTest, OnlyASingleGroupPhotoShowsItsLoadingAndLocatingNotes) {
  const QStringList photos = writePhotos(dir_.path(), 2, 640);
  FaceClusterService service;
  ClusterOptions options;
  options.faceQualityThreshold = 0.0;
  // The same photos are run as a set of one and then of two, so the number of photos is what makes
  // the notes appear or not.
  for (const int count : {1, 2}) {
    SCOPED_TRACE(count);
    QFuture<ClusterProgress> stream = service.clusterWithProgress(photos.mid(0, count), false, 0.55, options);
    waitStream(stream);
    QStringList messages;
    for (const ClusterProgress& p : stream.results()) messages.push_back(QString::fromStdString(p.message));
    // Compares two truth values: the note must be present for one photo and absent for two. The
    // joined messages are printed when this fails.
    EXPECT_EQ(messages.contains(QStringLiteral("正在加载合影…")), count == 1) << messages.join(u'|').toStdString();
    EXPECT_EQ(messages.contains(QStringLiteral("正在检测人脸位置…")), count == 1);
    // Takes the result in each round, so the next round does not start with one still parked.
    EXPECT_TRUE(await(service.getLastClusterResult()).success);
  }
}

TEST_F(FaceClusterServiceTest, PreparedResultsClusterAgainThroughTheSameSlot) {
  const QStringList photos = writePhotos(dir_.path(), 2, 640);
  FaceClusterService service;
  ClusterOptions options;
  options.faceQualityThreshold = 0.0;
  // The first run stops after detection and embedding. Its image results are the input of the
  // second run, which does the clustering.
  options.skipClustering = true;
  waitStream(service.clusterWithProgress(photos, false, 0.55, options));
  const ClusterResult detected = await(service.getLastClusterResult());
  ASSERT_GT(detected.totalFaces, 0u);
  QFuture<ClusterProgress> stream = service.clusterFromPreparedImageResults(detected.imageResults);
  waitStream(stream);
  ASSERT_FALSE(stream.results().isEmpty());
  // A prepared run has no detection to report, so its progress begins at 0.85 and not near 0.
  EXPECT_EQ(stream.results().first().fraction, 0.85);
  EXPECT_EQ(stream.results().last().stage, "completed");
  const ClusterResult clustered = await(service.getLastClusterResult());
  EXPECT_TRUE(clustered.success);
  EXPECT_EQ(clustered.totalFaces, detected.totalFaces);
  // Clustering must hand the image results back unchanged, because cluster members refer to faces
  // by index.
  EXPECT_EQ(clustered.imageResults, detected.imageResults);
  uint64_t members = 0;
  // Adds up the members of all clusters. Equality with totalFaces shows that the clusters account
  // for the full number of faces.
  for (const auto& c : clustered.clusters) members += c.faceIndices.size();
  EXPECT_EQ(members, clustered.totalFaces);
  EXPECT_EQ(clustered.stats.totalFaces, clustered.totalFaces);
}

// Prepared results of `faces` faces over `photos` photos, each face with a
// unit embedding along its own axis unless `withoutEmbedding` is its index.
std::vector<ImageFaceResult> prepared(int photos, int faces, int withoutEmbedding = -1) {
  std::vector<ImageFaceResult> out(static_cast<std::size_t>(photos));
  for (int p = 0; p < photos; ++p) out[std::size_t(p)].path = "/prepared/" + std::to_string(p) + ".jpg";
  for (int f = 0; f < faces; ++f) {
    // Faces are dealt out in turn. With 4 photos and 7 faces, photo 0 gets faces 0 and 4, photo 1
    // gets 1 and 5, photo 2 gets 2 and 6, and photo 3 gets face 3. The photo count must be above 0
    // when there are faces.
    ImageFaceResult& r = out[std::size_t(f % photos)];
    r.faces.push_back(bridge::FaceDetection{bridge::FaceBox{10.0f * float(f), 10, 50, 60}, 0.9f});
    // Skips after the face was added, so its photo ends up with one more face than embeddings.
    // That mismatch is what the refusal test needs.
    if (f == withoutEmbedding) continue;
    std::vector<float> e(512, 0.0f);
    // A single 1 at the face's own index gives every pair of faces a dot product of 0. The index
    // must stay below 512.
    e[std::size_t(f)] = 1.0f;
    r.embeddings.push_back(e);
  }
  return out;
}

TEST_F(FaceClusterServiceTest, NoTargetPersonsIsRefusedWithoutProgressOrStoredResult) {
  FaceClusterService service;
  // Tried without photos and with a real one, so the refusal is shown to come from the missing
  // targets and not from the photo list.
  for (const QStringList& photos : {QStringList{}, writePhotos(dir_.path(), 1, 300)}) {
    QFuture<ClusterProgress> stream = service.clusterWithTargetPersonsProgress(false, photos, std::nullopt, {}, 0.3);
    waitStream(stream);
    // Refused before any progress: the stream ends with no item at all, unlike an empty prepared
    // run, which reports one.
    EXPECT_EQ(stream.resultCount(), 0);
    EXPECT_EQ(engineError(service.getLastClusterResult()), QStringLiteral("没有可用的聚类结果"));
  }
}

TEST_F(FaceClusterServiceTest, PreparedResultsProgressAndTheirRefusals) {
  FaceClusterService service;
  QFuture<ClusterProgress> seven = service.clusterFromPreparedImageResults(prepared(4, 7));
  waitStream(seven);
  // The checks inside the loop are skipped when no item matches, so this flag makes sure that the
  // halfway item really came.
  bool sawHalfway = false;
  for (const ClusterProgress& p : seven.results()) {
    if (p.fraction == 0.9) {
      sawHalfway = true;
      // Half of 7 faces in whole numbers is 3, reported at 0.9, between the start at 0.85 and the
      // end at 1.0.
      EXPECT_EQ(p.current, 3u);
      EXPECT_EQ(p.total, 7u);
    }
  }
  EXPECT_TRUE(sawHalfway);
  const ClusterResult clustered = await(service.getLastClusterResult());
  EXPECT_EQ(clustered.totalFaces, 7u);
  EXPECT_EQ(clustered.totalClusters, 7u) << "orthogonal faces stay apart";

  // No images is a valid run, not a refusal: it reports a single item and stores a successful
  // result with zero images.
  QFuture<ClusterProgress> empty = service.clusterFromPreparedImageResults({});
  waitStream(empty);
  ASSERT_EQ(empty.results().size(), 1);
  EXPECT_EQ(empty.results()[0].message, "未检测到人脸");
  EXPECT_EQ(empty.results()[0].total, 0u);
  const ClusterResult none = await(service.getLastClusterResult());
  EXPECT_TRUE(none.success);
  EXPECT_EQ(none.totalImages, 0u);

  // A face without its embedding is a length error: nothing is stored, and
  // the take tells the run's error rather than the empty slot.
  waitStream(service.clusterFromPreparedImageResults(prepared(2, 3, 1)));
  // The first take returns the parked failure of this run. The next one finds nothing parked and
  // asks the engine, which gives the empty slot's text.
  EXPECT_TRUE(engineError(service.getLastClusterResult()).contains(QStringLiteral("长度不一致")));
  EXPECT_EQ(engineError(service.getLastClusterResult()), QStringLiteral("没有可用的聚类结果"));
}

TEST_F(FaceClusterServiceTest, TargetPersonsGetTheirClustersAndTheRestComesLast) {
  const QStringList photos = writePhotos(dir_.path(), 3, 640);
  FaceClusterService service;
  ClusterOptions options;
  options.faceQualityThreshold = 0.0;
  // Clustering is skipped because this run only has to supply an embedding to use as the target
  // person.
  options.skipClustering = true;
  waitStream(service.clusterWithProgress(photos.mid(0, 1), false, 0.55, options));
  const ClusterResult reference = await(service.getLastClusterResult());
  ASSERT_FALSE(reference.imageResults.empty());
  ASSERT_FALSE(reference.imageResults[0].embeddings.empty());
  QList<double> target;
  // Widening a float to double is exact, so the service's conversion back to float restores the
  // very same embedding.
  for (float v : reference.imageResults[0].embeddings[0]) target.push_back(v);

  QFuture<ClusterProgress> stream = service.clusterWithTargetPersonsProgress(false, photos, std::nullopt, {target}, 0.0);
  waitStream(stream);
  EXPECT_EQ(stream.results().last().stage, "completed");
  const ClusterResult result = await(service.getLastClusterResult());
  ASSERT_TRUE(result.success) << result.message.value_or("");
  ASSERT_FALSE(result.clusters.empty());
  // Clusters of target persons come before the rest, and their index refers to the list of targets
  // passed in. With one target it must be 0.
  const auto& first = result.clusters.front();
  ASSERT_TRUE(first.targetPersonIndex.has_value());
  EXPECT_EQ(*first.targetPersonIndex, 0u);
  // Stops before the last cluster, the only one that may hold unassigned faces. Writing i + 1 on
  // the left avoids subtracting from an unsigned size.
  for (size_t i = 0; i + 1 < result.clusters.size(); ++i) EXPECT_FALSE(result.clusters[i].isUnassigned);
  // With a single cluster there are no leftover faces to check, so the assertion depends on the
  // count.
  if (result.clusters.size() > 1) {
    EXPECT_TRUE(result.clusters.back().isUnassigned);
  }
  EXPECT_EQ(engineError(service.getLastClusterResult()), QStringLiteral("没有可用的聚类结果"));

  // A refused run (no target) stores nothing: its take fails.
  QFuture<ClusterProgress> refused = service.clusterWithTargetPersonsProgress(false, photos, std::nullopt, {}, 0.0);
  // The result of the earlier run was taken above. Had it been left parked or in the slot, the
  // failure expected below could be hidden by it.
  waitStream(refused);
  EXPECT_EQ(refused.resultCount(), 0);
  EXPECT_EQ(engineError(service.getLastClusterResult()), QStringLiteral("没有可用的聚类结果"));
}

TEST_F(FaceClusterServiceTest, BrokenFileIsAnImageErrorNotARunFailure) {
  QStringList photos = writePhotos(dir_.path(), 1, 640);
  // Has a picture's file name but plain text inside, so the file is found and fails at decoding.
  QFile junk(dir_.path() + QStringLiteral("/junk.jpg"));
  ASSERT_TRUE(junk.open(QIODevice::WriteOnly));
  junk.write("not a picture");
  // Closing flushes the text to disk before the engine reads the file.
  junk.close();
  photos.push_back(junk.fileName());
  FaceClusterService service;
  ClusterOptions options;
  options.faceQualityThreshold = 0.0;
  options.skipClustering = true;
  waitStream(service.clusterWithProgress(photos, false, 0.55, options));
  const ClusterResult result = await(service.getLastClusterResult());
  EXPECT_TRUE(result.success);
  // Zero clusters follow from skipClustering, not from the broken file.
  EXPECT_EQ(result.totalClusters, 0u);
  EXPECT_TRUE(result.clusters.empty());
  int failed = 0;
  for (const auto& image : result.imageResults) {
    if (image.error) {
      ++failed;
      // rfind with position 0 matches at the start of the string only, so this is a prefix test.
      // The text after the prefix is left open.
      EXPECT_EQ(image.error->rfind("加载图片失败: ", 0), 0u) << *image.error;
      EXPECT_TRUE(image.faces.empty());
    }
  }
  // One failure out of two photos: the good photo must not be affected by the broken one.
  EXPECT_EQ(failed, 1);
}

TEST_F(FaceClusterServiceTest, CancelStoresTheCancelledResult) {
  // Sixty large photos keep the run busy long enough for the cancel to arrive while it is still
  // working.
  const QStringList photos = writePhotos(dir_.path(), 60, 1600);
  FaceClusterService service;
  QFuture<ClusterProgress> stream = service.clusterWithProgress(photos, false, 0.55);
  // Waits for the first progress item, which proves that the run has started; a cancel sent
  // earlier could find nothing to stop. The check for a finished stream ends the wait early if the
  // run fails.
  ASSERT_TRUE(QTest::qWaitFor([&] { return stream.resultCount() > 0 || stream.isFinished(); }, 60000));
  // Not awaited yet: the cancel skips the queue and works while the run still occupies it.
  const QFuture<qint64> waited = service.cancelAllFaceTasks();
  waitStream(stream);
  EXPECT_GE(await(waited), 0);
  const QList<ClusterProgress> items = stream.results();
  ASSERT_FALSE(items.isEmpty());
  EXPECT_EQ(items.last().stage, "cancelled");
  EXPECT_EQ(items.last().message, "已取消");
  // A cancelled run still stores a result, so the take succeeds and the cancellation is read from
  // success and message, not from an exception.
  const ClusterResult result = await(service.getLastClusterResult());
  EXPECT_FALSE(result.success);
  EXPECT_EQ(result.message, std::optional<std::string>("已取消"));
  // Counts the photos asked for, although no image result is kept.
  EXPECT_EQ(result.totalImages, 60u);
  EXPECT_TRUE(result.imageResults.empty());
}

TEST_F(FaceClusterServiceTest, CancelWithNothingRunningWaitsNothing) {
  FaceClusterService service;
  // With no batch to stop there is nothing to wait for, so the reported time is exactly 0.
  EXPECT_EQ(await(service.cancelAllFaceTasks()), 0);
}

TEST_F(FaceClusterServiceTest, SceneSplitLabelsEveryPhotoOnce) {
  QStringList photos;
  for (int i = 0; i < 6; ++i) {
    QImage img(400, 300, QImage::Format_RGB32);
    // Photos 0 to 2 are red and 3 to 5 are blue. PNG is lossless, so photos of one colour decode
    // to identical pixels.
    img.fill(i < 3 ? QColor(200, 30, 30) : QColor(30, 30, 200));
    const QString path = dir_.path() + QStringLiteral("/scene_%1.png").arg(i);
    ASSERT_TRUE(img.save(path));
    photos.push_back(path);
  }
  FaceClusterService service;
  const QString model = modelsDir() + QStringLiteral("/dinov2_scene.onnx");
  // Mode 0 looks at the whole image, so it works without a saliency model.
  QFuture<ClusterProgress> stream = service.fcSceneSplitWithProgress(model, std::nullopt, 0, 0.5, photos);
  waitStream(stream);
  ASSERT_FALSE(stream.results().isEmpty());
  EXPECT_EQ(stream.results().last().message, "场景拆分完成");
  const QList<int> labels = await(service.fcTakeSceneSplitLabels());
  ASSERT_EQ(labels.size(), 6);
  // Identical photos share their scene (how the stand-in model separates the
  // two colours is its own affair; the grouping is tested on hand-made sets).
  EXPECT_EQ(labels[0], labels[1]);
  EXPECT_EQ(labels[1], labels[2]);
  EXPECT_EQ(labels[3], labels[4]);
  EXPECT_EQ(labels[4], labels[5]);
  // The labels were handed over by the take above, so this call falls through to the engine's
  // empty slot.
  EXPECT_EQ(engineError(service.fcTakeSceneSplitLabels()), QStringLiteral("无场景拆分结果"));
  // A run that fails stores nothing; its take answers with the run's own
  // failure, not with the empty slot.
  waitStream(service.fcSceneSplitWithProgress(model, std::nullopt, 5, 0.5, photos));
  // Mode 5 is outside the range 0 to 2, and the engine's message names the parameter.
  EXPECT_TRUE(engineError(service.fcTakeSceneSplitLabels()).contains(QStringLiteral("scene_split_mode")));
  waitStream(service.fcSceneSplitWithProgress(model, std::nullopt, 1, 0.5, photos));
  EXPECT_TRUE(engineError(service.fcTakeSceneSplitLabels()).contains(QStringLiteral("需要显著性模型")))
      << "background mode without a saliency model stores nothing";
  // The take before this one used up the parked failure. The empty slot's text now shows that the
  // failed runs left no labels behind.
  EXPECT_EQ(engineError(service.fcTakeSceneSplitLabels()), QStringLiteral("无场景拆分结果"));
}

TEST_F(FaceClusterServiceTest, SceneSplitLeavesUnreadablePhotosToOtherAndSplitsTheRest) {
  QStringList photos;
  for (int i = 0; i < 6; ++i) {
    QImage img(400, 300, QImage::Format_RGB32);
    img.fill(i < 3 ? QColor(200, 30, 30) : QColor(30, 30, 200));
    const QString path = dir_.path() + QStringLiteral("/split_%1.png").arg(i);
    ASSERT_TRUE(img.save(path));
    photos.push_back(path);
  }
  // Gone since the import, and damaged.
  photos.insert(1, dir_.path() + QStringLiteral("/gone.jpg"));
  const QString damaged = dir_.path() + QStringLiteral("/damaged.jpg");
  QFile file(damaged);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  // Begins with the bytes of a JPEG file but holds no image, so a check of the first bytes alone
  // would accept it.
  file.write(QByteArray("\xFF\xD8\xFF\xE0 not a photo"));
  file.close();
  // The missing file already sits at index 1, so this position counts it. The final order is red,
  // missing, red, red, blue, damaged, blue, blue.
  photos.insert(5, damaged);
  FaceClusterService service;
  const QString model = modelsDir() + QStringLiteral("/dinov2_scene.onnx");
  QFuture<ClusterProgress> stream = service.fcSceneSplitWithProgress(model, std::nullopt, 0, 0.5, photos);
  waitStream(stream);
  ASSERT_FALSE(stream.results().isEmpty());
  EXPECT_EQ(stream.results().last().message, "场景拆分完成");
  const QList<int> labels = await(service.fcTakeSceneSplitLabels());
  // Six readable photos plus two unreadable ones: an unreadable photo keeps its place, so labels
  // still match photos by index.
  ASSERT_EQ(labels.size(), 8);
  // The label -1 marks a photo that belongs to no scene.
  EXPECT_EQ(labels[1], -1);
  EXPECT_EQ(labels[5], -1);
  // The readable photos are grouped as without the others.
  EXPECT_EQ(labels[0], labels[2]);
  EXPECT_EQ(labels[2], labels[3]);
  // Indices 4, 6 and 7 are the blue photos, shifted by the two inserted files.
  EXPECT_EQ(labels[4], labels[6]);
  EXPECT_EQ(labels[6], labels[7]);
}

TEST_F(FaceClusterServiceTest, SceneSplitOfNoPhotosAndARefusedModeBeforeAnyProgress) {
  FaceClusterService service;
  const QString model = modelsDir() + QStringLiteral("/dinov2_scene.onnx");
  QFuture<ClusterProgress> none = service.fcSceneSplitWithProgress(model, std::nullopt, 0, 0.5, {});
  waitStream(none);
  ASSERT_EQ(none.results().size(), 1);
  EXPECT_EQ(none.results()[0].message, "无图片可拆分");
  EXPECT_EQ(none.results()[0].current, 0u);
  // The total is reported as 1 although there are no photos, while the fraction already says the
  // run is complete.
  EXPECT_EQ(none.results()[0].total, 1u);
  EXPECT_DOUBLE_EQ(none.results()[0].fraction, 1.0);
  // An empty split stores an empty list, so the take succeeds here instead of failing as it does
  // when no labels are stored.
  EXPECT_TRUE(await(service.fcTakeSceneSplitLabels()).isEmpty());

  const QString photo = writePhotos(dir_.path(), 1, 300)[0];
  // Mode 3 is the first value past the valid range, so it checks the upper bound directly.
  QFuture<ClusterProgress> refused = service.fcSceneSplitWithProgress(model, std::nullopt, 3, 0.5, {photo});
  waitStream(refused);
  EXPECT_EQ(refused.resultCount(), 0) << "the mode is refused before any progress";
}

TEST_F(FaceClusterServiceTest, AvatarBatchOnOneFileCountsEachFaceAndEmptiesOnlyAnImpossibleBox) {
  const QString photo = writePhotos(dir_.path(), 1, 800)[0];
  FaceClusterService service;
  // The three requests share one file and differ in their boxes. The empty braces mean no
  // landmarks, and 96 is the side of the avatar; the middle box has no size.
  const QList<FaceAvatarRequest> faces = {FaceAvatarRequest{photo, 300, 250, 120, 140, {}, 96},
                                          FaceAvatarRequest{photo, 300, 250, 0, 0, {}, 96},
                                          FaceAvatarRequest{photo, 100, 100, 150, 160, {}, 96}};
  QList<QPair<int, int>> seen;
  // The callback writes to a local list by reference, so the test must stay in this scope until
  // the last call has come.
  const QList<QByteArray> avatars =
      await(service.extractFaceAvatarsBatch(faces, false, [&](int done, int total) { seen.push_back({done, total}); }));
  ASSERT_EQ(avatars.size(), 3);
  EXPECT_FALSE(avatars[0].isEmpty());
  EXPECT_TRUE(avatars[1].isEmpty()) << "a box of no size cannot be cut";
  EXPECT_FALSE(avatars[2].isEmpty());
  // Progress is delivered by the event loop on its own, so the last callbacks may still be due
  // when the avatars have arrived.
  ASSERT_TRUE(QTest::qWaitFor([&] { return seen.size() == 3; }, 10000));
  // The box that cannot be cut still counts as done, so the numbers run from 1 to 3 without a gap.
  EXPECT_EQ(seen, (QList<QPair<int, int>>{{1, 3}, {2, 3}, {3, 3}}));

  // No requests give an empty list, not an error.
  EXPECT_TRUE(await(service.extractFaceAvatarsBatch({}, false)).isEmpty());
}

TEST_F(FaceClusterServiceTest, HugeWidePhotoIsDetectedInTiles) {
  QImage img(12000, 6000, QImage::Format_RGB32);
  img.fill(QColor(10, 10, 10));
  QPainter p(&img);
  // The square is 600 pixels wide in a photo of 12000. Shrunk to a width of 640 it would measure
  // only 32 pixels.
  p.fillRect(9000, 2500, 600, 600, QColor(255, 0, 0));
  p.end();
  const QString path = dir_.path() + QStringLiteral("/wide.jpg");
  ASSERT_TRUE(img.save(path, "JPEG", 85));
  FaceClusterService service;
  ClusterOptions options;
  options.faceQualityThreshold = 0.0;
  options.skipClustering = true;
  waitStream(service.clusterWithProgress({path}, false, 0.55, options));
  const ClusterResult result = await(service.getLastClusterResult());
  ASSERT_EQ(result.imageResults.size(), 1u);
  const auto& faces = result.imageResults[0].faces;
  ASSERT_FALSE(faces.empty());
  for (const auto& f : faces) {
    // Found where the square is, in full-size pixels: windows keep the detail
    // a single 640-pixel pass of the whole photo would lose.
    EXPECT_GT(f.box.x + f.box.width, 8900.0f);
    // The square spans 9000 to 9600 horizontally. Together with the check above, a box must
    // overlap the range from 8900 to 9700, which leaves 100 pixels of slack on either side.
    EXPECT_LT(f.box.x, 9700.0f);
  }
}

// What ImageMagick reads from a JPEG: "WxH quality sampling".
QString identify(const QByteArray& jpeg, const QString& dir) {
  const QString path = dir + QStringLiteral("/probe.jpg");
  QFile f(path);
  // Any failure returns an empty string, also when the identify program is missing or takes over
  // 30 seconds. The comparison in the test then fails instead of passing unnoticed.
  if (!f.open(QIODevice::WriteOnly)) return {};
  f.write(jpeg);
  f.close();
  QProcess p;
  // Asks for the size, the estimated quality and the sampling factors of the channels, separated
  // by spaces.
  p.start(QStringLiteral("identify"), {QStringLiteral("-format"), QStringLiteral("%wx%h %Q %[jpeg:sampling-factor]"), path});
  if (!p.waitForFinished(30000)) return {};
  return QString::fromUtf8(p.readAllStandardOutput()).trimmed();
}

TEST_F(FaceClusterServiceTest, FourConcurrentAvatarBatchesEachGetTheirOwnAvatars) {
  const QStringList photos = writePhotos(dir_.path(), 2, 800);
  const QString missing = dir_.path() + QStringLiteral("/gone.jpg");
  FaceClusterService service;
  QList<QFuture<QList<QByteArray>>> runs;
  QList<QList<FaceAvatarRequest>> asked;
  for (int b = 0; b < 4; ++b) {
    QList<FaceAvatarRequest> faces;
    // The sides are 64, 80, 96 and 112, so an avatar from a different batch is noticed by its
    // size.
    const quint32 side = 64 + 16 * quint32(b);  // tells the batches apart
    // Batch b asks for b + 1 faces, so the batches differ in length as well.
    for (int i = 0; i <= b; ++i) {
      FaceAvatarRequest f{photos[i % 2], 300.0 + i, 250.0, 120.0, 140.0, {}, side};
      // Only the second face carries landmarks, so batches 1 to 3 mix requests with and without
      // them.
      if (i == 1) f.landmarks = {330, 290, 390, 290, 360, 330, 335, 370, 385, 370};
      faces.push_back(f);
    }
    // Puts the missing photo in the middle of batch 2, so a dropped entry would shift the ones
    // after it. The batch now has 4 entries, as many as batch 3, and the side tells those two
    // apart.
    if (b == 2) faces.insert(1, FaceAvatarRequest{missing, 10, 10, 50, 50, {}, side});
    asked.push_back(faces);
    // Started without waiting for the one before, so the four batches overlap. Batches 1 and 3 use
    // the upper-body crop.
    runs.push_back(service.extractFaceAvatarsBatch(faces, b % 2 == 1));
  }
  for (int b = 0; b < 4; ++b) {
    SCOPED_TRACE(b);
    const QList<QByteArray> avatars = await(runs[b]);
    ASSERT_EQ(avatars.size(), asked[b].size());
    for (int i = 0; i < avatars.size(); ++i) {
      if (asked[b][i].imagePath == missing) {
        EXPECT_TRUE(avatars[i].isEmpty()) << "a missing photo gives an empty entry";
        continue;
      }
      const QImage img = QImage::fromData(avatars[i], "JPEG");
      EXPECT_EQ(img.width(), int(*asked[b][i].avatarSize));
      EXPECT_EQ(img.height(), int(*asked[b][i].avatarSize));
    }
  }
  // Avatar batches have their own slot, so they leave the clustering slot empty.
  EXPECT_EQ(engineError(service.getLastClusterResult()), QStringLiteral("没有可用的聚类结果"));
}

// One face's embedding: a box reaching past the photo is cut to it, not refused.
TEST_F(FaceClusterServiceTest, SingleFaceEmbeddingOfABoxPartlyOutsideThePhoto) {
  const QStringList photos = writePhotos(dir_.path(), 1, 400);
  const std::string path = photos[0].toStdString();
  // Calls the engine directly, since the service has no method for a single embedding.
  const auto inside = await(engineCall<EngineOp::extract_face_embedding>(path, bridge::FaceBox{100, 100, 133, 133}));
  // The box runs from 300 to 500 on both axes of a 400-pixel photo, so only the part from 300 to
  // 400 lies inside.
  const auto partly = await(engineCall<EngineOp::extract_face_embedding>(path, bridge::FaceBox{300, 300, 200, 200}));
  ASSERT_EQ(inside.size(), 512u);
  ASSERT_EQ(partly.size(), 512u);
  // The two boxes cover different parts of the photo. Equal embeddings would mean that the box had
  // been ignored.
  EXPECT_NE(inside, partly);
  EXPECT_FALSE(engineError(engineCall<EngineOp::extract_face_embedding>(
                               (dir_.path() + QStringLiteral("/missing.jpg")).toStdString(), bridge::FaceBox{0, 0, 10, 10}))
                   .isEmpty());
}

TEST_F(FaceClusterServiceTest, SingleAvatarIsA256SquareAt444Quality85) {
  const QStringList photos = writePhotos(dir_.path(), 1, 900);
  FaceClusterService service;
  const QByteArray jpeg = await(service.extractFaceAvatar(FaceAvatarRequest{photos[0], 300, 250, 200, 220, {}, {}}));
  // The sampling 1x1 for all three channels means that colour is stored at full resolution, which
  // is 4:4:4.
  EXPECT_EQ(identify(jpeg, dir_.path()), QStringLiteral("256x256 85 1x1,1x1,1x1"));
  // A single avatar reports a box without size as an error. In a batch the same box gives an empty
  // entry, so that the other faces still succeed.
  EXPECT_EQ(engineError(service.extractFaceAvatar(FaceAvatarRequest{photos[0], 300, 250, 0, 0, {}, {}})),
            QStringLiteral("无效的人脸边界框"));
  // A PNG takes the full-decode fallback.
  QImage png(1200, 900, QImage::Format_RGB32);
  png.fill(QColor(90, 120, 150));
  const QString pngPath = dir_.path() + QStringLiteral("/face.png");
  ASSERT_TRUE(png.save(pngPath));
  const QByteArray fromPng = await(service.extractFaceAvatar(FaceAvatarRequest{pngPath, 500, 300, 200, 220, {}, {}}));
  // Decoded explicitly as JPEG: the avatar's format does not follow the format of the source
  // photo, and its side stays 256.
  EXPECT_EQ(QImage::fromData(fromPng, "JPEG").size(), QSize(256, 256));
}

}  // namespace
}  // namespace zv
