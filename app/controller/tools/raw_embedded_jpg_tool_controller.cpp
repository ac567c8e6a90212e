/*
 * Scans a folder for RAW files and writes the JPEG obtained from each into one output subfolder.
 * runBatch checks the folders and starts the scan, startRun sets up the shared Run and its
 * workers, and workerStep takes one file after another until the list ends or a cancel is seen.
 * The workers are chains of continuations on the controller's thread, not threads, so counters and
 * Run need no lock. The last worker to stop calls finishRun, which reports and finishes the future
 * given out by runBatch.
 */
#include "controller/tools/raw_embedded_jpg_tool_controller.h"

#include <QMap>

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonObject>
#include <QPromise>
#include <QSet>

#include <algorithm>

#include "controller/tools/tool_run_events.h"
#include "service/errors/error_format.h"
#include "utils/import_path_filter.h"
#include "utils/safe_directory_walk.h"

namespace zv {

namespace {
const QString kRawModule = QStringLiteral("raw_embedded_jpg");
const QString kRawOutputFolder = QStringLiteral("已提取JPG");
}  // namespace

// The state of one run, kept alive by the shared pointer in each pending continuation.
struct RawEmbeddedJpgToolController::Run {
  QStringList paths;
  // Parallel to `paths`: the output name for index i belongs to the source at index i.
  QStringList names;
  QString folder;
  // The next index not yet claimed by a worker.
  int next = 0;
  int activeWorkers = 0;
  QElapsedTimer stopwatch;
  std::shared_ptr<QPromise<void>> done;
  // By place in the list: workers end out of order.
  QMap<int, ToolFileFailure> failures;
};

RawEmbeddedJpgToolController::RawEmbeddedJpgToolController(Extract extract, Scan scan, ToolRunHooks hooks,
                                                           QObject* parent)
    : QObject(parent), extract_(std::move(extract)), scan_(std::move(scan)), hooks_(std::move(hooks)) {}

void RawEmbeddedJpgToolController::setRawSourceDirectory(const QString& folder) {
  if (folder.isEmpty()) return;
  rawDir = folder;
  // The first source folder doubles as the output folder; an output folder already chosen is kept.
  if (!outputDir || outputDir->isEmpty()) outputDir = folder;
  emit changed();
}

void RawEmbeddedJpgToolController::setOutputDirectory(const QString& folder) {
  if (folder.isEmpty()) return;
  outputDir = folder;
  emit changed();
}

// Only raises the flag. Extractions already started still end, are written and are counted; each
// worker stops before taking another file. A call while the scan is still going has no effect.
void RawEmbeddedJpgToolController::requestCancel() {
  if (!running) return;
  cancelRequested = true;
  statusText = QStringLiteral("正在取消…");
  emit changed();
}

QStringList RawEmbeddedJpgToolController::collectRawPaths(const QString& folder) {
  QStringList out;
  if (!QFileInfo(folder).isDir()) return out;
  const QStringList& raw = kCameraRawExtensions();
  safeDirectoryWalk(folder, [&](const WalkEntry& e) {
    if (e.kind == WalkEntry::Kind::File && raw.contains(lowerExtension(e.path))) {
      out << e.path;
    }
    return true;
  });
  // A fixed order keeps the numbered names from flatJpgFileNames the same for the same set of
  // files.
  std::sort(out.begin(), out.end(), [](const QString& a, const QString& b) { return QString::compare(a, b) < 0; });
  return out;
}

QStringList RawEmbeddedJpgToolController::flatJpgFileNames(const QStringList& paths) {
  QStringList names;
  QSet<QString> taken;
  for (const QString& path : paths) {
    // Only the last extension is removed: "a.b.cr2" gives "a.b".
    const QString base = QFileInfo(path).completeBaseName();
    QString name = base + QStringLiteral(".jpg");
    for (int n = 2; taken.contains(name.toLower()); ++n) name = base + QStringLiteral("_%1.jpg").arg(n);
    taken.insert(name.toLower());
    names << name;
  }
  return names;
}

QFuture<void> RawEmbeddedJpgToolController::runBatch() {
  auto done = std::make_shared<QPromise<void>>();
  done->start();
  QFuture<void> future = done->future();
  const auto refuse = [&](const QString& title) {
    if (hooks_.notify) hooks_.notify({InfoBarNotice::Severity::Error, title, {}});
    done->finish();
    return future;
  };
  if (busy()) {
    done->finish();
    return future;
  }
  if (!rawDir || rawDir->isEmpty()) return refuse(QStringLiteral("请选择 RAW 所在文件夹"));
  if (!outputDir || outputDir->isEmpty()) return refuse(QStringLiteral("请选择 JPG 保存文件夹"));
  if (!QFileInfo(*rawDir).isDir()) return refuse(QStringLiteral("RAW 文件夹不存在"));
  if (!QFileInfo(*outputDir).isDir()) return refuse(QStringLiteral("输出文件夹不存在"));
  // Covers the time before `running` is set; startRun takes over once the scan has delivered
  // paths.
  scanning_ = true;
  scan_(*rawDir).then(this, [this, done](QFuture<QStringList> f) {
    scanning_ = false;
    QStringList paths;
    try {
      paths = f.result();
    } catch (...) {
      // A failed scan ends with the same message as a folder without RAW files.
      paths.clear();
    }
    if (paths.isEmpty()) {
      if (hooks_.notify) hooks_.notify({InfoBarNotice::Severity::Error, QStringLiteral("所选文件夹内未发现 RAW 文件"), {}});
      done->finish();
      return;
    }
    startRun(paths, done);
  });
  return future;
}

void RawEmbeddedJpgToolController::startRun(const QStringList& paths, std::shared_ptr<QPromise<void>> done) {
  running = true;
  cancelRequested = false;
  totalCount = int(paths.size());
  processedCount = successCount = failCount = 0;
  progressPercent = 0;
  statusText = QStringLiteral("准备提取…");
  emit changed();
  auto run = std::make_shared<Run>();
  run->stopwatch.start();
  run->done = std::move(done);
  trackToolRunStart(hooks_, QStringLiteral("raw_embedded_jpg_task_start"), kRawModule, totalCount);
  run->folder = QDir(*outputDir).filePath(kRawOutputFolder);
  QDir().mkpath(run->folder);
  run->paths = paths;
  // All names are settled before any worker starts, so they don't depend on the order in which
  // extractions end.
  run->names = flatJpgFileNames(paths);
  // The full count is set before the first step, so a worker that stops early can't bring it to
  // zero while others have yet to start. With 2 files there are at most two workers.
  run->activeWorkers = std::min(kWorkers, totalCount);
  // The bound is copied because workerStep may lower activeWorkers during the loop.
  for (int w = 0, n = run->activeWorkers; w < n; ++w) workerStep(run);
}

void RawEmbeddedJpgToolController::workerStep(std::shared_ptr<Run> run) {
  if (cancelRequested || run->next >= totalCount) {
    // Each worker signs off once, and the one that reaches zero ends the run. Until then another
    // worker may still be writing its file.
    if (--run->activeWorkers == 0) finishRun(run);
    return;
  }
  // Claimed before the asynchronous call, so no two workers get the same file.
  const int index = run->next++;
  const QString path = run->paths.at(index);
  statusText = QStringLiteral("正在处理：") + QFileInfo(path).fileName();
  emit changed();
  QFuture<QByteArray> call;
  try {
    // A throw from the call itself is turned into a failed future and counted like any other
    // failure.
    call = extract_(path);
  } catch (...) {
    call = toolFailedFuture<QByteArray>(std::current_exception());
  }
  call.then(this, [this, run, index, path](QFuture<QByteArray> f) {
    try {
      const QByteArray jpeg = f.result();
      QFile out(QDir(run->folder).filePath(run->names.at(index)));
      // A short write and a failed flush count as failures too, since a full disk may show only
      // when the buffer is written out. An existing file of the same name is replaced.
      if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate) || out.write(jpeg) != jpeg.size() || !out.flush()) {
        throw std::runtime_error(QStringLiteral("无法写入 %1: %2").arg(out.fileName(), out.errorString()).toStdString());
      }
      ++successCount;
    } catch (...) {
      ++failCount;
      const QString error = formatUserFailure(QStringLiteral("处理失败"), std::current_exception());
      qDebug().noquote() << QStringLiteral("raw embedded jpg %1 %2").arg(path, error);
      // Keyed by index, so the failures come out in list order even when file 7 ends before file
      // 3.
      run->failures.insert(index, toolFileFailure(path, error));
    }
    ++processedCount;
    progressPercent = double(processedCount) / double(totalCount) * 100.0;
    statusText = QStringLiteral("已完成 %1 / %2").arg(processedCount).arg(totalCount);
    emit changed();
    // The same worker goes on with the next file, after a failure as well.
    workerStep(run);
  });
}

