#include "service/pick_server/pick_ws_frame_guard.h"

#include <QEvent>
#include <QSocketNotifier>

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
  if (!readNotifierOf(socket)) return nullptr;
  return new PickWsFrameGuard(socket);
}

PickWsFrameGuard::PickWsFrameGuard(QTcpSocket* socket) : QObject(socket), socket_(socket) {
  readNotifierOf(socket)->installEventFilter(this);
  connect(socket, &QTcpSocket::readyRead, this, &PickWsFrameGuard::onReadyRead);
}

bool PickWsFrameGuard::eventFilter(QObject*, QEvent* event) {
  // The socket reads from the system after this and says readyRead before
  // anyone takes a byte: what it holds now was judged, what it reads is new.
  if (event->type() == QEvent::SockAct && socket_) buffered_before_ = socket_->bytesAvailable();
  return false;
}

void PickWsFrameGuard::framesFrom(qint64 headBytes) {
  if (judging_ || !socket_) return;
  judging_ = true;
  judge(headBytes);
}

void PickWsFrameGuard::onReadyRead() {
  if (!judging_ || !socket_) return;
  if (watch_.violated()) return keepOnly(buffered_before_);
  judge(buffered_before_);
}

void PickWsFrameGuard::judge(qint64 from) {
  const qint64 available = socket_->bytesAvailable();
  buffered_before_ = available;
  if (available <= from) return;
  const QByteArray held = socket_->peek(available);
  const qsizetype fresh = held.size() - qsizetype(from);
  const qsizetype passed = watch_.feed(held.constData() + from, fresh);
  if (!watch_.violated()) return;
  keepOnly(from + passed);
  emit unmaskedFrame();
}

void PickWsFrameGuard::keepOnly(qint64 keep) {
  const qint64 available = socket_->bytesAvailable();
  if (available <= keep) return;
  const QByteArray held = socket_->read(available);
  for (qint64 i = std::min<qint64>(keep, held.size()) - 1; i >= 0; --i) socket_->ungetChar(held[i]);
  buffered_before_ = socket_->bytesAvailable();
}

}  // namespace zv

#include "moc_pick_ws_frame_guard.cpp"
