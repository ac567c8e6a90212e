#include "service/pick_server/transport/pick_connection_caps.h"

#include "service/pick_server/transport/pick_heap_return.h"
#include "service/pick_server/transport/pick_send_buffer.h"

#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <limits>
#include <vector>

namespace zv {

PickCappedConnection::~PickCappedConnection() { releaseSlot(); }

void PickCappedConnection::releaseSlot() {
  if (caps_) std::exchange(caps_, nullptr)->release(*this);
}

int PickCappedConnection::sendBoundedAmong() const {
  return caps_ && !probation_ && caps_->sendBounded(key_) ? caps_->open() : 0;
}

double PickCappedConnection::recentRate(qint64 now) {
  // The window a rate covers, at least.
  constexpr qint64 kWindowMs = 3000;
  const qint64 moved = bytesMoved();
  if (now - mark_at_ >= kWindowMs) {
    base_bytes_ = mark_bytes_;
    base_at_ = mark_at_;
    mark_bytes_ = moved;
    mark_at_ = now;
  }
  return double(moved - base_bytes_) * 1000.0 / double(std::max<qint64>(1, now - base_at_));
}

std::shared_ptr<PickConnectionCaps> PickConnectionCaps::make(int perKey, int total) {
  return std::shared_ptr<PickConnectionCaps>(new PickConnectionCaps(perKey, total));
}

PickConnectionCaps::Verdict PickConnectionCaps::admit(PickCappedConnection& connection, Port port, const QString& key) {
  if (connection.caps_) return kAdmitted;
  if (const Verdict verdict = room(port, key); verdict != kAdmitted) return verdict;
  count(connection, port, key);
  return attach(connection, port, key);
}

PickConnectionCaps::Verdict PickConnectionCaps::attach(PickCappedConnection& connection, Port port,
                                                       const QString& key) {
  connection.caps_ = shared_from_this();
  connection.key_ = key;
  connection.port_ = port;
  connection.base_at_ = connection.mark_at_ = now();
  connection.base_bytes_ = connection.mark_bytes_ = 0;
  // A burst of connections frees what their handshakes and first answers
  // took, while the sockets it holds keep the heap from shrinking.
  pickReturnFreedHeapSoon();
  return kAdmitted;
}

void PickConnectionCaps::count(PickCappedConnection& connection, Port port, const QString& key) {
  Key& k = keys_[key];
  k.members.push_back(&connection);
  ++k.open[port];
  ++open_[port];
  connection.at_ = std::prev(k.members.end());
}

bool PickConnectionCaps::probationPlace(const QString& key) {
  if (!mayShowLink(key)) return false;
  if (int(probation_.size()) < kProbation) return true;
  // A guest with the link asks at once; one holding a place asks nothing.
  // Each look is a call to the system: the oldest few.
  constexpr int kLooked = 16;
  int looked = 0;
  for (PickCappedConnection* c : unjudged_) {
    if (++looked > kLooked) break;
    if (c->asked()) continue;
    c->releaseSlot();
    c->evict();
    return true;
  }
  return false;
}

bool PickConnectionCaps::admitOnProbation(PickCappedConnection& connection, Port port, const QString& key) {
  if (connection.caps_) return true;
  if (!probationPlace(key)) return false;
  probation_.push_back(&connection);
  unjudged_.push_back(&connection);
  connection.caps_ = shared_from_this();
  connection.key_ = key;
  connection.port_ = port;
  connection.probation_ = true;
  connection.base_at_ = connection.mark_at_ = now();
  connection.base_bytes_ = connection.mark_bytes_ = 0;
  return true;
}

bool PickConnectionCaps::showedLink(PickCappedConnection& connection) {
  if (connection.caps_.get() != this) return false;
  if (!connection.probation_) {
    if (!std::exchange(connection.link_, true)) ++keys_[connection.key_].links;
    return true;
  }
  probation_.remove(&connection);
  unjudged_.remove(&connection);
  if (countWithLink(connection, Port(connection.port_), connection.key_) != kAdmitted) return false;
  connection.probation_ = false;
  return true;
}

PickConnectionCaps::Verdict PickConnectionCaps::admitWithLink(PickCappedConnection& connection, Port port,
                                                             const QString& key) {
  if (connection.caps_) return kAdmitted;
  const Verdict verdict = countWithLink(connection, port, key);
  if (verdict != kAdmitted) return verdict;
  return attach(connection, port, key);
}

PickConnectionCaps::Verdict PickConnectionCaps::countWithLink(PickCappedConnection& connection, Port port,
                                                             const QString& key) {
  // Its key's share is a customer's while room is made for it.
  ++keys_[key].links;
  const Verdict verdict = room(port, key);
  // Room made may have freed the key's last connection, and its entry.
  Key& k = keys_[key];
  k.links = int(std::count_if(k.members.begin(), k.members.end(), [](const PickCappedConnection* c) { return c->link_; }));
  if (verdict != kAdmitted) {
    if (k.members.empty()) keys_.remove(key);
    return verdict;
  }
  connection.link_ = true;
  ++k.links;
  count(connection, port, key);
  return kAdmitted;
}

PickConnectionCaps::Verdict PickConnectionCaps::room(Port port, const QString& key) {
  const auto found = keys_.constFind(key);
  if (found != keys_.constEnd() && found->open[port] >= per_key_) return kKeyFull;
  if (open() >= total_ && !makeRoomFor(key)) return kTotalFull;
  return kAdmitted;
}

bool PickConnectionCaps::sendBounded(const QString& key, int joining) const {
  const auto found = keys_.constFind(key);
  const int held = (found == keys_.constEnd() ? 0 : found->held()) + joining;
  const int links = found == keys_.constEnd() ? 0 : found->links;
  if (held > (links > 0 ? kLinkShare : kPickBrowserConnections - 1)) return true;
  if (2 * (open() + joining) <= total_) return false;
  Key k;
  k.open[kHttp] = held;
  k.links = links;
  return k.beyondShare(Share{total_, qint64(keys_.size()) + (found == keys_.constEnd() && joining > 0 ? 1 : 0)});
}

qint64 PickConnectionCaps::now() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

bool PickConnectionCaps::makeRoomFor(const QString& key) {
  const auto mine = keys_.constFind(key);
  const int mineHeld = mine == keys_.constEnd() ? 0 : mine->held();
  const Share share{total_, qint64(keys_.size()) + (mine == keys_.constEnd() ? 1 : 0)};
  const bool mineBelow = mine == keys_.constEnd() ? share.below(0) : mine->belowShare(share);
  // A customer below a page's worth takes from any stranger: with more keys
  // than the total, strangers at their share hold every slot.
  const bool customerShort = mine != keys_.constEnd() && mine->links > 0 && mineBelow;
  PickCappedConnection* victim = mineBelow ? fromHeaviest(share, customerShort ? Share{0, 1} : share) : nullptr;
  if (!victim) victim = idleBeyondShare(mineHeld, share);
  if (!victim && mine != keys_.constEnd()) {
    // Each look is a call to the system, for each newcomer a flood sends:
    // its oldest few, which a guest that came back has left first.
    constexpr int kLooked = 16;
    int looked = 0;
    for (PickCappedConnection* c : mine->members) {
      if (++looked > kLooked) break;
      if (!c->hungUp()) continue;
      victim = c;
      break;
    }
  }
  if (!victim) return false;
  // Counted out now: the newcomer takes its place before it has ended.
  victim->releaseSlot();
  victim->evict();
  return true;
}

PickCappedConnection* PickConnectionCaps::fromHeaviest(Share share, Share strangersShare) {
  // The heaviest key beyond its own share: a customer's stays below his.
  const Key* heaviest = nullptr;
  for (auto it = keys_.cbegin(); it != keys_.cend(); ++it) {
    const bool beyond = it->links > 0 ? it->beyondShare(share) : strangersShare.beyond(it->held());
    if (beyond && (!heaviest || it->held() > heaviest->held())) heaviest = &*it;
  }
  if (!heaviest) return nullptr;
  const qint64 at = now();
  PickCappedConnection* waiting = nullptr;
  qint64 waitingSince = PickCappedConnection::kBusy;
  PickCappedConnection* slowest = nullptr;
  double slowestRate = 0;
  for (PickCappedConnection* c : heaviest->members) {
    if (c->betweenRequests()) {
      const qint64 since = c->reusableSince();
      if (!waiting || since < waitingSince) {
        waiting = c;
        waitingSince = since;
      }
      continue;
    }
    if (waiting) continue;
    const double rate = c->recentRate(at);
    if (!slowest || rate < slowestRate) {
      slowest = c;
      slowestRate = rate;
    }
  }
  return waiting ? waiting : slowest;
}

PickCappedConnection* PickConnectionCaps::idleBeyondShare(int mineHeld, Share share) {
  // Two or more above the newcomer: taking one leaves it no lighter than
  // the newcomer's key, so keys never trade a slot back and forth.
  // Mostly none, once a flood's keys hold a share each: then no connection
  // is looked at.
  int most = 0;
  for (auto it = keys_.cbegin(); it != keys_.cend(); ++it) {
    if (it->beyondShare(share)) most = std::max(most, it->held());
  }
  if (most < mineHeld + 2) return nullptr;
  std::vector<const Key*> heavier;
  for (auto it = keys_.cbegin(); it != keys_.cend(); ++it) {
    if (it->beyondShare(share) && it->held() >= mineHeld + 2) heavier.push_back(&*it);
  }
  std::sort(heavier.begin(), heavier.end(), [](const Key* a, const Key* b) { return a->held() > b->held(); });
  PickCappedConnection* victim = nullptr;
  qint64 victimSince = PickCappedConnection::kBusy;
  int victimHeld = 0;
  for (const Key* k : heavier) {
    // Among the heaviest keys the connection idle the longest; a lighter
    // key only when none of them has one.
    if (victim && k->held() < victimHeld) break;
    for (PickCappedConnection* c : k->members) {
      const qint64 since = c->reusableSince();
      if (since >= victimSince) continue;
      victim = c;
      victimSince = since;
      victimHeld = k->held();
    }
  }
  return victim;
}

void PickConnectionCaps::release(PickCappedConnection& connection) {
  if (connection.probation_) {
    probation_.remove(&connection);
    unjudged_.remove(&connection);
    return;
  }
  const auto it = keys_.find(connection.key_);
  if (it == keys_.end()) return;
  if (connection.link_) --it->links;
  it->members.erase(connection.at_);
  --it->open[connection.port_];
  --open_[connection.port_];
  if (it->members.empty()) keys_.erase(it);
  pickReturnFreedHeapSoon();
}

int pickTotalConnectionCap(qint64 softLimit) {
  // Room for the database, models, fonts, the engine's work and the
  // event loop's own descriptors.
  const qint64 reserved = std::max<qint64>(256, softLimit / 4);
  constexpr qint64 kMost = 16384;
  return int(std::clamp<qint64>((softLimit - reserved) / 2, 16, kMost));
}

qint64 pickSoftDescriptorLimit() {
  rlimit limit{};
  if (::getrlimit(RLIMIT_NOFILE, &limit) != 0) return 1024;
  if (limit.rlim_cur == RLIM_INFINITY) return std::numeric_limits<qint64>::max() / 2;
  return qint64(limit.rlim_cur);
}

int pickTotalConnectionCap() { return pickTotalConnectionCap(pickSoftDescriptorLimit()); }

}  // namespace zv
