#pragma once

#include <QSize>

namespace zv {

// The three shapes of the one window: the fixed splash and login windows
// and the resizable main window that opens maximised.
class DesktopWindow {
 public:
  static constexpr QSize kSplashSize{780, 480};
  static constexpr QSize kLoginSize{1280, 720};
  static constexpr QSize kMainRestoreSize{1400, 720};
  static constexpr QSize kMainMaximumSize{100000, 100000};

  static void applySplash();
  static void applyLogin();
  static bool matchesSplashSize();
  static bool matchesLoginSize();
  // Resizable, maximisable, maximised with a centred 1400 by 720 restore
  // size that is also the minimum size.
  static void enterMainFromSplash();
  // Whether the window may be maximised (only the main shape).
  static bool isMaximizable();
  static void setMaximizable(bool maximizable);

  // Within 1 logical pixel in both directions.
  static bool sizeMatches(QSize current, QSize shape);

 private:
  static void apply(QSize size);
};

}  // namespace zv
