#include "service/pick_server/transport/pick_ws_frame_guard.h"

#include <QEvent>
#include <QSocketNotifier>

#include <sys/socket.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <utility>

#include "service/pick_server/transport/pick_socket_send.h"

namespace zv {

namespace {
// What the socket reads at once past a frame's rest, once upgraded.
constexpr qint64 kReadAtOnce = 16 * 1024;

// Whether the `size` bytes at `at` may begin a masked ping whose length
// fits in its first two bytes: the only kind answered here.
bool pickPingMayBegin(const unsigned char* at, ssize_t size) {
  return size >= 1 && at[0] == 0x89 && (size < 2 || ((at[1] & 0x80) && (at[1] & 0x7F) <= 125));
}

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

bool PickWsFrameGuard::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() != QEvent::SockAct || !socket_) return false;
  // A pong the system refuses aborts the socket, which frees this very
  // notifier: the event is then taken here, as the loop handing it out
  // would otherwise go on to a freed object.
  const QPointer<QObject> alive(watched);
  return filterReadable() || !alive;
}

bool PickWsFrameGuard::filterReadable() {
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
  buffered_before_ = socket_->bytesAvailable() - std::exchange(unjudged_, 0);
  socket_->setReadBufferSize(socket_->bytesAvailable() + readNow());
  return false;
}

qint64 PickWsFrameGuard::readNow() const {
  // Its reader answers every ping it reads at once, past any cap on what
  // the guest leaves unread, and a read that ends within a frame leaves
  // that part with it: the pings after it would all be its own from then
  // on. So up to the end of the last whole frame before a ping, when one
  // ends in what waits.
  char waiting[kReadAtOnce];
  const ssize_t n = ::recv(int(socket_->socketDescriptor()), waiting, sizeof waiting, MSG_PEEK | MSG_DONTWAIT);
  if (n > 0) {
    const qsizetype whole = watch_.wholeFramesBeforeAPing(waiting, n);
    if (whole > 0) return whole;
  }
  // Else a little at a time, unless a frame's payload is still to come,
  // which its reader takes only whole.
  const qint64 rest = qint64(std::min<quint64>(watch_.payloadLeft(), quint64(head_limit_ > 0 ? head_limit_ : kReadAtOnce)));
  return std::max(kReadAtOnce, rest);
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
    const qsizetype held = ping_part_.size();
    std::memcpy(in, ping_part_.constData(), size_t(held));
    const ssize_t peeked = ::recv(fd, in + held, sizeof in - size_t(held), MSG_PEEK | MSG_DONTWAIT);
    if (peeked < 0 && turn > 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return true;
    if (peeked <= 0) return false;
    const ssize_t waiting = held + peeked;
    if (held > 0 && !pickPingMayBegin(in, waiting)) {
      // Its first byte only was taken, and it is no ping after all: back to
      // the socket, judged with what it reads.
      socket_->ungetChar(ping_part_[0]);
      ping_part_.clear();
      unjudged_ = 1;
      return false;
    }
    // Whole masked pings from the start, each with its pong: a pong is
    // shorter than its ping, so they fit what was read.
    char pongs[sizeof in];
    qsizetype pongBytes = 0;
    ssize_t at = 0;
    while (at + 6 <= waiting) {
      const int length = in[at + 1] & 0x7F;
      if (!pickPingMayBegin(in + at, 2) || at + 6 + length > waiting) break;
      const unsigned char* mask = in + at + 2;
      pongs[pongBytes++] = char(0x8A);
      pongs[pongBytes++] = char(length);
      for (int i = 0; i < length; ++i) pongs[pongBytes++] = char(in[at + 6 + i] ^ mask[i % 4]);
      at += 6 + length;
    }
    // A ping the system holds only the start of yet is taken here and
    // answered once whole: given to the socket, it would stay there part
    // read, and every ping after it would be the socket's to answer.
    const bool cut = at < waiting && pickPingMayBegin(in + at, waiting - at);
    // Anything else is the socket's to read.
    if (at == 0 && !cut) return false;
    const ssize_t take = (cut ? waiting : at) - held;
    const ssize_t taken = ::recv(fd, in + held, size_t(take), MSG_DONTWAIT);
    if (taken != take) {
      // The system took back what it showed: never so on a stream; dropped.
      QMetaObject::invokeMethod(socket_, &QAbstractSocket::abort, Qt::QueuedConnection);
      return true;
    }
    watch_.feed(reinterpret_cast<const char*>(in), at);
    ping_part_ = cut ? QByteArray(reinterpret_cast<const char*>(in + at), waiting - at) : QByteArray();
    if (pongBytes > 0 && !(mute_ && mute_())) pickSendNow(*socket_, pongs, pongBytes);
    // Refused: the socket is closed, nothing more is read.
    if (!socket_ || socket_->state() != QAbstractSocket::ConnectedState) return true;
    if (full_ && full_()) {
      // As when the socket is about to read: nothing more until resumed.
      if (notifier_) notifier_->setEnabled(false);
      return true;
    }
    // What it showed was all taken; past what it showed, maybe more. Else
    // what follows the pings is the socket's, on the next turn.
    if ((cut || at == waiting) && peeked < ssize_t(sizeof in) - held) return true;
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
