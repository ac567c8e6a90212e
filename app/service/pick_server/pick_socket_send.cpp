/*
 * Sends bytes on a connected socket by a direct system call where possible and leaves the
 * remainder to Qt's write queue.
 */
#include "service/pick_server/pick_socket_send.h"

#include <sys/socket.h>
#include <sys/uio.h>

#include <QTcpSocket>

#include <algorithm>
#include <cerrno>

namespace zv {

bool pickSendNow(QTcpSocket& socket, const char* data, qint64 size) {
  if (socket.state() != QAbstractSocket::ConnectedState) return false;
  // Bytes already queued must go out first; a direct send would overtake them.
  if (socket.bytesToWrite() == 0) {
    const ssize_t sent = ::send(int(socket.socketDescriptor()), data, size_t(size), MSG_NOSIGNAL | MSG_DONTWAIT);
    // These errors mean that nothing was taken for now, so all the bytes are queued below. Others
    // abort the socket.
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

bool pickSendNow(QTcpSocket& socket, const QByteArray& head, const QByteArray& body) {
  if (socket.state() != QAbstractSocket::ConnectedState) return false;
  qint64 sent = 0;
  if (socket.bytesToWrite() == 0) {
    iovec parts[2] = {{const_cast<char*>(head.constData()), size_t(head.size())},
                      {const_cast<char*>(body.constData()), size_t(body.size())}};
    msghdr message{};
    message.msg_iov = parts;
    message.msg_iovlen = 2;
    const ssize_t n = ::sendmsg(int(socket.socketDescriptor()), &message, MSG_NOSIGNAL | MSG_DONTWAIT);
    if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) {
      socket.abort();
      return false;
    }
    // A send put off returns -1, which counts here as 0 bytes sent.
    sent = std::max<qint64>(n, 0);
  }
  if (sent >= head.size() + body.size()) return false;
  if (sent < head.size()) {
    socket.write(head.constData() + sent, head.size() - sent);
    socket.write(body);
  } else {
    // With a head of 10 bytes, a body of 100 and 30 sent, the body is queued from byte 20, 80
    // bytes.
    socket.write(body.constData() + (sent - head.size()), body.size() - (sent - head.size()));
  }
  return true;
}

}  // namespace zv
