// The three screens of model downloads over a real loopback model server:
// the prompt and the panel follow the service, the dialog runs its own
// download.
#include "page/component/model_download/model_download_progress_panel.h"
#include "page/component/model_download/model_download_prompt.h"
#include "page/component/dialog/dialog_route.h"
#include "page/component/face_cluster/model_download_dialog.h"
#include "service/model/model_download_service.h"
#include "model/model_test_env.h"
#include "widget_probe.h"

#include <QLabel>
#include <QProgressBar>
#include <QPushButton>

namespace zv {
namespace {

using model_testing::onnxModel;
using model_testing::ServeFault;
using model_testing::waitFor;

// The one model file of these tests; address() and downloaded() turn this relative path into its
// source and its place on disk.
const QString kFile = QStringLiteral("antelopev2/2d106det_fp16.onnx");

// Gives each test its own service and a window to hold the screens, on top of the model server and
// folders of ModelTestEnv. The prompt and the panel get this service passed in, so they do not
// fall back to the shared instance.
class ModelDownloadScreensTest : public model_testing::ModelTestEnv {
 protected:
  // The window has to be shown: isVisible() on a failure line is true only when all its parents
  // are visible too.
  void SetUp() override {
    ModelTestEnv::SetUp();
    window.resize(900, 600);
    window.show();
  }
  // The same shape as a page's findMissing answer: address as key, save path as value.
  ModelFileMap missing() const {
    ModelFileMap map;
    map.insert(address(kFile), downloaded(kFile));
    return map;
  }
  // The disk decides the answer on each call, so the same button downloads while the file is
  // absent and reports ready once it is there.
  QFuture<ModelFileMap> findMissing() {
    ++checks;
    return QtFuture::makeReadyFuture(QFileInfo::exists(downloaded(kFile)) ? ModelFileMap() : missing());
  }

