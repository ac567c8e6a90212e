/*
 * Describes the progress dialog for roster operations and wires its cancel to the controller. The
 * shared event dialog does the work; the spec only tells it which event to read and when to close.
 */
#include "page/component/group_photo_roster/gpr_progress_dialog.h"

#include <QPointer>

#include "controller/group_photo_roster/gpr_project_detail_controller.h"

namespace zv {

FcProgressDialogSpec gprProgressSpec() {
  FcProgressDialogSpec s{QString::fromLatin1(events::kGprProgress), QStringLiteral("…"),
                         readProgressEvent<GprProgressEvent>};
  // Every stop closes it, "已取消" too; cancel waits for that event.
  s.close = FcProgressDialogSpec::Close::AnyFinal;
  s.cancelCloses = false;
  return s;
}

FcEventProgressDialog* makeGprProgressDialog(qint64 projectId, std::function<void()> cancel, QWidget* parent) {
  return new FcEventProgressDialog(gprProgressSpec(), projectId, std::move(cancel), {}, parent);
}

DialogRoute* showGprProgressDialog(QWidget* context, GprProjectDetailController* controller) {
  // The controller may go before the dialog does; a late cancel then does nothing. It must exist
  // at this call, as its project is read at once.
  QPointer<GprProjectDetailController> guard(controller);
  auto* dialog = makeGprProgressDialog(controller->project().id, [guard] {
    if (guard) guard->cancelPipeline();
  });
  return showFcEventProgressDialog(context, dialog);
}

}  // namespace zv
