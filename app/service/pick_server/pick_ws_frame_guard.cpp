#include "service/pick_server/pick_ws_frame_guard.h"

#include <QEvent>
#include <QSocketNotifier>

#include <sys/socket.h>

#include <algorithm>
#include <cerrno>

#include "service/pick_server/pick_socket_send.h"

namespace zv {

namespace {
// What the socket reads at once past a frame's rest, once upgraded.
constexpr qint64 kReadAtOnce = 16 * 1024;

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

PickWsFrameGuard::PickWsFrameGuard(QTcpSocket* socket)
    : QObject(socket), socket_(socket), head_limit_(socket->readBufferSize()) {
  notifier_ = readNotifierOf(socket);
  notifier_->installEventFilter(this);
  connect(socket, &QTcpSocket::readyRead, this, &PickWsFrameGuard::onReadyRead);
}

bool PickWsFrameGuard::eventFilter(QObject*, QEvent* event) {
  if (event->type() != QEvent::SockAct || !socket_) return false;
  if (!judging_) {
    if (!head_ended_) readNoFurtherThanTheHead();
    return false;
  }
  if (discarding_) {
    discardWaiting();
    return true;
  }
  if (!answer_pings_) {
    // Handed over, not upgraded yet: what waits is frames, read once their
    // reader is there and the caps on output watch it.
    if (notifier_) notifier_->setEnabled(false);
    return true;
  }
  if (full_ && full_()) {
    // Not read: off until resumed. Whoever reads the socket turns it on
    // again, and the next turn lands here once more.
    if (notifier_) notifier_->setEnabled(false);
    return true;
  }
  if (watch_.between() && socket_->bytesAvailable() == 0 && answerWaitingPings()) {
    return true;
  }
  // The socket reads from the system after this and says readyRead before
  // anyone takes a byte: what it holds now was judged, what it reads is new.
  buffered_before_ = socket_->bytesAvailable();
  // Its reader answers every ping it reads at once, past any cap on what
  // the guest leaves unread: a little at a time, unless a frame's payload
  // is still to come, which its reader takes only whole.
  const qint64 rest = qint64(std::min<quint64>(watch_.payloadLeft(), quint64(head_limit_ > 0 ? head_limit_ : kReadAtOnce)));
  socket_->setReadBufferSize(buffered_before_ + std::max(kReadAtOnce, rest));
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

void PickWsFrameGuard::readNoFurtherThanTheHead() {
  const qint64 buffered = socket_->bytesAvailable();
  char waiting[4096];
  const ssize_t n = ::recv(int(socket_->socketDescriptor()), waiting, sizeof waiting, MSG_PEEK | MSG_DONTWAIT);
  // The end, a failure or nothing yet: the socket's own read finds it,
  // given room to read (a full buffer is not read, and its end never seen).
  if (n <= 0) {
    socket_->setReadBufferSize(buffered + 1);
    return;
  }
  QByteArray seen = head_tail_;
  seen.append(waiting, n);
  const qsizetype end = seen.indexOf("\r\n\r\n");
  qint64 read = n;
  if (end >= 0) {
    read = end + 4 - head_tail_.size();
    head_ended_ = true;
  }
  head_tail_ = seen.right(3);
  // Never past the head's limit: a head that does not end there is refused.
  const qint64 limit = head_limit_ > 0 ? std::min(buffered + read, head_limit_) : buffered + read;
  socket_->setReadBufferSize(std::max<qint64>(limit, 1));
}

bool PickWsFrameGuard::answerWaitingPings() {
  const int fd = int(socket_->socketDescriptor());
  unsigned char in[2048];
  // A bounded share of the loop for each turn: the rest comes on the next.
  for (int turn = 0; turn < 32; ++turn) {
    const ssize_t waiting = ::recv(fd, in, sizeof in, MSG_PEEK | MSG_DONTWAIT);
    if (waiting < 0 && turn > 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return true;
    if (waiting <= 0) return false;
    // Whole masked pings from the start, each with its pong.
    QByteArray pongs;
    ssize_t at = 0;
    while (at + 6 <= waiting) {
      const int length = in[at + 1] & 0x7F;
      if (in[at] != 0x89 || !(in[at + 1] & 0x80) || length > 125 || at + 6 + length > waiting) break;
      const unsigned char* mask = in + at + 2;
      pongs += char(0x8A);
      pongs += char(length);
      for (int i = 0; i < length; ++i) pongs += char(in[at + 6 + i] ^ mask[i % 4]);
      at += 6 + length;
    }
    // Anything else is the socket's to read.
    if (at == 0) return false;
    const ssize_t taken = ::recv(fd, in, size_t(at), MSG_DONTWAIT);
    if (taken > 0) watch_.feed(reinterpret_cast<const char*>(in), taken);
    if (taken != at) {
      // The system took back what it showed: never so on a stream; dropped.
      QMetaObject::invokeMethod(socket_, &QAbstractSocket::abort, Qt::QueuedConnection);
      return true;
    }
    pickSendNow(*socket_, pongs.constData(), pongs.size());
    if (full_ && full_()) {
      // As when the socket is about to read: nothing more until resumed.
      if (notifier_) notifier_->setEnabled(false);
      return true;
    }
    // What it showed was all pings; past what it showed, maybe more.
    if (at == waiting && waiting < ssize_t(sizeof in)) return true;
  }
  return true;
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
