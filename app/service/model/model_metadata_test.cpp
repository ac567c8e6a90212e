/*
 * Tests the size record through the real manager and real files in the test folders. Most cases
 * either write raw JSON and load it, or update keys and look at the result on disk. The manager is
 * one shared instance but reads the file anew each time, so tests depend on the folder's contents
 * and not on each other's calls.
 */
#include "service/model/model_metadata_manager.h"

#include "model/model_test_env.h"

#include <QJsonDocument>
#include <QThread>

#include <vector>

namespace zv {
namespace {

using model_testing::bytesOf;
using model_testing::writeFile;

class ModelMetadataTest : public model_testing::ModelTestEnv {
 protected:
  QString metaPath() const { return downloaded(QStringLiteral("model_metadata.json")); }
  ModelMetadataManager& meta = ModelMetadataManager::instance();
};

TEST_F(ModelMetadataTest, AbsentFileReadsEmptyAndSaveCreatesFolderWithCompactJson) {
  EXPECT_TRUE(meta.load().fileSizes.isEmpty());
  meta.updateFileSize(QStringLiteral("lama/a.onnx"), 12);
  EXPECT_EQ(bytesOf(metaPath()), QByteArray(R"({"fileSizes":{"lama/a.onnx":12}})"));
  // 5000000000 does not fit in 32 bits, so this fails if a size is narrowed on its way to or from
  // the file.
  meta.updateFileSize(QStringLiteral("lama/b.onnx"), 5000000000LL);
  EXPECT_EQ(meta.load().fileSizes.value(QStringLiteral("lama/b.onnx")), 5000000000LL);
}

TEST_F(ModelMetadataTest, SizeBelowOneAndRemoveDropTheKey) {
  meta.updateFileSize(QStringLiteral("a/x.onnx"), 10);
  meta.updateFileSize(QStringLiteral("a/y.onnx"), 11);
  meta.updateFileSize(QStringLiteral("a/x.onnx"), 0);
  meta.removeFileSize(QStringLiteral("a/y.onnx"));
  // The key was never recorded, so removing it must do nothing and must not store -3.
  meta.updateFileSize(QStringLiteral("a/z.onnx"), -3);
  EXPECT_TRUE(meta.load().fileSizes.isEmpty());
}

TEST_F(ModelMetadataTest, DamagedRecordsReadEmptyAndStayUntouched) {
  const QByteArray cases[] = {
      "not json",
      "[1,2]",
      R"({"fileSizes":[1]})",
      R"({"fileSizes":{"a/x.onnx":"12"}})",
      R"({"fileSizes":{"a/x.onnx":1.5}})",
  };
  for (const QByteArray& text : cases) {
    SCOPED_TRACE(text.constData());
    ASSERT_TRUE(writeFile(metaPath(), text));
    EXPECT_TRUE(meta.load().fileSizes.isEmpty());
    // Loading writes only after a key migration, so a record that cannot be read keeps its bytes.
    EXPECT_EQ(bytesOf(metaPath()), text);
  }
  ASSERT_TRUE(writeFile(metaPath(), "{}"));
  EXPECT_TRUE(meta.load().fileSizes.isEmpty());
}

TEST_F(ModelMetadataTest, AddressKeysMigrateToRelativeKeysAndThePlainKeyWins) {
  // The plain key wins for lama/a.onnx (2 over 1) and zz/b.onnx (3 over 4). The address under
  // /other/ has no /model/ part and stays as it is.
  ASSERT_TRUE(writeFile(metaPath(), R"({"fileSizes":{"https://h/model/lama/a.onnx":1,"lama/a.onnx":2,)"
                                    R"("zz/b.onnx":3,"https://h/model/zz/b.onnx":4,"http://h/model/c/c.onnx":5,)"
                                    R"("https://h/other/d.onnx":6}})"));
  const ModelMetadata record = meta.load();
  const QMap<QString, qint64> expected{{"lama/a.onnx", 2}, {"zz/b.onnx", 3}, {"c/c.onnx", 5},
                                       {"https://h/other/d.onnx", 6}};
  EXPECT_EQ(record.fileSizes, expected);
  // Written back at once.
  const QJsonObject onDisk = QJsonDocument::fromJson(bytesOf(metaPath())).object();
  EXPECT_EQ(ModelMetadata::fromJson(onDisk)->fileSizes, expected);
}

// Downloads of several features update the record side by side; the lock
// keeps every read-change-write whole.
TEST_F(ModelMetadataTest, ParallelUpdatesKeepEveryKey) {
  constexpr int kThreads = 8;
  constexpr int kPerThread = 25;
  std::vector<std::unique_ptr<QThread>> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back(QThread::create([this, t] {
      // Sizes start at 1 because a size of 0 would remove the key. The 8 threads write 25 distinct
      // keys each, so 200 must remain.
      for (int i = 0; i < kPerThread; ++i) meta.updateFileSize(QStringLiteral("f%1/m%2.onnx").arg(t).arg(i), i + 1);
    }));
    threads.back()->start();
  }
  for (auto& th : threads) th->wait();
  EXPECT_EQ(meta.load().fileSizes.size(), kThreads * kPerThread);
}

TEST_F(ModelMetadataTest, NoDataRootMeansEmptyRecordAndNoThrow) {
  resetAppDocumentsPathCache();
  // With the cached path dropped, both sources throwing and both variables empty, the lookup finds
  // no root and throws inside the manager.
  setAppDataRootSourcesForTesting(AppDataRootSources{[]() -> QString { throw std::runtime_error("none"); },
                                                     []() -> QString { throw std::runtime_error("none"); }});
  qputenv("LOCALAPPDATA", "");
  qputenv("APPDATA", "");
  EXPECT_TRUE(meta.load().fileSizes.isEmpty());
  meta.updateFileSize(QStringLiteral("a/b.onnx"), 3);  // swallowed
  setAppDataRootSourcesForTesting(std::nullopt);
  qunsetenv("LOCALAPPDATA");
  qunsetenv("APPDATA");
}

}  // namespace
}  // namespace zv
