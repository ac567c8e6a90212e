#pragma once

// Holds the process to a normal user's file rights for a scope, so a test's
// locked files stay unreadable also when the tests run as root. A pool's
// workers keep the rights of the thread that started them, so the pools are
// drained at both ends: workers started before would still read as the
// superuser, and those started inside would keep the user's rights after.

#include <QThreadPool>

#include <initializer_list>
#include <optional>
#include <vector>

#include "file_permissions_enforced.h"

namespace zv::testing_support {

class UserRightsHeld {
 public:
  explicit UserRightsHeld(std::initializer_list<QThreadPool*> pools = {QThreadPool::globalInstance()})
      : pools_(pools) {
    enforced_.emplace();
    drain();
  }
  ~UserRightsHeld() {
    drain();
    enforced_.reset();
    drain();
  }
  UserRightsHeld(const UserRightsHeld&) = delete;
  UserRightsHeld& operator=(const UserRightsHeld&) = delete;

  // Whether permissions bind: false for a superuser who could not drop them,
  // who then reads the locked files.
  bool binds() const { return enforced_->enforced(); }

 private:
  void drain() const {
    for (QThreadPool* pool : pools_) pool->waitForDone();
  }

  std::vector<QThreadPool*> pools_;
  std::optional<testing::ScopedFilePermissionsEnforced> enforced_;
};

}  // namespace zv::testing_support
