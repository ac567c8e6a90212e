#pragma once

#include <QByteArray>

#include <functional>

class QObject;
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

// Straight to the system, as much as it takes now, whatever waits in the
// socket's queue (the caller knows nothing does): the bytes sent, 0 when
// it takes none now, -1 when it refused them (the socket is aborted).
qint64 pickSendDirect(QTcpSocket& socket, const char* data, qint64 size);
qint64 pickSendDirect(QTcpSocket& socket, const char* head, qint64 headSize, const char* body, qint64 bodySize);

// Calls `then` once, when the system takes more of `socket`'s output,
// without a byte waiting in the socket's own queue (which would hold a
// block of its own for each guest reading slowly). Nothing is called once
// the socket closes or `context` ends. Only while the socket's queue is
// empty: it then watches the socket itself.
void pickWhenWritable(QTcpSocket& socket, QObject* context, std::function<void()> then);

// Closes `socket` with a reset: what the guest has not taken is dropped
// at once, not left for the system to trickle out to a guest that closed
// its window, and the guest sees the connection end.
void pickResetNow(QTcpSocket& socket);
// The same for whoever closes it next.
void pickResetOnClose(QTcpSocket& socket);

// What an answer leaves in memory at once for its guest: a piece of a
// file read for a system that cannot send it directly.
inline constexpr qint64 kPickAnswerPieceBytes = 16 * 1024;

}  // namespace zv
