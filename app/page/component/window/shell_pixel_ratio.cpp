/*
 * Reads the device pixel ratio from the bound window, answering 1.0 without a current
 * AppController or a window.
 */
#include "page/component/window/shell_pixel_ratio.h"

#include "controller/app_controller/app_controller.h"
#include "page/component/window/window_manager.h"

#include <QWidget>

namespace zv {

double shellPixelRatio() {
  if (!AppController::current()) return 1.0;
  QWidget* w = WindowManager::instance().window();
  return w ? w->devicePixelRatioF() : 1.0;
}

}  // namespace zv
