#pragma once

#include "page/component/window/window_options.h"

#include <QStringList>

namespace zv {

class AppView;
class MyApp;
class SingleInstanceGuard;

// The splash window's shape: 780 by 480, centred, no title bar.
WindowOptions splashWindowOptions();

inline constexpr int kImageCacheMaxEntries = 2000;
inline constexpr qint64 kImageCacheMaxBytes = 2147483648LL;

// The application's entry. Runs on the event loop once the host has created
// its window and view. In a second instance it hands the arguments over and
// ends the process with code 0 before anything is shown.
void appMain(const QStringList& args, AppView* view);

// Brings the running instance's window to the user; never fails outward.
void activateMainWindow();

// The root application after appMain; null before.
MyApp* rootApp();

}  // namespace zv
