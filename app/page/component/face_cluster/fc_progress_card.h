// The card the face-cluster progress dialogs show: the bear's progress card,
// 360 wide for the 200-wide buttons, filling the dialog.
#pragma once

#include <QString>

class QWidget;

namespace zv {

class BearProgressDialog;

// Lays [dialog] out around a new card at [progress] (0..1) with [message];
// the card belongs to [dialog].
BearProgressDialog* addFcProgressCard(QWidget* dialog, double progress, const QString& message);

}  // namespace zv
