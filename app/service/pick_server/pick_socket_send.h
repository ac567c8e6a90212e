#pragma once

#include <QtGlobal>

class QTcpSocket;

namespace zv {

// Writes `size` bytes to a connected `socket`: straight to the system when
// nothing waits in the socket's queue (no copy, no turn of the event loop,
// no write notifier turned on and off), the rest queued behind. Aborts the
// socket when the system refuses it. Returns whether anything was queued.
bool pickSendNow(QTcpSocket& socket, const char* data, qint64 size);

}  // namespace zv
