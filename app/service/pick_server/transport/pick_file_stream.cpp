#include "service/pick_server/transport/pick_file_stream.h"

#include <sys/sendfile.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "service/pick_server/transport/pick_http_connection.h"
#include "service/pick_server/transport/pick_socket_send.h"
#include "service/pick_server/transport/sigpipe_held.h"

namespace zv {

namespace {

constexpr qint64 kZeroCopyStep = 4 * 1024 * 1024;

// kRoomFull: the system holds the connection's part (see
// PickOutputWatch::systemRoom) and is to be asked again on the watch's tick.
enum class Sent { kAll, kSocketFull, kRoomFull, kFailed };

Sent sendUntilFull(int socket, int file, qint64& offset, qint64& left, bool& zeroCopy, QTcpSocket& qsocket,
                   qint64 room) {
  while (left > 0) {
    if (room <= 0) return Sent::kRoomFull;
    const qint64 step = std::min(left, room);
    if (!zeroCopy) {
      // Read again from where the system stopped taking: one piece held at
      // a time, on this thread only.
      static char piece[kPickAnswerPieceBytes];
      const ssize_t n = ::pread(file, piece, size_t(std::min<qint64>(sizeof piece, step)), off_t(offset));
      if (n <= 0) return Sent::kFailed;
      const qint64 sent = pickSendDirect(qsocket, piece, n);
      if (sent < 0) return Sent::kFailed;
      if (sent == 0) return Sent::kSocketFull;
      offset += sent;
      left -= sent;
      room -= sent;
      continue;
    }
    off_t at = off_t(offset);
    const ssize_t sent = ::sendfile(socket, file, &at, size_t(std::min(kZeroCopyStep, step)));
    if (sent > 0) {
      offset += sent;
      left -= sent;
      room -= sent;
      continue;
    }
    if (sent == 0) return Sent::kFailed;  // the file shrank
    if (errno == EINTR) continue;
    if (errno == EAGAIN || errno == EWOULDBLOCK) return Sent::kSocketFull;
    if (errno == EINVAL || errno == ENOSYS) {
      zeroCopy = false;  // a file the system cannot send directly
      continue;
    }
    return Sent::kFailed;
  }
  return Sent::kAll;
}

// Straight from the file to the socket until all is sent or the socket is
// full. sendfile has no flag against SIGPIPE, whose default ends the
// program when a guest hangs up mid-file: it is held for the whole run of
// calls, not for each.
// What the system may take of `socket` now (see PickOutputWatch::systemRoom).
qint64 roomOf(QTcpSocket& socket) {
  PickOutputWatch* output = PickOutputWatch::of(&socket);
  return output ? output->systemRoom() : PickOutputWatch::kUnbounded;
}

Sent sendDirect(QTcpSocket& socket, int file, qint64& offset, qint64& left, bool& zeroCopy) {
  const qint64 room = roomOf(socket);
  return callWithSigpipeHeld(
      [&] { return sendUntilFull(int(socket.socketDescriptor()), file, offset, left, zeroCopy, socket, room); });
}

// The head's bytes not sent yet: sent as far as the system takes them.
Sent sendHead(QTcpSocket& socket, QByteArray& head) {
  while (!head.isEmpty()) {
    const qint64 room = roomOf(socket);
    if (room <= 0) return Sent::kRoomFull;
    const qint64 sent = pickSendDirect(socket, head.constData(), std::min<qint64>(head.size(), room));
    if (sent < 0) return Sent::kFailed;
    if (sent == 0) return Sent::kSocketFull;
    head.remove(0, sent);
  }
  return Sent::kAll;
}

}  // namespace

PickFileStream::PickFileStream(PickHttpConnection* connection, quint64 serial, QByteArray head,
                               std::unique_ptr<QFile> file)
    : QObject(connection),
      connection_(connection),
      serial_(serial),
      head_(std::move(head)),
      file_(std::move(file)),
      left_(file_->size()) {
  // What was queued before the answer began (nothing, as a rule) drains
  // first.
  connect(connection->socket(), &QTcpSocket::bytesWritten, this, &PickFileStream::pump);
}

void PickFileStream::start(PickHttpConnection* connection, quint64 serial, QByteArray head,
                           std::unique_ptr<QFile> file) {
  if (!connection || !connection->open(serial)) return;
  QTcpSocket* socket = connection->socket();
  if (socket->bytesToWrite() == 0) {
    // An answer the system takes at once needs no stream of its own.
    connection->progressed();
    qint64 offset = 0;
    qint64 left = file->size();
    bool zeroCopy = true;
    Sent sent = sendHead(*socket, head);
    if (sent == Sent::kAll) sent = sendDirect(*socket, file->handle(), offset, left, zeroCopy);
    if (sent == Sent::kAll) return connection->answered(serial);
    // The promised length cannot be kept: the guest must see a cut answer.
    if (sent == Sent::kFailed) return socket->abort();
    auto* stream = new PickFileStream(connection, serial, std::move(head), std::move(file));
    stream->offset_ = offset;
    stream->left_ = left;
    stream->zero_copy_ = zeroCopy;
    return sent == Sent::kRoomFull ? stream->waitForRoom() : stream->wait();
  }
  (new PickFileStream(connection, serial, std::move(head), std::move(file)))->pump();
}

void PickFileStream::wait() {
  QTcpSocket* socket = connection_->socket();
  if (PickOutputWatch* output = PickOutputWatch::of(socket)) output->look();
  pickWhenWritable(*socket, this, [this] { pump(); });
}

void PickFileStream::waitForRoom() {
  if (PickOutputWatch* output = PickOutputWatch::of(connection_->socket())) {
    return output->whenSystemRoom(this, [this] { pump(); });
  }
  wait();
}

void PickFileStream::fail() {
  // The promised length cannot be kept: the guest must see a cut answer.
  if (connection_) connection_->socket()->abort();
  deleteLater();
}

void PickFileStream::pump() {
  if (!connection_ || !connection_->open(serial_)) return deleteLater();
  QTcpSocket* socket = connection_->socket();
  if (socket->bytesToWrite() > 0) return;  // resumed when the queue drains
  connection_->progressed();
  Sent sent = sendHead(*socket, head_);
  if (sent == Sent::kAll) sent = sendDirect(*socket, file_->handle(), offset_, left_, zero_copy_);
  switch (sent) {
    case Sent::kAll:
      break;
    case Sent::kSocketFull:
      return wait();
    case Sent::kRoomFull:
      return waitForRoom();
    case Sent::kFailed:
      return fail();
  }
  const quint64 serial = serial_;
  QPointer<PickHttpConnection> connection = connection_;
  deleteLater();
  disconnect(socket, nullptr, this, nullptr);
  if (connection) connection->answered(serial);
}

}  // namespace zv

#include "moc_pick_file_stream.cpp"
