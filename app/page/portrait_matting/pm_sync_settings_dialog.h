// "同步设置": which settings of the current photo go to the other photos.
#pragma once

#include <QFuture>

#include <functional>

#include "controller/portrait_matting/pm_id_photo_records.h"

class QWidget;

namespace zv {

// `others` is the number of photos that receive the settings; `onConfirm`
// runs after the dialog has closed, with the choices made.
QFuture<void> showPmSyncSettingsDialog(QWidget* context, int others,
                                       std::function<void(PmSyncMattingSettings)> onConfirm);

}  // namespace zv
