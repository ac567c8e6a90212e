#pragma once

#include <QObject>

namespace zv {

// Whether the main window is maximised; the window buttons read it to show
// the maximise or the restore symbol. One per process, kept in the
// controller registry.
class MainController : public QObject {
  Q_OBJECT
 public:
  // Registers a new controller (isMaximized false) unless one is registered;
  // returns the registered one.
  static MainController* ensureRegistered();
  // The registered controller or null.
  static MainController* find();
  static void unregister();

  bool isMaximized() const { return is_maximized_; }
  // Notifies listeners only on a change.
  void setMaximized(bool maximized);

 signals:
  void isMaximizedChanged(bool maximized);

 private:
  MainController() = default;
  bool is_maximized_ = false;
};

}  // namespace zv
