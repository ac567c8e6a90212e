#include "service/pick_server/transport/pick_send_buffer.h"

#include <sys/socket.h>

namespace zv {

bool pickBoundSendBufferWhenCrowded(int descriptor, int openOfKey, int open, int total, int shareBytes) {
  if (shareBytes <= 0 || (openOfKey < kPickBrowserConnections && 2LL * open <= total)) return false;
  // The system doubles it for its own overhead: the share is counted in
  // bytes of output, as the output watch counts it.
  return ::setsockopt(descriptor, SOL_SOCKET, SO_SNDBUF, &shareBytes, sizeof shareBytes) == 0;
}

}  // namespace zv