  // Before the window: the screens on it unregister from the service when they go.
  ModelDownloadService service{ModelDownloader({5000, 5000})};
  QWidget window;
  int checks = 0;
  // Counts the prompt's onReady calls.
  int ready = 0;
};

// Takes one key through cancel, failure, success and ready with the same two widgets, so each
// stage also proves that the one before left nothing behind. They share nothing but the key and
// the service, which shows that the panel learns of the prompt's click through the service.
TEST_F(ModelDownloadScreensTest, PromptStartsTheServiceThePanelFollowsItAndCancelGivesWayToThePrompt) {
  // 300 * 1024 is 307200 bytes, or 0.29 MB, which is the "0.3 MB" total expected below. The
  // content need not be a real model, as this run is cancelled.
  server.serve(kFile, QByteArray(300 * 1024, 'm'), ServeFault::Drip);
  auto* prompt = new ModelDownloadPrompt(
      QStringLiteral("portrait_matting"), QStringLiteral("首次使用人像抠图需先下载模型文件"),
      QStringLiteral("下载完成后可导入照片（jpg,png）"), [this] { return findMissing(); }, [this] { ++ready; }, 200,
      &window, &service);
  auto* panel = new ModelDownloadProgressPanel(QStringLiteral("portrait_matting"), &window, &service);
  prompt->move(250, 40);
  panel->move(250, 300);
  prompt->show();
  panel->show();
  EXPECT_FALSE(panel->isShowingProgress());
  EXPECT_FALSE(prompt->failureLine()->isVisible());
  EXPECT_FALSE(prompt->downloadButton()->icon().isNull());

  prompt->downloadButton()->click();
  // Waiting for a bar above zero, and not just for a visible panel, makes sure progress has
  // arrived before the line's total is read.
  ASSERT_TRUE(QTest::qWaitFor([&] { return panel->isShowingProgress() && panel->bar()->value() > 0; }, 10000));
  EXPECT_TRUE(panel->percentLine()->text().contains(QStringLiteral(" / 0.3 MB"))) << panel->percentLine()->text().toStdString();
  testing_support::saveTestTmpShot(&window, QStringLiteral("model_download_panel"));
  panel->cancelButton()->click();
  // A cancelled run leaves no snapshot at all, which is why it shows neither as progress nor as a
  // failure.
  ASSERT_TRUE(QTest::qWaitFor([&] { return !service.snapshotOf(QStringLiteral("portrait_matting")); }, 10000));
  EXPECT_FALSE(panel->isShowingProgress());
  EXPECT_FALSE(prompt->failureLine()->isVisible());
  EXPECT_FALSE(QFileInfo::exists(downloaded(kFile)));

  // A failed run leaves the failure line on the prompt and nothing on the panel.
  server.serve(kFile, QByteArray(), ServeFault::NotFound);
  // The cancelled run left no file, so findMissing names it again and this click starts a second
  // run under the same key.
  prompt->downloadButton()->click();
  ASSERT_TRUE(QTest::qWaitFor([&] { return service.isFailed(QStringLiteral("portrait_matting")); }, 10000));
  EXPECT_TRUE(prompt->failureLine()->isVisible());
  EXPECT_FALSE(panel->isShowingProgress());
  testing_support::saveTestTmpShot(&window, QStringLiteral("model_download_prompt_failed"));

  // Once the files are there, the button reports ready instead of downloading.
  server.serve(kFile, onnxModel(QStringLiteral("double.onnx")));
  prompt->downloadButton()->click();
  // The first lookup guards the second: the optional must hold a value before its status is read.
  ASSERT_TRUE(QTest::qWaitFor([&] { return service.snapshotOf(QStringLiteral("portrait_matting")) &&
                                       service.snapshotOf(QStringLiteral("portrait_matting"))->status ==
                                           ModelDownloadStatus::Success; },
                              10000));
  // The file now exists, so findMissing answers with an empty map. A count of exactly 1 also shows
  // that the three earlier clicks did not report ready.
  prompt->downloadButton()->click();
  EXPECT_TRUE(QTest::qWaitFor([&] { return ready == 1; }, 2000));
}

TEST_F(ModelDownloadScreensTest, PanelLineShowsOneDecimalAndMegabytesOnlyWithATotal) {
  ModelDownloadTaskSnapshot s;
  // Without any progress the fraction is 0 and no byte part follows.
  EXPECT_EQ(ModelDownloadProgressPanel::progressLine(s), QStringLiteral("0.0%"));
  // One of two files done and half of the next gives (1 + 0.5) / 2 = 75%. The total of 0 bytes
  // keeps the megabytes out.
  s.progress = DownloadProgress{2, 1, 0.5, 0, 0};
  EXPECT_EQ(ModelDownloadProgressPanel::progressLine(s), QStringLiteral("75.0%"));
  // The total comes before the downloaded bytes in the initializer, but after them in the text:
  // 1048576 of 4194304 reads "1.0 / 4.0 MB".
  s.progress = DownloadProgress{1, 0, 0.25, 4 * 1048576, 1048576};
  EXPECT_EQ(ModelDownloadProgressPanel::progressLine(s), QStringLiteral("25.0%  ·  1.0 / 4.0 MB"));
}

// Runs the dialog three times, for success, failure and cancel. Each time the returned future must
// match the outcome, and the one action button must carry the text for that state.
TEST_F(ModelDownloadScreensTest, DialogDownloadsWhileOpenAndShowsTheOutcome) {
  // The title holds an invisible U+200C after the closing bracket, so it is spelled out here; a
  // literal without it would look the same and fail.
  EXPECT_EQ(ModelDownloadDialog::titleFor(QStringLiteral("穿帮修复")),
            QStringLiteral("首次使用「穿帮修复」") + QChar(0x200C) + QStringLiteral("需下载资源文件"));
  // 524288 bytes are half a megabyte, and a total of 0 is shown as "?".
  EXPECT_EQ(ModelDownloadDialog::bytesLine(DownloadProgress{1, 0, 0.1, 0, 524288}), QStringLiteral("0.5 MB / ? MB"));

  server.serve(kFile, onnxModel(QStringLiteral("double.onnx")));
  QFuture<bool> ok = showModelDownloadDialog(&window, QStringLiteral("穿帮修复"), missing(), ModelDownloader({5000, 5000}));
  QCoreApplication::processEvents();
  auto* dialog = DialogRoute::openRoutes(&window).value(0)->findChild<ModelDownloadDialog*>();
  ASSERT_TRUE(dialog);
  ASSERT_TRUE(QTest::qWaitFor([dialog] { return !dialog->inProgress(); }, 10000));
  EXPECT_TRUE(dialog->succeeded());
  EXPECT_EQ(dialog->findChild<QLabel*>(QStringLiteral("modelDownloadResult"))->text(), QStringLiteral("所需资源文件下载完成！"));
  testing_support::saveTestTmpShot(&window, QStringLiteral("model_download_dialog_done"));
  ASSERT_EQ(dialog->actionButton()->text(), QStringLiteral("确定"));
  dialog->actionButton()->click();
  ASSERT_TRUE(waitFor(ok));
  EXPECT_TRUE(ok.result());

  // The first run left the file on disk; it is removed so that the failing run starts without it.
  QFile::remove(downloaded(kFile));
  server.serve(kFile, QByteArray(), ServeFault::NotFound);
  QFuture<bool> failed = showModelDownloadDialog(&window, QStringLiteral("穿帮修复"), missing(), ModelDownloader({5000, 5000}));
  QCoreApplication::processEvents();
  dialog = DialogRoute::openRoutes(&window).value(0)->findChild<ModelDownloadDialog*>();
  ASSERT_TRUE(dialog);
  ASSERT_TRUE(QTest::qWaitFor([dialog] { return !dialog->inProgress(); }, 10000));
  EXPECT_FALSE(dialog->succeeded());
  // The failed request in the user's words, as every request failure is told.
  EXPECT_EQ(dialog->errorText(), QStringLiteral("请求未成功\n请重试，若仍失败请联系客服"));
  EXPECT_EQ(dialog->findChild<QLabel*>(QStringLiteral("modelDownloadError"))->text(), dialog->errorText());
  testing_support::saveTestTmpShot(&window, QStringLiteral("model_download_dialog_failed"));
  ASSERT_EQ(dialog->actionButton()->text(), QStringLiteral("关闭"));
  dialog->actionButton()->click();
  ASSERT_TRUE(waitFor(failed));
  EXPECT_FALSE(failed.result());

  // Cancelling answers false even when the transfer would have succeeded.
  server.serve(kFile, QByteArray(300 * 1024, 'm'), ServeFault::Drip);
  QFuture<bool> cancelled = showModelDownloadDialog(&window, QStringLiteral("穿帮修复"), missing(), ModelDownloader({5000, 5000}));
  QCoreApplication::processEvents();
  dialog = DialogRoute::openRoutes(&window).value(0)->findChild<ModelDownloadDialog*>();
  ASSERT_TRUE(dialog);
  // Waits until the detail line shows bytes, so that the click below cancels a transfer that is
  // under way.
  ASSERT_TRUE(QTest::qWaitFor([dialog] { return dialog->detailLine()->text().contains(QStringLiteral(" MB / ")); }, 10000));
  testing_support::saveTestTmpShot(&window, QStringLiteral("model_download_dialog_running"));
  ASSERT_EQ(dialog->actionButton()->text(), QStringLiteral("取消"));
  dialog->actionButton()->click();
  ASSERT_TRUE(waitFor(cancelled));
  EXPECT_FALSE(cancelled.result());
}

}  // namespace
}  // namespace zv
