#pragma once

#include <QtGlobal>

namespace zv {

// A browser opens this many HTTP connections to one server at most (six
// is the common limit), with room for a second page.
inline constexpr int kPickBrowserConnections = 8;

// What the system may hold queued of one connection's output whose queue
// there is bounded, in bytes of output: `budgetBytes` over the `open`
// connections, rounded down to a power of two (so that it changes, and is
// set again on thousands of sockets, only when the count doubles or
// halves), within [floorBytes, shareBytes]. The system charges about twice
// that with its buffers' overhead.
qint64 pickSendBound(int open, qint64 budgetBytes, qint64 shareBytes, qint64 floorBytes);

// Sets `descriptor`'s send buffer for `boundBytes` of output (the system
// doubles it for its overhead, and caps it at its own most); on an open
// socket too, where what it holds past the new size stays until taken and
// nothing more is queued. Whether the system took it.
bool pickApplySendBound(int descriptor, qint64 boundBytes);

}  // namespace zv
