#pragma once

#include <QObject>

class QTcpSocket;

namespace zv {

// Whether what a connection still has to send, queued here or in the
// system, moves: a guest that reads takes it within moments, one that never
// reads leaves it standing while its connection holds a slot. Looks
// whenever the socket hands bytes on and, while something is left, once a
// second (one timer for all watches: thousands of connections must not
// each keep one running); a writer that sends past the socket's queue
// calls look() itself.
class PickOutputWatch : public QObject {
 public:
  explicit PickOutputWatch(QTcpSocket* socket);
  ~PickOutputWatch() override;

  void look();
  // Since when (PickConnectionCaps::now()) the output is settled: nothing
  // left (kSettled), or what is left stood still for `standMs` (that time);
  // PickCappedConnection::kBusy while it moved more recently.
  static constexpr qint64 kSettled = 0;
  qint64 settledSince(int standMs) const;

 private:
  QTcpSocket* socket_;
  qint64 left_ = 0;
  qint64 moved_at_ = 0;
};

}  // namespace zv
