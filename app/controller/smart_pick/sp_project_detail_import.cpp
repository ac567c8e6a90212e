// The photo import of the smart-pick detail controller.
#include <QDebug>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QPromise>
#include <QTimer>
#include <QtConcurrent/QtConcurrentRun>

#include <optional>

#include "controller/smart_pick/sp_project_detail_controller.h"
#include "service/errors/error_format.h"
#include "service/native/image_operations.h"
#include "service/tools/photo_file_probe.h"
#include "utils/exception_text.h"
#include "utils/import_path_filter.h"
#include "utils/photo_file_check.h"
#include "utils/safe_directory_walk.h"

namespace zv {

namespace {

// The import tops up to this many checkFile tasks at a time, so a cancel leaves at most four of
// them to wait for.
constexpr int kChecksInFlight = 4;

// Both the folder walk and importImages use this filter, so dropped paths meet the same rule. A
// file refused here is dropped silently: it is neither part of the progress total nor named among
// the skipped files.
bool accepted(const QString& path) {
  return !shouldSkipFileByName(path) && kDropExtSmartPick().contains(lowerExtension(path));
}

// Why a file is left out, in the user's words; none when it is taken. A JPEG
// or PNG is read by its header as the decoders read it; a RAW file only for
// being one at all, as its decoder lives in the engine.
std::optional<QString> skipReason(const QString& path) {
  if (kJpegPngExtensions().contains(lowerExtension(path))) return photoFileUnreadableReason(path);
  const QFileInfo info(path);
  if (!info.isFile()) return QStringLiteral("文件不存在");
  if (info.size() == 0) return QStringLiteral("文件为空");
  if (isReadablePhotoFile(path)) return std::nullopt;
  // The probe above only says no. Opening the file again separates one that can't be read from one
  // that opens but holds no known image.
  QFile f(path);
  if (!f.open(QIODevice::ReadOnly)) {
    return f.error() == QFileDevice::PermissionsError ? QStringLiteral("没有权限") : QStringLiteral("无法读取文件");
  }
  return QStringLiteral("不是可识别的图片");
}

// Gives the coroutine a wait it can co_await without blocking the thread. The shared pointer keeps
// the promise alive until the timer fires, and finish() is what resumes the waiter.
QFuture<void> delay(QObject* context, int ms) {
  auto promise = std::make_shared<QPromise<void>>();
  promise->start();
  QTimer::singleShot(ms, context, [promise] { promise->finish(); });
  return promise->future();
}

QString importProgress(int done, int total) { return QStringLiteral("正在导入照片 (%1/%2)").arg(done).arg(total); }

}  // namespace

// Held in the import's coroutine frame, so not of the unnamed namespace:
// the row of one file, or "name（reason）" when it is left out.
struct SpFileCheck {
  // Set exactly when the file is taken; `skipped` is then empty.
  std::optional<SpImageInsert> row;
  QString skipped;
};

// Runs on a pool thread, so it works from the path alone and touches no controller state.
static SpFileCheck checkFile(const QString& path) {
  if (const std::optional<QString> reason = skipReason(path)) {
    return {std::nullopt, QStringLiteral("%1（%2）").arg(QFileInfo(path).fileName(), *reason)};
  }
  return {SpImageInsert{path, QFileInfo(path).size(), std::nullopt, std::nullopt}, {}};
}

// Only raises the flag; the import notices it at its next test. The loading state ends here at
// once, and importImages then holds back its own loadingEnded. The early return keeps a second
// cancel from emitting it again.
void SpProjectDetailController::cancelImport() {
  if (import_cancelled_) return;
  import_cancelled_ = true;
  emit loadingEnded();
}

AsyncTask<void> SpProjectDetailController::importFromDroppedImagePaths(QStringList paths) {
  if (paths.isEmpty()) co_return;
  QFuture<void> imported = importImages(paths);
  co_await imported;
}

AsyncTask<void> SpProjectDetailController::importFromFolder(QString folder) {
  // The disk walk runs on a pool thread with its own copy of the folder and its own list, so
  // nothing is shared with the controller.
  QFuture<QStringList> walk = QtConcurrent::run([folder] {
    QStringList files;
    safeDirectoryWalk(folder, [&files](const WalkEntry& e) {
      if (e.kind == WalkEntry::Kind::File && accepted(e.path)) files << e.path;
      return true;
    });
    return files;
  });
  const QStringList files = co_await walk;
  if (files.isEmpty()) co_return;
  QFuture<void> imported = importImages(files);
  co_await imported;
}

AsyncTask<void> SpProjectDetailController::importImages(QStringList files) {
  QStringList candidates;
  for (const QString& f : files) {
    if (accepted(f)) candidates << f;
  }
  const int total = static_cast<int>(candidates.size());
  if (total == 0) co_return;
  // Clears a cancel left by an earlier import. It comes after the empty test, so a call with
  // nothing to import changes no state.
  import_cancelled_ = false;
  emit loadingMessage(importProgress(0, total));
  std::exception_ptr failure;
  QHash<QString, QString> skipped;
  try {
    QFuture<void> paused = delay(this, services_.importStartDelayMs);
    co_await paused;
    QList<SpImageInsert> rows;
    QList<std::pair<QString, QFuture<SpFileCheck>>> inFlight;
    int next = 0, done = 0;
    // Runs until every candidate has been started and collected. With 6 files, four checks start;
    // once two have been collected, the next pass starts files 5 and 6.
    while ((next < total || !inFlight.isEmpty()) && !import_cancelled_) {
      while (inFlight.size() < kChecksInFlight && next < total) {
        const QString path = candidates[next++];
        inFlight.append({path, QtConcurrent::run([path] { return checkFile(path); })});
      }
      // Waiting for the first entry guarantees that the sweep below removes at least one, so each
      // pass makes progress. The handle is copied because the list changes during the sweep.
      QFuture<SpFileCheck> oldest = inFlight.first().second;
      try {
        co_await oldest;
      } catch (...) {
        // Reported with its file below.
      }
      // The index moves on only past an unfinished check, since takeAt shifts the later entries
      // down into its place.
      for (qsizetype i = 0; i < inFlight.size();) {
        if (!inFlight[i].second.isFinished()) {
          ++i;
          continue;
        }
        const auto [path, check] = inFlight.takeAt(i);
        try {
          // result() rethrows what the check threw. Catching it per file lets the others go on,
          // and the file still counts as done, so the progress reaches the total.
          const SpFileCheck checked = check.result();
          if (checked.row) rows << *checked.row;
          else skipped.insert(path, checked.skipped);
        } catch (...) {
          qDebug().noquote() << "处理图片失败: " + path + ", 错误: " + exceptionText(std::current_exception());
        }
        ++done;
        if (!import_cancelled_) emit loadingMessage(importProgress(done, total));
      }
    }
    // Holds entries only after a cancel, as the loop otherwise empties the list.
    for (auto& [path, check] : inFlight) check.waitForFinished();
    if (!rows.isEmpty() && !import_cancelled_) {
      emit loadingMessage(QStringLiteral("正在保存照片信息..."));
      QFuture<void> inserted = images_repo_.batchInsertImages(rows, project_.id);
      co_await inserted;
    }
    // Not tied to the cancel flag: a cancel that arrives during the insert does not take the rows
    // back, so the project's count still has to follow them. Only the message is held back.
    if (!rows.isEmpty()) {
      if (!import_cancelled_) emit loadingMessage(QStringLiteral("正在更新项目信息..."));
      QFuture<void> announced = recountAndAnnounce();
      co_await announced;
      // Not awaited, so the import ends while the sizes are still being read. The task catches its
      // own errors.
      fillMissingDimensions();
    }
    emit changed();
  } catch (...) {
    // Kept rather than rethrown, so the skipped files are still named and loadingEnded is still
    // sent after a failure.
    failure = std::current_exception();
  }
  if (failure) {
    qDebug().noquote() << "导入照片失败: " + exceptionText(failure);
    if (!import_cancelled_ && shown()) {
      emit notice({SpNotice::Severity::Error, QStringLiteral("导入照片失败"), formatUserError(failure)});
    }
  }
  // Named in the order given, not the order the checks ended.
  QStringList named;
  for (const QString& path : candidates)
    if (skipped.contains(path)) named << skipped.value(path);
  if (!named.isEmpty() && !import_cancelled_ && shown()) {
    // The photo tools' form: five names, then every one in the list.
    SpNotice told{SpNotice::Severity::Warning, {},
                  QStringLiteral("已跳过 %1 张：").arg(named.size()) + named.mid(0, 5).join(QStringLiteral("、")), true};
    // With 7 files left out, the text says 7 and names five, and the details carry all seven.
    if (named.size() > 5) {
      told.content += QStringLiteral(" 等");
      told.details = named;
    }
    emit notice(told);
  }
  // After a cancel, cancelImport has already sent this signal.
  if (!import_cancelled_) emit loadingEnded();
}

// Works through every photo the repository lists for the project without a size, not just those of
// this import, one at a time. The project is refreshed once at the end, and not at all when none
// was missing.
AsyncTask<void> SpProjectDetailController::fillMissingDimensions() {
  try {
    QFuture<QList<SpImage>> missing = images_repo_.getImagesWithoutDimensions(project_.id);
    const QList<SpImage> photos = co_await missing;
    if (photos.isEmpty()) co_return;
    for (const SpImage& photo : photos) {
      try {
        const QString path = photo.path;
        QFuture<bool> exists = QtConcurrent::run([path] { return QFileInfo(path).isFile(); });
        // A file that has gone from disk is passed over before any attempt to read its size.
        if (!co_await exists) continue;
        QFuture<bridge::ImageDimensions> size;
        // A function supplied through the services takes precedence over the engine call.
        if (services_.imageDimensions) {
          size = services_.imageDimensions(path);
        } else {
          size = getImageDimensions(path);
        }
        const bridge::ImageDimensions d = co_await size;
        QFuture<void> stored = images_repo_.updateImageDimensions(photo.id, d.width, d.height);
        co_await stored;
      } catch (...) {
        // This photo keeps no size; the next import tries again.
      }
    }
    QFuture<void> refreshed = refreshProject();
    co_await refreshed;
  } catch (...) {
    // The sizes are a convenience; nothing to tell.
  }
}

}  // namespace zv
