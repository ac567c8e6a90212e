// A flyout menu under its button over a faint backdrop of the window.
#pragma once

#include <QPoint>
#include <QString>

class QWidget;

namespace zv {

class AppFlyoutController;

// Shows `menu` through `flyout`, `gap` pixels below `anchor` and left-aligned
// with it, over a backdrop of black at `barrierAlpha` (of 255; 10 % unless
// given) covering the anchor's window; the backdrop (named `barrierName`)
// goes when the flyout closes.
inline constexpr int kFlyoutBarrierAlpha = 26;
void showFlyoutBelowWithBarrier(AppFlyoutController* flyout, QWidget* menu, QWidget* anchor, int gap,
                                const QString& barrierName, int barrierAlpha = kFlyoutBarrierAlpha);
// The same at `globalPos` (a context menu at the pointer), over `anchor`'s window.
void showFlyoutAtWithBarrier(AppFlyoutController* flyout, QWidget* menu, QWidget* anchor, QPoint globalPos,
                             const QString& barrierName, int barrierAlpha = kFlyoutBarrierAlpha);

}  // namespace zv
