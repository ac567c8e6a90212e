/*
 * Works out one connection's part of an output budget and sets it as a socket's send buffer.
 */
#include "service/pick_server/transport/pick_send_buffer.h"

#include <sys/socket.h>

#include <algorithm>
#include <bit>
#include <cstdint>

namespace zv {

qint64 pickSendBound(int open, qint64 budgetBytes, qint64 shareBytes, qint64 floorBytes) {
  const qint64 each = budgetBytes / std::max(1, open);
  // 16 MiB over 65 is 258,111, which becomes 131,072.
  const qint64 rounded = each > 0 ? qint64(std::bit_floor(std::uint64_t(each))) : 0;
  return std::max(floorBytes, std::min(shareBytes, rounded));
}

bool pickApplySendBound(int descriptor, qint64 boundBytes) {
  if (descriptor < 0 || boundBytes <= 0) return false;
  // Capped before narrowing, so a large bound can't overflow int.
  const int size = int(std::min<qint64>(boundBytes, 1 << 30));
  return ::setsockopt(descriptor, SOL_SOCKET, SO_SNDBUF, &size, sizeof size) == 0;
}

}  // namespace zv
