/*
 * Runs the photo list through the injected compress function, one call at a time, and shows the
 * state through public fields followed by changed(). runBatch validates the settings and resets
 * the counters, then processNext starts one photo; its continuation records the outcome and calls
 * processNext for the following one. When the list is used up, finishRun reports the totals and
 * opens the folder. One shared promise travels along this chain and is finished last, so the
 * returned future covers the whole run. A photo that fails is recorded and does not stop the rest.
 */
#include "controller/tools/batch_compress_tool_controller.h"

#include <QDebug>
#include <QFileInfo>
#include <QPromise>

#include "controller/tools/tool_run_events.h"
#include "service/errors/error_format.h"

namespace zv {

namespace {
const QString kCompressModule = QStringLiteral("batch_compress");
}

BatchCompressToolController::BatchCompressToolController(Compress compress, ToolRunHooks hooks, QObject* parent)
    : QObject(parent), compress_(std::move(compress)), hooks_(std::move(hooks)) {}

void BatchCompressToolController::setCompressMode(int mode) {
  // An unknown mode or an unchanged one is ignored without a signal.
  if ((mode != 0 && mode != 1) || mode == compressMode) return;
  compressMode = mode;
  emit changed();
}

void BatchCompressToolController::setTargetSizeUnit(int unit) {
  if ((unit != 0 && unit != 1) || unit == targetSizeUnit) return;
  targetSizeUnit = unit;
  emit changed();
}

void BatchCompressToolController::setQuality(int q) {
  quality = std::clamp(q, 1, 100);
  emit changed();
}

void BatchCompressToolController::setOutputDir(const QString& path) {
  outputDir = path;
  emit changed();
}

void BatchCompressToolController::addFiles(const QStringList& files) {
  photos << toolTakePhotoFilesTelling(hooks_, files);
  emit changed();
}

void BatchCompressToolController::removeAt(int index) {
  if (index < 0 || index >= photos.size()) return;
  photos.removeAt(index);
  emit changed();
}

std::optional<qint64> BatchCompressToolController::parseOptionalPositive(const QString& text) {
  return toolParseOptionalPositive(text);
}

void BatchCompressToolController::fail(const QString& title) {
  if (hooks_.notify) hooks_.notify({InfoBarNotice::Severity::Error, title, {}});
}

// Turns the two text boxes into numbers for the engine. On success exactly one of maxLongEdge and
// targetSizeKb is above zero, the one of the chosen mode. On a refusal the fields may already be
// partly rewritten.
bool BatchCompressToolController::validateAndSyncFields() {
  const auto edge = parseOptionalPositive(longEdgeText);
  // Only the box of the active mode can refuse the run; bad text in the other one is ignored. An
  // empty box is no value rather than -1, and is caught further down as 0.
  if (compressMode == 0 && edge == -1) {
    fail(QStringLiteral("最大边必须大于 0"));
    return false;
  }
  const auto target = parseOptionalPositive(targetSizeText);
  if (compressMode == 1 && target == -1) {
    fail(QStringLiteral("目标体积必须大于 0"));
    return false;
  }
  if (compressMode == 1) {
    maxLongEdge = 0;
    const qint64 factor = targetSizeUnit == 1 ? 1024 : 1;
    const qint64 value = target.value_or(0);
    // The value is compared with the cap before it is multiplied, so a huge entry can't overflow.
    // 2 with unit M gives 2048; 5000 with unit M gives 5120000, which is cut to 1048576.
    targetSizeKb = value > kMaxTargetKb ? kMaxTargetKb : std::clamp<qint64>(value * factor, 0, kMaxTargetKb);
    if (targetSizeKb < 1) {
      fail(QStringLiteral("按体积模式下，需要填写目标体积"));
      return false;
    }
  } else {
    // An empty box becomes 0 and is refused below; 40000 is cut to 32000.
    maxLongEdge = quint32(std::clamp<qint64>(edge.value_or(0), 0, kMaxLongEdge));
    if (maxLongEdge == 0) {
      fail(QStringLiteral("按尺寸模式下，长边需要填写"));
      return false;
    }
    targetSizeKb = 0;
  }
  // `quality` is a public field and can be written past its setter. The range also has to hold for
  // the later cast to quint8.
  quality = std::clamp(quality, 1, 100);
  return true;
}

QFuture<void> BatchCompressToolController::runBatch() {
  auto done = std::make_shared<QPromise<void>>();
  done->start();
  QFuture<void> future = done->future();
  const auto stop = [&done] { done->finish(); };
  // `running` is tested first, because validation rewrites maxLongEdge, which a run in progress
  // reads for each photo. Every refusal returns a future that is already finished.
  if (running || !validateAndSyncFields()) {
    stop();
    return future;
  }
  if (photos.isEmpty()) {
    fail(QStringLiteral("请先添加 JPG / PNG 图片"));
    stop();
    return future;
  }
  if (!outputDir || outputDir->isEmpty()) {
    fail(QStringLiteral("请选择输出目录"));
    stop();
    return future;
  }
  if (!QFileInfo(*outputDir).isDir()) {
    fail(QStringLiteral("输出目录不存在"));
    stop();
    return future;
  }
  running = true;
  successCount = failCount = 0;
  lastError.reset();
  failures.clear();
  currentNumber = 0;
  progressPercent = 0;
  currentFileName.clear();
  statusText = QStringLiteral("准备开始...");
  emit changed();
  stopwatch_.start();
  trackToolRunStart(hooks_, QStringLiteral("batch_compress_task_start"), kCompressModule, int(photos.size()));
  // The engine takes bytes: 2048 KB becomes 2097152. In long-edge mode this is 0, which also turns
  // off the target check in processNext.
  processNext(0, quint64(targetSizeKb) * 1024, done);
  return future;
}

void BatchCompressToolController::processNext(int i, quint64 targetBytes, std::shared_ptr<QPromise<void>> done) {
  if (i >= photos.size()) return finishRun(std::move(done));
  const QString path = photos.at(i);
  const QString name = toolFileNameOf(path);
  currentNumber = i + 1;
  currentFileName = name;
  statusText = QStringLiteral("正在处理：") + name;
  emit changed();
  // Everything it needs is captured by value, as it runs after processNext has returned. The
  // captured promise keeps the run's future open between photos.
  const auto settle = [this, i, name, targetBytes, done, path](QFuture<BatchCompressResult> f) {
    bool ok = false;
    try {
      const BatchCompressResult r = f.result();
      ok = r.success;
      // A photo that stays above the target size still counts as a success; the miss is only
      // logged.
      if (ok && targetBytes > 0 && !r.targetReached) {
        qDebug().noquote() << QStringLiteral("未达目标体积: %1 -> %2 %3")
                                  .arg(path, QString::fromStdString(r.outputPath.value_or(std::string())))
                                  .arg(r.outputBytes);
      }
      // The engine words it; a system cause in it is put in Chinese.
      if (!ok) lastError = formatUserErrorText(QString::fromStdString(r.error));
    } catch (...) {
      lastError = formatUserFailure(QStringLiteral("处理失败"), std::current_exception());
      qDebug().noquote() << QStringLiteral("compress ") + *lastError;
    }
    if (!ok) failures << toolFileFailure(path, lastError.value_or(QString()));
    if (ok) {
      ++successCount;
    } else {
      ++failCount;
    }
    statusText = QStringLiteral("第 %1 张完成：%2（%3）").arg(i + 1).arg(name, ok ? QStringLiteral("成功") : QStringLiteral("失败"));
    // The third of 8 photos gives 37.5.
    progressPercent = double(i + 1) / double(photos.size()) * 100.0;
    emit changed();
    processNext(i + 1, targetBytes, done);
  };
  QFuture<BatchCompressResult> call;
  try {
    // A throw from the call itself becomes a failed future, so it passes through `settle` like any
    // other failure and the chain goes on.
    call = compress_(path, *outputDir, maxLongEdge, quint8(quality), targetBytes);
  } catch (...) {
    call = toolFailedFuture<BatchCompressResult>(std::current_exception());
  }
  // With `this` as context the continuation runs on the controller's thread, so the fields need no
  // lock.
  call.then(this, settle);
}

void BatchCompressToolController::finishRun(std::shared_ptr<QPromise<void>> done) {
  running = false;
  currentFileName.clear();
  emit changed();
  trackToolRunFinish(hooks_, QStringLiteral("batch_compress_task_finish"), kCompressModule, stopwatch_.elapsed(), 1,
                     toolRunCounts(int(photos.size()), successCount, failCount));
  notifyToolRunSummary(hooks_, successCount, failCount, failures,
                       {InfoBarNotice::Severity::Success, {}, QStringLiteral("完成：成功 %1 张").arg(successCount)});
  // The folder is tested again because it may have been removed during the run. It is opened only
  // when at least one photo succeeded.
  if (successCount > 0 && outputDir && QFileInfo(*outputDir).isDir() && hooks_.openFolder) hooks_.openFolder(*outputDir);
  done->finish();
}

}  // namespace zv
