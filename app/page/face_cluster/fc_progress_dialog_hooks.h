// The progress dialogs a project's long tasks open over its page: the
// clustering, the target-person import, the naming runs and the scene split
// through the controller's hooks, the exports from the page's own buttons.
#pragma once

#include "controller/face_cluster/fc_detail_services.h"

class QWidget;

namespace zv::fc {

class FcProjectDetailController;

// Sets the hooks that open the clustering, target-import, naming and
// scene-split progress dialogs over [page]; cancel buttons reach
// [controller] while it exists.
void installProgressDialogHooks(FcDetailViewHooks& hooks, QWidget* page, FcProjectDetailController* controller);

// The export progress dialog of [controller]'s project over [page], for the
// person and avatar exports (opened before the export starts).
void openExportProgressDialog(QWidget* page, FcProjectDetailController* controller);

}  // namespace zv::fc
