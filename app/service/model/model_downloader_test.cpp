/*
 * Runs the downloader against a test server that can misbehave in chosen ways, and checks what is
 * left on disk, in the size record and in the error text. Most tests call run or downloadModels,
 * wait through failureOf, where an empty string means success, and then look at the files. The
 * fixture collects progress records, while expectNoTrace and passesCheck express the main rule: a
 * file that failed must not look present afterwards.
 */
#include "service/model/model_downloader.h"

#include "service/model/model_catalogue.h"
#include "service/model/model_metadata_manager.h"
#include "model/model_test_env.h"

#include "service/errors/error_format.h"

#include <QFileInfo>
#include <QTcpServer>

namespace zv {
namespace {

using model_testing::bytesOf;
using model_testing::failureOf;
using model_testing::onnxModel;
using model_testing::ServeFault;
using model_testing::waitFor;

const QString kDouble = QStringLiteral("antelopev2/2d106det_fp16.onnx");
const QString kRec = QStringLiteral("paddle_ocr/ch_PP-OCRv5_rec_mobile_infer.onnx");
const QString kBytes = QStringLiteral("chinese_ner/tokenizer.json");

class ModelDownloaderTest : public model_testing::ModelTestEnv {
 protected:
  ModelFileMap filesFor(const QStringList& relatives) const {
    ModelFileMap map;
    for (const QString& rel : relatives) map.insert(address(rel), downloaded(rel));
    return map;
  }
  QFuture<void> run(const QStringList& relatives, ModelDownloader::ShouldCancel cancel = {},
                    DownloadTimeouts timeouts = {5000, 5000}) {
    // The downloader is a temporary that is gone when this returns. That is fine, because the
    // coroutine works on its own copy of the time-outs.
    return ModelDownloader(timeouts).downloadModels(
        filesFor(relatives), [this](const DownloadProgress& p) { records.push_back(p); }, std::move(cancel));
  }
  qint64 recorded(const QString& rel) const {
    // The fallback of -1 stands for "no record", which keeps it apart from a recorded size of 0.
    return ModelMetadataManager::instance().load().fileSizes.value(rel, -1);
  }
  bool passesCheck(const QString& rel) const {
    // The first path segment is the sub-folder that the check expects:
    // "antelopev2/2d106det_fp16.onnx" gives "antelopev2".
    const QString folder = rel.section(QLatin1Char('/'), 0, 0);
    return ModelPaths::checkModelFilesBlocking({address(rel)}, folder).isEmpty();
  }
  // The file, its partial copy and its size record are all gone.
  void expectNoTrace(const QString& rel) const {
    EXPECT_FALSE(QFileInfo::exists(downloaded(rel)));
    EXPECT_FALSE(QFileInfo::exists(ModelDownloader::partialPathOf(downloaded(rel))));
    EXPECT_EQ(recorded(rel), -1);
    EXPECT_FALSE(passesCheck(rel));
  }

