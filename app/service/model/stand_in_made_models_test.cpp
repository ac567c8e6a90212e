// The stand-in serves the models the set-up made from real weights under the
// catalogue's names, and the small models for every one it has none of.
#include "online_service/stand_in_models.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

namespace zv {
namespace {

TEST(StandInMadeModels, MadeFilesReplaceTheSmallOnesAndTheRestStaySmall) {
  standin::StandInModelFiles files;
  QString error;
  ASSERT_TRUE(files.prepare(standin::defaultModelCacheDir(), standin::defaultModelScript(), &error))
      << error.toStdString();
  const QString detector = QStringLiteral("antelopev2/scrfd_10g_bnkps_fp16.onnx");
  const QString matting = QStringLiteral("birefnet_portrait/birefnet_portrait_fp16.onnx");
  const QString flaws = QStringLiteral("apbn/detection_unet_fp16.onnx");
  const auto smallDetector = files.fileFor(detector);
  const auto smallFlaws = files.fileFor(flaws);
  ASSERT_TRUE(smallDetector && smallFlaws);

  QTemporaryDir made;
  ASSERT_TRUE(made.isValid());
  QFile out(QDir(made.path()).filePath(QStringLiteral("face_detection.onnx")));
  ASSERT_TRUE(out.open(QIODevice::WriteOnly));
  out.write("made detector");
  out.close();
  // An empty file is a half-made one: not served.
  QFile empty(QDir(made.path()).filePath(QStringLiteral("portrait_matting.onnx")));
  ASSERT_TRUE(empty.open(QIODevice::WriteOnly));
  empty.close();

  const QStringList small = files.serveMadeModels(made.path());
  EXPECT_EQ(small.size(), standin::StandInModelFiles::madeModelCount() - 1);
  EXPECT_FALSE(small.contains(detector));
  EXPECT_TRUE(small.contains(matting));
  EXPECT_EQ(files.fileFor(detector), std::optional<QByteArray>(QByteArrayLiteral("made detector")));
  EXPECT_EQ(files.fileFor(flaws), smallFlaws);  // no real weights: the small model stays
  EXPECT_NE(files.fileFor(matting), std::optional<QByteArray>(QByteArray()));

  // A folder the set-up never wrote changes nothing.
  standin::StandInModelFiles plain;
  ASSERT_TRUE(plain.prepare(standin::defaultModelCacheDir(), standin::defaultModelScript(), &error));
  EXPECT_EQ(plain.serveMadeModels(made.filePath(QStringLiteral("none"))).size(), standin::StandInModelFiles::madeModelCount());
  EXPECT_EQ(plain.fileFor(detector), smallDetector);
}

// The expression set's generated landmark graph (203 points on a circle)
// would take the crops from the made 106 points: a note that is no network
// is served in its place.
TEST(StandInMadeModels, TheExpressionSetGetsNoGeneratedLandmarkGraph) {
  standin::StandInModelFiles files;
  QString error;
  ASSERT_TRUE(files.prepare(standin::defaultModelCacheDir(), standin::defaultModelScript(), &error))
      << error.toStdString();
  files.serveMadeModels(standin::defaultMadeModelsDir());
  const auto served = files.fileFor(QStringLiteral("live_portrait/landmark.onnx"));
  ASSERT_TRUE(served.has_value());
  EXPECT_FALSE(served->isEmpty()) << "an empty file would be fetched again at every start";
  EXPECT_TRUE(served->startsWith("zorvik stand-in:")) << "a graph, not the note";
  EXPECT_TRUE(served->contains("not a model"));
  // The set's other networks are still served.
  EXPECT_TRUE(files.fileFor(QStringLiteral("live_portrait/motion_extractor.onnx")).has_value());
}

}  // namespace
}  // namespace zv
