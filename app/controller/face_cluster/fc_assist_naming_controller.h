// The two halves of assist naming: the export writes a workbook with one row
// per confirmed person (hidden ids, the avatar over column C, an empty name
// cell) for someone else to fill in; the import reads the names back and
// renames the persons of this project, falling back to matching the
// embedded avatars when no id fits any more. Holds no widgets: the file
// choosers and the dialog's close come through hooks, info bars go out as
// notice().
#pragma once

#include "controller/face_cluster/fc_detail_services.h"
#include "controller/face_cluster/fc_progress_events.h"
#include "service/model/async_task.h"

#include <QObject>
#include <QString>

#include <functional>

namespace zv::fc {

class FcProjectDetailController;

struct FcAssistNamingHooks {
  std::function<bool()> isShown;
  // The save path for [suggestedName]; empty when cancelled.
  std::function<QFuture<QString>(const QString& suggestedName)> pickSavePath;
  // The workbook to import; empty when cancelled.
  std::function<QFuture<QString>()> pickOpenPath;
  std::function<void()> close;
  // The project's detail controller for the avatar fallback; null when none.
  std::function<FcProjectDetailController*()> detailController;
};

class FcAssistNamingController : public QObject {
  Q_OBJECT
 public:
  // [services]: the database (none: the process-wide one) and the avatar batch
  // (none: the engine's).
  FcAssistNamingController(qint64 projectId, FcDetailServices services, FcAssistNamingHooks hooks,
                           QObject* parent = nullptr);

  bool isExporting() const { return is_exporting_; }
  bool isImporting() const { return is_importing_; }
  double exportProgress() const { return export_progress_; }
  QString exportStatus() const { return export_status_; }

  QFuture<void> exportExcel();
  QFuture<void> importExcel();

  // For an owner that goes away: leaves the parent and deletes itself once
  // the runs still going have finished (they touch the controller after
  // every wait).
  void release();

 signals:
  void changed();
  void notice(const zv::fc::FcNotice& notice);

 private:
  AsyncTask<void> runExport();
  AsyncTask<void> runImport();
  AsyncTask<bool> runAvatarFallback(QList<NamedReferenceImage> images);
  void setExportProgress(const QString& status, double fraction);
  void inform(FcNotice::Severity severity, const QString& title, const QString& content);
  bool shown() const { return !hooks_.isShown || hooks_.isShown(); }
  QFuture<void> tracked(QFuture<void> run);
  int running_ = 0;
  bool released_ = false;

  qint64 project_id_;
  FcDetailServices services_;
  FcAssistNamingHooks hooks_;
  bool is_exporting_ = false;
  bool is_importing_ = false;
  double export_progress_ = 0;
  QString export_status_;
};

}  // namespace zv::fc
