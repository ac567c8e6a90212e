// Copies a confirmed pick out of its project: each photo (its first-retouch
// copy when asked for and present) under its own name, and the camera RAW
// file of the same base name from a second folder. Holds no widgets; the
// export dialogs show the overlay and the outcome.
#pragma once

#include <QFuture>
#include <QList>
#include <QSet>
#include <QString>

#include <functional>
#include <optional>

#include "service/tracking/tracking_service.h"

namespace zv {

// One photo of the export, in list order.
struct PickExportItem {
  QString name;  // the file name it gets in the target folder
  QString path;
  std::optional<QString> retouchedPath;
};

struct PickExportOptions {
  QString target;
  bool useRetouched = true;
  bool withRaw = false;
  QString rawFolder;  // empty: no RAW files are looked for
  QString formatTag;  // "check_mode" or "star_mode"
};

struct PickExportOutcome {
  int photos = 0;  // photo files written
  int raws = 0;    // RAW files written
  std::optional<QString> error;  // the user text of the failure that ended it
  bool stopped = false;          // the program asked it to stop (quitting)
};

// What one photo's copy did; `usedStems` and `rawBases` carry the names
// this run has written, so that a second photo of the same name gets
// "stem_2" instead of replacing the first, and one RAW file is not copied
// and counted twice. Blocking; FileSystemError when a copy fails.
struct PickExportStep {
  bool photo = false;
  bool raw = false;
};
PickExportStep pickExportOnePhoto(const PickExportItem& item, const PickExportOptions& options,
                                  QSet<QString>& usedStems, QSet<QString>& rawBases);

using PickExportTrack = std::function<void(const QString& event, const QString& module, const TrackOptions& options)>;

// The whole export, one photo after the other on a worker, registered as a
// running export; ends with the usage event `pick_photo_export_finish`.
// `track` empty: the tracking service.
QFuture<PickExportOutcome> runPickPhotoExport(QList<PickExportItem> items, PickExportOptions options,
                                              PickExportTrack track = {});

// "已导出 N 张照片", with "，M 个 Raw 文件" when any RAW file was written.
QString pickExportDoneText(const PickExportOutcome& outcome);

}  // namespace zv
