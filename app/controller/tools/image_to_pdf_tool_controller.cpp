/*
 * Keeps an ordered photo list and turns it into PDF output with a single engine call whose results
 * arrive as a stream. `photos` holds the order shown and exported, while `importOrder` keeps the
 * order of adding; both hold the same paths, and sorting rewrites only the first. runExport checks
 * its input, asks for a destination, starts the engine and attaches a watcher. The watcher's
 * handlers move the progress, collect the photos left out, and at the end report, reset the state
 * and finish the returned future.
 */
#include "controller/tools/image_to_pdf_tool_controller.h"

#include <QDebug>
#include <QFileInfo>
#include <QFutureWatcher>
#include <QJsonObject>
#include <QPromise>

#include <algorithm>
#include <exception>

#include "controller/tools/tool_run_events.h"
#include "service/errors/error_format.h"

namespace zv {

namespace {

const QString kPdfModule = QStringLiteral("image_to_pdf");
// The engine's progress item of a photo it left out (image_to_pdf.hpp).
constexpr const char* kPdfSkippedStage = "image_to_pdf_skipped";

// The dot is part of the result: "A.JPG" gives ".jpg". A name without a dot gives an empty text,
// which comes first in ascending order.
QString pdfSortExtension(const QString& name) {
  const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
  return dot < 0 ? QString() : name.mid(dot).toLower();
}

// Unreadable values first; -1, 0, 1.
template <typename T>
int pdfCompareOptional(const std::optional<T>& a, const std::optional<T>& b) {
  if (!a && !b) return 0;
  if (!a) return -1;
  if (!b) return 1;
  // Needs only operator<, so it serves both file sizes and times.
  return *a < *b ? -1 : (*b < *a ? 1 : 0);
}

// The comparison is case sensitive, but applySort lowers both texts beforehand, so case does not
// affect the order.
int pdfCompareText(const QString& a, const QString& b) {
  const int c = QString::compare(a, b, Qt::CaseSensitive);
  return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

}  // namespace

ImageToPdfToolController::ImageToPdfToolController(Export exportPdf, PickDestination pick, ToolRunHooks hooks,
                                                   QObject* parent)
    : QObject(parent), export_(std::move(exportPdf)), pick_(std::move(pick)), hooks_(std::move(hooks)) {}

void ImageToPdfToolController::setPaper(int i) {
  if (i < 0 || i > 2 || i == paper) return;
  paper = i;
  emit changed();
}

void ImageToPdfToolController::setOrientation(int i) {
  if (i < 0 || i > 1 || i == orientation) return;
  orientation = i;
  emit changed();
}

void ImageToPdfToolController::setMargin(int i) {
  if (i < 0 || i > 2 || i == margin) return;
  margin = i;
  emit changed();
}

void ImageToPdfToolController::setMergeExport(bool b) {
  if (b == mergeExport) return;
  mergeExport = b;
  emit changed();
}

// 0 is import order, 1 file name, 2 metadata change time, 3 modification time, 4 size and 5
// extension. applySort switches on these numbers twice, so a new key needs a case in both places
// and a wider range here.
void ImageToPdfToolController::setSortKey(int i) {
  if (i < 0 || i > 5 || i == sortKey) return;
  sortKey = i;
  applySort();
  emit changed();
}

void ImageToPdfToolController::setSortAscending(bool b) {
  if (b == sortAscending) return;
  sortAscending = b;
  applySort();
  emit changed();
}

void ImageToPdfToolController::addFiles(const QStringList& files) {
  for (const QString& path : toolTakePhotoFilesTelling(hooks_, files)) {
    // Paths must stay unique: importIndex and removeAt find a photo by its path alone.
    if (photos.contains(path)) continue;
    photos << path;
    importOrder << path;
  }
  emit changed();
}

void ImageToPdfToolController::removeAt(int index) {
  if (index < 0 || index >= photos.size()) return;
  // The same path leaves both lists, whatever its place in the import order.
  importOrder.removeOne(photos.takeAt(index));
  emit changed();
}

void ImageToPdfToolController::clearAll() {
  photos.clear();
  importOrder.clear();
  emit changed();
}

int ImageToPdfToolController::importIndex(const QString& path) const {
  const qsizetype i = importOrder.indexOf(path);
  // A path missing from the import order counts as the first one.
  return i < 0 ? 0 : int(i);
}

std::optional<qint64> ImageToPdfToolController::fileLen(const QString& path) {
  const QFileInfo info(path);
  // A missing file or a folder has no size, and so sorts ahead of every real one in ascending
  // order.
  if (!info.exists() || !info.isFile()) return std::nullopt;
  return info.size();
}

std::optional<QDateTime> ImageToPdfToolController::statModified(const QString& path) {
  const QFileInfo info(path);
  const QDateTime t = info.lastModified();
  if (!info.exists() || !t.isValid()) return std::nullopt;
  return t;
}

std::optional<QDateTime> ImageToPdfToolController::statCreated(const QString& path) {
  const QFileInfo info(path);
  // This is the time of the last metadata change. On Unix systems a rename or a change of
  // permissions moves it too.
  const QDateTime t = info.metadataChangeTime();
  if (!info.exists() || !t.isValid()) return std::nullopt;
  return t;
}

void ImageToPdfToolController::applySort() {
  // Each file's key read once; the sort compares the stored values.
  struct Keyed {
    QString path;
    int import = 0;
    QString text;
    std::optional<qint64> number;
    std::optional<QDateTime> time;
  };
  // Reading the keys first means the disk is asked once per photo, not once per comparison, and a
  // file that changes meanwhile can't make the comparisons contradict each other.
  QList<Keyed> keyed;
  for (const QString& p : photos) {
    Keyed k{p, importIndex(p), {}, {}, {}};
    switch (sortKey) {
      case 1: k.text = toolFileNameOf(p).toLower(); break;
      case 2: k.time = statCreated(p); break;
      case 3: k.time = statModified(p); break;
      case 4: k.number = fileLen(p); break;
      case 5: k.text = pdfSortExtension(toolFileNameOf(p)); break;
      default: break;
    }
    keyed << k;
  }
  const int key = sortKey;
  const bool ascending = sortAscending;
  std::stable_sort(keyed.begin(), keyed.end(), [key, ascending](const Keyed& a, const Keyed& b) {
    int c = 0;
    switch (key) {
      case 0: c = a.import < b.import ? -1 : (a.import > b.import ? 1 : 0); break;
      case 1:
      case 5: c = pdfCompareText(a.text, b.text); break;
      case 2:
      case 3: c = pdfCompareOptional(a.time, b.time); break;
      case 4: c = pdfCompareOptional(a.number, b.number); break;
      default: break;
    }
    // Equal keys fall back to the import order. The direction applies to this as well: two files
    // of the same size, added as A then B, come out as A, B ascending and B, A descending.
    if (c == 0 && key != 0) c = a.import < b.import ? -1 : (a.import > b.import ? 1 : 0);
    // Equal elements must give false in both directions, as std::stable_sort requires a strict
    // ordering; negating the ascending test would break that.
    return ascending ? c < 0 : c > 0;
  });
  photos.clear();
  for (const Keyed& k : keyed) photos << k.path;
}

void ImageToPdfToolController::endExport() {
  exporting = false;
  progressPercent = 0;
  progressText.clear();
  emit changed();
}

QFuture<void> ImageToPdfToolController::runExport() {
  auto done = std::make_shared<QPromise<void>>();
  done->start();
  QFuture<void> future = done->future();
  if (exporting) {
    done->finish();
    return future;
  }
  if (photos.isEmpty()) {
    if (hooks_.notify) hooks_.notify({InfoBarNotice::Severity::Error, QStringLiteral("请先添加 JPG / PNG 图片"), {}});
    done->finish();
    return future;
  }
  // No picker and a cancelled one both give an empty text, which ends the call without a message.
  QString destination = pick_ ? pick_(mergeExport) : QString();
  if (destination.isEmpty()) {
    done->finish();
    return future;
  }
  if (mergeExport) {
    // "Album" becomes "Album.pdf", while "Album.PDF" is left alone.
    if (!destination.toLower().endsWith(QStringLiteral(".pdf"))) destination += QStringLiteral(".pdf");
  } else if (!QFileInfo(destination).isDir()) {
    if (hooks_.notify) hooks_.notify({InfoBarNotice::Severity::Error, QStringLiteral("输出目录不存在"), {}});
    done->finish();
    return future;
  }
  exporting = true;
  progressPercent = 0;
  progressText = QStringLiteral("准备导出…");
  emit changed();
  // Shared with the finish handler, which runs after this function has returned.
  auto stopwatch = std::make_shared<QElapsedTimer>();
  stopwatch->start();
  const int count = int(photos.size());
  trackToolRunStart(hooks_, QStringLiteral("image_to_pdf_task_start"), kPdfModule, count,
                    QJsonObject{{QStringLiteral("merge"), mergeExport}});
  const ImageToPdfParams params{paper, orientation, margin, mergeExport ? 0 : 1};
  const QString folder = mergeExport ? QFileInfo(destination).absolutePath() : destination;
  QFuture<zv::bridge::ClusterProgress> stream;
  try {
    // A throw from the call becomes a failed stream, so one handler deals with both kinds of
    // failure.
    stream = export_(photos, destination, params);
  } catch (...) {
    stream = toolFailedFuture<zv::bridge::ClusterProgress>(std::current_exception());
  }
  // The number of results already handled. If a signal reports an end of 3 while this is 1,
  // results 1 and 2 are handled, so each is processed once and in order.
  auto seen = std::make_shared<int>(0);
  // The photos the engine left out, each with why, in list order.
  auto skipped = std::make_shared<QList<ToolFileFailure>>();
  // A copy, because the engine refers to photos by position and the user may change the list
  // during the export.
  const QStringList sent = photos;
  // Items arrive in the future's results; each new one moves the display.
  auto watcher = new QFutureWatcher<zv::bridge::ClusterProgress>(this);
  connect(watcher, &QFutureWatcherBase::resultsReadyAt, this, [this, watcher, seen, skipped, sent](int, int end) {
    for (; *seen < end; ++*seen) {
      const auto item = watcher->future().resultAt(*seen);
      if (item.stage == kPdfSkippedStage) {
        // The engine counts from 1: item 3 is sent[2]. A number outside the list is ignored.
        const qsizetype at = qsizetype(item.current) - 1;
        if (at >= 0 && at < sent.size()) *skipped << toolFileFailure(sent[at], QString::fromStdString(item.message));
        continue;
      }
      progressText = QString::fromStdString(item.message);
      // Values up to 1 are fractions, so 0.42 shows as 42. Larger ones are taken as percent
      // already: 55 stays 55, and 130 is cut to 100.
      progressPercent = item.fraction <= 1 ? item.fraction * 100 : std::clamp(item.fraction, 0.0, 100.0);
    }
    emit changed();
  });
  // What the user reads where the engine's text names nothing in their words.
  const QString whatFailed = mergeExport ? QStringLiteral("无法导出 ") + QFileInfo(destination).fileName()
                                         : QStringLiteral("无法导出 PDF");
  connect(watcher, &QFutureWatcherBase::finished, this,
          [this, watcher, stopwatch, count, folder, done, skipped, whatFailed] {
    // Deletion is deferred because this code runs inside the watcher's own signal.
    watcher->deleteLater();
    QFuture<zv::bridge::ClusterProgress> f = watcher->future();
    const QString finish = QStringLiteral("image_to_pdf_task_finish");
    try {
      f.waitForFinished();  // already finished: rethrows the stream's failure
      trackToolRunFinish(hooks_, finish, kPdfModule, stopwatch->elapsed(), 1,
                         QJsonObject{{QStringLiteral("photo_count"), count}});
      // What could be read is written; the rest is named.
      notifyToolRunSummary(hooks_, count - int(skipped->size()), int(skipped->size()), *skipped,
                           {InfoBarNotice::Severity::Success, {}, QStringLiteral("导出完成")});
      if (hooks_.openFolder) hooks_.openFolder(folder);
    } catch (...) {
      const QString text = formatUserFailure(whatFailed, std::current_exception());
      qDebug().noquote() << QStringLiteral("image to pdf ") + text;
      trackToolRunFinish(hooks_, finish, kPdfModule, stopwatch->elapsed(), 0, {});
      InfoBarNotice failed{InfoBarNotice::Severity::Error, QStringLiteral("导出失败"), text, true};
      // Photos reported as left out before the failure are named with their reasons.
      if (!skipped->isEmpty()) failed.content = QStringLiteral("失败的照片：") + toolFailuresText(*skipped);
      if (hooks_.notify) hooks_.notify(failed);
    }
    // The state is reset before the promise finishes, so whoever waits on the future can start
    // another export at once.
    endExport();
    done->finish();
  });
  // Set only after both handlers are connected, so that no result or finish signal is missed.
  watcher->setFuture(stream);
  return future;
}

}  // namespace zv
