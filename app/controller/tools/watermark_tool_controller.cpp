/*
 * Keeps the watermark settings and the photo list, finds the size of the selected photo for the
 * preview, and exports the photos one after another. An export is a loop of continuations:
 * exportAll checks the inputs and resets the counters, exportNext finds a free name on a worker,
 * exportTo calls the engine and returns to exportNext, and finishExport reports and finishes the
 * promise they share. Slow disk work goes to the tools' work pool, and its results come back to
 * this object's thread before they touch the fields. The setters refuse or clamp what is out of
 * range and then emit changed.
 */
#include "controller/tools/watermark_tool_controller.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>
#include <QPromise>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>
#include <cmath>

#include "controller/tools/tool_run_events.h"
#include "service/errors/error_format.h"
#include "service/tools/tool_work_pool.h"

namespace zv {

namespace {

const QString kWatermarkModule = QStringLiteral("watermark");
const QString kWmImageName = QStringLiteral("wm_custom.png");

// A path counts as taken when anything is there, a dangling link included.
const WatermarkToolController::PathTaken wmPathTakenOnDisk = [](const QString& path) {
  const QFileInfo info(path);
  return info.exists() || info.isSymLink();
};

QString wmJsonText(const QString& text) {
  // QJsonDocument holds an array or an object, not a bare string, so the text travels in an array
  // of one and the brackets are cut off: a"b becomes ["a\"b"] and then "a\"b", quotes and escapes
  // included.
  const QByteArray array = QJsonDocument(QJsonArray{text}).toJson(QJsonDocument::Compact);
  return QString::fromUtf8(array.mid(1, array.size() - 2));
}

// A real number as JSON that the engine reads as a float: "30.0", "0.5".
QString wmJsonReal(double v) {
  // 17 significant digits are enough to read back the same double. 30 prints as "30" and gains
  // ".0"; a text with an exponent is left alone, since it already reads as a real number.
  QString text = QString::number(v, 'g', 17);
  if (!text.contains(QLatin1Char('.')) && !text.contains(QLatin1Char('e'))) text += QStringLiteral(".0");
  return text;
}

}  // namespace

double wmToolTiledUnitMaxPx(int width, int height) {
  // A 1000 x 800 photo gives 0.21 * 800 = 168; a shorter side of 100 gives 21, which is raised to
  // 36.
  return std::clamp(0.21 * double(std::min(width, height)), 36.0, 360.0);
}

double wmToolGridUnitMaxPx(int width, int height) {
  // A 4000 x 3000 photo gives 960, which is capped at 560.
  return std::clamp(0.32 * double(std::min(width, height)), 56.0, 560.0);
}

double wmToolTextFontPxFromMinSide(int minSide, int percent) {
  // S is at least 1, and the lower bound min(10, S) can't exceed the upper bound S, as std::clamp
  // requires. A side of 300 at 20 gives 6, raised to 10; a side of 8 at 50 gives 0.4, raised to 8
  // because 10 would be taller than the photo.
  const double S = std::clamp(minSide, 1, 1000000), p = std::clamp(percent, 10, 300);
  return std::clamp(p * S / 1000.0, std::min(10.0, S), S);
}

WatermarkToolController::WatermarkToolController(WatermarkToolDeps deps, ToolRunHooks hooks, QObject* parent)
    : QObject(parent), deps_(std::move(deps)), hooks_(std::move(hooks)) {
  // A folder of its own (mode 0700, a fresh name), so that no other user's
  // file or link in the shared temporary folder can take the picture's copy.
  scratch_ = std::make_unique<QTemporaryDir>(QDir::tempPath() + QStringLiteral("/zorvik_watermark_tool-XXXXXX"));
  // When the folder could not be made wmDir stays empty, and pickWatermarkPng tests for that
  // before it copies.
  if (scratch_->isValid()) wmDir = scratch_->path();
}

WatermarkToolController::~WatermarkToolController() {
  // Removing files can wait on the disk for long (a discard, a journal
  // commit), and the dialog closes on the interface thread: the folder and
  // the picture's copy in it are removed on a worker, which alone holds it.
  if (!scratch_ || !QCoreApplication::instance()) return;
  // Ownership passes to the task, whose delete removes the folder. Without an application object
  // the unique_ptr still holds it and removes it on this thread.
  QTemporaryDir* scratch = scratch_.release();
  toolWorkPool()->start([scratch] { delete scratch; });
}

QString WatermarkToolController::wmImageCachePath() const { return QDir(wmDir).filePath(kWmImageName); }

void WatermarkToolController::notice(InfoBarNotice::Severity severity, const QString& title, const QString& content) {
  if (hooks_.notify) hooks_.notify({severity, title, content});
}

void WatermarkToolController::setWmType(int type) {
  // An unknown type or layout is ignored without a signal, as no nearest value would make sense;
  // the numeric settings below are clamped instead.
  if (type != 0 && type != 1) return;
  wmType = type;
  emit changed();
}

void WatermarkToolController::setWmLayout(int layout) {
  if (layout < 0 || layout > 2) return;
  wmLayout = layout;
  emit changed();
}

void WatermarkToolController::setGridIndex(int index) {
  wmGridIndex = std::clamp(index, 0, 8);
  emit changed();
}

void WatermarkToolController::setOpacity(int value) {
  wmOpacity = std::clamp(value, 0, 100);
  emit changed();
}

void WatermarkToolController::setWmText(const QString& text) {
  // The limit counts UTF-16 units, so a character stored as a surrogate pair uses two of the ten.
  wmText = text.left(kMaxTextUnits);
  emit changed();
}

void WatermarkToolController::setTextColorArgb(quint32 argb) {
  wmTextColor = argb;
  emit changed();
}

void WatermarkToolController::setTextScalePercent(int value) {
  fontSizeLogical = std::clamp(value, 10, 300);
  emit changed();
}

void WatermarkToolController::setImageScalePercent(int value) {
  imageScalePercent = std::clamp(value, 10, 400);
  emit changed();
}

void WatermarkToolController::setAngleDeg(int value) {
  angleDeg = std::clamp(value, -180, 180);
  emit changed();
}

void WatermarkToolController::setCustomNorm(double x, double y) {
  // NaN fails every comparison and would pass through clamp unchanged, then reach the settings
  // text, where JSON has no form for it.
  customNormX = std::isnan(x) ? 0.0 : std::clamp(x, 0.0, 1.0);
  customNormY = std::isnan(y) ? 0.0 : std::clamp(y, 0.0, 1.0);
  emit changed();
}

void WatermarkToolController::setOutputDir(const QString& folder) {
  // An empty folder is what a cancelled picker returns, so the earlier choice stays.
  if (folder.isEmpty()) return;
  outputDir = folder;
  emit changed();
}

QFuture<void> WatermarkToolController::pickWatermarkPng() {
  const QString picked = deps_.pickPng ? deps_.pickPng() : QString();
  const QFileInfo info(picked);
  if (picked.isEmpty() || !info.isFile()) return QtFuture::makeReadyFuture();
  // The limit itself is allowed: 2097152 bytes pass and one more is refused.
  if (info.size() > kMaxPngBytes) {
    notice(InfoBarNotice::Severity::Warning, QStringLiteral("PNG 大小不能超过 2MB"));
    return QtFuture::makeReadyFuture();
  }
  if (wmDir.isEmpty()) {
    notice(InfoBarNotice::Severity::Error, QStringLiteral("无法创建水印图的临时文件夹"));
    return QtFuture::makeReadyFuture();
  }
  const QString target = wmImageCachePath();
  QPointer<WatermarkToolController> self(this);
  return QtConcurrent::run(toolWorkPool(), [picked, target] {
           // QFile::copy does not overwrite, so the previous picture under the same fixed name has
           // to go first.
           QFile::remove(target);
           return QFile::copy(picked, target);
         })
      .then(this, [self, target](bool copied) {
        if (!self || !copied) return;
        // Each picked picture lands on the same path, so an image cached by path has to be dropped
        // before changed makes the views draw again. The epoch rises for the same reason: the path
        // alone does not show that the picture differs.
        if (self->deps_.evictImage) self->deps_.evictImage(target);
        self->wmImagePath = target;
        self->wmType = 1;
        ++self->wmImageEpoch;
        emit self->changed();
      });
}

void WatermarkToolController::pickOutputDirectory() {
  if (deps_.pickFolder) setOutputDir(deps_.pickFolder());
}

void WatermarkToolController::addPhotos(const QStringList& files) {
  photos << toolTakePhotoFilesTelling(hooks_, files);
  // The first photos added select the first one; later additions leave the selection where it is.
  if (!photos.isEmpty() && currentIndex < 0) currentIndex = 0;
  emit changed();
  loadPreviewDimensions();
}

void WatermarkToolController::selectIndex(int index) {
  if (index < 0 || index >= photos.size()) return;
  currentIndex = index;
  // No signal is sent here: changed comes from setPreviewSize once the size is known.
  loadPreviewDimensions();
}

void WatermarkToolController::removePhoto(int index) {
  if (index >= 0 && index < photos.size()) {
    photos.removeAt(index);
    // Pulls the index back when the end of the list is lost: with two photos and index 1, removing
    // the second gives 0, and removing the last one gives -1, which stands for no selection.
    if (currentIndex >= photos.size()) currentIndex = int(photos.size()) - 1;
    emit changed();
  }
  loadPreviewDimensions();
}

void WatermarkToolController::replacePhoto(int index, const QString& file) {
  if (index < 0 || index >= photos.size() || toolTakePhotoFilesTelling(hooks_, {file}).isEmpty()) return;
  photos[index] = file;
  // For the selected photo changed follows with the new size, so it is emitted directly just for
  // the others.
  if (index == safeIndex()) {
    loadPreviewDimensions();
  } else {
    emit changed();
  }
}

int WatermarkToolController::safeIndex() const {
  if (photos.isEmpty()) return -1;
  return std::clamp(currentIndex, 0, int(photos.size()) - 1);
}

QString WatermarkToolController::currentPath() const {
  const int i = safeIndex();
  return i < 0 ? QString() : photos.at(i);
}

void WatermarkToolController::setPreviewSize(int width, int height) {
  // At least 1 on each side, so that a scale worked out from the preview size does not divide by
  // zero.
  previewWidth = std::max(width, 1);
  previewHeight = std::max(height, 1);
  emit changed();
}

QFuture<void> WatermarkToolController::loadPreviewDimensions() {
  // Each request takes a new number, and an answer with an older one is dropped, so a slow photo
  // cannot overwrite the size of one selected later. Counting before the empty check also cancels
  // answers still on their way when the list is emptied.
  const int seq = ++dimsRequestSeq;
  if (photos.isEmpty()) {
    setPreviewSize(1, 1);
    return QtFuture::makeReadyFuture();
  }
  const QString path = currentPath();
  QPointer<WatermarkToolController> self(this);
  // The path is compared as well as the number, because the list can change under an unchanged
  // number, as when replacePhoto or a direct write to the public fields is followed by an answer
  // already queued.
  const auto stillAsked = [self, seq, path] {
    return self && self->dimsRequestSeq == seq && self->currentPath() == path;
  };
  // The toolkit's reader, off the event loop, for what the engine could not
  // size or sized too small to be believed.
  const auto fallback = [self, seq, path, stillAsked]() -> QFuture<void> {
    return QtConcurrent::run(toolWorkPool(), [path] {
             QImageReader reader(path);
             // Applies the orientation stored in the file. The size is therefore taken from the
             // decoded image: a 40 x 30 picture stored with a quarter turn counts as 30 x 40.
             reader.setAutoTransform(true);
             const QImage image = reader.read();
             return image.isNull() ? QSize() : image.size();
           })
        .then(self.data(), [self, seq, stillAsked](QSize size) {
          if (!self || self->dimsRequestSeq != seq) return;
          if (size.isValid()) {
            if (stillAsked()) self->setPreviewSize(size.width(), size.height());
          } else {
            self->setPreviewSize(1, 1);
          }
        });
  };
  QFuture<zv::bridge::ImageDimensions> asked;
  // A throw from the call itself, which includes calling an empty std::function, becomes a failed
  // future, so it takes the same route to the fallback as a failure that arrives later.
  try {
    asked = deps_.dimensions(path);
  } catch (...) {
    asked = toolFailedFuture<zv::bridge::ImageDimensions>(std::current_exception());
  }
  return asked
      .then(this,
            [self, seq, stillAsked, fallback](QFuture<zv::bridge::ImageDimensions> f) -> QFuture<void> {
              if (!self || self->dimsRequestSeq != seq) return QtFuture::makeReadyFuture();
              try {
                const auto d = f.result();
                if (!stillAsked()) return QtFuture::makeReadyFuture();
                const int w = int(std::max<quint32>(d.width, 1)), h = int(std::max<quint32>(d.height, 1));
                // Both sides must exceed 8: 9 x 9 is believed, while 8 x 2000 goes to the
                // fallback.
                if (w > 8 && h > 8) {
                  self->setPreviewSize(w, h);
                  return QtFuture::makeReadyFuture();
                }
              } catch (...) {
                if (!stillAsked()) return QtFuture::makeReadyFuture();
              }
              return fallback();
            })
      .unwrap();
}

QString WatermarkToolController::buildWmToolExportJson() const {
  const bool text = wmType == 0;
  QStringList parts;
  // The text is joined by hand to keep the keys in this order, since QJsonObject would sort them.
  // The kind of watermark not in use is written as empty text or null, while its field keeps its
  // value for a switch back.
  parts << QStringLiteral("\"wmType\":%1").arg(wmType) << QStringLiteral("\"wmLayout\":%1").arg(wmLayout)
        << QStringLiteral("\"wmGridIndex\":%1").arg(wmGridIndex) << QStringLiteral("\"wmOpacity\":%1").arg(wmOpacity)
        << QStringLiteral("\"wmText\":") + wmJsonText(text ? wmText : QString())
        << QStringLiteral("\"wmTextColor\":%1").arg(wmTextColor)
        << QStringLiteral("\"wmImagePath\":") +
               (!text && wmImagePath ? wmJsonText(*wmImagePath) : QStringLiteral("null"))
        << QStringLiteral("\"fontSizeLogical\":%1").arg(fontSizeLogical)
        << QStringLiteral("\"imageScalePercent\":%1").arg(imageScalePercent)
        << QStringLiteral("\"angleDeg\":") + wmJsonReal(angleDeg)
        << QStringLiteral("\"customNormX\":") + wmJsonReal(customNormX)
        << QStringLiteral("\"customNormY\":") + wmJsonReal(customNormY) << QStringLiteral("\"jpgQuality\":100");
  return QLatin1Char('{') + parts.join(QLatin1Char(',')) + QLatin1Char('}');
}

QString WatermarkToolController::allocateOutputPath(const QString& folder, const QString& fileName,
                                                   const PathTaken& taken) {
  const PathTaken& isTaken = taken ? taken : wmPathTakenOnDisk;
  const QDir dir(folder);
  const QString direct = dir.filePath(fileName);
  if (!isTaken(direct)) return direct;
  // A dot at the start is no extension, so ".jpg" becomes ".jpg_1"; "a.b.jpg" becomes "a.b_1.jpg".
  // With a.jpg and a_1.jpg taken, a.jpg gives a_2.jpg.
  const qsizetype dot = fileName.lastIndexOf(QLatin1Char('.'));
  const QString stem = dot > 0 ? fileName.left(dot) : fileName;
  const QString extension = dot > 0 ? fileName.mid(dot) : QString();
  for (int n = 1; n <= 99999; ++n) {
    const QString candidate = dir.filePath(stem + QLatin1Char('_') + QString::number(n) + extension);
    if (!isTaken(candidate)) return candidate;
  }
  return dir.filePath(stem + QLatin1Char('_') + QString::number(QDateTime::currentMSecsSinceEpoch()) + extension);
}

QFuture<void> WatermarkToolController::exportAll() {
  // A call during a run gets a finished future at once and leaves the counters of that run alone.
  if (exporting) return QtFuture::makeReadyFuture();
  if (photos.isEmpty()) {
    notice(InfoBarNotice::Severity::Info, QStringLiteral("请先添加图片"));
    return QtFuture::makeReadyFuture();
  }
  if (!outputDir || outputDir->isEmpty()) {
    notice(InfoBarNotice::Severity::Info, QStringLiteral("请选择导出位置"));
    return QtFuture::makeReadyFuture();
  }
  if (!QFileInfo(*outputDir).isDir()) {
    notice(InfoBarNotice::Severity::Error, QStringLiteral("导出目录不存在"));
    return QtFuture::makeReadyFuture();
  }
  if (wmType == 0 && wmText.trimmed().isEmpty()) {
    notice(InfoBarNotice::Severity::Info, QStringLiteral("请输入水印文字"));
    return QtFuture::makeReadyFuture();
  }
  if (wmType == 1 && (!wmImagePath || !QFileInfo(*wmImagePath).isFile())) {
    notice(InfoBarNotice::Severity::Info, QStringLiteral("请添加水印图"));
    return QtFuture::makeReadyFuture();
  }
  // The refusals above return before this, so they change no state and send no event. The total is
  // fixed here, while the list can still change during the run.
  exporting = true;
  exportDone = 0;
  exportTotal = int(photos.size());
  exportProgress = 0;
  renamedCount = 0;
  successCount_ = failCount_ = 0;
  lastError_.clear();
  failures_.clear();
  exportProgressText = QStringLiteral("准备导出…");
  emit changed();
  stopwatch_.start();
  trackToolRunStart(hooks_, QStringLiteral("watermark_task_start"), kWatermarkModule, exportTotal);
  // A QPromise can be moved but not copied, and the continuations capture it by copy, so it is
  // shared. Dropped unfinished, it cancels the future.
  auto done = std::make_shared<QPromise<void>>();
  done->start();
  QFuture<void> future = done->future();
  exportNext(0, done);
  return future;
}

void WatermarkToolController::exportNext(int index, std::shared_ptr<QPromise<void>> done) {
  // The second bound ends the run early when photos were removed meanwhile.
  if (index >= exportTotal || index >= photos.size()) return finishExport(std::move(done));
  const QString path = photos.at(index);
  const QString name = toolFileNameOf(path);
  // Counts the photo being started, not those finished: the first of four already shows 25
  // percent.
  exportDone = index + 1;
  exportProgressText = QStringLiteral("正在导出：") + name;
  exportProgress = double(exportDone) / double(exportTotal) * 100.0;
  emit exportProgressChanged();
  // In a folder full of earlier exports the free name takes thousands of
  // looks at the disk: they run on a worker, not the interface thread.
  const QString folder = *outputDir;
  // The worker gets copies and does not touch this object. The search starts after the previous
  // photo's export has ended, so two inputs named b.png find b.png and then b_1.png free; run side
  // by side, both could be given b.png.
  QtConcurrent::run(toolWorkPool(), [folder, name, taken = deps_.pathTaken] {
    return allocateOutputPath(folder, name, taken);
  }).then(this, [this, index, path, done](const QString& output) { exportTo(index, path, output, done); });
}

void WatermarkToolController::exportTo(int index, const QString& path, const QString& output,
                                       std::shared_ptr<QPromise<void>> done) {
  if (output != QDir(*outputDir).filePath(toolFileNameOf(path))) ++renamedCount;
  QFuture<void> call;
  try {
    call = deps_.exportImage(path, output, buildWmToolExportJson());
  } catch (...) {
    call = toolFailedFuture<void>(std::current_exception());
  }
  call.then(this, [this, index, path, done](QFuture<void> f) {
    try {
      // A QFuture<void> has no result to fetch, so the wait on the finished future is what
      // rethrows its exception.
      f.waitForFinished();
      ++successCount_;
    } catch (...) {
      lastError_ = formatUserFailure(QStringLiteral("处理失败"), std::current_exception());
      qDebug().noquote() << QStringLiteral("watermark export ") + lastError_;
      failures_ << toolFileFailure(path, lastError_);
      ++failCount_;
    }
    // Runs after a failure too: one bad photo is recorded and the rest still get their turn.
    exportNext(index + 1, done);
  });
}

void WatermarkToolController::finishExport(std::shared_ptr<QPromise<void>> done) {
  // Cleared before the signal and the notices, so whoever hears them finds the tool idle.
  exporting = false;
  exportProgressText = QStringLiteral("完成");
  exportProgress = 100;
  emit changed();
  trackToolRunFinish(hooks_, QStringLiteral("watermark_task_finish"), kWatermarkModule, stopwatch_.elapsed(), 1,
                     toolRunCounts(exportTotal, successCount_, failCount_));
  notifyToolRunSummary(hooks_, successCount_, failCount_, failures_,
                       {InfoBarNotice::Severity::Success,
                        renamedCount == 0 ? QStringLiteral("成功导出 %1 张").arg(successCount_)
                                          : QStringLiteral("成功 %1 张（%2 个文件名已自动加后缀）")
                                                .arg(successCount_)
                                                .arg(renamedCount),
                        {}});
  // The folder may have gone during the run, so it is checked again; after a failure it is not
  // opened.
  if (failCount_ == 0 && outputDir && QFileInfo(*outputDir).isDir() && hooks_.openFolder) hooks_.openFolder(*outputDir);
  // Comes last, so a caller waiting on the future finds the summary already given.
  done->finish();
}

}  // namespace zv
