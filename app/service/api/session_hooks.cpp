/*
 * Keeps one logout action, one notice action and an epoch counter in function-local statics.
 * Requests run an action later from the event loop, not inside the caller's stack.
 */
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
quint64& logoutEpochSlot() {
  static quint64 epoch = 0;
  return epoch;
}
}  // namespace

void SessionHooks::setLogoutHandler(Action action) {
  logoutSlot() = std::move(action);
  // Clearing the handler counts as a change too, so requests made under the old one go stale.
  ++logoutEpochSlot();
}
void SessionHooks::setNoPermissionTipsHandler(Action action) { tipsSlot() = std::move(action); }
bool SessionHooks::hasLogoutHandler() { return static_cast<bool>(logoutSlot()); }
quint64 SessionHooks::logoutEpoch() { return logoutEpochSlot(); }

void SessionHooks::requestLogout() {
  QTimer::singleShot(0, QCoreApplication::instance(), [] {
    // Runs a copy, so the action may replace or clear its own slot while it runs.
    if (Action a = logoutSlot()) a();
  });
}

void SessionHooks::requestLogout(quint64 epoch) {
  if (epoch != logoutEpochSlot()) return;
  QTimer::singleShot(0, QCoreApplication::instance(), [epoch] {
    // The handler can change between queueing and firing: queued under 4, with the counter now at
    // 5, this does nothing.
    if (epoch != logoutEpochSlot()) return;
    if (Action a = logoutSlot()) a();
  });
}

void SessionHooks::requestNoPermissionTipsLater() {
  QTimer::singleShot(300, QCoreApplication::instance(), [] {
    if (Action a = tipsSlot()) a();
  });
}

}  // namespace zv
