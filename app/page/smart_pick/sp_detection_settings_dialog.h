// "检测设置" of an open smart-pick project: the settings form, and on a
// change the question whether to clear every mark and pick again.
#pragma once

#include <QString>

#include "data/smart_pick/smart_pick_records.h"

class QWidget;

namespace zv {

// Over the window of [context] (the project's page); returns at once. On a
// confirmed change the controller registered under [tag] stores the
// settings and starts a new pick before the dialog closes.
void showSpProjectDetectionSettingsDialog(QWidget* context, const SpSmartPickSettings& settings, const QString& tag);

}  // namespace zv
