/*
 * Raises the nice value of the calling thread alone to kBatchWorkerNice when it is lower, and logs
 * the first refusal in the process.
 */
#include "common/system/thread_priority.hpp"

#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <string>

#include "common/log/log.hpp"

namespace zv::system {

void lower_this_thread_priority() {
  const auto tid = static_cast<id_t>(::syscall(SYS_gettid));
  // getpriority can return -1 as a real nice value, so only errno, cleared beforehand, tells a
  // failure.
  errno = 0;
  const int now = ::getpriority(PRIO_PROCESS, tid);
  // Already as low or lower (a niced process): leave it.
  if (errno == 0 && now >= kBatchWorkerNice) return;
  if (::setpriority(PRIO_PROCESS, tid, kBatchWorkerNice) == 0) return;
  static std::atomic<bool> told{false};
  if (!told.exchange(true)) {
    log::warn("zorvik_ai_native::common::system", std::string("无法降低工作线程优先级: ") + std::strerror(errno));
  }
}

}  // namespace zv::system
