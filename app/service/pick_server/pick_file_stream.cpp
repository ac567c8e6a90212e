#include "service/pick_server/pick_file_stream.h"

#include <sys/sendfile.h>
#include <unistd.h>

#include <cerrno>

#include "service/pick_server/pick_http_connection.h"
#include "service/pick_server/sigpipe_held.h"

namespace zv {

namespace {

constexpr qint64 kZeroCopyStep = 4 * 1024 * 1024;

enum class Sent { kAll, kSocketFull, kNoZeroCopy, kFailed };

Sent sendUntilFull(int socket, int file, qint64& offset, qint64& left) {
  while (left > 0) {
    off_t at = off_t(offset);
    const ssize_t sent = ::sendfile(socket, file, &at, size_t(std::min(kZeroCopyStep, left)));
    if (sent > 0) {
      offset += sent;
      left -= sent;
      continue;
    }
    if (sent == 0) return Sent::kFailed;  // the file shrank
    if (errno == EINTR) continue;
    if (errno == EAGAIN || errno == EWOULDBLOCK) return Sent::kSocketFull;
    if (errno == EINVAL || errno == ENOSYS) return Sent::kNoZeroCopy;  // a file the system cannot send directly
    return Sent::kFailed;
  }
  return Sent::kAll;
}

// Straight from the file to the socket until all is sent or the socket is
// full. sendfile has no flag against SIGPIPE, whose default ends the
// program when a guest hangs up mid-file: it is held for the whole run of
// calls, not for each.
Sent sendDirect(int socket, int file, qint64& offset, qint64& left) {
  return callWithSigpipeHeld([&] { return sendUntilFull(socket, file, offset, left); });
}

}  // namespace

PickFileStream::PickFileStream(PickHttpConnection* connection, quint64 serial, std::unique_ptr<QFile> file,
                               qint64 offset, qint64 left, bool zeroCopy)
    : QObject(connection),
      connection_(connection),
      serial_(serial),
      file_(std::move(file)),
      offset_(offset),
      left_(left),
      zero_copy_(zeroCopy) {
  connect(connection->socket(), &QTcpSocket::bytesWritten, this, &PickFileStream::pump);
}

void PickFileStream::start(PickHttpConnection* connection, quint64 serial, std::unique_ptr<QFile> file) {
  if (!connection || !connection->open(serial)) return;
  qint64 offset = 0;
  qint64 left = file->size();
  bool zeroCopy = true;
  QTcpSocket* socket = connection->socket();
  // A file the socket takes at once (most thumbnails) needs no stream of
  // its own waiting on the socket.
  if (socket->bytesToWrite() == 0) {
    connection->progressed();
    switch (sendDirect(int(socket->socketDescriptor()), file->handle(), offset, left)) {
      case Sent::kAll:
        connection->answered(serial);
        return;
      case Sent::kFailed:
        // The promised length cannot be kept: the guest must see a cut answer.
        socket->abort();
        return;
      case Sent::kNoZeroCopy:
        zeroCopy = false;
        break;
      case Sent::kSocketFull:
        break;
    }
  }
  auto* stream = new PickFileStream(connection, serial, std::move(file), offset, left, zeroCopy);
  // The socket is full: one chunk through its queue, so that it tells the
  // stream when it drains.
  if (zeroCopy && left > 0 && socket->bytesToWrite() == 0 && !stream->sendChunk()) return stream->fail();
  stream->pump();
}

void PickFileStream::fail() {
  // The promised length cannot be kept: the guest must see a cut answer.
  if (connection_) connection_->socket()->abort();
  deleteLater();
}

bool PickFileStream::sendChunk() {
  QByteArray& buffer = connection_->streamBuffer();
  if (buffer.size() < kChunkBytes) buffer.resize(kChunkBytes);
  const ssize_t n = ::pread(file_->handle(), buffer.data(), size_t(std::min(kChunkBytes, left_)), off_t(offset_));
  if (n <= 0) return false;
  offset_ += n;
  left_ -= n;
  // Queued in the socket, whose draining calls pump again.
  connection_->socket()->write(buffer.constData(), n);
  return true;
}

void PickFileStream::pump() {
  if (!connection_ || !connection_->open(serial_)) return deleteLater();
  QTcpSocket* socket = connection_->socket();
  connection_->progressed();
  while (left_ > 0) {
    if (socket->bytesToWrite() > 0) return;  // resumed when the queue drains
    if (!zero_copy_) {
      if (!sendChunk()) return fail();
      continue;
    }
    switch (sendDirect(int(socket->socketDescriptor()), file_->handle(), offset_, left_)) {
      case Sent::kAll:
        break;
      case Sent::kSocketFull:
        // One chunk through the queue, so that Qt tells us when it drains.
        if (!sendChunk()) return fail();
        return;
      case Sent::kNoZeroCopy:
        zero_copy_ = false;
        break;
      case Sent::kFailed:
        return fail();
    }
  }
  const quint64 serial = serial_;
  QPointer<PickHttpConnection> connection = connection_;
  deleteLater();
  disconnect(socket, nullptr, this, nullptr);
  if (connection) connection->answered(serial);
}

}  // namespace zv

#include "moc_pick_file_stream.cpp"
