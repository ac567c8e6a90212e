#include "service/pick_server/pick_ws_frame_guard.h"

#include <QDebug>
#include <QEvent>
#include <QSocketNotifier>

#include <sys/socket.h>

namespace zv {

namespace {
QSocketNotifier* readNotifierOf(QTcpSocket* socket) {
  for (QSocketNotifier* n : socket->findChildren<QSocketNotifier*>()) {
    if (n->type() == QSocketNotifier::Read && n->socket() == socket->socketDescriptor()) return n;
  }
  return nullptr;
}
}  // namespace

PickWsFrameGuard* PickWsFrameGuard::watch(QTcpSocket* socket) {
  if (!readNotifierOf(socket) || socket->readBufferSize() <= 0) return nullptr;
  return new PickWsFrameGuard(socket);
}

PickWsFrameGuard::PickWsFrameGuard(QTcpSocket* socket) : QObject(socket), socket_(socket) {
  readNotifierOf(socket)->installEventFilter(this);
  peeked_.resize(socket->readBufferSize());
  connect(socket, &QTcpSocket::readyRead, this, &PickWsFrameGuard::onReadyRead);
}

bool PickWsFrameGuard::eventFilter(QObject*, QEvent* event) {
  if (event->type() != QEvent::SockAct || !socket_ || lost_ || watch_.violated()) return false;
  // What the socket is about to read: at most its buffer's size.
  buffered_before_ = socket_->bytesAvailable();
  const ssize_t n = ::recv(int(socket_->socketDescriptor()), peeked_.data(), size_t(peeked_.size()), MSG_PEEK | MSG_DONTWAIT);
  peeked_size_ = n > 0 ? qsizetype(n) : 0;
  return false;
}

void PickWsFrameGuard::onReadyRead() {
  if (!socket_) return;
  if (watch_.violated()) {
    socket_->skip(socket_->bytesAvailable());
    return;
  }
  if (lost_) return;
  const qint64 fresh = socket_->bytesAvailable() - buffered_before_;
  buffered_before_ = socket_->bytesAvailable();
  if (fresh <= 0) return;
  if (fresh > peeked_size_) {
    lost_ = true;
    qWarning().noquote() << QStringLiteral("[PickWS] 无法核对来宾帧的掩码，已停止检查此连接");
    return;
  }
  watch_.feed(peeked_.constData(), qsizetype(fresh));
  peeked_size_ = 0;
  if (!watch_.violated()) return;
  socket_->skip(socket_->bytesAvailable());
  emit unmaskedFrame();
}

}  // namespace zv

#include "moc_pick_ws_frame_guard.cpp"