  std::vector<DownloadProgress> records;
};

TEST_F(ModelDownloaderTest, DownloadsEveryFileWithSizesRecordedAndProgressToTheEnd) {
  const QByteArray big(40000, 'b');
  server.serve(kDouble, onnxModel(QStringLiteral("double.onnx")));
  server.serve(kRec, onnxModel(QStringLiteral("ocr_rec.onnx")));
  server.serve(kBytes, big);
  const QFuture<void> done = run({kDouble, kRec, kBytes});
  EXPECT_EQ(failureOf(done), QString());

  EXPECT_EQ(bytesOf(downloaded(kDouble)), onnxModel(QStringLiteral("double.onnx")));
  EXPECT_EQ(bytesOf(downloaded(kRec)), onnxModel(QStringLiteral("ocr_rec.onnx")));
  EXPECT_EQ(bytesOf(downloaded(kBytes)), big);
  for (const QString& rel : {kDouble, kRec, kBytes}) {
    EXPECT_EQ(recorded(rel), QFileInfo(downloaded(rel)).size());
    EXPECT_TRUE(passesCheck(rel));
    EXPECT_FALSE(QFileInfo::exists(ModelDownloader::partialPathOf(downloaded(rel))));
  }

  // A loose lower bound. Even without chunk records this run emits eight: the first one, two for
  // each of the three files, and the final one.
  ASSERT_GE(records.size(), 5u);
  EXPECT_EQ(records.front().totalFiles, 3);
  // The first record goes out before the sizes are asked for, so its total is still 0; that is
  // also why the loop below starts at index 1.
  EXPECT_EQ(records.front().totalBytes, 0);
  EXPECT_EQ(records.front().overallProgress(), 0.0);
  const qint64 total = onnxModel(QStringLiteral("double.onnx")).size() + onnxModel(QStringLiteral("ocr_rec.onnx")).size() + big.size();
  for (size_t i = 1; i < records.size(); ++i) {
    // With the sizes of all three files learned beforehand, the total is right from the second
    // record on and must not move again.
    EXPECT_EQ(records[i].totalBytes, total);
    // Holds across file boundaries too, because a new file's bytes are added to those of the files
    // before it.
    EXPECT_GE(records[i].downloadedBytes, records[i - 1].downloadedBytes);
  }
  EXPECT_EQ(records.back().completedFiles, 3);
  EXPECT_EQ(records.back().overallProgress(), 1.0);
}

TEST_F(ModelDownloaderTest, EmptyMapGivesAFirstAndAFinalRecordOnly) {
  EXPECT_EQ(failureOf(run({})), QString());
  ASSERT_EQ(records.size(), 2u);
  EXPECT_EQ(records[0].overallProgress(), 0.0);
  // The final record of an empty run has no files and no bytes, so its overall progress stays at 0
  // although the run succeeded.
  EXPECT_EQ(records[1].overallProgress(), 0.0);
}

// Without a learned size the file still downloads; the total grows by its
// length when it ends and the fraction follows whole files meanwhile.
TEST_F(ModelDownloaderTest, SizeQueryWithoutAnswerStillDownloadsAndRecordsTheLength) {
  for (ServeFault fault : {ServeFault::NoHeadLength, ServeFault::HeadRefused}) {
    records.clear();
    // Empties the size record between the rounds, so the second fault cannot pass on sizes noted
    // during the first.
    ModelMetadataManager::instance().save({});
    QFile::remove(downloaded(kBytes));
    server.serve(kBytes, QByteArray(3000, 'x'), fault);
    server.serve(kDouble, QByteArray(1000, 'y'), fault);
    EXPECT_EQ(failureOf(run({kBytes, kDouble})), QString());
    EXPECT_EQ(recorded(kBytes), 3000);
    EXPECT_EQ(recorded(kDouble), 1000);
    // Finds the record sent right after the first file ended. Its total is that file's 3000 bytes
    // alone; the second file adds its 1000 when it ends, giving 4000.
    const auto afterFirst = std::find_if(records.begin(), records.end(),
                                         [](const DownloadProgress& p) { return p.completedFiles == 1; });
    ASSERT_NE(afterFirst, records.end());
    EXPECT_EQ(afterFirst->totalBytes, 3000);
    EXPECT_EQ(records.back().totalBytes, 4000);
    EXPECT_EQ(records.back().overallProgress(), 1.0);
  }
}

// Each fault fails the run inside the per-file message, leaves no trace of
// the failed file, keeps the file finished before it, and tries nothing after.
// A first start without network must say so, not ask for a reinstall
// because the failing file's name ends in ".onnx".
TEST_F(ModelDownloaderTest, AFailedTransferReachesTheUserAsItsNetworkCause) {
  // Listens to get a free port and closes it again, so that a connection to that port is refused.
  QTcpServer closed;
  ASSERT_TRUE(closed.listen(QHostAddress::LocalHost));
  const QString refused = QStringLiteral("http://127.0.0.1:%1/model/").arg(closed.serverPort());
  closed.close();
  server.serve(kDouble, onnxModel(QStringLiteral("double.onnx")), ServeFault::NotFound);
  // The two rows differ in their cause: a refused connection has no HTTP status, while the
  // server's answer to the second is a 404. The user sees a different text for each.
  const struct {
    QString address;
    QString shown;
  } cases[] = {
      {refused + kDouble, QStringLiteral("服务器暂时无响应\n请稍后再试")},
      {address(kDouble), QStringLiteral("请求未成功\n请重试，若仍失败请联系客服")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.address.toStdString());
    ModelFileMap files;
    files.insert(c.address, downloaded(kDouble));
    QFuture<void> done = ModelDownloader({5000, 5000}).downloadModels(files, {});
    ASSERT_TRUE(waitFor(done));
    std::exception_ptr failure;
    try {
      // The future has finished by now, so this does not block; it is called because it rethrows
      // the stored exception.
      done.waitForFinished();
    } catch (...) {
      failure = std::current_exception();
    }
    ASSERT_TRUE(failure);
    EXPECT_EQ(formatUserError(failure), c.shown);
  }
}

TEST_F(ModelDownloaderTest, FaultsFailTheFileAndLeaveNothingThatPassesTheCheck) {
  const QByteArray model = onnxModel(QStringLiteral("double.onnx"));
  const qint64 n = model.size();
  struct Case {
    ServeFault fault;
    QString inner;
  };
  // The first two inner texts start with "Exception: " because they come from a
  // ModelDownloadError, which adds that prefix to its message. "Connection closed" has no prefix,
  // so it is passed on as the transfer's own text. In the second row the server announces 7 bytes
  // more than it sends.
  const Case cases[] = {
      {ServeFault::NotFound, QStringLiteral("Exception: HTTP 404")},
      {ServeFault::WrongSize,
       QStringLiteral("Exception: 下载不完整: 已下载 %1 字节，期望 %2 字节").arg(n).arg(n + 7)},
      {ServeFault::Truncate, QStringLiteral("Connection closed")},
      {ServeFault::Drop, QStringLiteral("Connection closed")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(int(c.fault));
    // Starts each round with an empty folder, so a file from the round before cannot satisfy or
    // spoil the checks.
    QDir(downloadedDir()).removeRecursively();
    server.serve(kBytes, QByteArray(500, 'k'));
    server.serve(kDouble, model, c.fault);
    server.serve(kRec, model);
    // A baseline for this round: the count must be the same after the run, as the file behind the
    // failed one is not to be requested.
    const int recGets = server.getCount(kRec);

    // The faulty file stands in the middle, which lets one run show that the file before it stays
    // and the file after it is left alone.
    const QString failure = failureOf(run({kBytes, kDouble, kRec}));
    const QString prefix = QStringLiteral("Exception: 下载 2d106det_fp16.onnx 失败: ");
    EXPECT_TRUE(failure.startsWith(prefix)) << failure.toStdString();
    EXPECT_EQ(failure.mid(prefix.size()), c.inner);

    expectNoTrace(kDouble);
    EXPECT_TRUE(passesCheck(kBytes));
    EXPECT_EQ(server.getCount(kRec), recGets);
  }
}

// A body cut short without a declared length looks complete to the
// transport; the size learned beforehand catches it.
TEST_F(ModelDownloaderTest, BodyCutShortWithoutALengthFailsOnTheLearnedSize) {
  const QByteArray model = onnxModel(QStringLiteral("double.onnx"));
  server.serve(kDouble, model, ServeFault::CutUnframed);
  // Half of the body arrives and the transfer itself reports no error, so the message comes from
  // the length check before the rename.
  EXPECT_EQ(failureOf(run({kDouble})),
            QStringLiteral("Exception: 下载 2d106det_fp16.onnx 失败: Exception: 下载不完整: 已下载 %1 字节，期望 %2 字节")
                .arg(model.size() / 2)
                .arg(model.size()));
  expectNoTrace(kDouble);
}

// A size query that never gets an answer gives up at the connect time-out;
// the file downloads all the same.
TEST_F(ModelDownloaderTest, UnansweredSizeQueryDoesNotHoldTheRun) {
  server.serve(kDouble, QByteArray(2000, 'h'), ServeFault::HeadStall);
  // The first time-out, 300 ms, limits the wait for the size; the second, 5000 ms, is the idle
  // limit. As no size was learned, the 2000 bytes are recorded after the transfer.
  EXPECT_EQ(failureOf(run({kDouble}, {}, {300, 5000})), QString());
  EXPECT_EQ(recorded(kDouble), 2000);
  EXPECT_TRUE(passesCheck(kDouble));
}

// While a body is still arriving the save path holds nothing: a process
// ending here leaves no file that counts as present.
TEST_F(ModelDownloaderTest, StalledBodyHitsTheIdleTimeOutAndNeverShowsAFile) {
  server.serve(kDouble, QByteArray(8000, 's'), ServeFault::StallBody);
  bool sawPartial = false;
  bool savePathSeen = false;
  const QFuture<void> done = ModelDownloader({5000, 300}).downloadModels(
      filesFor({kDouble}), [&](const DownloadProgress& p) {
        // Looks only at the moments when bytes have arrived and the file is not yet finished;
        // records before or after that say nothing about a half-filled file.
        if (p.downloadedBytes > 0 && p.completedFiles == 0) {
          sawPartial = QFileInfo::exists(ModelDownloader::partialPathOf(downloaded(kDouble)));
          // Once true this stays true, so a single sighting at any chunk fails the test, even if
          // later chunks look right.
          savePathSeen = savePathSeen || QFileInfo::exists(downloaded(kDouble)) || passesCheck(kDouble);
        }
      });
  const QString failure = failureOf(done);
  EXPECT_TRUE(sawPartial);
  EXPECT_FALSE(savePathSeen);
  EXPECT_EQ(failure, QStringLiteral("Exception: 下载 2d106det_fp16.onnx 失败: Exception: 下载超时: 0.3 秒未收到数据"));
  expectNoTrace(kDouble);
}

TEST_F(ModelDownloaderTest, ServerThatNeverAnswersHitsTheConnectTimeOut) {
  server.serve(kDouble, QByteArray(100, 's'), ServeFault::StallHead);
  // An unanswered size query ends without an error of its own, so the time-out in this message is
  // that of the transfer; 300 ms is shown as 0.3 seconds.
  const QString failure = failureOf(run({kDouble}, {}, {300, 5000}));
  EXPECT_EQ(failure, QStringLiteral("Exception: 下载 2d106det_fp16.onnx 失败: Exception: 连接下载服务器超时（0.3 秒）"));
  expectNoTrace(kDouble);
}

TEST_F(ModelDownloaderTest, CancelStopsAtTheNextChunkOrBeforeTheFirstFile) {
  server.serve(kDouble, QByteArray(200 * 1024, 'c'), ServeFault::Drip);
  bool cancel = false;
  const QFuture<void> done =
      ModelDownloader({5000, 5000}).downloadModels(filesFor({kDouble}),
                                                   [&](const DownloadProgress& p) {
                                                     // Set from the progress callback itself, so the
                                                     // request comes after some bytes have arrived and is
                                                     // noticed at the next test.
                                                     if (p.downloadedBytes > 0) cancel = true;
                                                   },
                                                   [&] { return cancel; });
  EXPECT_EQ(failureOf(done), QStringLiteral("Exception: 下载 2d106det_fp16.onnx 失败: Exception: 下载已取消"));
  expectNoTrace(kDouble);

  // Cancelled from the outset, the run stops before the file is begun. The message is therefore
  // the bare one, without the file name that wraps the cancel above.
  EXPECT_EQ(failureOf(run({kDouble}, [] { return true; })), QStringLiteral("Exception: 下载已取消"));
}

// Whatever the configuration says, a model is fetched over https, or over
// http from a loopback host only.
TEST_F(ModelDownloaderTest, HostsOfOtherSchemesAreRefused) {
  ASSERT_TRUE(model_testing::writeFile(tmp.filePath(QStringLiteral("local/model/") + kDouble), "local bytes"));
  // 0.0.0.0 is no loopback address, yet a connection to it stays on this
  // machine should the rule ever let it through.
  for (const QString& host : {QStringLiteral("file://") + tmp.filePath(QStringLiteral("local")),
                              QStringLiteral("ftp://127.0.0.1"), QStringLiteral("data:"),
                              QStringLiteral("http://0.0.0.0:9")}) {
    SCOPED_TRACE(host.toStdString());
    // Sets the host directly, as a configuration would, so the refusal has to come from the
    // download and not from the choice of host.
    MyStrings::setDnHost(host);
    const QString addr = Models::downloadAddress(kDouble);
    const QString failure = failureOf(
        ModelDownloader({1000, 1000}).downloadModels(ModelFileMap{{addr, downloaded(kDouble)}}, {}));
    // The whole address is part of the expected text, which ties each failure to the host under
    // test and rules out a time-out or connection error.
    EXPECT_EQ(failure, QStringLiteral("Exception: 下载 2d106det_fp16.onnx 失败: Exception: 不支持的下载地址: ") + addr);
    expectNoTrace(kDouble);
  }
}

}  // namespace
}  // namespace zv
