#pragma once

#include <QByteArray>

class QTcpSocket;

namespace zv {

// Writes `size` bytes to a connected `socket`: straight to the system when
// nothing waits in the socket's queue (no copy, no turn of the event loop,
// no write notifier turned on and off), the rest queued behind. Aborts the
// socket when the system refuses it. Returns whether anything was queued.
bool pickSendNow(QTcpSocket& socket, const char* data, qint64 size);
// The same for `head` then `body` in one send. What is left waits in the
// queue behind: `body` shared, not copied, when none of it left.
bool pickSendNow(QTcpSocket& socket, const QByteArray& head, const QByteArray& body);

}  // namespace zv
