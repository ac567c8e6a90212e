// A screen brought to rest before its picture is taken: what moves only to
// look alive is held still or let finish, so that two runs of one walk take
// the same picture of the same screen.
#pragma once

#include <QAbstractAnimation>
#include <QApplication>
#include <QList>
#include <QWidget>

#include "turn_until.h"

namespace zv::testing_support {

// The animations under way in the visible windows that end by themselves
// (fades, slides, hover changes); endless ones (a sweep, a pulse) never
// come to rest and are left out. Only animations owned by a widget of a
// window are seen: one held as a plain member has no parent to find it by.
inline QList<QAbstractAnimation*> endingAnimationsUnderWay() {
  QList<QAbstractAnimation*> running;
  for (QWidget* top : QApplication::topLevelWidgets()) {
    if (!top->isVisible()) continue;
    for (QAbstractAnimation* a : top->findChildren<QAbstractAnimation*>()) {
      if (a->state() == QAbstractAnimation::Running && a->totalDuration() >= 0) running << a;
    }
  }
  return running;
}

// Brings the screen to rest for a picture: the text caret stops blinking
// and stays drawn (from then on, for the rest of the run), and fades,
// slides and hover changes under way run to their end, for at most [ms].
// Work of the program itself (loading, decoding, exporting) is not waited
// for: the walk decides what state its picture shows.
inline void settleForPicture(int ms = 1000) {
  if (QApplication::cursorFlashTime() != 0) QApplication::setCursorFlashTime(0);
  // Still moving after [ms]: the picture shows it so, as it did before.
  (void)turnUntil([] { return endingAnimationsUnderWay().isEmpty(); }, ms);
  QCoreApplication::processEvents();
}

}  // namespace zv::testing_support
