// The progress dialog of a full data reset: it runs the reset at once, shows
// each report, and on success hands over to the restart dialog.
#pragma once

#include "service/app_data_reset_service.h"

#include <QFuture>
#include <QWidget>

namespace zv {

// Completes when the progress dialog closes (on success just before the
// restart dialog opens; on failure when "关闭" is pressed). Neither a click
// outside nor Esc closes it.
QFuture<void> showAppResetProgressDialog(QWidget* context,
                                         AppDataResetEnvironment environment = AppDataResetEnvironment::standard());

}  // namespace zv
