#include "service/pick_server/pick_http_connection.h"

#include <QTimerEvent>

#include <sys/socket.h>

#include <cerrno>
#include <utility>

#include "service/pick_server/pick_http_server.h"
#include "service/pick_server/pick_http_status.h"
#include "service/pick_server/pick_peer_hung_up.h"
#include "service/pick_server/pick_socket_blocks.h"
#include "service/pick_server/pick_socket_send.h"

namespace zv {

namespace {
// How long a closing connection still reads and drops what the guest
// sends, so that a guest sending a refused body sees its answer instead of
// a reset.
constexpr int kLingerMs = 2000;
}  // namespace

PickHttpConnection::PickHttpConnection(QTcpSocket* socket, QString key, PickHttpServer& server,
                                       const PickTransportLimits& limits)
    : QObject(&server),
      socket_(socket),
      server_(&server),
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
  connect(output_, &PickOutputWatch::drained, this, [this] {
    if (state_ == State::kDraining) readNext();
  });
  connect(output_, &PickOutputWatch::stalled, this, &PickHttpConnection::onStalled);
  connect(socket_, &QTcpSocket::readyRead, this, &PickHttpConnection::onReadyRead);
  connect(socket_, &QTcpSocket::bytesWritten, this, [this] {
    if (state_ == State::kHandling) armTimer(Phase::kSending);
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
      // Its guest takes what it is sent: mid-download, never taken.
      return settled == PickOutputWatch::kSettled ? kBusy : settled;
    case State::kLingering:
      return waiting_since_;
  }
  return kBusy;
}

bool PickHttpConnection::hungUp() const { return state_ != State::kHandling && pickPeerHungUp(*socket_); }

void PickHttpConnection::ended() {
  releaseSlot();
  pickReleaseEndedBlocks(*socket_);
  deleteLater();
}

void PickHttpConnection::evict() {
  socket_->abort();
  deleteLater();
}

bool PickHttpConnection::open(quint64 serial) const {
  return serial == serial_ && state_ == State::kHandling && socket_->state() == QAbstractSocket::ConnectedState;
}

void PickHttpConnection::armTimer(Phase phase) {
  phase_ = phase;
  timer_.start(phase == Phase::kHeader ? limits_.headerTimeoutMs : limits_.idleTimeoutMs, this);
}

void PickHttpConnection::timerEvent(QTimerEvent* event) {
  if (event->timerId() != timer_.timerId()) return QObject::timerEvent(event);
  timer_.stop();
  onTimeout();
}

void PickHttpConnection::onTimeout() {
  if (state_ == State::kReading && phase_ == Phase::kHeader) return refuse(408, "timeout");
  socket_->abort();
  deleteLater();
}

void PickHttpConnection::onReadyRead() {
  if (state_ == State::kReading) return readHead();
  if (state_ == State::kLingering) return discard();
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
  timer_.stop();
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

void PickHttpConnection::writeHead(quint64 serial, int status, const PickHttpHeaders& headers, qint64 length) {
  if (!open(serial)) return;
  const QByteArray bytes = head(status, headers, length);
  write(bytes.constData(), bytes.size());
}

void PickHttpConnection::writeAnswer(quint64 serial, int status, const PickHttpHeaders& headers,
                                     const QByteArray& body) {
  if (!open(serial)) return;
  // Past this a copy of the body would cost more than the second send.
  constexpr qsizetype kJoinedBodyBytes = 64 * 1024;
  QByteArray bytes = head(status, headers, body.size());
  if (body.size() > kJoinedBodyBytes) {
    write(bytes.constData(), bytes.size());
    return write(body.constData(), body.size());
  }
  bytes += body;
  write(bytes.constData(), bytes.size());
}

void PickHttpConnection::write(const char* data, qint64 size) {
  if (pickSendNow(*socket_, data, size)) output_->look();
}

void PickHttpConnection::answered(quint64 serial) {
  if (serial != serial_ || state_ != State::kHandling) return;
  if (!keep_alive_) return closeAfterFlush();
  if (output_->full()) {
    // The next request waits in the capped buffer until the guest takes
    // its answers: pipelined requests never pile answers up here.
    state_ = State::kDraining;
    timer_.stop();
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
  socket_->abort();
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

void PickHttpConnection::closeAfterFlush() {
  state_ = State::kLingering;
  waiting_since_ = PickConnectionCaps::now();
  buffer_.clear();
  timer_.start(kLingerMs, this);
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
