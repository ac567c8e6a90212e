// The stand-in serves the models the set-up made from real weights under the
// catalogue's names, and the small models for every one it has none of.
#include "online_service/stand_in_models.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>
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

QByteArray standInFileBytes(const QString& path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void writeStandInFile(const QString& path, const QByteArray& bytes) {
  QFile out(path);
  ASSERT_TRUE(out.open(QIODevice::WriteOnly));
  out.write(bytes);
}

// A model without real weights is never one of the tests' generated ones
// (a detector of everything red, a fill that adds half the range): the
// set-up's made form, or one that leaves the photo unchanged. The blemish
// detector and its fill are served made only as a pair.
TEST(StandInMadeModels, NoModelWithoutRealWeightsIsATestFixture) {
  standin::StandInModelFiles files;
  QString error;
  const QString cache = standin::defaultModelCacheDir();
  ASSERT_TRUE(files.prepare(cache, standin::defaultModelScript(), &error)) << error.toStdString();
  const QString detection = QStringLiteral("apbn/detection_unet_fp16.onnx");
  const QString fill = QStringLiteral("apbn/inpainting_net.onnx");
  const struct {
    const char* relative;
    const char* fixture;  // the tests' model of that role
  } roles[] = {{"apbn/detection_unet_fp16.onnx", "flaw_detection.onnx"},
               {"apbn/inpainting_net.onnx", "flaw_inpainting.onnx"},
               {"apbn/generator.onnx", "portrait_generator.onnx"},
               {"fbbr/fbbr_flow_generator_gpu_fp16.onnx", "fbbr.onnx"}};
  // The tests' models, as the script writes them.
  QTemporaryDir generated;
  ASSERT_TRUE(generated.isValid());
  ASSERT_EQ(QProcess::execute(QStringLiteral("/usr/bin/python3"), {standin::defaultModelScript(), generated.path()}), 0);
  for (const auto& role : roles) {
    SCOPED_TRACE(role.relative);
    const auto served = files.fileFor(QString::fromLatin1(role.relative));
    const QByteArray fixture = standInFileBytes(QDir(generated.path()).filePath(QString::fromLatin1(role.fixture)));
    ASSERT_TRUE(served.has_value());
    ASSERT_FALSE(fixture.isEmpty());
    EXPECT_NE(*served, fixture);
  }

  const auto stillDetection = files.fileFor(detection), stillFill = files.fileFor(fill);
  struct Case {
    const char* name;
    bool detector, filler;  // made files in the folder
    bool served_made;
  } cases[] = {{"both made", true, true, true}, {"only the detector", true, false, false},
               {"only the fill", false, true, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    QTemporaryDir made;
    ASSERT_TRUE(made.isValid());
    if (c.detector) writeStandInFile(QDir(made.path()).filePath(QStringLiteral("flaw_detection.onnx")), "made detector");
    if (c.filler) writeStandInFile(QDir(made.path()).filePath(QStringLiteral("flaw_inpainting.onnx")), "made fill");
    standin::StandInModelFiles serving;
    ASSERT_TRUE(serving.prepare(cache, standin::defaultModelScript(), &error));
    const QStringList small = serving.serveMadeModels(made.path());
    EXPECT_EQ(small.contains(detection), !c.served_made);
    EXPECT_EQ(small.contains(fill), !c.served_made);
    EXPECT_EQ(serving.fileFor(detection),
              c.served_made ? std::optional<QByteArray>(QByteArrayLiteral("made detector")) : stillDetection);
    EXPECT_EQ(serving.fileFor(fill), c.served_made ? std::optional<QByteArray>(QByteArrayLiteral("made fill")) : stillFill);
  }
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
