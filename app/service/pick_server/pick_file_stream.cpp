#include "service/pick_server/pick_file_stream.h"

namespace zv {

PickFileStream::PickFileStream(QTcpSocket* socket, std::unique_ptr<QFile> file)
    : QObject(socket), socket_(socket), file_(std::move(file)), left_(file_->size()) {
  connect(socket, &QTcpSocket::bytesWritten, this, &PickFileStream::pump);
}

void PickFileStream::start(QTcpSocket* socket, std::unique_ptr<QFile> file) {
  if (!socket) return;
  auto* stream = new PickFileStream(socket, std::move(file));
  stream->pump();
}

void PickFileStream::pump() {
  if (!socket_) return;
  while (left_ > 0 && socket_->bytesToWrite() < kQueuedBytes) {
    const QByteArray chunk = file_->read(std::min(kChunkBytes, left_));
    if (chunk.isEmpty()) {
      // The file shrank or failed: the promised length cannot be kept.
      socket_->abort();
      return;
    }
    left_ -= chunk.size();
    socket_->write(chunk);
  }
  if (left_ <= 0) deleteLater();
}

}  // namespace zv

#include "moc_pick_file_stream.cpp"
