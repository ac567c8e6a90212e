#include "service/pick_server/transport/pick_http_connection.h"

#include <sys/socket.h>

#include <algorithm>
#include <cerrno>
#include <utility>

#include "service/pick_server/transport/pick_http_status.h"
#include "service/pick_server/transport/pick_peer_hung_up.h"
#include "service/pick_server/transport/pick_socket_blocks.h"
#include "service/pick_server/transport/pick_socket_bytes.h"
#include "service/pick_server/transport/pick_socket_send.h"

namespace zv {

namespace {
// How long a closing connection still reads and drops what the guest
// sends, so that a guest sending a refused body sees its answer instead of
// a reset.
constexpr int kLingerMs = 2000;
}  // namespace

PickHttpConnection::PickHttpConnection(QTcpSocket* socket, QString key, PickHttpHost& host,
                                       const PickTransportLimits& limits)
    : QObject(&host),
      socket_(socket),
      server_(&host),
      limits_(limits),
      key_(std::move(key)),
      output_(new PickOutputWatch(socket, limits)) {
  socket_->setParent(this);
  // Qt would otherwise read whatever arrives into memory, without end.
  socket_->setReadBufferSize(limits_.headBufferBytes());
  // An answer's head and body leave in separate sends: with Nagle's rule on,
  // a kept-alive answer's body waits for the guest's delayed acknowledgement
  // of its head, some 40 ms an answer.
  socket_->setSocketOption(QAbstractSocket::LowDelayOption, 1);
  // Bounded once its key holds more than a page's worth or the crowd
  // passes its share, looked at again as that changes.
  output_->boundSystemWhen([this] { return sendBoundedAmong(); });
  connect(output_, &PickOutputWatch::drained, this, [this] {
    if (state_ == State::kDraining) readNext();
  });
  connect(output_, &PickOutputWatch::stalled, this, &PickHttpConnection::onStalled);
  connect(output_, &PickOutputWatch::tooSlow, this, &PickHttpConnection::onTooSlow);
  connect(socket_, &QTcpSocket::readyRead, this, &PickHttpConnection::onReadyRead);
  connect(socket_, &QTcpSocket::bytesWritten, this, [this] {
    if (state_ == State::kHandling) armTimer(Phase::kSending);
    if (streaming()) pump();
  });
  // Its descriptor is closed by now: counted out at once, not when the
  // loop comes to delete it.
  connect(socket_, &QTcpSocket::disconnected, this, &PickHttpConnection::ended);
  connect(socket_, &QAbstractSocket::errorOccurred, this, [this] {
    if (socket_->state() != QAbstractSocket::ConnectedState) ended();
  });
  armTimer(Phase::kHeader);
  // Bytes may have come with the connection.
  QMetaObject::invokeMethod(this, &PickHttpConnection::onReadyRead, Qt::QueuedConnection);
}

PickHttpConnection::~PickHttpConnection() = default;

qint64 PickHttpConnection::reusableSince() {
  const qint64 settled = output_->settledSince(limits_.reusableAfterMs);
  switch (state_) {
    case State::kReading:
      return std::max(waiting_since_, settled);
    case State::kHandling:
    case State::kDraining:
      // Its guest takes what it is sent: not idle, taken only for a newcomer
      // below its share (by how little it moved).
      return settled == PickOutputWatch::kSettled ? kBusy : settled;
    case State::kLingering:
      return waiting_since_;
  }
  return kBusy;
}

bool PickHttpConnection::betweenRequests() const {
  return (state_ == State::kReading && !head_started_ && buffer_.isEmpty()) || state_ == State::kLingering;
}

qint64 PickHttpConnection::bytesMoved() const {
  const PickSocketBytes bytes = pickSocketBytes(socket_->socketDescriptor());
  return bytes.acked + bytes.received;
}

bool PickHttpConnection::asked() const { return !buffer_.isEmpty() || pickGuestHasSent(*socket_); }

bool PickHttpConnection::hungUp() const { return state_ != State::kHandling && pickPeerHungUp(*socket_); }

void PickHttpConnection::ended() {
  releaseSlot();
  pickReleaseEndedBlocks(*socket_);
  deleteLater();
}

void PickHttpConnection::evict() {
  // What its guest was still taking is dropped with it.
  output_->look();
  if (output_->holding()) pickResetOnClose(*socket_);
  socket_->abort();
  deleteLater();
}

bool PickHttpConnection::open(quint64 serial) const {
  return serial == serial_ && state_ == State::kHandling && socket_->state() == QAbstractSocket::ConnectedState;
}

void PickHttpConnection::armTimer(Phase phase) {
  phase_ = phase;
  setDeadline(phase == Phase::kHeader ? limits_.headerTimeoutMs : limits_.idleTimeoutMs);
}

void PickHttpConnection::setDeadline(int ms) {
  deadline_ = PickConnectionCaps::now() + ms;
  // A later deadline leaves the timer as it is: a slow reader's every
  // piece moves its deadline, and the timer is looked at again only when
  // it fires.
  if (!server_) return;
  if (!timer_.isActive() || timer_due_ > deadline_) {
    timer_.start(server_->deadlines(), ms);
    timer_due_ = deadline_;
  }
}

void PickHttpConnection::onDeadline() {
  const qint64 now = PickConnectionCaps::now();
  if (deadline_ > now) {
    if (server_) timer_.start(server_->deadlines(), int(deadline_ - now));
    timer_due_ = deadline_;
    return;
  }
  if (std::exchange(deadline_, 0) == 0) return;
  onTimeout();
}

void PickHttpConnection::onTimeout() {
  if (state_ == State::kReading && phase_ == Phase::kHeader) return refuse(408, "timeout");
  // What its guest left untaken is dropped with it, not trickled out.
  output_->look();
  if (output_->holding()) pickResetOnClose(*socket_);
  socket_->abort();
  deleteLater();
}

void PickHttpConnection::onReadyRead() {
  if (state_ == State::kReading) return readHead();
  if (state_ == State::kLingering) return discard();
  // A guest asking again has mostly taken what it was sent: looked at now,
  // not on the watch's next tick.
  if (state_ == State::kDraining) return output_->look();
  // While a request is answered the next waits in the capped buffer.
}

void PickHttpConnection::readHead() {
  const qsizetype before = buffer_.size();
  const qint64 room = limits_.headBufferBytes() - buffer_.size();
  // What has come, not the room left: a read allocates what it is asked for.
  const qint64 waiting = std::min(room, socket_->bytesAvailable());
  // Asked for all it holds, the socket hands its own block over instead of
  // keeping one for each connection, held or not (readAll copies it).
  if (waiting > 0) buffer_ += socket_->read(waiting);
  if (buffer_.isEmpty()) return;
  if (!head_started_) {
    // The header timeout runs from a request's first byte.
    head_started_ = true;
    armTimer(Phase::kHeader);
  }
  bool lineEnded = std::exchange(reread_, false);
  for (qsizetype i = buffer_.size() - 1; i >= before; --i) {
    if (buffer_[i] == '\n') {
      line_start_ = i + 1;
      lineEnded = true;
      break;
    }
  }
  const qsizetype longestLine = std::max(limits_.requestLineBytes, limits_.headerLineBytes);
  if (!lineEnded && buffer_.size() - line_start_ <= longestLine && buffer_.size() < limits_.headBufferBytes()) return;
  PickHttpHeadRead read = readPickHttpHead(buffer_, limits_);
  if (read.kind == PickHttpHeadRead::kRefused) return refuse(read.status, read.reason);
  if (read.kind == PickHttpHeadRead::kIncomplete) {
    if (buffer_.size() >= limits_.headBufferBytes()) refuse(431, "headers too large");
    return;
  }
  buffer_.remove(0, read.consumed);
  // A kept-alive connection waits for its next request holding nothing.
  if (buffer_.isEmpty()) buffer_ = QByteArray();
  line_start_ = 0;
  reread_ = true;
  clearDeadline();
  state_ = State::kHandling;
  head_started_ = false;
  keep_alive_ = read.request.keepAlive;
  // Anything but GET may have a body this server never reads.
  if (read.request.method != "GET") keep_alive_ = false;
  if (server_) server_->dispatch(read.request, PickHttpResponder{this, ++serial_});
}

QByteArray PickHttpConnection::head(int status, const PickHttpHeaders& headers, qint64 length) const {
  QByteArray head = pickHttpStatusLine(status) + "\r\n";
  for (const auto& [key, value] : headers) head += key + ": " + value + "\r\n";
  // Every answer says nosniff, so a browser never runs a file as another type.
  head += "X-Content-Type-Options: nosniff\r\nContent-Length: " + QByteArray::number(length) + "\r\n";
  if (!keep_alive_) head += "Connection: close\r\n";
  head += "\r\n";
  return head;
}

void PickHttpConnection::writeAnswer(quint64 serial, int status, const PickHttpHeaders& headers,
                                     const QByteArray& body) {
  if (!open(serial) || streaming()) return;
  head_out_ = head(status, headers, body.size());
  body_out_ = body;
  out_ = 0;
  pump();
}

void PickHttpConnection::pump() {
  const qint64 size = head_out_.size() + body_out_.size();
  while (out_ < size) {
    // Written before the answer began: it goes first (the queue is never
    // used for an answer's own bytes).
    if (socket_->bytesToWrite() > 0) return;
    // What the system holds for a bounded connection never grows past its
    // part: the rest is handed on as its guest takes it.
    const qint64 room = output_->systemRoom();
    if (room <= 0) return output_->whenSystemRoom(this, [this] { pump(); });
    const qint64 inHead = std::max<qint64>(0, head_out_.size() - out_);
    const qint64 bodyAt = out_ - head_out_.size() + inHead;
    const qint64 headPart = std::min(inHead, room);
    const qint64 bodyPart = std::min(body_out_.size() - bodyAt, room - headPart);
    const qint64 sent = pickSendDirect(*socket_, head_out_.constData() + (head_out_.size() - inHead), headPart,
                                       body_out_.constData() + bodyAt, bodyPart);
    if (sent < 0) {
      head_out_ = body_out_ = QByteArray();
      return;
    }
    if (sent == 0) {
      output_->look();
      pickWhenWritable(*socket_, this, [this] { pump(); });
      return;
    }
    out_ += sent;
    if (state_ == State::kHandling) armTimer(Phase::kSending);
  }
  head_out_ = body_out_ = QByteArray();
  output_->look();
  switch (std::exchange(after_, After::kNothing)) {
    case After::kAnswered:
      return answered(serial_);
    case After::kClose:
      return closeAfterFlush();
    case After::kNothing:
      return;
  }
}

void PickHttpConnection::answered(quint64 serial) {
  if (serial != serial_ || state_ != State::kHandling) return;
  if (streaming()) {
    after_ = After::kAnswered;
    return;
  }
  if (!keep_alive_) return closeAfterFlush();
  if (output_->fullCountingSystem()) {
    // The next request waits in the capped buffer until the guest takes
    // its answers: pipelined requests never pile answers up, here or in
    // the system.
    state_ = State::kDraining;
    clearDeadline();
    return;
  }
  readNext();
}

void PickHttpConnection::readNext() {
  state_ = State::kReading;
  waiting_since_ = PickConnectionCaps::now();
  output_->look();
  armTimer(Phase::kIdle);
  if (!buffer_.isEmpty() || socket_->bytesAvailable() > 0) {
    QMetaObject::invokeMethod(this, &PickHttpConnection::readHead, Qt::QueuedConnection);
  }
}

void PickHttpConnection::onStalled() {
  // While an answer is written its own timeout rules; a closing one lingers
  // for its own while.
  if (state_ != State::kDraining) return;
  if (server_) {
    server_->refusals().noted(key_, QStringLiteral("output not read"),
                              QStringLiteral("已断开 %1: output not read").arg(key_));
  }
  pickResetNow(*socket_);
  deleteLater();
}

void PickHttpConnection::onTooSlow() {
  if (server_) {
    server_->refusals().noted(key_, QStringLiteral("too slow"), QStringLiteral("已断开 %1: too slow").arg(key_));
  }
  pickResetNow(*socket_);
  deleteLater();
}

void PickHttpConnection::refuse(int status, const QByteArray& reason) {
  if (server_) server_->refusals().refused(key_, status, reason);
  state_ = State::kHandling;
  keep_alive_ = false;
  ++serial_;
  writeAnswer(serial_, status, {{"Content-Type", "text/plain; charset=utf-8"}}, reason);
  closeAfterFlush();
}

void PickHttpConnection::refuseNow(int status, const QByteArray& reason) {
  if (server_) server_->refusals().refused(key_, status, reason);
  releaseSlot();
  keep_alive_ = false;
  const QByteArray answer = head(status, {{"Content-Type", "text/plain; charset=utf-8"}}, reason.size()) + reason;
  // Its head was read whole: closing leaves nothing unread to turn it into
  // a reset.
  pickSendDirect(*socket_, answer.constData(), answer.size());
  if (socket_->state() == QAbstractSocket::ConnectedState) ::shutdown(int(socket_->socketDescriptor()), SHUT_WR);
  socket_->abort();
  deleteLater();
}

void PickHttpConnection::closeAfterFlush() {
  if (streaming()) {
    after_ = After::kClose;
    return;
  }
  state_ = State::kLingering;
  waiting_since_ = PickConnectionCaps::now();
  buffer_.clear();
  setDeadline(kLingerMs);
  phase_ = Phase::kIdle;
  if (socket_->bytesToWrite() == 0) return linger();
  connect(socket_, &QTcpSocket::bytesWritten, this, [this] {
    if (socket_->bytesToWrite() == 0) linger();
  });
}

void PickHttpConnection::linger() {
  // The answer is out: say so with a half close, then drop what still comes.
  ::shutdown(int(socket_->socketDescriptor()), SHUT_WR);
  discard();
}

void PickHttpConnection::discard() {
  char sink[16 * 1024];
  while (socket_->read(sink, sizeof sink) > 0) {
  }
}

}  // namespace zv

#include "moc_pick_http_connection.cpp"
