/*
 * Fetches a map of model files in sequence and turns the transfers' byte counts into progress for
 * the whole run. runDownloads first asks for the sizes, then moves each file through a partial
 * path, a length check and a rename, keeping the metadata record in step. A failure inside a file
 * is cleaned up and thrown again with the file's name and network cause, which ends the run.
 */
#include "service/model/model_downloader.h"

#include "service/model/async_task.h"
#include "service/model/model_catalogue.h"
#include "service/model/model_download_error.h"
#include "service/model/model_file_transfer.h"
#include "service/model/model_metadata_manager.h"
#include "service/model/model_size_probe.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QNetworkAccessManager>

#include <cstdio>

namespace zv {

namespace {

// The error must not be null, since rethrowing a null pointer is undefined. The two model errors
// come before std::exception, their base, so their text is returned without a detour through
// UTF-8.
QString textOf(const std::exception_ptr& error) {
  try {
    std::rethrow_exception(error);
  } catch (const ModelDownloadError& e) {
    return e.text();
  } catch (const ModelTransferError& e) {
    return e.text();
  } catch (const std::exception& e) {
    return QString::fromUtf8(e.what());
  } catch (...) {
    return QStringLiteral("未知错误");
  }
}

void removeFileIfExists(const QString& path) {
  if (QFileInfo::exists(path)) QFile::remove(path);
}

// Replaces the save path in one step, so readers see the old file or the
// whole new one.
void moveIntoPlace(const QString& partial, const QString& savePath) {
  // The partial file lies next to the save path, which keeps the rename within one file system;
  // across two it would fail.
  if (std::rename(QFile::encodeName(partial).constData(), QFile::encodeName(savePath).constData()) != 0) {
    throw ModelTransferError(QStringLiteral("无法保存文件: ") + savePath);
  }
}

AsyncTask<QHash<QString, qint64>> querySizes(ModelFileMap files, DownloadTimeouts timeouts) {
  QNetworkAccessManager client;
  QHash<QString, qint64> sizes;
  for (const ModelFileEntry& entry : files) {
    const qint64 size = co_await probeModelFileSize(client, entry.address, timeouts);
    // Sizes that could not be learned are left out, so a lookup that yields 0 later means
    // "unknown".
    if (size > 0) sizes.insert(entry.address, size);
  }
  co_return sizes;
}

// The parameters are taken by value because the coroutine outlives the call; the lambdas below
// refer to the copies in its frame.
AsyncTask<void> runDownloads(ModelFileMap files, ModelDownloader::OnProgress onProgress,
                             ModelDownloader::ShouldCancel shouldCancel, DownloadTimeouts timeouts) {
  auto emitProgress = [&onProgress](const DownloadProgress& p) {
    if (onProgress) onProgress(p);
  };
  auto cancelled = [&shouldCancel] { return shouldCancel && shouldCancel(); };

  DownloadProgress progress;
  progress.totalFiles = int(files.size());
  emitProgress(progress);

  const QHash<QString, qint64> sizes = co_await querySizes(files, timeouts);
  // Counts learned sizes only: with one file of 3000 bytes and one unknown, the total starts at
  // 3000 and grows when the second ends.
  qint64 total = 0;
  for (qint64 size : sizes) total += size;

  qint64 done = 0;
  int completed = 0;
  for (const ModelFileEntry& entry : files) {
    // Tested outside the try block, so this cancel carries no file name and deletes nothing. A
    // cancel during the transfer counts as that file's failure.
    if (cancelled()) throw ModelDownloadError(QStringLiteral("下载已取消"));
    const QString fileName = QFileInfo(entry.savePath).fileName();
    const std::optional<QString> relative = Models::relativePathOf(entry.address);
    const QString folder = QFileInfo(entry.savePath).absolutePath();
    if (!QDir().mkpath(folder)) throw ModelDownloadError(QStringLiteral("无法创建目录: ") + folder);
    const QString partial = ModelDownloader::partialPathOf(entry.savePath);

    const qint64 expected = sizes.value(entry.address, 0);
    if (expected > 0 && relative) ModelMetadataManager::instance().updateFileSize(*relative, expected);

    std::exception_ptr failure;
    try {
      emitProgress({progress.totalFiles, completed, 0, total, done});
      // Fixed for the length of this transfer: with 3000 bytes done before and 500 received, a
      // chunk reports 3500.
      const qint64 base = done;
      const qint64 knownTotal = total;
      const int finished = completed;
      const ModelFileTransfer::OnProgress onFileProgress = [&](const FileDownloadProgress& file) {
        emitProgress({progress.totalFiles, finished, file.progress(), knownTotal, base + file.receivedBytes});
      };
      co_await ModelFileTransfer::start(entry.address, partial, timeouts, shouldCancel, onFileProgress);
      const qint64 length = QFileInfo(partial).size();
      if (expected == 0) total += length;
      // Runs before the rename: 1000 bytes on disk against 1007 expected throws here, and the
      // short file never reaches the save path.
      if (expected > 0 && length != expected) {
        throw ModelDownloadError(QStringLiteral("下载不完整: 已下载 %1 字节，期望 %2 字节").arg(length).arg(expected));
      }
      moveIntoPlace(partial, entry.savePath);
      if (expected == 0 && length > 0 && relative) ModelMetadataManager::instance().updateFileSize(*relative, length);
      ++completed;
      done += length;
      emitProgress({progress.totalFiles, completed, 1, total, done});
    } catch (...) {
      failure = std::current_exception();
    }
    if (failure) {
      // Undoes the record written before the transfer, under the same condition.
      if (expected > 0 && relative) ModelMetadataManager::instance().removeFileSize(*relative);
      removeFileIfExists(partial);
      // This also deletes a copy that stood at the save path before the run, so after a failure
      // the file counts as absent.
      removeFileIfExists(entry.savePath);
      throw ModelDownloadError(QStringLiteral("下载 ") + fileName + QStringLiteral(" 失败: ") + textOf(failure),
                               modelNetworkCauseOf(failure));
    }
  }
  emitProgress({progress.totalFiles, completed, 1, total, done});
}

}  // namespace

QFuture<void> ModelDownloader::downloadModels(ModelFileMap files, OnProgress onProgress,
                                              ShouldCancel shouldCancel) const {
  return runDownloads(std::move(files), std::move(onProgress), std::move(shouldCancel), timeouts_);
}

}  // namespace zv
