/*
 * Each take sweeps out long-quiet buckets, refills the key's own for the time since its last call,
 * and spends one token if a whole one is there.
 */
#include "service/pick_server/pick_message_budget.h"

#include <algorithm>

namespace zv {

bool PickMessageBudget::take(const QString& key, qint64 nowMs, bool* firstRefused) {
  forgetQuiet(nowMs);
  auto it = buckets_.find(key);
  if (it == buckets_.end()) it = buckets_.insert(key, Bucket{burst_, nowMs, false});
  Bucket& b = *it;
  b.tokens = std::min(burst_, b.tokens + double(nowMs - b.at) * per_second_ / 1000.0);
  b.at = nowMs;
  if (b.tokens >= 1) {
    b.tokens -= 1;
    b.refusing = false;
    if (firstRefused) *firstRefused = false;
    return true;
  }
  if (firstRefused) *firstRefused = !b.refusing;
  b.refusing = true;
  return false;
}

void PickMessageBudget::forgetQuiet(qint64 nowMs) {
  // A bucket full again holds nothing worth keeping.
  const qint64 refillMs = qint64(burst_ * 1000.0 / per_second_);
  // At 20 a second and a burst of 60, a refill takes 3000 ms, so sweeps over all keys run at least
  // that far apart.
  if (nowMs - swept_at_ < std::max<qint64>(refillMs, 1000)) return;
  swept_at_ = nowMs;
  buckets_.removeIf([&](const auto& entry) { return nowMs - entry.value().at >= refillMs; });
}

}  // namespace zv
