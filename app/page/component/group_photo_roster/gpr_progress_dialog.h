// The modal progress dialog of long roster operations: it follows
// "gpr_progress" of its project and closes once when the operation reports
// that it stopped; its cancel only asks the operation to stop.
#pragma once

#include <functional>

#include "page/component/face_cluster/fc_event_progress_dialog.h"

namespace zv {

class GprProjectDetailController;

FcProgressDialogSpec gprProgressSpec();

// [cancel] is the controller's cancelPipeline.
FcEventProgressDialog* makeGprProgressDialog(qint64 projectId, std::function<void()> cancel,
                                             QWidget* parent = nullptr);

// Shows the dialog for the controller's project over [context]'s window,
// its cancel bound to cancelPipeline.
DialogRoute* showGprProgressDialog(QWidget* context, GprProjectDetailController* controller);

}  // namespace zv
