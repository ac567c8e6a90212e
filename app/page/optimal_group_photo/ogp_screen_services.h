// What the group-photo screens are built on: the database they read and the
// host's choosers. The running program uses the process-wide ones; tests
// pass a database and choosers of their own.
#pragma once

#include "controller/optimal_group_photo/ogp_import_dialog_runner.h"
#include "controller/optimal_group_photo/ogp_project_controller.h"
#include "controller/optimal_group_photo/ogp_project_exporter.h"
#include "page/optimal_group_photo/export/ogp_export_runner.h"

#include <QFuture>
#include <QString>
#include <QStringList>

#include <functional>

class QWidget;

namespace zv {
class AppDatabase;
}

namespace zv::ogp {

struct OgpScreenServices {
  AppDatabase* database = nullptr;  // none: the process-wide one
  // The host's choosers over [parent]: photos (JPEG, PNG, camera RAW) and a
  // folder; empty when cancelled.
  std::function<QStringList(QWidget* parent)> pickImageFiles;
  std::function<QString(QWidget* parent)> pickFolder;
  // One reference on the expression model pack while a page is open; none: no pack.
  std::function<QFuture<void>()> ensureLivePortraitPack;
  std::function<void()> releaseLivePortraitPack;
  // The export's engine side and its dialog's choosers; unset: the defaults.
  OgpExportServices exportServices;
  OgpExportRunnerHooks exportHooks;

  OgpProjectListServices listServices() const;
};

// The process-wide database, the pickers and the global loading overlay.
OgpScreenServices defaultOgpScreenServices();

// A controller's notice as an info bar over [context].
void showOgpNotice(QWidget* context, const OgpNotice& notice);

// Makes the rail's "最佳合照" entry open the group-photo pane built on [services].
void registerOgpProjectPane(OgpScreenServices services);

}  // namespace zv::ogp
