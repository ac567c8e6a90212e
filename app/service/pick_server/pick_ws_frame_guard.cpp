#include "service/pick_server/pick_ws_frame_guard.h"

#include <QEvent>
#include <QSocketNotifier>

#include <sys/socket.h>

#include <cerrno>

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
  notifier_ = readNotifierOf(socket);
  notifier_->installEventFilter(this);
  connect(socket, &QTcpSocket::readyRead, this, &PickWsFrameGuard::onReadyRead);
}

bool PickWsFrameGuard::eventFilter(QObject*, QEvent* event) {
  if (event->type() != QEvent::SockAct || !socket_) return false;
  if (discarding_) {
    discardWaiting();
    return true;
  }
  if (full_ && full_()) {
    // Not read: off until resumed. Whoever reads the socket turns it on
    // again, and the next turn lands here once more.
    if (notifier_) notifier_->setEnabled(false);
    return true;
  }
  // The socket reads from the system after this and says readyRead before
  // anyone takes a byte: what it holds now was judged, what it reads is new.
  buffered_before_ = socket_->bytesAvailable();
  return false;
}

void PickWsFrameGuard::discardFromNowOn() {
  discarding_ = true;
  if (notifier_) notifier_->setEnabled(true);
}

void PickWsFrameGuard::discardWaiting() {
  const int fd = int(socket_->socketDescriptor());
  char sink[64 * 1024];
  // A bounded share of the loop for each turn: the rest comes on the next.
  for (int i = 0; i < 16; ++i) {
    const ssize_t n = ::recv(fd, sink, sizeof sink, MSG_DONTWAIT);
    if (n > 0) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) return;
    // Ended by the guest, or failed: not from within the notifier's own event.
    if (notifier_) notifier_->setEnabled(false);
    QMetaObject::invokeMethod(socket_, &QAbstractSocket::abort, Qt::QueuedConnection);
    return;
  }
}

void PickWsFrameGuard::resume() {
  if (notifier_ && socket_ && socket_->state() == QAbstractSocket::ConnectedState) notifier_->setEnabled(true);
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
