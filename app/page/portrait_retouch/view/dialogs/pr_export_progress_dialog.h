// The progress of a retouch export: follows "pr_export_progress", offers
// "取消" while the run goes, and closes 500 ms after the run's last event.
#pragma once

#include <functional>

class QWidget;

namespace zv {

class DialogRoute;
class FcEventProgressDialog;

// Opens the dialog modally over `context`'s window; `onCancel` runs when the
// user cancels, before the dialog closes.
DialogRoute* showPrExportProgressDialog(QWidget* context, std::function<void()> onCancel);
// The dialog alone (for tests and other hosts).
FcEventProgressDialog* makePrExportProgressDialog(std::function<void()> onCancel);

}  // namespace zv
