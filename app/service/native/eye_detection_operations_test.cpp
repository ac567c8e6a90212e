// The eye checks of known face boxes through the bridge against the real
// engine library and the small generated models (a blue face reads as closed
// eyes, a red one as open): runs paired with their takes, overlapping runs
// that each get their own faces, the batch in input order, and the errors.
#include "eye_detection_operations.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QImage>
#include <QPainter>
#include <QTest>

#include "engine_call_waits.h"
#include "engine_lib.h"
#include "eye_detection_service.h"
#include "model/model_test_env.h"
#include "system_operations.h"

namespace {

using zv::testing_engine::await;
using zv::testing_engine::engineError;

QString eyeOutDir() {
  const QString dir = QStringLiteral(ZV_TEST_TMP_DIR) + QStringLiteral("/eye_detection_operations");
  QDir().mkpath(dir);
  return dir;
}

QString writePhoto(const QString& name, QColor colour, int width = 600, int height = 300) {
  QImage img(width, height, QImage::Format_RGB32);
  img.fill(colour);
  const QString path = eyeOutDir() + QLatin1Char('/') + name;
  EXPECT_TRUE(img.save(path, "PNG"));
  return path;
}

template <typename T>
QList<T> streamItems(const QFuture<T>& stream) {
  EXPECT_TRUE(QTest::qWaitFor([&] { return stream.isFinished(); }, 60000));
  return stream.results();
}

class EyeDetectionOperationsTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    if (!EngineLib::instance().isBound()) await(initEngineLib(QStringLiteral(ZV_BIN_DIR)));
  }
  void SetUp() override { await(clearBasicModels()); }
  void TearDown() override { await(clearBasicModels()); }
  static void loadEyeModels() {
    for (const auto& [id, file] : {std::pair{"face_mesh", "face_mesh.onnx"}, std::pair{"eye_classifier", "eye_classifier.onnx"}}) {
      await(loadModel(QString::fromLatin1(id),
                      zv::model_testing::onnxModelsDir() + QLatin1Char('/') + QString::fromLatin1(file), QString()));
    }
  }
};

TEST_F(EyeDetectionOperationsTest, OverlappingRunsEachGetTheirOwnFaces) {
  loadEyeModels();
  const QString blue = writePhoto(QStringLiteral("blue.png"), QColor(0, 0, 255));
  const QString red = writePhoto(QStringLiteral("red.png"), QColor(255, 0, 0), 400, 400);
  // Started together: without pairing, the later store would reach both takes.
  auto a = EyeDetectionService().detectClosedEyesForFaceBoxes(blue, {{50, 50, 150, 150}, {350, 50, 150, 150}});
  auto b = EyeDetectionService().detectClosedEyesForFaceBoxes(red, {{100, 100, 150, 150}});
  const EyeStateWithFaceMinOpenResult ra = await(a.result);
  const EyeStateWithFaceMinOpenResult rb = await(b.result);
  EXPECT_EQ(ra.eyeState.faceCount, 2);
  EXPECT_EQ(ra.eyeState.imageWidth, 600u);
  EXPECT_EQ(ra.faceClosedEyes, (std::vector<bool>{true, true}));
  EXPECT_EQ(ra.eyeState.closedEyeRegions.size(), 4u);
  EXPECT_EQ(rb.eyeState.faceCount, 1);
  EXPECT_EQ(rb.eyeState.imageWidth, 400u);
  EXPECT_EQ(rb.faceClosedEyes, (std::vector<bool>{false}));
  ASSERT_EQ(rb.faceMinEyeOpen.size(), 1u);
  ASSERT_TRUE(rb.faceMinEyeOpen[0]);
  EXPECT_GT(*rb.faceMinEyeOpen[0], 0.95f);

  const QList<zv::bridge::ClusterProgress> items = streamItems(a.progress);
  ASSERT_EQ(items.size(), 4);
  EXPECT_EQ(items[0].stage, "eye_detection");
  EXPECT_EQ(items[0].message, "正在检查第 1/2 个人脸是否闭眼");
  EXPECT_EQ(items[3].message, "第 2/2 个人脸：闭眼检查已完成");
  EXPECT_EQ(items[3].fraction, 1.0);
  // Each run's take emptied the slot.
  EXPECT_EQ(engineError(takeEyeStateDetectionResultForFaceBoxes()), QStringLiteral("无闭眼检测结果"));

  // The bare operations show what the pairing prevents: two runs, one slot,
  // one result for two takes.
  const QFuture<zv::bridge::ClusterProgress> s1 =
      detectEyeStateAndMinOpenForFaceBboxesWithProgress(blue, {{50, 50, 150, 150}, {350, 50, 150, 150}});
  const QFuture<zv::bridge::ClusterProgress> s2 = detectEyeStateAndMinOpenForFaceBboxesWithProgress(red, {{100, 100, 150, 150}});
  streamItems(s1);
  streamItems(s2);
  const int count = await(takeEyeStateDetectionResultForFaceBoxes()).eyeState.faceCount;
  EXPECT_TRUE(count == 1 || count == 2);
  EXPECT_EQ(engineError(takeEyeStateDetectionResultForFaceBoxes()), QStringLiteral("无闭眼检测结果"));
}

