#include "service/pick_server/pick_output_watch.h"

namespace zv {

PickOutputWatch::PickOutputWatch(QTcpSocket* socket, const PickTransportLimits& limits)
    : QObject(socket), socket_(socket), cap_(limits.outputBytes), drain_ms_(limits.drainTimeoutMs) {
  deadline_.setSingleShot(true);
  connect(&deadline_, &QTimer::timeout, this, [this] {
    // Again after as long while it stays so: what is done about the first
    // (a close) may itself wait on the guest.
    deadline_.start(drain_ms_);
    emit stalled();
  });
  connect(socket, &QTcpSocket::bytesWritten, this, &PickOutputWatch::onWritten);
}

bool PickOutputWatch::full() {
  if (!full_ && socket_ && socket_->bytesToWrite() > cap_) {
    full_ = true;
    deadline_.start(drain_ms_);
  }
  return full_;
}

void PickOutputWatch::onWritten() {
  if (!full_) return;
  if (socket_->bytesToWrite() <= cap_ / 2) {
    full_ = false;
    deadline_.stop();
    emit drained();
    return;
  }
  // The guest takes some: it is waited on as long as it does.
  deadline_.start(drain_ms_);
}

}  // namespace zv

#include "moc_pick_output_watch.cpp"
