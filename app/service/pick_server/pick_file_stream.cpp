#include "service/pick_server/pick_file_stream.h"

#include <sys/sendfile.h>
#include <unistd.h>

#include <cerrno>

#include "service/pick_server/pick_http_connection.h"
#include "service/pick_server/sigpipe_held.h"

namespace zv {

namespace {

constexpr qint64 kZeroCopyStep = 4 * 1024 * 1024;

// sendfile has no flag against SIGPIPE, whose default ends the program
// when a guest hangs up mid-file.
ssize_t sendFileQuietly(int socket, int file, off_t* offset, size_t count) {
  return callWithSigpipeHeld([&] { return ::sendfile(socket, file, offset, count); });
}

}  // namespace

PickFileStream::PickFileStream(PickHttpConnection* connection, quint64 serial, std::unique_ptr<QFile> file)
    : QObject(connection), connection_(connection), serial_(serial), file_(std::move(file)), left_(file_->size()) {
  connect(connection->socket(), &QTcpSocket::bytesWritten, this, &PickFileStream::pump);
}

void PickFileStream::start(PickHttpConnection* connection, quint64 serial, std::unique_ptr<QFile> file) {
  if (!connection) return;
  auto* stream = new PickFileStream(connection, serial, std::move(file));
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
    off_t at = off_t(offset_);
    const ssize_t sent =
        sendFileQuietly(int(socket->socketDescriptor()), file_->handle(), &at, size_t(std::min(kZeroCopyStep, left_)));
    if (sent > 0) {
      offset_ += sent;
      left_ -= sent;
      continue;
    }
    if (sent == 0) return fail();  // the file shrank
    if (errno == EINTR) continue;
    if (errno == EAGAIN || errno == EWOULDBLOCK) {
      // The socket is full: one chunk through the queue, so that Qt tells
      // us when it drains.
      if (!sendChunk()) return fail();
      return;
    }
    if (errno == EINVAL || errno == ENOSYS) {
      zero_copy_ = false;  // a file the system cannot send directly
      continue;
    }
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
