/*
 * Asks the kernel with a one-byte recv that peeks and never blocks, so nothing is taken from the
 * stream.
 */
#include "service/pick_server/transport/pick_peer_hung_up.h"

#include <sys/socket.h>

#include <QTcpSocket>

namespace zv {

bool pickPeerHungUp(const QTcpSocket& socket) {
  if (socket.bytesAvailable() > 0 || socket.state() != QAbstractSocket::ConnectedState) return false;
  char byte = 0;
  // Zero is end of stream; an open connection with nothing queued gives -1.
  return ::recv(int(socket.socketDescriptor()), &byte, 1, MSG_PEEK | MSG_DONTWAIT) == 0;
}

bool pickGuestHasSent(const QTcpSocket& socket) {
  if (socket.bytesAvailable() > 0) return true;
  if (socket.state() != QAbstractSocket::ConnectedState) return false;
  char byte = 0;
  return ::recv(int(socket.socketDescriptor()), &byte, 1, MSG_PEEK | MSG_DONTWAIT) > 0;
}

}  // namespace zv
