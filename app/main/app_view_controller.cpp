#include "main/app_view_controller.h"

#include "main/app_main.h"
#include "page/component/window/app_view.h"
#include "page/component/window/window_manager.h"

#include <QTimer>

namespace zv {

AppViewController::AppViewController(int width, int height, EngineProject project) : view_(new AppView) {
  view_->resize(width, height);
  // The entry runs once the event loop turns, as the UI engine would run it.
  QTimer::singleShot(0, view_, [view = view_, args = project.entryArguments] {
    if (view) appMain(args, view);
  });
  started_ = true;
}

AppViewController::~AppViewController() {
  if (view_ && !view_->parent()) delete view_;
}

AppView* AppViewController::view() const { return view_; }

void AppViewController::registerPlugins(QWidget* topLevel) { WindowManager::instance().bind(topLevel); }

void AppViewController::setNextFrameCallback(std::function<void()> callback) {
  if (!view_) return;
  // The host's callback must wait for the application's first content.
  QTimer::singleShot(0, view_, [view = view_, cb = std::move(callback)]() mutable {
    if (view) view->runAfterNextFrame(std::move(cb));
  });
}

void AppViewController::forceRedraw() {
  if (view_) view_->update();
}

void AppViewController::reloadSystemFonts() {
  if (view_) view_->update();
}

}  // namespace zv
