#include "service/pick_server/pick_socket_send.h"

#include <sys/socket.h>

#include <QTcpSocket>

#include <cerrno>

namespace zv {

bool pickSendNow(QTcpSocket& socket, const char* data, qint64 size) {
  if (socket.state() != QAbstractSocket::ConnectedState) return false;
  if (socket.bytesToWrite() == 0) {
    const ssize_t sent = ::send(int(socket.socketDescriptor()), data, size_t(size), MSG_NOSIGNAL | MSG_DONTWAIT);
    if (sent < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) {
      socket.abort();
      return false;
    }
    if (sent > 0) {
      data += sent;
      size -= sent;
    }
  }
  if (size <= 0) return false;
  socket.write(data, size);
  return true;
}

}  // namespace zv
