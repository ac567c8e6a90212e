/*
 * Checks the thumb by its state and by its pixels: it grabs the area as an image and takes the
 * brightest grey in the bar's strip. Synthetic Leave and Enter events stand in for the pointer, so
 * the result does not depend on where the real one is.
 */
#include "page/component/controls/hover_scroll_thumb.h"

#include <QApplication>
#include <QEnterEvent>
#include <QImage>
#include <QScrollArea>
#include <QScrollBar>
#include <algorithm>

#include <gtest/gtest.h>

#include "future_wait.h"

namespace zv {
namespace {

// The brightest pixel of the bar's strip as the area draws it.
int brightestInBar(QScrollArea& area) {
  const QImage shot = area.grab().toImage();
  QScrollBar* scrollBar = area.verticalScrollBar();
  // The bar is nested inside the area, so its origin is mapped to the area's coordinates, which
  // the grabbed image uses.
  const QRect bar(scrollBar->mapTo(&area, QPoint(0, 0)), scrollBar->size());
  int brightest = 0;
  for (int y = bar.top(); y <= bar.bottom(); ++y) {
    for (int x = bar.left(); x <= bar.right(); ++x) brightest = std::max(brightest, qGray(shot.pixel(x, y)));
  }
  return brightest;
}

TEST(HoverScrollThumb, TheThumbIsDrawnOnlyWhileThePointerIsOverTheArea) {
  QScrollArea area;
  area.setStyleSheet(QStringLiteral("QScrollArea, QScrollArea > QWidget > QWidget { background: black; }"));
  area.resize(100, 200);
  auto* inner = new QWidget;
  // Narrower than the area but far taller than its 200 pixels, so a vertical bar is needed.
  inner->setFixedSize(80, 900);
  area.setWidget(inner);
  // Off beforehand, so the visible bar asserted below shows that the call sets the policy.
  area.setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  showScrollThumbOnlyOnHover(&area);
  area.show();
  testing_support::processPendingEvents();
  ASSERT_TRUE(area.verticalScrollBar()->isVisible());
  const int barWidth = area.verticalScrollBar()->width();
  // The platform may have sent an Enter on showing; the pointer leaves.
  QEvent leaveFirst(QEvent::Leave);
  QApplication::sendEvent(&area, &leaveFirst);
  testing_support::processPendingEvents();
  EXPECT_FALSE(scrollThumbShown(&area));
  EXPECT_LT(brightestInBar(area), 20);

  QEnterEvent enter(QPointF(50, 50), QPointF(50, 50), area.mapToGlobal(QPointF(50, 50)));
  QApplication::sendEvent(&area, &enter);
  testing_support::processPendingEvents();
  EXPECT_TRUE(scrollThumbShown(&area));
  // White at alpha 90 over black gives a grey of about 90, well clear of both limits, 20 and 60.
  EXPECT_GT(brightestInBar(area), 60);
  EXPECT_EQ(area.verticalScrollBar()->width(), barWidth);  // the content does not move

  QEvent leave(QEvent::Leave);
  QApplication::sendEvent(&area, &leave);
  testing_support::processPendingEvents();
  EXPECT_FALSE(scrollThumbShown(&area));
  EXPECT_LT(brightestInBar(area), 20);
}

}  // namespace
}  // namespace zv
