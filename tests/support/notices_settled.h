// Info bars (the notices floating over a window) on their way in or out:
// a new bar waits one animation period unseen before it fades in, and a
// closing one fades out and goes. Both end by themselves within moments.
#pragma once

#include <QWidget>

#include "page/component/feedback/info_bar_entry.h"

namespace zv::testing_support {

// Whether a bar over [window] is still to fade in, or fading out.
inline bool noticesComingOrGoing(const QWidget* window) {
  for (InfoBarEntry* bar : window->findChildren<InfoBarEntry*>()) {
    if (!bar->isRemoved() && (bar->isHiddenState() || bar->isClosing())) return true;
  }
  return false;
}

// Whether any bar still stands over [window], shown or on its way.
inline bool noticesShown(const QWidget* window) {
  for (InfoBarEntry* bar : window->findChildren<InfoBarEntry*>()) {
    if (!bar->isRemoved()) return true;
  }
  return false;
}

}  // namespace zv::testing_support
