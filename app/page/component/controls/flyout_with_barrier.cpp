/*
 * Lays a translucent black child widget over the anchor's whole window, then opens the menu on top
 * through the flyout controller, whose closed signal removes the backdrop. The "below" variant
 * only turns the anchor's bottom left corner plus the gap into a global point and passes it on.
 */
#include "page/component/controls/flyout_with_barrier.h"

#include <QWidget>

#include "page/component/controls/app_flyout_controller.h"

namespace zv {

void showFlyoutAtWithBarrier(AppFlyoutController* flyout, QWidget* menu, QWidget* anchor, QPoint globalPos,
                             const QString& barrierName, int barrierAlpha) {
  QWidget* window = anchor->window();
  auto* barrier = new QWidget(window);
  barrier->setObjectName(barrierName);
  barrier->setAttribute(Qt::WA_StyledBackground);
  // The id selector ties the fill to this widget, so barrierName has to work as a style sheet id,
  // without spaces for instance.
  barrier->setStyleSheet(QStringLiteral("#%1{background:rgba(0,0,0,%2);}").arg(barrierName).arg(barrierAlpha));
  barrier->setGeometry(window->rect());
  barrier->show();
  barrier->raise();
  QObject::connect(flyout, &AppFlyoutController::closed, barrier, &QObject::deleteLater, Qt::SingleShotConnection);
  // Placed again once shown: the first showing of a menu window moves it by its frame.
  flyout->showFlyout(menu, globalPos);
  menu->move(globalPos);
}

void showFlyoutBelowWithBarrier(AppFlyoutController* flyout, QWidget* menu, QWidget* anchor, int gap,
                                const QString& barrierName, int barrierAlpha) {
  showFlyoutAtWithBarrier(flyout, menu, anchor, anchor->mapToGlobal(QPoint(0, anchor->height() + gap)), barrierName,
                          barrierAlpha);
}

}  // namespace zv
