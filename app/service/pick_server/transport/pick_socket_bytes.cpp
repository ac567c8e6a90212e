/*
 * Asks the kernel for a socket's TCP_INFO and turns its byte counters into a PickSocketBytes, with
 * zeros when they cannot be had.
 */
#include "service/pick_server/transport/pick_socket_bytes.h"

#include <linux/tcp.h>
#include <cstddef>
#include <netinet/in.h>
#include <sys/socket.h>

namespace zv {

PickSocketBytes pickSocketBytes(qintptr descriptor) {
  if (descriptor < 0) return {};
  tcp_info info{};
  socklen_t size = sizeof info;
  // The call lowers size to what the kernel filled in.
  if (::getsockopt(int(descriptor), IPPROTO_TCP, TCP_INFO, &info, &size) != 0) return {};
  // Older systems fill less of it.
  if (size < socklen_t(offsetof(tcp_info, tcpi_bytes_received) + sizeof info.tcpi_bytes_received)) return {};
  return {qint64(info.tcpi_bytes_acked), qint64(info.tcpi_bytes_received)};
}

}  // namespace zv
