/*
 * Describes a retouch export run to a generic event-driven progress dialog and puts that dialog on
 * screen. The spec names the event to follow, turns its payload into an update and sets the
 * closing rules; the factory builds the dialog from it, and the show function wraps the result in
 * a route that it shows, raises and returns.
 */
#include "page/portrait_retouch/view/dialogs/pr_export_progress_dialog.h"

#include "data/portrait_retouch/pr_export_progress_event.h"
#include "data/portrait_retouch/pr_retouch_events.h"
#include "page/component/face_cluster/fc_event_progress_dialog.h"

namespace zv {

namespace {

FcProgressDialogSpec prExportProgressSpec() {
  FcProgressDialogSpec s;
  s.eventName = QString::fromLatin1(events::kPrExportProgress);
  s.initialMessage = QStringLiteral("准备开始...");
  s.read = [](const std::any& payload) -> std::optional<FcProgressUpdate> {
    // A payload that is not a PrExportProgressEvent gives no update at all, rather than one with
    // default values.
    const auto* e = prEventPayload<PrExportProgressEvent>(payload);
    if (!e) return std::nullopt;
    return FcProgressUpdate{0, e->progress, e->message, e->running};
  };
  s.close = FcProgressDialogSpec::Close::AnyFinal;
  s.cancelCloses = true;
  s.closeDelayMs = 500;
  return s;
}

}  // namespace

FcEventProgressDialog* makePrExportProgressDialog(std::function<void()> onCancel) {
  auto* dialog = new FcEventProgressDialog(prExportProgressSpec(), 0, std::move(onCancel));
  dialog->setObjectName(QStringLiteral("prExportProgressDialog"));
  return dialog;
}

DialogRoute* showPrExportProgressDialog(QWidget* context, std::function<void()> onCancel) {
  // A null context builds no dialog and drops onCancel without running it, so callers must be
  // ready for a null route.
  if (!context) return nullptr;
  DialogRoute* route = showFcEventProgressDialog(context, makePrExportProgressDialog(std::move(onCancel)));
  route->show();
  route->raise();
  return route;
}

}  // namespace zv
