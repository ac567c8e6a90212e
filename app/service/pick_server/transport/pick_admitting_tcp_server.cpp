/*
 * Judges each accepted connection on its bare descriptor, and makes a QTcpSocket only for a guest
 * let in. Every descriptor ends with one owner: the refusal, which closes it, or the socket. When
 * accepting fails, a timer resumes it after a pause.
 */
#include "service/pick_server/transport/pick_admitting_tcp_server.h"

#include <sys/socket.h>
#include <unistd.h>

#include <QTcpSocket>

namespace zv {

PickAdmittingTcpServer::PickAdmittingTcpServer(Refusal refusal) : refusal_(std::move(refusal)) {
  retry_.setSingleShot(true);
  retry_.setInterval(kAcceptRetryMs);
  // The guests waiting meanwhile stay in the system's queue.
  connect(this, &QTcpServer::acceptError, &retry_, qOverload<>(&QTimer::start));
  connect(&retry_, &QTimer::timeout, this, [this] {
    // The port may have been closed during the pause.
    if (isListening()) resumeAccepting();
  });
}

// With no refusal function, or when the peer's address cannot be read, the guest is let in
// unasked.
void PickAdmittingTcpServer::incomingConnection(qintptr descriptor) {
  Door door;
  if (refusal_) {
    sockaddr_storage peer{};
    socklen_t size = sizeof peer;
    if (::getpeername(int(descriptor), reinterpret_cast<sockaddr*>(&peer), &size) == 0) {
      door = refusal_(QHostAddress(reinterpret_cast<const sockaddr*>(&peer)), int(descriptor));
      if (!door.refusal.isEmpty()) return pickRefuseDescriptor(int(descriptor), door.refusal);
    }
  }
  auto* socket = new QTcpSocket(this);
  // On failure the socket has not taken the descriptor, so it is closed by hand.
  if (!socket->setSocketDescriptor(descriptor)) {
    delete socket;
    ::close(int(descriptor));
    return;
  }
  // Set before the socket is queued, so whoever takes it finds the mark.
  if (door.link) socket->setProperty(kLinkProperty, true);
  addPendingConnection(socket);
}

QString pickAcceptFailedLine(QAbstractSocket::SocketError error) {
  // Qt keeps no text of an accept's error.
  const QString why = error == QAbstractSocket::SocketResourceError ? QStringLiteral("文件描述符或内存不足")
                                                                    : QStringLiteral("套接字错误 %1").arg(int(error));
  return QStringLiteral("暂时无法接受新连接（%1），%2 毫秒后重试").arg(why).arg(PickAdmittingTcpServer::kAcceptRetryMs);
}

// Takes over the descriptor. It reads at most 4 times 4096 bytes and never blocks.
void pickRefuseDescriptor(int descriptor, const QByteArray& answer) {
  char sink[4096];
  // A few reads at most: a guest still sending is not waited on.
  for (int i = 0; i < 4 && ::recv(descriptor, sink, sizeof sink, MSG_DONTWAIT) > 0; ++i) {
  }
  (void)::send(descriptor, answer.constData(), size_t(answer.size()), MSG_DONTWAIT | MSG_NOSIGNAL);
  ::shutdown(descriptor, SHUT_WR);
  ::close(descriptor);
}

}  // namespace zv
