#include "service/api/session_hooks.h"

#include <QCoreApplication>
#include <QTimer>

namespace zv {

namespace {
SessionHooks::Action& logoutSlot() {
  static SessionHooks::Action a;
  return a;
}
SessionHooks::Action& tipsSlot() {
  static SessionHooks::Action a;
  return a;
}
}  // namespace

void SessionHooks::setLogoutHandler(Action action) { logoutSlot() = std::move(action); }
void SessionHooks::setNoPermissionTipsHandler(Action action) { tipsSlot() = std::move(action); }
bool SessionHooks::hasLogoutHandler() { return static_cast<bool>(logoutSlot()); }

void SessionHooks::requestLogout() {
  QTimer::singleShot(0, QCoreApplication::instance(), [] {
    if (Action a = logoutSlot()) a();
  });
}

void SessionHooks::requestNoPermissionTipsLater() {
  QTimer::singleShot(300, QCoreApplication::instance(), [] {
    if (Action a = tipsSlot()) a();
  });
}

}  // namespace zv
