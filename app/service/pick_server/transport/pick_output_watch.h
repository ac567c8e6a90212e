#pragma once

#include <QObject>
#include <QPointer>
#include <QTcpSocket>

#include <functional>

#include "service/pick_server/transport/pick_transport_limits.h"

namespace zv {

// The output one connection holds that its guest has not taken yet, and
// whether it moves.
//
// Full: what waits in this program's queue (past what the system took) is
// over the connection's share, and stays full until it drains to half of
// that, so a guest taking it slowly is not let in and held off on every
// byte. The share is the cap, shrunk once all connections together hold
// more than the budget: the budget over the connections holding any, never
// below the floor. Full and nothing leaving for the drain timeout makes it
// stalled; stalled again for each drain timeout it stays so.
//
// Settled (for taking room): nothing left, here or in the system, or what
// is left stood still for a while: a guest that reads takes it within
// moments, one that never reads leaves it standing.
//
// Too slow: while something is left, a span of the grace in which its guest
// took less than the floor's rate.
//
// What the system holds for the guest is bounded too, as the system's own
// buffers grow to megabytes a socket for a guest that reads a kilobyte now
// and then: each connection's part of the system's budget is the budget
// over the connections watched (see pickSendBound). A bounded connection's
// writers hand the system no more than that part less what it holds
// (systemRoom), and its send buffer is set to it whenever it changes; a
// connection whose frames are answered into the system's queue (a socket's
// pongs) is stalled when that holds past its part and does not move.
//
// Looks whenever the socket hands bytes on, when asked, and, while
// something is left, on one timer shared by every watch: thousands of
// connections must not each keep one running. A look of that timer that
// comes far later than due finds the server itself was behind: no guest is
// judged for that while, too slow or stalled. A child of the socket.
class PickOutputWatch : public QObject {
  Q_OBJECT
 public:
  PickOutputWatch(QTcpSocket* socket, const PickTransportLimits& limits);
  ~PickOutputWatch() override;
  // The watch of `socket`, if it has one.
  static PickOutputWatch* of(const QTcpSocket* socket) {
    return socket ? socket->findChild<PickOutputWatch*>(QString(), Qt::FindDirectChildrenOnly) : nullptr;
  }

  // Looks again: a writer that sends past the socket's queue calls it.
  void look();
  // Looks, then says whether it is full: whoever is about to read or answer
  // more asks first. The drain timeout starts when this finds it just filled.
  bool full();
  // The same, counting as well what the system still holds that its guest
  // has not taken, until that drains to half the share: an answer the
  // system took whole waits there as surely as one queued here. Asked
  // before a pipelined request is read, so that a guest who reads nothing
  // is not answered into the system's buffers (which grow to megabytes a
  // connection on their own).
  bool fullCountingSystem();
  // Since when (PickConnectionCaps::now()) the output is settled: nothing
  // left (kSettled), or what is left stood still for `standMs` (that time);
  // PickCappedConnection::kBusy while it moved more recently.
  static constexpr qint64 kSettled = 0;
  qint64 settledSince(int standMs) const;
  // The connection is closing: full from now on and never drained, so that
  // nothing more is written behind its close.
  void shut() {
    shut_ = true;
    full_ = true;
  }
  // Something is left for the guest, here or in the system.
  bool holding() const { return left_ > 0; }

  // Asked whether the system's queue of this connection is bounded now,
  // whenever its writers ask for room and on each tick: the connections
  // the system's budget is shared among when it is, 0 when not. Bounded,
  // its send buffer is set to its part whenever that changes: a connection
  // may be bounded once crowding begins, long after it opened.
  void boundSystemWhen(std::function<int()> boundedAmong) { bounded_ = std::move(boundedAmong); }
  // A part of the system's budget, shared among every watched connection.
  qint64 systemShare() const;
  // Bytes the system may take of it now: its part less what the system
  // holds (0 or less: nothing); unbounded, a number no write reaches.
  qint64 systemRoom();
  static constexpr qint64 kUnbounded = qint64(1) << 40;
  // Calls `then` once, on the first tick that finds room in the system
  // (see systemRoom), on `context`'s thread: a bounded connection's writer
  // waits so for its guest to take what the system holds, with no timer of
  // its own. Nothing is called once `context` ends.
  void whenSystemRoom(QObject* context, std::function<void()> then);
  // Stalled as well when the system holds more than its part
  // (systemShare) and none of it leaves for the drain timeout, however
  // little waits here.
  void countSystem() { counts_system_always_ = true; }
  // Looks, then says whether the system holds more than its part
  // (systemShare) of it: a socket's pongs are not sent then, as a guest
  // that leaves the system's queue unread reads none of them either.
  bool systemOverPart();
  // The same as full(), and full as well while the system has held more
  // than its part for half the drain timeout with its guest taking less
  // than a part meanwhile: asked by a socket's frame guard, so that such a
  // guest's frames are read no further. One that reads is never held so,
  // as the system's queue is looked at on the shared tick only.
  bool fullCountingSystemPart();

  // What every connection holds queued together, and the share each may
  // hold now.
  static qint64 totalQueued();
  qint64 share() const;

 signals:
  void drained();
  void stalled();
  void tooSlow();

 private:
  friend class PickOutputTicker;
  void tick(qint64 now);
  // The server was behind until `now`: the floor's span and the drain
  // timeout start again.
  void restart(qint64 now);
  void count(qint64 queued);
  // Its part when bounded now, else 0.
  qint64 boundNow();
  // Sets the send buffer to `bound` when it changed.
  void applyBound(qint64 bound);
  // Calls what waits for room (whenSystemRoom) once there is some.
  void callOnRoom(qint64 room);
  bool systemStoodStill(qint64 now) const {
    return system_over_from_ > 0 && now - system_over_from_ >= drain_ms_ / 2;
  }

  QPointer<QTcpSocket> socket_;
  qint64 cap_;
  qint64 budget_;
  qint64 floor_;
  int drain_ms_;
  qint64 min_rate_;
  int grace_ms_;
  qint64 system_budget_;
  qint64 system_floor_;
  std::function<int()> bounded_;
  qint64 applied_bound_ = 0;  // the send buffer set, 0: the system's own
  QPointer<QObject> room_context_;
  std::function<void()> on_room_;
  qint64 in_system_ = 0;
  // The span the floor is checked over: since when, and what the guest had
  // taken by then; 0: nothing is left.
  qint64 span_from_ = 0;
  qint64 span_acked_ = 0;
  qint64 queued_ = 0;  // this program's queue, as counted in the total
  qint64 left_ = 0;    // that and the system's
  qint64 moved_at_ = 0;
  qint64 stall_from_ = 0;
  // Holding past its part in the system since, and what the guest had
  // taken by then.
  qint64 system_over_from_ = 0;
  qint64 system_acked_ = 0;
  bool full_ = false;
  bool counts_system_ = false;  // full by fullCountingSystem()
  bool counts_system_always_ = false;
  bool system_full_ = false;  // full by fullCountingSystemPart()
  bool shut_ = false;
  bool ticking_ = false;
};

}  // namespace zv
