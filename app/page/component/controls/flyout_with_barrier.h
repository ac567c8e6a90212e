// A flyout menu under its button over a faint backdrop of the window.
#pragma once

#include <QPoint>
#include <QString>

class QWidget;

namespace zv {

class AppFlyoutController;

// Shows `menu` through `flyout`, `gap` pixels below `anchor` and left-aligned
// with it, over a backdrop of black at 10 % covering the anchor's window; the
// backdrop (named `barrierName`) goes when the flyout closes.
void showFlyoutBelowWithBarrier(AppFlyoutController* flyout, QWidget* menu, QWidget* anchor, int gap,
                                const QString& barrierName);
// The same at `globalPos` (a context menu at the pointer), over `anchor`'s window.
void showFlyoutAtWithBarrier(AppFlyoutController* flyout, QWidget* menu, QWidget* anchor, QPoint globalPos,
                             const QString& barrierName);

}  // namespace zv
