#include "service/pick_server/pick_socket_send.h"

#include <poll.h>
#include <sys/socket.h>
#include <sys/uio.h>

#include <QCoreApplication>
#include <QPointer>
#include <QTcpSocket>
#include <QTimer>

#include <algorithm>
#include <cerrno>
#include <vector>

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
    sent = std::max<qint64>(n, 0);
  }
  if (sent >= head.size() + body.size()) return false;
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
  const linger now{1, 0};
  ::setsockopt(int(socket.socketDescriptor()), SOL_SOCKET, SO_LINGER, &now, sizeof now);
}

void pickResetNow(QTcpSocket& socket) {
  pickResetOnClose(socket);
  socket.abort();
}

namespace {

// The sockets waiting for the system to take more of their output, looked
// at together on one short timer with one poll: no notifier of this
// program's own beside the socket's, and a wake-up never comes from within
// the loop's handing out of socket events.
class WritableWaits : public QObject {
 public:
  static WritableWaits* get() {
    static QPointer<WritableWaits> waits;
    if (!waits && QCoreApplication::instance()) waits = new WritableWaits(QCoreApplication::instance());
    return waits;
  }
  void add(QTcpSocket& socket, QObject* context, std::function<void()> then) {
    waiting_.push_back({&socket, context, std::move(then)});
    if (!timer_.isActive()) timer_.start();
  }

 private:
  struct Wait {
    QPointer<QTcpSocket> socket;
    QPointer<QObject> context;
    std::function<void()> then;
  };
  explicit WritableWaits(QObject* parent) : QObject(parent) {
    // Short enough that an honest download that fills the system's buffer
    // hardly waits.
    timer_.setInterval(10);
    connect(&timer_, &QTimer::timeout, this, &WritableWaits::look);
  }
  void look() {
    std::vector<Wait> waiting;
    waiting.swap(waiting_);
    std::vector<pollfd> fds;
    fds.reserve(waiting.size());
    std::vector<Wait> kept;
    for (Wait& w : waiting) {
      if (!w.socket || !w.context || w.socket->state() != QAbstractSocket::ConnectedState) continue;
      fds.push_back({int(w.socket->socketDescriptor()), POLLOUT, 0});
      kept.push_back(std::move(w));
    }
    if (!fds.empty() && ::poll(fds.data(), nfds_t(fds.size()), 0) < 0) {
      // Looked at again on the next turn.
      for (Wait& w : kept) waiting_.push_back(std::move(w));
      return;
    }
    std::vector<Wait> ready;
    for (size_t i = 0; i < kept.size(); ++i) {
      if (fds[i].revents != 0) {
        ready.push_back(std::move(kept[i]));
      } else {
        waiting_.push_back(std::move(kept[i]));
      }
    }
    // Called last: each may wait again, or end another's context.
    for (Wait& w : ready) {
      if (w.context && w.socket) w.then();
    }
    if (waiting_.empty()) timer_.stop();
  }

  QTimer timer_;
  std::vector<Wait> waiting_;
};

}  // namespace

void pickWhenWritable(QTcpSocket& socket, QObject* context, std::function<void()> then) {
  if (socket.state() != QAbstractSocket::ConnectedState) return;
  if (WritableWaits* waits = WritableWaits::get()) waits->add(socket, context, std::move(then));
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
    if (sent >= 0) return sent;
    if (errno == EINTR) continue;
    if (errno == EAGAIN || errno == EWOULDBLOCK) return 0;
    socket.abort();
    return -1;
  }
}

}  // namespace zv
