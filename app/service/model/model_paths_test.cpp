/*
 * Tests where model files are looked for and which of them are reported missing, by writing small
 * files into the installed and downloaded folders and comparing the returned paths and maps. A
 * fake engine plays the bundle, so its list of embedded files is set by hand and no model is
 * loaded. Size records go through the ModelMetadataManager singleton, so a test that depends on a
 * record sets it itself. The later tests put the disk check and the subtraction of bundled files
 * together, as the feature checks do.
 */
#include "service/model/model_paths.h"

#include "service/model/embedded_model_check.h"
#include "service/model/feature_model_check.h"
#include "service/model/model_catalogue.h"
#include "service/model/model_metadata_manager.h"
#include "model/fake_model_engine.h"
#include "model/model_test_env.h"

namespace zv {
namespace {

using model_testing::failureOf;
using model_testing::FakeModelEngine;
using model_testing::resultOf;
using model_testing::writeFile;

class ModelPathsTest : public model_testing::ModelTestEnv {
 protected:
  // An empty map means that every file of the group counts as present.
  ModelFileMap check(const ModelGroup& group) {
    return resultOf(ModelPaths::checkModelFiles(group.addresses(), group.subFolder));
  }
  FakeModelEngine engine;
};

TEST_F(ModelPathsTest, FoldersBesideTheProgramAndInTheDataRoot) {
  EXPECT_EQ(ModelPaths::getZvaiBinPath(), programDir() + QStringLiteral("/zvai.bin"));
  EXPECT_EQ(ModelPaths::getInstalledModelsDir(), installedDir());
  EXPECT_EQ(resultOf(ModelPaths::getDownloadedModelsDir()), downloadedDir());
  EXPECT_FALSE(QFileInfo::exists(downloadedDir()));  // not created by asking
}

// One file in each place, with and without a size record.
TEST_F(ModelPathsTest, PresenceRuleAcrossInstalledAndDownloadedFolders) {
  const QString rel = QStringLiteral("lama/lama_fourier_fp32.onnx");
  struct Case {
    const char* name;
    int installedLength;   // -1: no file
    int downloadedLength;  // -1: no file
    qint64 recorded;       // -1: no record
    bool present;
  };
  // The same record can judge the two folders differently. In "installed wrong, downloaded
  // matches" the record 12 rejects the 10-byte installed file and then accepts the 12-byte
  // downloaded one. A record of 0 is not positive, so it leaves an installed file accepted but
  // does not vouch for a downloaded one.
  const Case cases[] = {
      {"installed, no record", 10, -1, -1, true},
      {"installed, record 0", 10, -1, 0, true},
      {"installed, record equal", 10, -1, 10, true},
      {"installed, record differs", 10, -1, 12, false},
      {"installed wrong, downloaded matches", 10, 12, 12, true},
      {"downloaded, no record", -1, 10, -1, false},
      {"downloaded, record equal", -1, 10, 10, true},
      {"downloaded, record differs", -1, 10, 11, false},
      {"downloaded, record 0", -1, 10, 0, false},
      {"nowhere", -1, -1, 10, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The rows share one relative path, so both copies and the record are cleared first; a
    // leftover from the row before could decide the result.
    QFile::remove(installed(rel));
    QFile::remove(downloaded(rel));
    ModelMetadataManager::instance().save({});
    if (c.installedLength >= 0) {
      ASSERT_TRUE(writeFile(installed(rel), QByteArray(c.installedLength, 'i')));
    }
    if (c.downloadedLength >= 0) {
      ASSERT_TRUE(writeFile(downloaded(rel), QByteArray(c.downloadedLength, 'd')));
    }
    // A recorded 0 is saved as well, because it is a case of its own; only -1 leaves the record
    // out.
    if (c.recorded >= 0) ModelMetadataManager::instance().save({{{rel, c.recorded}}});

    const ModelFileMap missing = check(Models::lamaInpaint());
    if (c.present) {
      EXPECT_TRUE(missing.isEmpty());
    } else {
      // Always saved into the downloaded folder, even beside a wrong installed copy.
      EXPECT_EQ(missing, (ModelFileMap{{address(rel), downloaded(rel)}}));
    }
  }
}

TEST_F(ModelPathsTest, MissingFilesKeepCatalogueOrderAndEmptyListGivesEmptyMap) {
  // No size record is written, so a single byte is enough for this installed file to count as
  // present.
  ASSERT_TRUE(writeFile(installed(QStringLiteral("antelopev2/glintr100_fp16.onnx")), "x"));
  const ModelFileMap missing = check(Models::antelopeV2());
  QStringList names;
  for (const ModelFileEntry& e : missing) names << QFileInfo(e.savePath).fileName();
  EXPECT_EQ(names, (QStringList{"2d106det_fp16.onnx", "scrfd_10g_bnkps_fp16.onnx", "face_qa_fp16.onnx"}));
  EXPECT_TRUE(resultOf(ModelPaths::checkModelFiles({}, QStringLiteral("lama"))).isEmpty());
}

TEST_F(ModelPathsTest, ResolvePrefersInstalledFileElseDownloadedPathUntested) {
  const QString rel = QStringLiteral("u2net/u2net_human_seg_fp16.onnx");
  // Nothing is on disk yet, and the downloaded path still comes back. The same call below answers
  // differently once the installed file exists.
  EXPECT_EQ(resultOf(ModelPaths::resolveModelFile(rel)), downloaded(rel));
  ASSERT_TRUE(writeFile(installed(rel), "x"));
  EXPECT_EQ(resultOf(ModelPaths::resolveModelFile(rel)), installed(rel));
}

TEST_F(ModelPathsTest, EmbeddedSubtractionDropsBundledFilesAndKeepsOthers) {
  EXPECT_TRUE(resultOf(subtractEmbeddedSatisfied({}, engine)).isEmpty());
  EXPECT_TRUE(engine.log.isEmpty());  // the bundle is not even opened

  engine.embedded << QStringLiteral("lama/a.onnx");
  // The second address ends in the same path as the bundled file but lies under another host, so
  // it must be kept: matching the end of the path alone would drop a file the bundle does not
  // stand for.
  const ModelFileMap in{{address(QStringLiteral("lama/a.onnx")), QStringLiteral("/s/a")},
                        {QStringLiteral("https://h/elsewhere/lama/a.onnx"), QStringLiteral("/s/e")},
                        {address(QStringLiteral("lama/b.onnx")), QStringLiteral("/s/b")}};
  const ModelFileMap out = resultOf(subtractEmbeddedSatisfied(in, engine));
  EXPECT_EQ(out, (ModelFileMap{{QStringLiteral("https://h/elsewhere/lama/a.onnx"), QStringLiteral("/s/e")},
                               {address(QStringLiteral("lama/b.onnx")), QStringLiteral("/s/b")}}));
  EXPECT_EQ(engine.log.first(), QStringLiteral("bundle ") + programDir() + QStringLiteral("/zvai.bin"));
}

TEST_F(ModelPathsTest, ResolvableFromBundleOrDisk) {
  const QString rel = QStringLiteral("dinov2/dinov2_vits14_fp16.onnx");
  EXPECT_FALSE(resultOf(isModelFileResolvable(rel, engine)));
  engine.embedded << rel;
  EXPECT_TRUE(resultOf(isModelFileResolvable(rel, engine)));
  engine.embedded.clear();
  ASSERT_TRUE(writeFile(downloaded(rel), "x"));  // on disk counts without a size record
  EXPECT_TRUE(resultOf(isModelFileResolvable(rel, engine)));
}

TEST_F(ModelPathsTest, FeatureChecksMergeTheirGroupsThenSubtractTheBundle) {
  // One file of the four in antelopev2 is taken from the bundle, so three remain, between the
  // codeformer file and the face parser.
  engine.embedded << QStringLiteral("antelopev2/glintr100_fp16.onnx");
  const ModelCheckResult withParsing = resultOf(checkFaceRestorationModels(true, engine));
  EXPECT_FALSE(withParsing.allPresent);
  QStringList rels;
  for (const ModelFileEntry& e : withParsing.missing) rels << *Models::relativePathOf(e.address);
  EXPECT_EQ(rels, (QStringList{"codeformer/codeformer.onnx", "antelopev2/2d106det_fp16.onnx",
                               "antelopev2/scrfd_10g_bnkps_fp16.onnx", "antelopev2/face_qa_fp16.onnx",
                               "face_parsing/face_parser_fp16.onnx"}));

  // This group has one file, so one installed copy without a record is enough for allPresent.
  ASSERT_TRUE(writeFile(installed(QStringLiteral("birefnet_portrait/birefnet_portrait_fp16.onnx")), "x"));
  EXPECT_TRUE(resultOf(checkPortraitMattingModels(engine)).allPresent);
  EXPECT_EQ(resultOf(checkSuperResolutionModels(engine)).missing.size(), 2);
}

TEST_F(ModelPathsTest, NoDataRootFailsTheCheck) {
  // The cached path is dropped first, since a data root found earlier could hide the failing
  // sources. Both sources throw, so neither can stand in for the other.
  resetAppDocumentsPathCache();
  setAppDataRootSourcesForTesting(AppDataRootSources{[]() -> QString { throw std::runtime_error("none"); },
                                                     []() -> QString { throw std::runtime_error("none"); }});
  const QString failure = failureOf(ModelPaths::checkModelFiles(Models::lamaInpaint().addresses(), "lama"));
  // The sources are process-wide, so they are put back before the expectation; the failure text
  // has already been taken.
  setAppDataRootSourcesForTesting(std::nullopt);
  EXPECT_TRUE(failure.startsWith(QStringLiteral("无法创建应用数据目录"))) << failure.toStdString();
}

}  // namespace
}  // namespace zv
