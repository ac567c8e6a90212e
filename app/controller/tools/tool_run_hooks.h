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

// What a tool takes of files the user gave it by name, picked or dropped:
// each JPEG or PNG whose own name is no hidden or system entry, wherever it
// lies (below a hidden folder too: the user chose the file itself).
struct ToolPhotoIntake {
  QStringList taken;
  // The others as "name（reason）", in the order given.
  QStringList skipped;
};
ToolPhotoIntake toolTakePhotoFiles(const QStringList& paths);
// Only what toolTakePhotoFiles takes.
QStringList toolAcceptedPhotoPaths(const QStringList& paths);
// "已跳过 N 张：a.gif（不是 JPG 或 PNG 图片）、…" (five names at most, then
// " 等" with every one in its details) as a warning that stays until
// closed; none when nothing was skipped.
std::optional<InfoBarNotice> toolSkippedNotice(const QStringList& skipped);
// What toolTakePhotoFiles takes; the skipped files are told through [hooks].
QStringList toolTakePhotoFilesTelling(const ToolRunHooks& hooks, const QStringList& paths);

// As toolTakePhotoFiles, and each named file read as the decoders read it
// (photoFileUnreadableReason): a text file named .jpg, an empty, a missing
// or an unreadable file is skipped with its reason. Reads the files: for a
// worker.
ToolPhotoIntake toolScreenPhotoFiles(const QStringList& paths);
// toolScreenPhotoFiles on the tools' work pool; [then] gets what it took on
// [context]'s thread, after the skipped ones were told through [notify].
// Nothing reaches [then] once [context] is gone.
QFuture<void> toolScreenPhotoFilesThen(QObject* context, const QStringList& paths,
                                       std::function<void(const InfoBarNotice&)> notify,
                                       std::function<void(const QStringList& taken)> then);

// The files of a drop for toolTakePhotoFiles: dropped files as they are,
// and of each dropped folder its direct photos (hidden and system entries
// and other files left out without a word, subfolders left alone); a folder
// that cannot be listed gives nothing. Reads folders: for a worker.
QStringList toolDroppedPhotoPaths(const QStringList& paths);
// The same, but none at all when a dropped folder cannot be listed.
std::optional<QStringList> toolDroppedPhotoPathsOrNone(const QStringList& paths);

}  // namespace zv
