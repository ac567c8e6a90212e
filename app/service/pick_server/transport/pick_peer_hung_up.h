#pragma once

class QTcpSocket;

namespace zv {

// Whether the guest has closed its end of `socket` with nothing left unread
// before that: the event loop has yet to see it, but the connection is
// over and holds its slot for no one.
bool pickPeerHungUp(const QTcpSocket& socket);
// Whether the guest has sent bytes not read from `socket` yet.
bool pickGuestHasSent(const QTcpSocket& socket);

}  // namespace zv
