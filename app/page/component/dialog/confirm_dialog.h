// A yes-or-no question in one call. The caller learns of a confirmation only
// through [onConfirm], which runs after the dialog has closed.
#pragma once

#include <QFuture>
#include <QString>
#include <QWidget>
#include <functional>
#include <optional>

namespace zv {

struct ConfirmDialogOptions {
  std::optional<QString> content;
  QWidget* contentWidget = nullptr;  // wins over content
  std::optional<QString> confirmText;  // "确定"
  std::optional<QString> cancelText;   // "再想想"
  std::optional<double> maxWidth;      // 368 wide, 756 high otherwise; no height limit when given
  std::optional<double> titleSize;     // 24
};

// Completes when the dialog has closed. Enter or keypad Enter without Ctrl,
// Meta or Alt confirms; Escape, the cancel button or a click outside cancel.
QFuture<void> showConfirmDialog(QWidget* context, std::function<void()> onConfirm, const QString& title,
                                const ConfirmDialogOptions& options = {});

}  // namespace zv
