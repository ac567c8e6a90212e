/*
 * Keeps one MainController in a function-local static unique_ptr, which ensureRegistered fills on
 * demand, find reads and unregister empties, so a pointer handed out before unregister must not be
 * used after it.
 */
#include "controller/main_controller.h"

#include <memory>

namespace zv {

namespace {
std::unique_ptr<MainController>& slot() {
  static std::unique_ptr<MainController> controller;
  return controller;
}
}  // namespace

MainController* MainController::ensureRegistered() {
  // The constructor is private, so make_unique could not call it.
  if (!slot()) slot().reset(new MainController);
  return slot().get();
}

MainController* MainController::find() { return slot().get(); }

void MainController::unregister() { slot().reset(); }

void MainController::setMaximized(bool maximized) {
  if (is_maximized_ == maximized) return;
  is_maximized_ = maximized;
  emit isMaximizedChanged(maximized);
}

}  // namespace zv

#include "moc_main_controller.cpp"
