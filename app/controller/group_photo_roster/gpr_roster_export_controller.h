// The roster's outputs: the name-sheet image, the seat-chart spreadsheet and
// the assist-naming workbook of a project whose detail controller is open.
// Holds no widgets: the save dialog, the loading overlay and the screen's
// presence come through hooks; info bars go out as the detail controller's
// notices. Every export holds the detail controller's busy flag (except the
// seat chart, which is quick) and releases it and the overlay on every path.
#pragma once

#include <QByteArray>
#include <QFuture>
#include <QList>
#include <QObject>
#include <QString>
#include <functional>
#include <optional>

#include "controller/group_photo_roster/gpr_project_detail_controller.h"
#include "data/group_photo_roster/gpr_models.h"
#include "service/model/async_task.h"
#include "service/preview_cache/face_avatar_batch.h"
#include "zorvik/bridge/records.hpp"

namespace zv {

class AppDatabase;

struct GprRosterExportHooks {
  AppDatabase* database = nullptr;  // none: the process-wide database
  std::function<bool()> isShown;
  // The save dialog with one file type (label, extension) proposing
  // `suggestedName`; an empty path when cancelled.
  std::function<QFuture<QString>(const QString& suggestedName, const QString& typeLabel, const QString& extension)>
      pickSavePath;
  // The loading overlay with its progress bar: opening gives the setter of
  // (percent 0..100, text); every open is matched by one release.
  std::function<std::function<void(double, const QString&)>()> openLoadingBar;
  std::function<void()> releaseLoading;
  // None: the engine's.
  std::function<QFuture<bridge::ImageDimensions>(const QString& path)> imageDimensions;
  std::function<QFuture<QList<QByteArray>>(const QList<FaceAvatarBatchItem>& items, bool flag,
                                           FaceAvatarProgress onProgress)>
      extractFaceAvatarsBatch;
  // Milliseconds since the epoch for file names; none: the clock.
  std::function<qint64()> nowMs;
};

class GprRosterExportController : public QObject {
  Q_OBJECT
 public:
  // `detail` must outlive this controller; the page owns both.
  GprRosterExportController(GprProjectDetailController* detail, GprRosterExportHooks hooks, QObject* parent = nullptr);

  // Each gives the saved file's path, or none when nothing was saved.
  QFuture<std::optional<QString>> exportRosterImage();
  QFuture<std::optional<QString>> exportRosterExcel();
  QFuture<std::optional<QString>> exportAssistNamingExcel(bool onlyUnnamed);

  // The name a face carries into the assist-naming workbook: its matched
  // name trimmed, else its bound person photo's display name, else empty.
  QString assistNamingDisplayName(const GprGroupFace& face) const;
  int assistNamingPlacedFaceCount() const;
  int assistNamingUnnamedPlacedFaceCount() const;

  // "合影名单_" + the cleaned project name + "_" + nowMs + "." + extension.
  static QString rosterFileName(const QString& projectName, qint64 nowMs, const QString& extension);

 private:
  AsyncTask<std::optional<QString>> rosterImageTask();
  AsyncTask<std::optional<QString>> rosterExcelTask();
  AsyncTask<std::optional<QString>> assistNamingTask(bool onlyUnnamed);
  QList<GprGroupFace> placedInSeatOrder() const;
  QFuture<QString> askSavePath(const QString& suggested, const QString& label, const QString& extension) const;
  qint64 now() const;
  bool shown() const { return !hooks_.isShown || hooks_.isShown(); }
  void inform(GprNotice::Severity severity, const QString& title, const QString& content) const;
  void reportFailure(const char* operation, const std::exception_ptr& error) const;
  // Throws when this controller or the detail controller is gone (the page
  // closed while an export waited).
  std::function<void()> stillHere();
  // The overlay and the busy flag for one run; end() is safe to call twice.
  std::function<void(double, const QString&)> beginLongRun();
  void endLongRun();

  GprProjectDetailController* detail_;
  GprRosterExportHooks hooks_;
  bool long_run_open_ = false;
};

}  // namespace zv
