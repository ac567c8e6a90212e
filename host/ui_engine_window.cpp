#include "host/ui_engine_window.h"

#include "page/component/window/app_view.h"
#include "utils/shared_pool_threads.h"

#include <QEvent>

namespace zv::host {

UiEngineWindow::UiEngineWindow(EngineProject project) : project_(std::move(project)) {}

UiEngineWindow::~UiEngineWindow() { controller_.reset(); }

bool UiEngineWindow::OnCreated() {
  if (!Win32Window::OnCreated()) return false;
  makeSharedPoolThreadsHere();
  const QRect frame = ClientArea();
  controller_ = std::make_unique<AppViewController>(frame.width(), frame.height(), project_);
  if (!controller_->hasEngine() || !controller_->view()) return false;
  controller_->registerPlugins(GetHandle());
  AttachChildView(controller_->view());
  controller_->setNextFrameCallback([this] { Show(); });
  controller_->forceRedraw();
  return true;
}

bool UiEngineWindow::HandleMessage(QEvent* event) {
  if (event->type() == QEvent::ApplicationFontChange && controller_) controller_->reloadSystemFonts();
  return Win32Window::HandleMessage(event);
}

void UiEngineWindow::OnDestroyed() { controller_.reset(); }

}  // namespace zv::host
