#include "service/pick_server/transport/pick_output_watch.h"

#include <linux/sockios.h>
#include <sys/ioctl.h>

#include <QCoreApplication>
#include <QSet>
#include <QTimer>

#include <algorithm>
#include <atomic>

#include "service/pick_server/transport/pick_connection_caps.h"
#include "service/pick_server/transport/pick_loop_anchor.h"
#include "service/pick_server/transport/pick_send_buffer.h"
#include "service/pick_server/transport/pick_socket_blocks.h"
#include "service/pick_server/transport/pick_socket_bytes.h"

namespace zv {

namespace {
constexpr int kLookMs = 1000;

// Every watch lives on the thread of the pick server; the total is read
// from others too (tests, figures).
std::atomic<qint64> g_queued{0};
int g_holding = 0;
int g_watches = 0;

qint64 inSystem(const QTcpSocket* socket) {
  int unsent = 0;
  // Sent but not taken by the guest yet, or not sent at all.
  if (socket->socketDescriptor() >= 0 && ::ioctl(int(socket->socketDescriptor()), SIOCOUTQ, &unsent) == 0) {
    return unsent;
  }
  return 0;
}
}  // namespace

// The watches with something left, looked at on one timer.
class PickOutputTicker : public QObject {
 public:
  // Made with the first watch that waits on its thread, freed with the
  // thread's loop; null once freed.
  static PickOutputTicker* get(bool make) {
    static thread_local QPointer<PickOutputTicker> ticker;
    if (!ticker && make) {
      if (QObject* anchor = pickLoopAnchor()) ticker = new PickOutputTicker(anchor);
    }
    return ticker;
  }
  void add(PickOutputWatch* w) {
    watches_.insert(w);
    // Often enough for the shortest drain timeout (tests shorten it).
    const int every = std::clamp(std::min(w->drain_ms_, w->grace_ms_) / 2, 50, kLookMs);
    if (every < timer_.interval()) timer_.setInterval(every);
    if (!timer_.isActive()) {
      timer_.start();
      ticked_at_ = PickConnectionCaps::now();
    }
  }
  void remove(PickOutputWatch* w) { watches_.remove(w); }

