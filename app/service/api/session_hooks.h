// How the backend client reaches the shell without depending on it: the
// navigation shell's controller installs the logout while it is registered,
// the login controller the no-permission notice.
#pragma once

#include <functional>

namespace zv {

class SessionHooks {
 public:
  using Action = std::function<void()>;

  static void setLogoutHandler(Action action);
  static void setNoPermissionTipsHandler(Action action);
  static bool hasLogoutHandler();

  // Starts the registered logout on the event loop; nothing without one.
  static void requestLogout();
  // Shows the login screen's notice 300 ms from now, if it still exists then.
  static void requestNoPermissionTipsLater();
};

}  // namespace zv
