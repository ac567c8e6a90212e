#pragma once

#include <QHash>
#include <QString>

#include <limits>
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

  static constexpr qint64 kBusy = std::numeric_limits<qint64>::max();
  // Since when (PickConnectionCaps::now()) it holds its slot with nothing
  // under way for its guest, as a server's idle keep-alive connection: it
  // may then be closed to make room. kBusy while a request, an answer its
  // guest reads or a message is under way. A time still to come while it
  // has been idle for too short a while: closed before then only when its
  // key holds more than its share.
  virtual qint64 reusableSince() = 0;
  // Its guest closed it already; the event loop has yet to see it.
  virtual bool hungUp() const { return false; }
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
// total is reached, a newcomer makes room by closing the connection idle
// the longest of the key holding the most on both ports, if that key holds
// two or more than the newcomer's does: whoever holds more than a share of
// the total gives way while others wait, and a flood, however it uses what
// it holds, takes room from itself. A key whose every connection is busy
// is passed over for the next heaviest; one holding more than its share
// (the total over the keys holding any, the newcomer's counted) gives up
// idle connections even before they were idle for a while. Failing all
// that, a connection of the newcomer's own key that its guest has closed
// already makes room: a guest that hangs up and comes back at once is not
// held to what it left.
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
  // Milliseconds on a clock that never goes back.
  static qint64 now();

 private:
  friend class PickCappedConnection;
  PickConnectionCaps(int perKey, int total) : per_key_(perKey), total_(total) {}
  struct Key {
    std::list<PickCappedConnection*> members;  // oldest first
    int open[2] = {0, 0};
    int held() const { return open[kHttp] + open[kWs]; }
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
