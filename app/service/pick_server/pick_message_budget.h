#pragma once

#include <QHash>
#include <QString>

namespace zv {

// How many messages the pages of one guest key (an IPv4 address, an IPv6
// /64) may have handled: a bucket of `burst` refilled at `perSecond`, so a
// customer picking as fast as he clicks is never held back while a flood
// of messages costs the server a bounded share per key, however many
// sockets it spreads them over. Buckets of keys quiet for a while are
// forgotten.
class PickMessageBudget {
 public:
  PickMessageBudget(double perSecond, double burst) : per_second_(perSecond), burst_(burst) {}
  // Whether one more message of `key`'s may be handled at `nowMs`
  // (milliseconds on a clock that never goes back); `firstRefused`: this is
  // the first refused since its last one taken.
  bool take(const QString& key, qint64 nowMs, bool* firstRefused = nullptr);
  qsizetype keys() const { return buckets_.size(); }

 private:
  struct Bucket {
    double tokens = 0;
    qint64 at = 0;
    bool refusing = false;
  };
  void forgetQuiet(qint64 nowMs);

  double per_second_;
  double burst_;
  QHash<QString, Bucket> buckets_;
  qint64 swept_at_ = 0;
};

}  // namespace zv