TEST_F(EyeDetectionOperationsTest, ARunThatFailsGivesItsOwnError) {
  const QString blue = writePhoto(QStringLiteral("nomodel.png"), QColor(0, 0, 255));
  auto noModel = EyeDetectionService().detectClosedEyesForFaceBoxes(blue, {{50, 50, 150, 150}});
  EXPECT_EQ(engineError(noModel.result), QStringLiteral("闭眼检测模型未加载"));
  // Without boxes no model is needed.
  auto noBoxes = EyeDetectionService().detectClosedEyesForFaceBoxes(blue, {});
  EXPECT_EQ(await(noBoxes.result).eyeState.imageHeight, 300u);

  loadEyeModels();
  auto missing = EyeDetectionService().detectClosedEyesForFaceBoxes(eyeOutDir() + QStringLiteral("/none.png"),
                                                                    {{50, 50, 150, 150}});
  const QString error = engineError(missing.result);
  EXPECT_FALSE(error.isEmpty());
  EXPECT_NE(error, QStringLiteral("无闭眼检测结果"));
  EXPECT_NE(error, QStringLiteral("<no error>"));
  EXPECT_EQ(engineError(takeOgpEyeStateBatchResult()), QStringLiteral("无 OGP 闭眼批量检测结果"));
}

TEST_F(EyeDetectionOperationsTest, BatchKeepsInputOrderAndOverlappingBatchesTheirOwnLists) {
  loadEyeModels();
  const QString blue = writePhoto(QStringLiteral("batch_blue.png"), QColor(0, 0, 255));
  const QString red = writePhoto(QStringLiteral("batch_red.png"), QColor(255, 0, 0));
  const QString missing = eyeOutDir() + QStringLiteral("/缺失.jpg");
  const QList<OgpEyeBatchInput> first = {{blue.toStdString(), {{50, 50, 150, 150}}},
                                         {missing.toStdString(), {{50, 50, 150, 150}}},
                                         {red.toStdString(), {{50, 50, 150, 150}, {350, 50, 150, 150}}}};
  auto one = EyeDetectionService().detectClosedEyesForPhotos(first);
  auto two = EyeDetectionService().detectClosedEyesForPhotos({{red.toStdString(), {}}});
  const std::vector<OgpEyeBatchOutput> outs = await(one.result);
  ASSERT_EQ(outs.size(), 3u);
  EXPECT_EQ(outs[0].path, blue.toStdString());
  EXPECT_EQ(outs[0].faceClosedEyes, (std::vector<bool>{true}));
  EXPECT_EQ(outs[1].path, missing.toStdString());
  ASSERT_TRUE(outs[1].error);
  EXPECT_EQ(outs[1].eyeState.imageWidth, 0u);
  EXPECT_EQ(outs[2].faceClosedEyes, (std::vector<bool>{false, false}));
  EXPECT_FALSE(outs[2].error);

  const QList<zv::bridge::ClusterProgress> items = streamItems(one.progress);
  ASSERT_EQ(items.size(), 7);
  EXPECT_EQ(items[0].message, "共 3 张照片要检测闭眼");
  EXPECT_EQ(items.back().stage, "ogp_eye_batch");

  const std::vector<OgpEyeBatchOutput> other = await(two.result);
  ASSERT_EQ(other.size(), 1u);
  EXPECT_EQ(other[0].path, red.toStdString());
  EXPECT_EQ(other[0].eyeState.faceCount, 0);
  EXPECT_EQ(other[0].eyeState.imageWidth, 600u);

  auto empty = EyeDetectionService().detectClosedEyesForPhotos({});
  EXPECT_TRUE(await(empty.result).empty());
  const QList<zv::bridge::ClusterProgress> none = streamItems(empty.progress);
  ASSERT_EQ(none.size(), 1);
  EXPECT_EQ(none[0].message, "无照片可检查");
}

}  // namespace