void RawEmbeddedJpgToolController::finishRun(std::shared_ptr<Run> run) {
  running = false;
  // Copied before the flag is cleared, as the report below still depends on it.
  const bool cancelled = cancelRequested;
  cancelRequested = false;
  statusText = cancelled ? QStringLiteral("已取消") : QStringLiteral("已完成");
  emit changed();
  QJsonObject counts = toolRunCounts(totalCount, successCount, failCount);
  counts.insert(QStringLiteral("cancelled"), cancelled);
  trackToolRunFinish(hooks_, QStringLiteral("raw_embedded_jpg_task_finish"), kRawModule, run->stopwatch.elapsed(),
                     cancelled ? 0 : 1, counts);
  if (cancelled) {
    if (hooks_.notify) {
      // With 10 files, of which 5 succeeded and 1 failed before the stop, the remainder shown is
      // 4.
      hooks_.notify({InfoBarNotice::Severity::Warning, QStringLiteral("已取消"),
                     QStringLiteral("成功 %1，失败 %2，未处理 %3")
                         .arg(successCount)
                         .arg(failCount)
                         .arg(totalCount - processedCount)});
    }
  } else {
    notifyToolRunSummary(hooks_, successCount, failCount, run->failures.values(),
                         {InfoBarNotice::Severity::Success, {}, QStringLiteral("完成：成功 %1 个").arg(successCount)});
  }
  // Happens after a cancel as well, since files written before it are kept.
  if (hooks_.openFolder) hooks_.openFolder(run->folder);
  // Comes last, so the future ends only after the report and the opening of the folder.
  run->done->finish();
}

}  // namespace zv
