#pragma once

// A scope in which the superuser is held to file permissions like any other
// user, so a test can make a folder or file the code under test may not use.

#include <linux/capability.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cstring>

namespace zv::testing {

// Drops the capabilities that let root ignore permissions (DAC override and
// owner override) from this thread's effective set; threads started inside
// the scope inherit it. Does nothing for other users.
class ScopedFilePermissionsEnforced {
 public:
  ScopedFilePermissionsEnforced() {
    if (::geteuid() != 0) return;
    if (::syscall(SYS_capget, &header_, saved_) != 0) return;
    __user_cap_data_struct reduced[2];
    std::memcpy(reduced, saved_, sizeof reduced);
    for (int cap : {CAP_DAC_OVERRIDE, CAP_DAC_READ_SEARCH, CAP_FOWNER}) {
      reduced[cap / 32].effective &= ~(1u << (cap % 32));
    }
    active_ = ::syscall(SYS_capset, &header_, reduced) == 0;
  }
  ~ScopedFilePermissionsEnforced() {
    if (active_) ::syscall(SYS_capset, &header_, saved_);
  }
  ScopedFilePermissionsEnforced(const ScopedFilePermissionsEnforced&) = delete;
  ScopedFilePermissionsEnforced& operator=(const ScopedFilePermissionsEnforced&) = delete;

  // Whether permissions now bind this process (always for non-root users).
  bool enforced() const { return ::geteuid() != 0 || active_; }

 private:
  __user_cap_header_struct header_{_LINUX_CAPABILITY_VERSION_3, 0};
  __user_cap_data_struct saved_[2]{};
  bool active_ = false;
};

}  // namespace zv::testing
