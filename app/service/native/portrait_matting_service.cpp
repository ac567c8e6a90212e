/*
 * Loads and warms up the matting model at most once at a time for the whole process, and forwards
 * preview, export and release requests to the free engine operations with the class's fixed
 * quality, size and dpi. Loading and warming share one guard, and warming first waits for the
 * load. The forwarding methods do not load the model themselves, so a caller that needs it ready
 * awaits ensureModelLoaded or warmupEngine first. Releasing clears the marks so that the next
 * request loads again. The last methods sort batch failures into memory shortage and others and
 * word the summary.
 */
#include "portrait_matting_service.h"

#include <functional>

#include "engine_errors.h"
#include "service/errors/ai_engine_error.h"
#include "service/model/async_task.h"
#include "service/model/feature_model_check.h"
#include "service/model/model_paths.h"
#include "system_operations.h"

// Static, so every instance sees the same load and warm-up state. No lock guards these four, so
// they belong to one thread.
bool PortraitMattingService::modelLoaded_ = false;
std::optional<QFuture<void>> PortraitMattingService::pendingModelLoad_;
bool PortraitMattingService::warmedUp_ = false;
std::optional<QFuture<void>> PortraitMattingService::pendingWarmup_;

namespace {

constexpr const char* kInsufficientMemoryCode = "PORTRAIT_MATTING_INSUFFICIENT_MEMORY";

// One shared run of `start` guarded by `done` and `pending`: a finished
// success is kept, a running one shared, a failure cleared for the next call.
QFuture<void> sharedOnce(bool& done, std::optional<QFuture<void>>& pending, const std::function<QFuture<void>()>& start) {
  // The finished mark is looked at first, then a run in progress; only when neither is there does
  // a new run begin.
  if (done) return QtFuture::makeReadyFuture();
  if (pending) return *pending;
  // Captures nothing on purpose: a coroutine lambda's captures live in the lambda object, which is
  // gone once this function returns, while parameters are kept in the coroutine itself. The two
  // pointers must therefore point at storage that outlasts the run, as the static members do.
  auto settle = [](QFuture<void> run, bool* done, std::optional<QFuture<void>>* pending) -> zv::AsyncTask<void> {
    try {
      co_await run;
    } catch (...) {
      // Cleared before rethrowing, so a caller that reacts to the failure by trying again starts a
      // new run instead of receiving the failed one.
      pending->reset();
      throw;
    }
    pending->reset();
    *done = true;
  };
  QFuture<void> tracked = settle(start(), &done, &pending);
  // A run that has already ended has also done its reset by now. Storing it here would undo that,
  // and after an immediate failure every later call would get the same failed future back.
  if (!tracked.isFinished()) pending = tracked;
  return tracked;
}

// The file name is used twice: to find the path on disk, and again as the last argument of the
// load. If the path cannot be resolved, the load is not attempted.
zv::AsyncTask<void> resolveAndLoadMatting() {
  const QString file = QString::fromLatin1(PortraitMattingService::kModelFile);
  const QString path = co_await zv::ModelPaths::resolveModelFile(file);
  co_await loadModel(QString::fromLatin1(PortraitMattingService::kModelId), path, file);
}

// Strictly one after the other: load, warm up, then trim memory. A failure in the trim also fails
// the whole warm-up, so the next warmupEngine repeats it, though the load keeps its own mark and
// is not run again.
zv::AsyncTask<void> warmAfter(QFuture<void> load) {
  co_await load;
  QFuture<void> warm = warmupPortraitMatting();
  co_await warm;
  QFuture<void> trim = trimMemory();
  co_await trim;
}

// The marks change on the application's thread, where the coroutine resumes.
zv::AsyncTask<QString> releaseThenForget(QFuture<QString> release, const std::function<void()> forget) {
  // A failed release throws here, so forget() is not reached and the marks still say the model is
  // loaded.
  const QString text = co_await release;
  forget();
  co_return text;
}

}  // namespace

// The zv:: prefix is needed, since the bare name would find this method itself.
QFuture<zv::ModelCheckResult> PortraitMattingService::checkPortraitMattingModels(zv::ModelEngine& engine) {
  return zv::checkPortraitMattingModels(engine);
}

QFuture<void> PortraitMattingService::loadModelInternal() { return resolveAndLoadMatting(); }

// Goes through ensureModelLoaded rather than loading directly, so a load already under way is
// joined, not doubled.
QFuture<void> PortraitMattingService::warmupInternal() { return warmAfter(ensureModelLoaded()); }

// Capturing this is enough because sharedOnce calls the lambda before it returns and does not keep
// it.
QFuture<void> PortraitMattingService::ensureModelLoaded() {
  return sharedOnce(modelLoaded_, pendingModelLoad_, [this] { return loadModelInternal(); });
}

QFuture<void> PortraitMattingService::warmupEngine() {
  return sharedOnce(warmedUp_, pendingWarmup_, [this] { return warmupInternal(); });
}

// The empty background leaves all colours and geometry absent. The leading :: picks the free
// operation over this method of the same name, here and in the methods below.
QFuture<QByteArray> PortraitMattingService::portraitMattingPreview(const QString& imagePath, double edgeAdjust) {
  return ::portraitMattingPreview(imagePath, kQuality, kPreviewMaxSide, MattingBackgroundArgs{}, edgeAdjust);
}

