#include "service/pick_server/pick_message_turns.h"

#include <utility>

namespace zv {

PickMessageTurns::Offer PickMessageTurns::offer(const QString& key, qint64 bytes, std::function<void()> start) {
  Key& k = keys_[key];
  const bool fits = k.waiting.empty() || (int(k.waiting.size()) < waiting_per_key_ &&
                                          k.waiting_bytes + bytes <= waiting_bytes_per_key_);
  if (!fits) return std::exchange(k.refusing, true) ? kRefused : kRefusedFirst;
  k.refusing = false;
  k.waiting.push_back(Waiting{std::move(start), bytes});
  k.waiting_bytes += bytes;
  ++waiting_;
  if (!k.handling && k.waiting.size() == 1) ready_.push_back(key);
  next();
  return kQueued;
}

void PickMessageTurns::finished(const QString& key) {
  const auto it = keys_.find(key);
  if (it == keys_.end() || !it->handling) return;
  it->handling = false;
  --handling_;
  // An idle key holds nothing: thousands of them come and go.
  if (it->waiting.empty()) {
    keys_.erase(it);
  } else {
    ready_.push_back(key);
  }
  next();
}

void PickMessageTurns::next() {
  // A handling that ends before its start returns calls back in here: the
  // loop below goes on instead, so the stack never grows with the queue.
  if (starting_) return;
  starting_ = true;
  while (handling_ < at_once_ && !ready_.empty()) {
    const QString key = ready_.front();
    ready_.pop_front();
    Key& k = keys_[key];
    Waiting w = std::move(k.waiting.front());
    k.waiting.pop_front();
    k.waiting_bytes -= w.bytes;
    --waiting_;
    k.handling = true;
    ++handling_;
    w.start();
  }
  starting_ = false;
}

}  // namespace zv
