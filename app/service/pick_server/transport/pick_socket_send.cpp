/*
 * Sends straight on a QTcpSocket's descriptor, past Qt's own write buffer, so bytes keep their
 * order only while that buffer is empty. pickSendNow tests this itself and queues what the kernel
 * leaves; pickSendDirect leaves both the test and the rest to its caller, who can wait for room
 * with pickWhenWritable. Send errors other than a full queue or an interrupted call abort the
 * socket.
 */
#include "service/pick_server/transport/pick_socket_send.h"

#include <sys/socket.h>
#include <sys/uio.h>

#include <QPointer>
#include <QSocketNotifier>
#include <QTcpSocket>

#include <algorithm>
#include <cerrno>

namespace zv {

bool pickSendNow(QTcpSocket& socket, const char* data, qint64 size) {
  if (socket.state() != QAbstractSocket::ConnectedState) return false;
  // Queued bytes must leave first: a direct send now would overtake them.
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
  // False also follows an abort, so it does not tell a complete send from a failed one.
  if (size <= 0) return false;
  socket.write(data, size);
  return true;
}

bool pickSendNow(QTcpSocket& socket, const QByteArray& head, const QByteArray& body) {
  if (socket.state() != QAbstractSocket::ConnectedState) return false;
  qint64 sent = 0;
  if (socket.bytesToWrite() == 0) {
    // iovec takes non-const pointers, but sendmsg only reads through them.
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
    // A full queue gives -1, counted as nothing sent.
    sent = std::max<qint64>(n, 0);
  }
  if (sent >= head.size() + body.size()) return false;
  // With a head of 100 and a body of 1000, 40 sent queues 60 of the head and the whole body; 300
  // sent skips 200 of the body and queues 800.
  if (sent < head.size()) {
    socket.write(head.constData() + sent, head.size() - sent);
    socket.write(body);
  } else {
    socket.write(body.constData() + (sent - head.size()), body.size() - (sent - head.size()));
  }
  return true;
}

void pickResetOnClose(QTcpSocket& socket) {
  if (socket.socketDescriptor() < 0) return;
  // Linger on with a zero timeout makes close discard unsent data and send a reset.
  const linger now{1, 0};
  ::setsockopt(int(socket.socketDescriptor()), SOL_SOCKET, SO_LINGER, &now, sizeof now);
}

void pickResetNow(QTcpSocket& socket) {
  // Set before the abort, which closes the descriptor.
  pickResetOnClose(socket);
  socket.abort();
}

void pickWhenWritable(QTcpSocket& socket, QObject* context, std::function<void()> then) {
  // Watched from the next turn of the loop: a watch made while the loop
  // hands out its socket events (from one of them) may be handed an event
  // it never had.
  QPointer<QTcpSocket> guarded(&socket);
  QMetaObject::invokeMethod(
      context,
      [guarded, context, then = std::move(then)]() mutable {
        if (!guarded || guarded->state() != QAbstractSocket::ConnectedState) return;
        auto* notifier = new QSocketNotifier(guarded->socketDescriptor(), QSocketNotifier::Write, context);
        // Deleted later, since this may run inside the notifier's own signal.
        const auto done = [notifier] {
          notifier->setEnabled(false);
          notifier->deleteLater();
        };
        // Before its descriptor is closed, or once it is: the number may be
        // another socket's soon.
        QObject::connect(guarded, &QIODevice::aboutToClose, notifier, done);
        QObject::connect(guarded, &QAbstractSocket::stateChanged, notifier, [done](QAbstractSocket::SocketState state) {
          if (state != QAbstractSocket::ConnectedState) done();
        });
        QObject::connect(notifier, &QSocketNotifier::activated, notifier, [done, then = std::move(then)] {
          // Off before the callback, or a socket still writable would fire again on the next turn.
          done();
          then();
        });
      },
      Qt::QueuedConnection);
}

qint64 pickSendDirect(QTcpSocket& socket, const char* data, qint64 size) {
  if (socket.state() != QAbstractSocket::ConnectedState) return -1;
  for (;;) {
    const ssize_t sent = ::send(int(socket.socketDescriptor()), data, size_t(size), MSG_NOSIGNAL | MSG_DONTWAIT);
    if (sent >= 0) return sent;
    if (errno == EINTR) continue;
    if (errno == EAGAIN || errno == EWOULDBLOCK) return 0;
    socket.abort();
    return -1;
  }
}

qint64 pickSendDirect(QTcpSocket& socket, const char* head, qint64 headSize, const char* body, qint64 bodySize) {
  if (socket.state() != QAbstractSocket::ConnectedState) return -1;
  iovec parts[2] = {{const_cast<char*>(head), size_t(headSize)}, {const_cast<char*>(body), size_t(bodySize)}};
  msghdr message{};
  message.msg_iov = parts;
  message.msg_iovlen = 2;
  for (;;) {
    const ssize_t sent = ::sendmsg(int(socket.socketDescriptor()), &message, MSG_NOSIGNAL | MSG_DONTWAIT);
    // The count spans both parts: 120 with a headSize of 100 means 20 bytes of the body went.
    if (sent >= 0) return sent;
    if (errno == EINTR) continue;
    if (errno == EAGAIN || errno == EWOULDBLOCK) return 0;
    socket.abort();
    return -1;
  }
}

}  // namespace zv
