#pragma once

#include <QObject>
#include <QPointer>
#include <QTcpSocket>
#include <QTimer>

#include "service/pick_server/pick_transport_limits.h"

namespace zv {

// The output one connection holds that its guest has not taken yet (queued
// in the socket, past what the system took), against the connection's cap.
// It is full once past the cap, and stays full until it drains to half of
// it, so that a guest taking it slowly is not let in and held off on every
// byte. While full, nothing of it leaving for the drain timeout makes it
// stalled: a guest that reads nothing holds the cap and no more, and only
// for that long; stalled again for each drain timeout it stays so. A child
// of the socket.
class PickOutputWatch : public QObject {
  Q_OBJECT
 public:
  PickOutputWatch(QTcpSocket* socket, const PickTransportLimits& limits);
  // The watch of `socket`, if it has one.
  static PickOutputWatch* of(const QTcpSocket* socket) {
    return socket ? socket->findChild<PickOutputWatch*>(QString(), Qt::FindDirectChildrenOnly) : nullptr;
  }

  // Checks the output now: whoever is about to read or answer more asks
  // first. The drain timeout starts when this finds it just filled.
  bool full();

 signals:
  void drained();
  void stalled();

 private:
  void onWritten();

  QPointer<QTcpSocket> socket_;
  qint64 cap_;
  int drain_ms_;
  bool full_ = false;
  QTimer deadline_;
};

}  // namespace zv
