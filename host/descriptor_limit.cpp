#include "host/descriptor_limit.h"

#include <sys/resource.h>

#include <cerrno>
#include <cstring>

namespace zv::host {

namespace {
QString limitText(rlim_t value) { return value == RLIM_INFINITY ? QStringLiteral("无限") : QString::number(value); }
}  // namespace

QString raiseDescriptorLimit() {
  rlimit limit{};
  if (::getrlimit(RLIMIT_NOFILE, &limit) != 0) {
    return QStringLiteral("[Host] 无法读取文件描述符上限: %1").arg(QString::fromLocal8Bit(std::strerror(errno)));
  }
  const rlim_t before = limit.rlim_cur;
  if (limit.rlim_cur != limit.rlim_max) {
    rlimit raised = limit;
    raised.rlim_cur = limit.rlim_max;
    if (::setrlimit(RLIMIT_NOFILE, &raised) != 0) {
      return QStringLiteral("[Host] 文件描述符上限未能提高: 软限制 %1，硬限制 %2: %3")
          .arg(limitText(before), limitText(limit.rlim_max), QString::fromLocal8Bit(std::strerror(errno)));
    }
  }
  return QStringLiteral("[Host] 文件描述符上限: 软限制 %1 → %2，硬限制 %3")
      .arg(limitText(before), limitText(limit.rlim_max), limitText(limit.rlim_max));
}

}  // namespace zv::host
