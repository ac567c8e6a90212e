/*
 * Runs a portrait retouch export from the job to the user's notice, and can turn the result into a
 * pick project. The shared core flow plans the outputs, renders the photos one after another and
 * reports progress, failures and tracking. Two wrappers build on its boolean result: one opens the
 * output folder, the other creates a project from it and prepares thumbnails. The coroutines hold
 * the core by shared pointer, so it outlives each wait, and `open` is tested before the pick page
 * is opened.
 */
#include "controller/portrait_retouch/pr_export_naming.h"
#include "controller/portrait_retouch/pr_export_texts.h"
#include "service/errors/error_format.h"
#include "service/export/running_exports.h"
#include "controller/portrait_retouch/pr_pick_project_hand_over.h"
#include "controller/portrait_retouch/pr_retouch_flows_core.h"
#include "data/portrait_retouch/pr_retouch_events.h"
#include "data/portrait_retouch/xmp_util.h"
#include "data/portrait_retouch/pr_export_progress_event.h"
#include "utils/data_errors.h"
#include "utils/event_bus.h"
#include "utils/exception_text.h"

#include <QDebug>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QJsonObject>
#include <QPromise>
#include <QTimer>

#include <optional>

namespace zv {

namespace {

void emitProgress(double progress, const QString& message, bool running) {
  bus().emitEvent(QString::fromLatin1(events::kPrExportProgress),
                  prEventPayload(PrExportProgressEvent{progress, message, running}));
}

// The timer's callback owns the promise and so keeps it alive until it fires; a QPromise destroyed
// unfinished would cancel its future. Negative delays count as 0.
QFuture<void> delayMs(int ms) {
  auto promise = std::make_shared<QPromise<void>>();
  promise->start();
  QTimer::singleShot(std::max(0, ms), QCoreApplication::instance(), [promise] { promise->finish(); });
  return promise->future();
}

const QString kTaskFinish = QStringLiteral("portrait_retouch_task_finish");

// True means the loop reached its end, even if some photos failed; a cancel or an error of the
// whole run gives false. Errors thrown inside the outer try become a notice and a tracking record
// and are not passed to the caller.
AsyncTask<bool> runExport(std::shared_ptr<PrRetouchFlows::Core> core, PrExportJob job) {
  core->setExporting(true);
  emitProgress(0, QStringLiteral("准备开始..."), true);
  QElapsedTimer timer;
  timer.start();
  core->track(QStringLiteral("portrait_retouch_task_start"), {});
  const int n = int(job.photos.size());
  // Quitting stops the run after the photo being written, as its cancel does.
  auto stopForQuit = std::make_shared<bool>(false);
  // `job` is a parameter held in the coroutine's frame, so the reference stays valid across each
  // co_await. The job's own callback may be unset.
  const auto cancelled = [&job, stopForQuit] { return *stopForQuit || (job.isCancelled && job.isCancelled()); };
  const RunningExportScope running(QStringLiteral("人像初修导出"), n, [stopForQuit] { *stopForQuit = true; });
  if (cancelled()) {
    core->setExporting(false);
    co_return false;
  }

  int done = 0;
  int failed = 0;
  QList<PrExportFailure> failures;
  QList<PrExportFailure> overBudget;  // written, above the memory budget
  std::exception_ptr runFailure;
  try {
    co_await prPrepareExportMemory(core);
    if (!QDir().mkpath(job.outputFolder)) {
      throw FileSystemError(QStringLiteral("无法创建文件夹: ") + job.outputFolder);
    }
    QStringList inputs;
    for (const PrPhotoRef& p : job.photos) inputs.append(p.path);
    // targets[i] belongs to job.photos[i], as the plan has one entry per input in the same order.
    const QList<PrExportTarget> targets = planPrExportTargets(job.outputFolder, inputs, job.protectedPaths);

    for (int i = 0; i < n; ++i) {
      // Cancelling is looked at between photos only, so a render that has begun is awaited to its
      // end.
      if (cancelled()) break;
      const PrPhotoRef photo = job.photos[i];
      emitProgress(double(i) / n, QStringLiteral("正在处理: (%1/%2)").arg(i + 1).arg(n), true);
      std::exception_ptr photoFailure;
      // An error in here costs one photo and the loop goes on; errors outside it, such as a folder
      // that cannot be created, end the whole run.
      try {
        // A refused target takes the same path as a failed render, so it is counted and listed
        // with its reason.
        if (targets[i].refused) {
          throw StateError(QStringLiteral("输出文件与原图相同，未覆盖: ") + targets[i].outputPath);
        }
        const PrAdjustState state = co_await core->services.sidecars->load(core->projectPath, photo.id);
        const QString memoryNote = co_await prRenderToFile(core->services, photo.path, targets[i].outputPath, state,
                                                           job.quality, job.maxSize);
        // A memory note is no failure: the photo still counts as done, but the closing notice
        // becomes a warning.
        if (!memoryNote.isEmpty()) overBudget << PrExportFailure{QFileInfo(photo.path).fileName(), memoryNote};
      } catch (...) {
        photoFailure = std::current_exception();
      }
      running.progress(i + 1);
      if (photoFailure) {
        ++failed;
        failures << PrExportFailure{QFileInfo(photo.path).fileName(), formatUserError(photoFailure)};
        qDebug().noquote() << QStringLiteral("处理照片失败: ") + photo.path + QStringLiteral(", 错误: ") +
                                  exceptionText(photoFailure);
      } else {
        ++done;
      }
    }

    // With 10 photos, 3 done and 1 failed, the bar stops at 0.4 and the text tells of 3 written
    // and 6 not exported.
    if (cancelled()) {
      emitProgress(n > 0 ? double(done + failed) / n : 0, QStringLiteral("已取消"), false);
      core->setExporting(false);
      // The photo being written when the cancel came is finished and kept.
      core->notify(PrNoticeLevel::info, QStringLiteral("已取消"), prExportCancelledText(done, n - done - failed),
                   prExportResultSlot());
      co_return false;
    }
    core->setExporting(false);
    emitProgress(1, QStringLiteral("处理完成"), false);
    if (failed == 0 && overBudget.isEmpty()) {
      core->notify(PrNoticeLevel::success, QStringLiteral("成功"),
                   QStringLiteral("已完成：成功处理 %1 张照片").arg(done), prExportResultSlot());
    } else {
      QStringList lines;
      if (failed == 0) {
        lines << QStringLiteral("已完成：成功处理 %1 张照片").arg(done);
      } else {
        lines << QStringLiteral("已完成：成功 %1 张，失败 %2 张").arg(done).arg(failed) << prExportFailuresText(failures);
      }
      if (!overBudget.isEmpty()) lines << prExportOverBudgetText(overBudget);
      PrNotice outcome{PrNoticeLevel::warning, QStringLiteral("完成"), lines.join(QLatin1Char('\n')),
                       prExportResultSlot()};
      outcome.stays = true;
      core->notify(outcome);
    }
    TrackOptions finish;
    finish.result = 1;
    finish.durationMs = timer.elapsed();
    finish.eventProps = QJsonObject{{QStringLiteral("input_count"), n}, {QStringLiteral("output_count"), done}};
    core->track(kTaskFinish, finish);
    co_return true;
  } catch (...) {
    runFailure = std::current_exception();
  }

  // Reached only through the catch above, since the other ways out of the try return.
  TrackOptions finish;
  finish.result = 0;
  finish.durationMs = timer.elapsed();
  finish.errorMsg = exceptionText(runFailure).left(200);
  core->track(kTaskFinish, finish);
  if (core->open) {
    core->notify(PrNoticeLevel::error, QStringLiteral("错误"), formatUserError(QStringLiteral("失败: "), runFailure),
                 prExportResultSlot());
    core->setExporting(false);
  }
  emitProgress(0, QStringLiteral("处理失败"), false);
  co_return false;
}

// The folder is copied first because the job is moved into the run. It is opened after partly
// failed runs too, as those also return true.
AsyncTask<bool> runLocalExport(std::shared_ptr<PrRetouchFlows::Core> core, PrExportJob job) {
  const QString folder = job.outputFolder;
  const bool ok = co_await runExport(core, std::move(job));
  if (ok && !folder.isEmpty() && core->services.openFolder) core->services.openFolder(folder);
  co_return ok;
}

AsyncTask<void> runExportToPickProject(std::shared_ptr<PrRetouchFlows::Core> core, PrExportJob job, QString name) {
  const QString folder = job.outputFolder;
  // The files the run writes, whose pick thumbnails the project is given.
  QStringList written;
  {
    // Output paths depend only on the folder and the order of the inputs, so this plan names the
    // same paths as the run's own. It has to be made before the job is moved away.
    QStringList inputs;
    for (const PrPhotoRef& p : job.photos) inputs.append(p.path);
    for (const PrExportTarget& t : planPrExportTargets(folder, inputs, job.protectedPaths))
      if (!t.refused) written << t.outputPath;
  }
  const bool ok = co_await runExport(core, std::move(job));
  if (!ok) co_return;
  std::exception_ptr failure;
  PrPickProjectHandOver* pick = core->services.pickProjects;
  // Stays empty until the project exists. An error after that, while its page is opened, leaves
  // the id set, and the thumbnails are still made.
  std::optional<qint64> projectId;
  try {
    if (!pick) throw StateError(QStringLiteral("选片项目功能暂不可用，照片已导出到: ") + folder);
    projectId = co_await pick->createFromFolder(name, folder);
    if (core->open) {
      co_await delayMs(core->services.pickPageDelayMs);
      // The core may have been closed during the delay, so it is tested again before the page
      // changes.
      if (core->open) pick->openPickPage(*projectId);
    }
  } catch (...) {
    failure = std::current_exception();
  }
  if (failure && core->open) {
    core->notify(PrNoticeLevel::error, QStringLiteral("创建选片项目失败"), formatUserError(failure));
  }
  if (!projectId) co_return;
  // Thumbnails the pick server would otherwise make as guests ask; the
  // project is whole without them.
  try {
    co_await pick->makePickThumbs(*projectId, written);
  } catch (...) {
    qWarning().noquote() << QStringLiteral("[选片] 缩略图未能预先生成，将由选片服务按需生成: ") +
                                exceptionText(std::current_exception());
  }
}

}  // namespace

// The bare run: unlike startExport, it does not open the output folder.
QFuture<bool> PrRetouchFlows::doExport(PrExportJob job) { return runExport(core_, std::move(job)); }

QFuture<bool> PrRetouchFlows::startExport(PrExportJob job) { return runLocalExport(core_, std::move(job)); }

QFuture<void> PrRetouchFlows::startExportToPickProject(PrExportJob job, QString name) {
  return runExportToPickProject(core_, std::move(job), std::move(name));
}

}  // namespace zv