QFuture<QByteArray> PortraitMattingService::portraitMattingCompositePreviewFromRgba(
    const QByteArray& rgba, quint32 width, quint32 height, const MattingBackgroundArgs& background,
    const MattingSubjectArgs& subject) {
  return ::portraitMattingCompositePreviewFromRgba(rgba, width, height, background, subject);
}

// The background moves ahead of the edge adjustment in the forwarded call, so the two parameter
// lists do not line up.
QFuture<QString> PortraitMattingService::portraitMattingImage(const QString& inputPath, const QString& outputPath,
                                                              double edgeAdjust, const MattingSubjectArgs& subject,
                                                              const MattingCropArgs& crop,
                                                              const MattingBackgroundArgs& background) {
  return ::portraitMattingImage(inputPath, outputPath, kQuality, background, edgeAdjust, subject, crop);
}

QFuture<QByteArray> PortraitMattingService::portraitMattingRenderIdPhotoTileJpegFromRgba(
    const QByteArray& rgba, quint32 width, quint32 height, const MattingSubjectArgs& subject,
    const MattingCropArgs& crop, const MattingBackgroundArgs& background, quint32 targetWidth, quint32 targetHeight) {
  return ::portraitMattingRenderIdPhotoTileJpegFromRgba(rgba, width, height, kQuality, subject, crop, background,
                                                        targetWidth, targetHeight, kDpi);
}

QFuture<QString> PortraitMattingService::portraitMattingLayoutExport(const QString& inputPath,
                                                                     const QString& outputPath, double edgeAdjust,
                                                                     const MattingSubjectArgs& subject,
                                                                     const MattingCropArgs& crop,
                                                                     const MattingBackgroundArgs& background,
                                                                     const MattingSheetArgs& sheet) {
  return ::portraitMattingLayoutExport(inputPath, outputPath, kQuality, edgeAdjust, subject, crop, background, sheet,
                                       kDpi);
}

// While the engine is not bound, releasePortraitMatting throws before the coroutine starts, so the
// exception comes straight out of this call and not through the future. forgetModel touches only
// static state, so the service object may be gone when the release ends.
QFuture<QString> PortraitMattingService::releaseEngine() { return releaseThenForget(releasePortraitMatting(), &forgetModel); }

// With 2 short of memory and 0 others it gives "2 张抠图失败：可用内存不足"; with 0 and 3, "3 张抠图失败".
QString PortraitMattingService::buildBatchFailureSummary(int outOfMemoryCount, int otherFailureCount) {
  if (outOfMemoryCount > 0 && otherFailureCount == 0) {
    return QString::number(outOfMemoryCount) + QStringLiteral(" 张抠图失败：可用内存不足");
  }
  if (outOfMemoryCount < 1) return QString::number(otherFailureCount) + QStringLiteral(" 张抠图失败");
  // Both kinds occurred: the total comes first and the memory share in brackets, so 2 and 3 give
  // "5 张抠图失败（2 张内存不足）".
  return QString::number(outOfMemoryCount + otherFailureCount) + QStringLiteral(" 张抠图失败（") +
         QString::number(outOfMemoryCount) + QStringLiteral(" 张内存不足）");
}

QString PortraitMattingService::buildBatchInfoBarMessage(int outOfMemoryCount, int otherFailureCount,
                                                         int successCount) {
  // Without this case a batch free of failures would end in "0 张抠图失败".
  if (outOfMemoryCount + otherFailureCount == 0) {
    return QStringLiteral("成功处理 ") + QString::number(successCount) + QStringLiteral(" 张图片");
  }
  return QStringLiteral("成功 ") + QString::number(successCount) + QStringLiteral(" 张，") +
         buildBatchFailureSummary(outOfMemoryCount, otherFailureCount);
}

// Tries the exact code first, then the error tag, then plain wording in any letter case. A tag of
// another type does not settle the matter; its text is still searched for the words.
bool PortraitMattingService::isOutOfMemoryText(const QString& text) {
  if (text.contains(QLatin1String(kInsufficientMemoryCode))) return true;
  if (auto tag = zv::parseAiEngineErrorText(text); tag && tag->errorType == QLatin1String("oom")) return true;
  const QString lower = text.toLower();
  return lower.contains(QLatin1String("out of memory")) || lower.contains(QLatin1String("memory allocation"));
}

// One matching text among those drawn from the error is enough; an error that yields none counts
// as another kind of failure.
bool PortraitMattingService::isOutOfMemoryFailure(const std::exception& error) {
  for (const QString& text : zv::aiEngineErrorTexts(error)) {
    if (isOutOfMemoryText(text)) return true;
  }
  return false;
}

// Both marks must fall together: if warmedUp_ stayed set, warmupEngine would report success at
// once without loading the model again.
void PortraitMattingService::forgetModel() {
  modelLoaded_ = false;
  warmedUp_ = false;
  pendingModelLoad_.reset();
  pendingWarmup_.reset();
}

void PortraitMattingService::resetForTesting() { forgetModel(); }
