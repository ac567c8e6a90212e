// The dialogs that ask for a restart: after a change of the performance
// settings (later or now) and after a data reset (now only).
#pragma once

#include <QFuture>
#include <QWidget>

namespace zv {

// "性能设置已保存，重启应用后生效。" with "稍后重启" and "立即重启".
// Completes when the dialog closes.
QFuture<void> showRestartRequiredDialog(QWidget* context);

// "软件已重置，必须重启应用后才能继续使用。" with the one action "立即重启";
// neither a click outside nor Esc closes it.
QFuture<void> showResetRestartRequiredDialog(QWidget* context);

}  // namespace zv
