#pragma once

#include <QPointer>
#include <QStringList>

#include <functional>

class QEvent;
class QWidget;

namespace zv {

class AppView;

// What the host starts the application with.
struct EngineProject {
  QStringList entryArguments;
};

// The host's handle on the running application: creates the view, starts
// the application's entry on the event loop, and tells the host when the
// first frame is drawn.
class AppViewController {
 public:
  AppViewController(int width, int height, EngineProject project);
  ~AppViewController();

  AppView* view() const;
  bool hasEngine() const { return started_; }

  // Binds the platform layers (window management, single instance and the
  // rest Qt provides itself) to the host's top-level window.
  void registerPlugins(QWidget* topLevel);
  void setNextFrameCallback(std::function<void()> callback);
  void forceRedraw();
  void reloadSystemFonts();

 private:
  QPointer<AppView> view_;
  bool started_ = false;
};

}  // namespace zv
