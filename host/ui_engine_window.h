#pragma once

#include "host/win32_window.h"
#include "main/app_view_controller.h"

#include <memory>

namespace zv::host {

// The top-level window that runs the application in its client area and
// becomes visible once the application has drawn its first frame.
class UiEngineWindow : public Win32Window {
 public:
  explicit UiEngineWindow(EngineProject project);
  ~UiEngineWindow() override;

  bool HandleMessage(QEvent* event) override;
  AppViewController* controller() const { return controller_.get(); }

 protected:
  bool OnCreated() override;
  void OnDestroyed() override;

 private:
  EngineProject project_;
  std::unique_ptr<AppViewController> controller_;
};

}  // namespace zv::host
