#pragma once

#include <QtGlobal>

namespace zv {

// What the system counts on a connected TCP socket: bytes its peer
// acknowledged of what was sent, and bytes received from it. Zero for
// anything else.
struct PickSocketBytes {
  qint64 acked = 0;
  qint64 received = 0;
};
PickSocketBytes pickSocketBytes(qintptr descriptor);

}  // namespace zv
