#include "service/pick_server/pick_connection_caps.h"

#include <sys/resource.h>

#include <algorithm>
#include <limits>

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
  return kAdmitted;
}

PickConnectionCaps::Verdict PickConnectionCaps::room(Port port, const QString& key) {
  const auto found = keys_.constFind(key);
  if (found != keys_.constEnd() && found->open[port] >= per_key_) return kKeyFull;
  if (open() >= total_ && !makeRoomFor(key)) return kTotalFull;
  return kAdmitted;
}

bool PickConnectionCaps::makeRoomFor(const QString& key) {
  // Weighed by what a key holds unused: a flood holds connections that
  // bring nothing, a guest's carry requests.
  const auto spareOf = [](const Key& k) {
    return qsizetype(std::count_if(k.members.begin(), k.members.end(), [](const PickCappedConnection* c) { return c->unused(); }));
  };
  const auto mine = keys_.constFind(key);
  qsizetype most = (mine == keys_.constEnd() ? 0 : spareOf(*mine)) + 1;
  const Key* heaviest = nullptr;
  for (auto it = keys_.cbegin(); it != keys_.cend(); ++it) {
    if (qsizetype(it->members.size()) <= most) continue;
    const qsizetype spare = spareOf(*it);
    if (spare <= most) continue;
    heaviest = &*it;
    most = spare;
  }
  if (!heaviest) return false;
  PickCappedConnection* victim = *std::find_if(heaviest->members.begin(), heaviest->members.end(),
                                               [](const PickCappedConnection* c) { return c->unused(); });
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
