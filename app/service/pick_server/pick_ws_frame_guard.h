#pragma once

#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <QTcpSocket>

#include "service/pick_server/pick_ws_frame_watch.h"

namespace zv {

// Watches what one WebSocket guest sends, from the first byte on, for a
// frame that is not masked. The socket reads into its own buffer out of
// anyone's sight, so the guard looks at the system's bytes (without taking
// them) each time the socket is about to read, and counts how many the
// socket took. It must be made before the socket first reads, and before
// anything else connects to its readyRead. On an unmasked frame it drops
// the socket's buffered bytes, and those after, before any reader sees
// them, and says so once.
class PickWsFrameGuard : public QObject {
  Q_OBJECT
 public:
  // Null when this platform's socket offers no read notifier to look at.
  static PickWsFrameGuard* watch(QTcpSocket* socket);

 signals:
  void unmaskedFrame();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  explicit PickWsFrameGuard(QTcpSocket* socket);
  void onReadyRead();

  QPointer<QTcpSocket> socket_;
  PickWsFrameWatch watch_;
  QByteArray peeked_;
  qsizetype peeked_size_ = 0;
  qint64 buffered_before_ = 0;
  bool lost_ = false;  // the count went wrong: no more judging
};

}  // namespace zv
