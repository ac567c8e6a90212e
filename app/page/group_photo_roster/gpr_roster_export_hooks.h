// What the roster exports need of the page that starts them: the save
// dialog with one file type, the window's loading overlay with its bar, and
// whether the page is still shown.
#pragma once

#include "controller/group_photo_roster/gpr_roster_export_controller.h"

class QWidget;

namespace zv {

// Hooks bound to `page`; the database and the engine calls stay unset (the
// process-wide ones serve).
GprRosterExportHooks gprRosterExportHooksFor(QWidget* page);

}  // namespace zv
