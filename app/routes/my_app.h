#pragma once

#include <QFuture>
#include <QHash>
#include <QPointer>
#include <QString>
#include <QVariantMap>
#include <QWidget>

#include <functional>

class QStackedLayout;

namespace zv {

// The root application: a stack of routes (the splash first), the route
// guard, and the events of the one window: maximise and restore keep
// MainController.isMaximized, closing asks for confirmation in the main
// shell and records the exit before the window really closes.
class MyApp : public QWidget {
  Q_OBJECT
 public:
  using PageFactory = std::function<QWidget*()>;
  // Given the route asked for, the route to show instead (or the same).
  using RouteGuard = std::function<QString(const QString& route)>;
  // Shows the close confirmation; runs `onConfirm` when the user confirms.
  using CloseConfirmer = std::function<void(QWidget* context, std::function<void()> onConfirm)>;
  // The question while exports run: `running` names them; `onStop` stops
  // them and quits once they have ended.
  using ExportCloseConfirmer =
      std::function<void(QWidget* context, const QString& running, std::function<void()> onStop)>;
  using EventTracker = std::function<void(const QString& event, const QString& module, const QVariantMap& properties)>;
  using TrackingFlush = std::function<QFuture<void>()>;

  explicit MyApp(QWidget* parent = nullptr);
  ~MyApp() override;

  void registerRoute(const QString& name, PageFactory factory);
  // Pushes the named route's page (after the guard); false for an unknown route.
  bool push(const QString& name);
  // Pops every page, then shows the named route (after the guard).
  bool replaceAll(const QString& name);
  QString currentRoute() const;
  QWidget* currentPage() const;
  int depth() const;

  // Default: every route but the splash needs a stored photographer, else
  // the login route is shown.
  void setRouteGuard(RouteGuard guard) { guard_ = std::move(guard); }
  static QString defaultRouteGuard(const QString& route);

  // Listens to the window's events and turns on prevent-close, so a close
  // request arrives at onWindowClose instead of closing the window.
  void attachToWindow(QWidget* window);
  bool preventClose() const { return prevent_close_; }

  void setCloseConfirmer(CloseConfirmer confirmer) { confirmer_ = std::move(confirmer); }
  void setExportCloseConfirmer(ExportCloseConfirmer confirmer) { export_confirmer_ = std::move(confirmer); }
  // Usage tracking for `app_exit`; while unset the exit is not recorded
  // (logged as such).
  void setExitTracking(EventTracker track, TrackingFlush flush);
  // What ends the program; by default closing the window (or quitting the
  // event loop when no window is bound).
  void setExitAction(std::function<void()> action) { exit_action_ = std::move(action); }

  void onWindowMaximize();
  void onWindowUnmaximize();
  void syncMainWindowMaximizedState();
  void onWindowClose();
  void exitApp();

 signals:
  void routeChanged(const QString& name);
  // The program is about to end: the window closes next.
  void exiting();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  bool showRoute(const QString& name, bool clearFirst);
  void recordExitAndQuit();
  void stopExportsThenQuit();

  QStackedLayout* stack_;
  QHash<QString, PageFactory> factories_;
  QStringList names_;
  RouteGuard guard_ = &MyApp::defaultRouteGuard;
  QPointer<QWidget> window_;
  bool prevent_close_ = false;
  CloseConfirmer confirmer_;
  ExportCloseConfirmer export_confirmer_;
  EventTracker track_;
  TrackingFlush flush_;
  std::function<void()> exit_action_;
};

}  // namespace zv
