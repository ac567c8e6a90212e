/*
 * Copies picked photos, and on request the raw files sharing their names, into a target folder.
 * runPickPhotoExport is a coroutine that hands chunks to a worker, which calls pickExportOnePhoto
 * for the items and returns counts or the exception it met. The next chunk starts only after the
 * previous one is awaited, so the sets of used names need no lock. An error or a stop request ends
 * the loop, and the finish event is tracked either way.
 */
#include "service/pick_photo/pick_photo_export.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QJsonObject>
#include <QtConcurrent/QtConcurrentRun>

#include <atomic>
#include <exception>
#include <memory>

#include "service/errors/error_format.h"
#include "service/export/running_exports.h"
#include "service/model/async_task.h"
#include "service/smart_pick/sp_photo_export.h"
#include "utils/export_name.h"
#include "utils/file_util.h"
#include "utils/import_path_filter.h"

namespace zv {

namespace {

constexpr int kPickExportErrorEventChars = 200;
constexpr int kPickExportChunk = 8;

// What one worker run reports. The error travels beside the counts, so photos copied before a
// failure still reach the outcome.
struct PickExportChunk {
  int photos = 0;
  int raws = 0;
  int done = 0;
  std::exception_ptr error;
};

// Cuts at the last dot: "a.b.jpg" gives "a.b", and a name without a dot is returned whole.
QString pickBaseName(const QString& name) {
  const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
  return dot < 0 ? name : name.left(dot);
}

const QStringList& pickRawExtensionsWithoutDots() {
  static const QStringList list = [] {
    QStringList out;
    for (const QString& e : kCameraRawExtensions()) out << e.mid(1);
    return out;
  }();
  return list;
}

}  // namespace

PickExportStep pickExportOnePhoto(const PickExportItem& item, const PickExportOptions& options,
                                  QSet<QString>& usedStems, QSet<QString>& rawBases) {
  PickExportStep step;
  // A name is a file name; anything with a folder part is cut to its last one.
  const QString name = QFileInfo(item.name).fileName();
  const QString source =
      options.useRetouched && item.retouchedPath && !item.retouchedPath->isEmpty() ? *item.retouchedPath : item.path;
  const QString base = pickBaseName(name);
  // A missing source is skipped without an error and takes no name; the raw lookup below still
  // happens.
  if (QFileInfo(source).isFile()) {
    const QString stem = uniqueExportName(base, usedStems);
    // For "a.jpg" the part after the base is ".jpg", so a changed stem keeps the extension.
    const QString targetName = stem == base ? name : stem + name.mid(base.size());
    FileUtil::copyReplacing(source, QDir(options.target).filePath(targetName));
    step.photo = true;
  }
  // Keyed by the original base, not the unique stem: a.jpg and a.png lead to one raw lookup
  // between them.
  if (options.withRaw && !options.rawFolder.isEmpty() && !rawBases.contains(base)) {
    rawBases.insert(base);
    step.raw = spCopySameStemFile(options.rawFolder, pickRawExtensionsWithoutDots(), options.target, base);
  }
  return step;
}

QFuture<PickExportOutcome> runPickPhotoExport(QList<PickExportItem> items, PickExportOptions options,
                                              PickExportTrack track) {
  if (!track) {
    track = [](const QString& event, const QString& module, const TrackOptions& o) {
      TrackingService::instance().track(event, module, o);
    };
  }
  // Passed as arguments, not captured: the coroutine frame keeps its parameters, whereas the
  // lambda object is destroyed at the end of this statement, before the export finishes.
  return [](QList<PickExportItem> items, PickExportOptions options, PickExportTrack track) -> AsyncTask<PickExportOutcome> {
    QElapsedTimer watch;
    watch.start();
    // Shared by the stop callback, the coroutine and the workers.
    auto stop = std::make_shared<std::atomic_bool>(false);
    const RunningExportScope running(QStringLiteral("选片导出"), int(items.size()), [stop] { *stop = true; });
    auto usedStems = std::make_shared<QSet<QString>>();
    auto rawBases = std::make_shared<QSet<QString>>();
    PickExportOutcome outcome;
    int done = 0;
    // A few photos per worker run, one after the other, so that a long
    // export does not pay a turn of the event loop for every photo.
    for (qsizetype from = 0; from < items.size() && !outcome.error; from += kPickExportChunk) {
      if (*stop) {
        outcome.stopped = true;
        break;
      }
      const QList<PickExportItem> chunk = items.mid(from, kPickExportChunk);
      QFuture<PickExportChunk> copy = QtConcurrent::run([chunk, options, usedStems, rawBases, stop] {
        PickExportChunk part;
        try {
          for (const PickExportItem& item : chunk) {
            // Checked before each photo, so a stop takes effect within a chunk and a copy under
            // way is completed.
            if (*stop) break;
            const PickExportStep step = pickExportOnePhoto(item, options, *usedStems, *rawBases);
            part.photos += step.photo;
            part.raws += step.raw;
            // Counts items handled, copied or not, so progress reaches the total even when sources
            // are missing.
            ++part.done;
          }
        } catch (...) {
          part.error = std::current_exception();
        }
        return part;
      });
      const PickExportChunk part = co_await copy;
      outcome.photos += part.photos;
      outcome.raws += part.raws;
      done += part.done;
      running.progress(done);
      if (part.error) outcome.error = formatUserError(part.error);
    }
    // Catches a stop during the last chunk, after which the loop does not come back to its own
    // check. If all the items were already handled, the export counts as complete.
    if (*stop && !outcome.error && done < int(items.size())) outcome.stopped = true;
    TrackOptions event;
    // Only an error gives 0; a stopped export reports 1 with the count it reached.
    event.result = outcome.error ? 0 : 1;
    event.durationMs = watch.elapsed();
    if (outcome.error) {
      event.errorMsg = outcome.error->left(kPickExportErrorEventChars);
    } else {
      event.eventProps = QJsonObject{{QStringLiteral("export_count"), outcome.photos},
                                     {QStringLiteral("export_format"), options.formatTag}};
    }
    track(QStringLiteral("pick_photo_export_finish"), QStringLiteral("pick_photo"), event);
    co_return outcome;
  }(std::move(items), std::move(options), std::move(track));
}

QString pickExportDoneText(const PickExportOutcome& outcome) {
  QString text = QStringLiteral("已导出 %1 张照片").arg(outcome.photos);
  if (outcome.raws > 0) text += QStringLiteral("，%1 个 Raw 文件").arg(outcome.raws);
  return text;
}

}  // namespace zv
