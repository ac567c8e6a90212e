#pragma once

#include <QHash>
#include <QString>

#include <list>
#include <memory>

namespace zv {

class PickConnectionCaps;

// One connection as the caps count it: counted in by admit() and out
// exactly once, when it is released or destroyed, whichever comes first.
class PickCappedConnection {
 public:
  PickCappedConnection() = default;
  PickCappedConnection(const PickCappedConnection&) = delete;
  PickCappedConnection& operator=(const PickCappedConnection&) = delete;
  virtual ~PickCappedConnection();

  // True while it has brought no request (no whole head yet): what a flood
  // holds. It may be closed to make room.
  virtual bool unused() const = 0;
  // Closes it at once; it is counted out when it ends.
  virtual void evict() = 0;

  void releaseSlot();

 private:
  friend class PickConnectionCaps;
  std::shared_ptr<PickConnectionCaps> caps_;
  std::list<PickCappedConnection*>::iterator at_;
  QString key_;
  int port_ = 0;
};

// The connections of the pick server's two ports, counted by whom they come
// from (a guest key: an IPv4 address or an IPv6 /64). One key holds at most
// `perKey` on each port, both ports together at most `total`. When the
// total is reached, a newcomer makes room by closing the oldest unused
// connection (one that has brought no request) of the key holding the most
// unused ones, if that key holds more of them than the newcomer's key does
// by two or more: a flood from many addresses then takes room from itself,
// not from a guest whose connections carry requests.
class PickConnectionCaps : public std::enable_shared_from_this<PickConnectionCaps> {
 public:
  enum Port { kHttp = 0, kWs = 1 };
  enum Verdict { kAdmitted, kKeyFull, kTotalFull };

  static std::shared_ptr<PickConnectionCaps> make(int perKey, int total);

  // Whether a connection from `key` fits on `port`, after making room when
  // the total is reached; an admit() right after it succeeds.
  Verdict room(Port port, const QString& key);
  // Counts `connection` in for `key` on `port`, or says which cap held.
  Verdict admit(PickCappedConnection& connection, Port port, const QString& key);
  int open(Port port) const { return open_[port]; }
  int open() const { return open_[kHttp] + open_[kWs]; }
  int open(Port port, const QString& key) const {
    const auto it = keys_.constFind(key);
    return it == keys_.constEnd() ? 0 : it->open[port];
  }
  int perKey() const { return per_key_; }
  int total() const { return total_; }

 private:
  friend class PickCappedConnection;
  PickConnectionCaps(int perKey, int total) : per_key_(perKey), total_(total) {}
  struct Key {
    std::list<PickCappedConnection*> members;  // oldest first
    int open[2] = {0, 0};
  };
  bool makeRoomFor(const QString& key);
  void release(PickCappedConnection& connection);

  int per_key_;
  int total_;
  int open_[2] = {0, 0};
  QHash<QString, Key> keys_;
};

// The total for a process whose soft descriptor limit is `softLimit`: each
// connection may hold a second descriptor (a file it streams), and the
// program keeps room for its own files. Memory bounds it as well: each
// connection may buffer a whole request head.
int pickTotalConnectionCap(qint64 softLimit);
// The same for this process's limit now.
int pickTotalConnectionCap();

}  // namespace zv
