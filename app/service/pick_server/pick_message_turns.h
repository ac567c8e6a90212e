#pragma once

#include <QHash>
#include <QString>

#include <deque>
#include <functional>

namespace zv {

// The pages' messages waiting for their turn, by guest key (an IPv4
// address, an IPv6 /64): one key's are handled one at a time, in the order
// sent, and only a few in all at once, the key that waited longest going
// next. Each message reads and writes rows on the database's one worker: a
// flood's thousands a second, all let in, held every other read (a
// customer's token, his thumbnails' rows) behind seconds of them. So
// handled, a flood keeps a few ahead of anyone else's read however many
// sockets and keys it spreads over, and a customer's message waits a round
// of the keys at most. What a key may leave waiting is bounded: so many
// messages within so many bytes, or one of any size.
class PickMessageTurns {
 public:
  enum Offer { kQueued, kRefusedFirst, kRefused };

  PickMessageTurns(int atOnce, int waitingPerKey, qint64 waitingBytesPerKey)
      : at_once_(atOnce), waiting_per_key_(waitingPerKey), waiting_bytes_per_key_(waitingBytesPerKey) {}

  // Queues `start` for `key`, a message of `bytes`; it is called when its
  // turn comes (before this returns when the turn is free), and its
  // handling must end with finished(key). kRefusedFirst: refused, the
  // first since the key's last one queued.
  Offer offer(const QString& key, qint64 bytes, std::function<void()> start);
  // The message of `key` being handled is done: the next turn starts.
  void finished(const QString& key);

  int handling() const { return handling_; }
  int waiting() const { return waiting_; }
  // Keys with a message handled or waiting.
  qsizetype keys() const { return keys_.size(); }

 private:
  struct Waiting {
    std::function<void()> start;
    qint64 bytes = 0;
  };
  struct Key {
    std::deque<Waiting> waiting;
    qint64 waiting_bytes = 0;
    bool handling = false;
    bool refusing = false;
  };
  void next();

  int at_once_;
  int waiting_per_key_;
  qint64 waiting_bytes_per_key_;
  QHash<QString, Key> keys_;
  // Keys with a message waiting and none handled, longest waiting first.
  std::deque<QString> ready_;
  int handling_ = 0;
  int waiting_ = 0;
  bool starting_ = false;
};

}  // namespace zv
