// A screen brought to rest before its picture is taken: what moves only to
// look alive is held still or let finish, so that two runs of one walk take
// the same picture of the same screen.
#pragma once

#include <QAbstractAnimation>
#include <QApplication>
#include <QList>
#include <QWidget>

#include "decoded_pictures.h"
#include "hover_settled.h"
#include "notices_settled.h"
#include "promo_sweep_rest.h"
#include "turn_until.h"
#include "window_manager_state.h"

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

// How long the window manager may take to answer on a loaded machine.
inline constexpr int kWindowManagerAnswerMs = 3000;

// Brings the screen to rest for a picture of [shown]: the text caret stops
// blinking and stays drawn (from then on, for the rest of the run); fades,
// slides, hover changes (a hover preview's delay too), notices coming or
// going and pictures fading in run to their end, for at most [ms]; the
// window manager's answer to the window's last change of state has come;
// and the title bar's sweep is paused off the pill. Work of
// the program itself (loading, decoding, exporting) is not waited for: the
// walk decides what state its picture shows. Returns right after the last
// check, with no event handled since, so a grab next shows what was
// checked.
inline void settleForPicture(QWidget* shown, int ms = 1000) {
  if (QApplication::cursorFlashTime() != 0) QApplication::setCursorFlashTime(0);
  // Still moving after [ms]: the picture shows it so, as it did before.
  (void)turnUntil(
      [&] {
        return endingAnimationsUnderWay().isEmpty() && !picturesFadingIn(shown) && !hoverUnderWay(shown) &&
               !noticesComingOrGoing(shown->window());
      },
      ms);
  // A window manager that does not answer: the picture shows the maximise
  // button as the program last heard.
  (void)turnUntil([&] { return windowManagerStateSettled(shown->window()); }, kWindowManagerAnswerMs);
  QCoreApplication::processEvents();
  pausePromoSweepsForPicture(shown);
}

}  // namespace zv::testing_support
