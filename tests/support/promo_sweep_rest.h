// The title bar's service promotion pill sweeps a light band across itself
// without end, so no two pictures of it would agree. For a picture the
// sweep is paused, which shows the pill as users see it while the band is
// off it (about a fifth of each 2.6 s cycle), and goes on once the picture
// is taken.
#pragma once

#include <QAbstractAnimation>
#include <QTimer>
#include <QWidget>

#include "page/component/promo/title_promos.h"

namespace zv::testing_support {

// Pauses the sweep of every sweeping pill shown within [shown] until the
// event loop next turns: a picture taken before then shows no band.
inline void pausePromoSweepsForPicture(QWidget* shown) {
  for (TitlePromoShell* pill : shown->findChildren<TitlePromoShell*>()) {
    QAbstractAnimation* sweep = pill->testingSweep();
    if (!pill->isVisible() || sweep->state() != QAbstractAnimation::Running) continue;
    sweep->pause();
    QTimer::singleShot(0, sweep, [sweep] {
      if (sweep->state() == QAbstractAnimation::Paused) sweep->resume();
    });
  }
}

}  // namespace zv::testing_support
