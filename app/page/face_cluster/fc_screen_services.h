// What the face-clustering screens are built on: the database they read and
// the services of the project-detail controller. The running program uses
// the process-wide ones; tests pass a database of their own.
#pragma once

#include "controller/face_cluster/fc_detail_services.h"
#include "controller/face_cluster/fc_progress_events.h"
#include "controller/face_cluster/fc_project_controller.h"

#include <QStringList>

#include <functional>

class QWidget;

namespace zv {
class AppDatabase;
}

namespace zv::fc {

struct FcScreenServices {
  AppDatabase* database = nullptr;  // none: the process-wide one
  std::function<FcDetailServices()> detailServices;
  // The host's choosers over [parent]: JPEG and PNG files, and a folder;
  // empty when cancelled.
  std::function<QStringList(QWidget* parent)> pickImageFiles;
  std::function<QString(QWidget* parent)> pickFolder;
  // The folders an export goes to and reference photos come from, each
  // remembered apart; unset, pickFolder serves.
  std::function<QString(QWidget* parent)> pickExportFolder;
  std::function<QString(QWidget* parent)> pickReferenceFolder;

  FcProjectListServices listServices() const;
};

// The process-wide database, the engine client and the global loading overlay.
FcScreenServices defaultFcScreenServices();

// A controller's notice as an info bar over [context].
void showFcNotice(QWidget* context, const FcNotice& notice);

// Makes the rail's "人脸分片" entry open the face-clustering pane built on [services].
void registerFaceClusterPane(FcScreenServices services);

}  // namespace zv::fc
