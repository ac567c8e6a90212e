#include "service/pick_server/pick_connection_caps.h"

#include "service/pick_server/pick_heap_return.h"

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

std::shared_ptr<PickConnectionCaps> PickConnectionCaps::make(int perKey, int total) {
  return std::shared_ptr<PickConnectionCaps>(new PickConnectionCaps(perKey, total));
}

PickConnectionCaps::Verdict PickConnectionCaps::admit(PickCappedConnection& connection, Port port, const QString& key) {
  if (connection.caps_) return kAdmitted;
  if (const Verdict verdict = room(port, key); verdict != kAdmitted) return verdict;
  Key& k = keys_[key];
  k.members.push_back(&connection);
  ++k.open[port];
  ++open_[port];
  connection.caps_ = shared_from_this();
  connection.at_ = std::prev(k.members.end());
  connection.key_ = key;
  connection.port_ = port;
  // A burst of connections frees what their handshakes and first answers
  // took, while the sockets it holds keep the heap from shrinking.
  pickReturnFreedHeapSoon();
  return kAdmitted;
}

PickConnectionCaps::Verdict PickConnectionCaps::room(Port port, const QString& key) {
  const auto found = keys_.constFind(key);
  if (found != keys_.constEnd() && found->open[port] >= per_key_) return kKeyFull;
  if (open() >= total_ && !makeRoomFor(key)) return kTotalFull;
  return kAdmitted;
}

qint64 PickConnectionCaps::now() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

bool PickConnectionCaps::makeRoomFor(const QString& key) {
  const auto mine = keys_.constFind(key);
  const int mineHeld = mine == keys_.constEnd() ? 0 : mine->held();
  const int share = total_ / int(keys_.size() + (mine == keys_.constEnd() ? 1 : 0));
  // Two or more above the newcomer: taking one leaves it no lighter than
  // the newcomer's key, so keys never trade a slot back and forth.
  std::vector<const Key*> heavier;
  for (auto it = keys_.cbegin(); it != keys_.cend(); ++it) {
    if (it->held() >= mineHeld + 2) heavier.push_back(&*it);
  }
  std::sort(heavier.begin(), heavier.end(), [](const Key* a, const Key* b) { return a->held() > b->held(); });
  const qint64 at = now();
  PickCappedConnection* victim = nullptr;
  qint64 victimSince = PickCappedConnection::kBusy;
  int victimHeld = 0;
  for (const Key* k : heavier) {
    // Among the heaviest keys the connection idle the longest; a lighter
    // key only when none of them has one.
    if (victim && k->held() < victimHeld) break;
    const bool overShare = k->held() > share;
    for (PickCappedConnection* c : k->members) {
      const qint64 since = c->reusableSince();
      if (since >= victimSince || (since > at && !overShare)) continue;
      victim = c;
      victimSince = since;
      victimHeld = k->held();
    }
  }
  if (!victim && mine != keys_.constEnd()) {
    for (PickCappedConnection* c : mine->members) {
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

void PickConnectionCaps::release(PickCappedConnection& connection) {
  const auto it = keys_.find(connection.key_);
  if (it == keys_.end()) return;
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

int pickTotalConnectionCap() {
  rlimit limit{};
  if (::getrlimit(RLIMIT_NOFILE, &limit) != 0) return pickTotalConnectionCap(1024);
  if (limit.rlim_cur == RLIM_INFINITY) return pickTotalConnectionCap(std::numeric_limits<qint64>::max() / 2);
  return pickTotalConnectionCap(qint64(limit.rlim_cur));
}

}  // namespace zv