 private:
  explicit PickOutputTicker(QObject* parent) : QObject(parent) {
    timer_.setInterval(kLookMs);
    connect(&timer_, &QTimer::timeout, this, [this] {
      const qint64 now = PickConnectionCaps::now();
      // Come far later than due, the server itself was behind (its thread
      // starved, or busy with a flood): what its guests took meanwhile says
      // nothing of them, as it sent them nothing. Their spans start again.
      const bool behind = ticked_at_ > 0 && now - ticked_at_ > 2 * timer_.interval() + kBehindMs;
      ticked_at_ = now;
      const QSet<PickOutputWatch*> all = watches_;
      for (PickOutputWatch* w : all) {
        if (!watches_.contains(w)) continue;
        if (behind) {
          w->restart(now);
        } else {
          w->tick(now);
        }
      }
      if (watches_.isEmpty()) {
        timer_.stop();
        ticked_at_ = 0;
      }
    });
  }
  // Later than its interval by more than this, the tick finds the server
  // was behind.
  static constexpr qint64 kBehindMs = 500;
  QTimer timer_;
  QSet<PickOutputWatch*> watches_;
  qint64 ticked_at_ = 0;
};

PickOutputWatch::PickOutputWatch(QTcpSocket* socket, const PickTransportLimits& limits)
    : QObject(socket),
      socket_(socket),
      cap_(limits.outputBytes),
      budget_(limits.outputBudgetBytes),
      floor_(std::min<qint64>(limits.outputFloorBytes, limits.outputBytes)),
      drain_ms_(limits.drainTimeoutMs),
      min_rate_(limits.minRateBytesPerSecond),
      grace_ms_(limits.minRateGraceMs),
      system_budget_(limits.systemSendBudgetBytes),
      system_floor_(limits.systemSendFloorBytes) {
  ++g_watches;
  connect(socket, &QTcpSocket::bytesWritten, this, [this] {
    look();
    // The socket's queue drained: its block goes with it, once the socket
    // is done with the write that said so.
    if (queued_ == 0) {
      QMetaObject::invokeMethod(
          this, [this] { if (socket_) pickReleaseIdleBlocks(*socket_); }, Qt::QueuedConnection);
    }
  });
}

PickOutputWatch::~PickOutputWatch() {
  --g_watches;
  count(0);
  if (PickOutputTicker* t = PickOutputTicker::get(false)) t->remove(this);
}

qint64 PickOutputWatch::totalQueued() { return g_queued.load(std::memory_order_relaxed); }

qint64 PickOutputWatch::systemShare() const {
  return pickSendBound(g_watches, system_budget_, cap_, system_floor_);
}

qint64 PickOutputWatch::boundNow() {
  const int among = bounded_ && socket_ ? bounded_() : 0;
  return among > 0 ? pickSendBound(among, system_budget_, cap_, system_floor_) : 0;
}

void PickOutputWatch::applyBound(qint64 bound) {
  if (bound <= 0 || bound == applied_bound_ || !socket_) return;
  // The system keeps what it holds past a smaller buffer until taken, and
  // takes nothing more meanwhile.
  if (pickApplySendBound(int(socket_->socketDescriptor()), bound)) applied_bound_ = bound;
}

qint64 PickOutputWatch::systemRoom() {
  const qint64 bound = boundNow();
  if (bound <= 0) return kUnbounded;
  applyBound(bound);
  return bound - inSystem(socket_);
}

void PickOutputWatch::whenSystemRoom(QObject* context, std::function<void()> then) {
  room_context_ = context;
  on_room_ = std::move(then);
  // Ticking while the system holds anything, which it does while there is
  // no room; taken whole since the writer asked, no tick is due.
  look();
  if (!ticking_) callOnRoom(systemRoom());
}

void PickOutputWatch::callOnRoom(qint64 room) {
  if (!on_room_ || room <= 0) return;
  // On the writer's own turn: what it does may end this connection.
  if (room_context_) QMetaObject::invokeMethod(room_context_, std::exchange(on_room_, nullptr), Qt::QueuedConnection);
  on_room_ = nullptr;
}

qint64 PickOutputWatch::share() const {
  // Counted as holding already: the share it would get once it does.
  const int holding = g_holding + (queued_ > 0 ? 0 : 1);
  return std::max(floor_, std::min(cap_, budget_ / holding));
}

void PickOutputWatch::count(qint64 queued) {
  if ((queued_ > 0) != (queued > 0)) g_holding += queued > 0 ? 1 : -1;
  g_queued.fetch_add(queued - queued_, std::memory_order_relaxed);
  queued_ = queued;
}

void PickOutputWatch::look() {
  const bool open = socket_ && socket_->state() == QAbstractSocket::ConnectedState;
  const qint64 queued = open ? socket_->bytesToWrite() : 0;
  in_system_ = open ? inSystem(socket_) : 0;
  const qint64 left = queued + in_system_;
  const qint64 now = PickConnectionCaps::now();
  if (left != left_) {
    // Less left: the guest takes some, and is waited on as long as it does.
    if (left < left_) stall_from_ = now;
    left_ = left;
    moved_at_ = now;
  }
  if (!counts_system_always_ || in_system_ <= systemShare()) {
    system_over_from_ = 0;
  } else {
    // Taken by the guest, not only less left (what answers its frames may
    // be added as fast as it reads), and a part's worth: a closed window
    // still takes a few bytes now and then.
    const qint64 acked = pickSocketBytes(socket_->socketDescriptor()).acked;
    if (system_over_from_ == 0 || acked - system_acked_ >= systemShare()) {
      system_over_from_ = now;
      system_acked_ = acked;
    }
  }
  count(queued);
  if (left_ > 0 && span_from_ == 0) {
    span_from_ = now;
    span_acked_ = pickSocketBytes(socket_->socketDescriptor()).acked;
  } else if (left_ == 0) {
    span_from_ = 0;
  }
  if (system_full_ && (shut_ || !open || !systemStoodStill(now))) {
    system_full_ = false;
    if (!full_ && !shut_ && open) emit drained();
  }
  if (full_ && !shut_ && open && (counts_system_ ? left_ : queued_) <= share() / 2) {
    full_ = false;
    counts_system_ = false;
    emit drained();
  }
  if (left_ > 0 && !ticking_) {
    if (PickOutputTicker* t = PickOutputTicker::get(true)) {
      t->add(this);
      ticking_ = true;
    }
  } else if (left_ == 0 && ticking_) {
    if (PickOutputTicker* t = PickOutputTicker::get(false)) t->remove(this);
    ticking_ = false;
  }
}

bool PickOutputWatch::full() {
  look();
  if (!full_ && queued_ > share()) {
    full_ = true;
    stall_from_ = PickConnectionCaps::now();
  }
  return full_;
}

bool PickOutputWatch::fullCountingSystemPart() {
  if (full()) return true;
  if (!shut_ && systemStoodStill(PickConnectionCaps::now())) system_full_ = true;
  return system_full_;
}

bool PickOutputWatch::systemOverPart() {
  look();
  return in_system_ > systemShare();
}

bool PickOutputWatch::fullCountingSystem() {
  if (full()) return true;
  if (left_ > share()) {
    full_ = true;
    counts_system_ = true;
    stall_from_ = PickConnectionCaps::now();
  }
  return full_;
}

void PickOutputWatch::tick(qint64 now) {
  look();
  callOnRoom(systemRoom());
  if (span_from_ > 0 && min_rate_ > 0 && now - span_from_ >= grace_ms_) {
    const qint64 acked = pickSocketBytes(socket_->socketDescriptor()).acked;
    const bool slow = (acked - span_acked_) * 1000 < min_rate_ * (now - span_from_);
    span_from_ = now;
    span_acked_ = acked;
    if (slow) {
      emit tooSlow();
      return;
    }
  }
  if (system_over_from_ > 0 && now - system_over_from_ >= drain_ms_) {
    // The system holds past its part and nothing of it left for the drain
    // timeout: what answers the guest's frames there is never read.
    system_over_from_ = now;
    emit stalled();
    return;
  }
  if (!full_ || now - stall_from_ < drain_ms_) return;
  // Again after as long while it stays so: what is done about the first
  // (a close) may itself wait on the guest.
  stall_from_ = now;
  emit stalled();
}

void PickOutputWatch::restart(qint64 now) {
  look();
  if (span_from_ > 0) {
    span_from_ = now;
    span_acked_ = pickSocketBytes(socket_->socketDescriptor()).acked;
  }
  stall_from_ = now;
  if (system_over_from_ > 0) system_over_from_ = now;
}

qint64 PickOutputWatch::settledSince(int standMs) const {
  if (left_ == 0) return kSettled;
  const qint64 stood = moved_at_ + standMs;
  return stood <= PickConnectionCaps::now() ? stood : PickCappedConnection::kBusy;
}

}  // namespace zv

#include "moc_pick_output_watch.cpp"
