// The entries of the shell's navigation rail, top to bottom, for the
// selected pane. The rail's order (0, 1, 2, 3, 4, 5, 7, 8, then 6) differs
// from the pane order; the face-restoration and super-resolution entries
// open pages of their own and are never highlighted.
#pragma once

#include "page/app/custom_app_nav_pane.h"

#include <QList>

#include <functional>

namespace zv {

struct AppNavRailActions {
  std::function<void(int paneIndex)> selectPane;
  std::function<void()> openFaceRestoration;
  std::function<void()> openSuperResolution;
};

QList<NavRailEntry> appNavRailEntries(int paneIndex, const AppNavRailActions& actions);

}  // namespace zv
