// What a tool's controller reaches outside itself: the info bars, the usage
// events and the file manager, given by its dialog (and by tests).
#pragma once

#include <QFuture>
#include <QPromise>
#include <QString>
#include <QStringList>

#include <exception>

#include <functional>
#include <optional>

#include "controller/common/info_bar_notice.h"
#include "service/tracking/tracking_service.h"

namespace zv {

struct ToolRunHooks {
  std::function<void(const InfoBarNotice&)> notify;
  std::function<void(const QString& event, const QString& module, const TrackOptions& options)> track;
  std::function<void(const QString& folder)> openFolder;
};

// A finished future that failed with [error].
template <typename T>
QFuture<T> toolFailedFuture(std::exception_ptr error) {
  QPromise<T> promise;
  promise.start();
  promise.setException(error);
  promise.finish();
  return promise.future();
}

// The file name of a picked path: the text after its last separator.
QString toolFileNameOf(const QString& path);

// A typed whole number: none when blank, -1 when not an integer of at
// least 1.
std::optional<qint64> toolParseOptionalPositive(const QString& text);

// The JPEG and PNG paths among dropped or picked ones, without hidden and
// system entries (folders are not opened).
QStringList toolAcceptedPhotoPaths(const QStringList& paths);
// The same for a drop: dropped files and the direct entries of dropped
// folders (their subfolders left alone); a folder that cannot be listed
// gives nothing. Reads folders: for a worker.
QStringList toolDroppedPhotoPaths(const QStringList& paths);
// The same, but none at all when a dropped folder cannot be listed.
std::optional<QStringList> toolDroppedPhotoPathsOrNone(const QStringList& paths);

}  // namespace zv
