// How the backend client reaches the shell without depending on it: the
// navigation shell's controller installs the logout while it is registered,
// the login controller the no-permission notice.
#pragma once

#include <QtGlobal>

#include <functional>

namespace zv {

class SessionHooks {
 public:
  using Action = std::function<void()>;

  static void setLogoutHandler(Action action);
  static void setNoPermissionTipsHandler(Action action);
  static bool hasLogoutHandler();
  // Moves on with every change of the logout handler: a request tells the
  // one it was sent under.
  static quint64 logoutEpoch();

  // Starts the registered logout on the event loop; nothing without one.
  static void requestLogout();
  // The same for the answer to a request sent under `epoch`: an answer that
  // outlived its session (a logout, a new shell) logs nobody out.
  static void requestLogout(quint64 epoch);
  // Shows the login screen's notice 300 ms from now, if it still exists then.
  static void requestNoPermissionTipsLater();
};

}  // namespace zv
