/*
 * Follows downloads of one file under one key through a service, with a test server giving the
 * good and the faulty answers. The fixture's listener counts notifications and notes the task's
 * status at each, so the tests can check both the final answer and the path to it. They cover the
 * empty map, joining, retry after failure, and cancelling.
 */
#include "service/model/model_download_service.h"

#include "service/model/model_metadata_manager.h"
#include "model/model_test_env.h"

namespace zv {
namespace {

using model_testing::resultOf;
using model_testing::ServeFault;
using model_testing::waitFor;

const QString kFile = QStringLiteral("birefnet_portrait/birefnet_portrait_fp16.onnx");
const QString kKey = QStringLiteral("portrait_matting");

class ModelDownloadServiceTest : public model_testing::ModelTestEnv {
 protected:
  void SetUp() override {
    ModelTestEnv::SetUp();
    listener = service.addListener([this] {
      ++notifications;
      // After a cancelled run the task is gone before listeners are told, so that notification
      // raises the count but adds no status.
      if (auto s = service.snapshotOf(kKey)) statuses << int(s->status);
    });
  }
  ModelFileMap files() const { return {{address(kFile), downloaded(kFile)}}; }

  ModelDownloadService service{ModelDownloader({5000, 5000})};
  int listener = 0;
  int notifications = 0;
  QList<int> statuses;
};

TEST_F(ModelDownloadServiceTest, EmptyMapAnswersTrueWithoutATask) {
  const QFuture<bool> result = service.startDownload(kKey, {});
  ASSERT_TRUE(result.isFinished());
  EXPECT_TRUE(result.result());
  EXPECT_FALSE(service.snapshotOf(kKey).has_value());
  EXPECT_EQ(notifications, 0);
}

TEST_F(ModelDownloadServiceTest, SecondStartJoinsTheRunningDownload) {
  server.serve(kFile, QByteArray(20 * 1024, 'm'), ServeFault::Drip);
  const QFuture<bool> first = service.startDownload(kKey, files());
  const QFuture<bool> second = service.startDownload(kKey, files());
  EXPECT_TRUE(service.isDownloading(kKey));
  EXPECT_TRUE(resultOf(first));
  EXPECT_TRUE(resultOf(second));
  // One GET for two calls proves that the second joined the first run; both futures succeeding
  // would not show it.
  EXPECT_EQ(server.getCount(kFile), 1);
  const auto snapshot = service.snapshotOf(kKey);
  ASSERT_TRUE(snapshot.has_value());
  EXPECT_EQ(snapshot->status, ModelDownloadStatus::Success);
  EXPECT_EQ(snapshot->overallProgress(), 1.0);
  EXPECT_EQ(statuses.first(), int(ModelDownloadStatus::Downloading));
  EXPECT_EQ(statuses.last(), int(ModelDownloadStatus::Success));
}

TEST_F(ModelDownloadServiceTest, FailureKeepsAFailedTaskUntilTheNextStart) {
  server.serve(kFile, QByteArray(10, 'm'), ServeFault::NotFound);
  EXPECT_FALSE(resultOf(service.startDownload(kKey, files())));
  EXPECT_TRUE(service.isFailed(kKey));
  EXPECT_FALSE(service.isDownloading(kKey));

  server.setFault(kFile, ServeFault::None);
  const QFuture<bool> retry = service.startDownload(kKey, files());
  // startDownload replaces the failed task before it returns, so the page stops showing the
  // failure without waiting for the server.
  EXPECT_FALSE(service.isFailed(kKey));  // replaced at once
  EXPECT_TRUE(resultOf(retry));
  EXPECT_EQ(service.snapshotOf(kKey)->status, ModelDownloadStatus::Success);
}

TEST_F(ModelDownloadServiceTest, CancelRemovesTheTaskTheFileAndItsRecord) {
  server.serve(kFile, QByteArray(300 * 1024, 'm'), ServeFault::Drip);
  const QFuture<bool> result = service.startDownload(kKey, files());
  // Waits for the first bytes, so that the cancel lands inside the file. A cancel before the file
  // would take another path, with no partial copy to clean up.
  ASSERT_TRUE(QTest::qWaitFor([&] {
    const auto s = service.snapshotOf(kKey);
    return s && s->progress && s->progress->downloadedBytes > 0;
  }));
  service.cancelDownload(kKey);
  EXPECT_TRUE(service.isDownloading(kKey));  // until the next chunk
  EXPECT_FALSE(resultOf(result));
  // Unlike a failure, which stays readable under its key, a cancelled run leaves no task at all.
  EXPECT_FALSE(service.snapshotOf(kKey).has_value());
  EXPECT_FALSE(QFileInfo::exists(downloaded(kFile)));
  // A size learned beforehand is recorded before the transfer starts, so stopping midway has to
  // take the record out again.
  EXPECT_FALSE(ModelMetadataManager::instance().load().fileSizes.contains(kFile));

  // The run after this succeeds with the count unchanged, which shows both that the listener is
  // gone and that a cancelled key can be started anew.
  service.removeListener(listener);
  const int before = notifications;
  server.setFault(kFile, ServeFault::None);
  EXPECT_TRUE(resultOf(service.startDownload(kKey, files())));
  EXPECT_EQ(notifications, before);
}

}  // namespace
}  // namespace zv
