#include "service/pick_server/transport/pick_socket_blocks.h"

#include <QTcpSocket>

namespace zv {

void pickReleaseIdleBlocks(QTcpSocket& socket) {
  if (socket.state() != QAbstractSocket::ConnectedState || socket.bytesAvailable() > 0 || socket.bytesToWrite() > 0 ||
      socket.isTransactionStarted()) {
    return;
  }
  // Opening the device again in its own mode makes its queues anew, empty
  // and without a block; the connection, its notifiers and its state are
  // the socket's, untouched.
  socket.QIODevice::open(socket.openMode());
}

void pickReleaseEndedBlocks(QTcpSocket& socket) {
  if (socket.state() == QAbstractSocket::ConnectedState) return pickReleaseIdleBlocks(socket);
  if (!socket.isOpen() || socket.bytesAvailable() > 0 || socket.bytesToWrite() > 0 || socket.isTransactionStarted()) {
    return;
  }
  socket.QIODevice::open(socket.openMode());
}

}  // namespace zv
