#pragma once

#include <QHash>
#include <QString>

#include <algorithm>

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
  // Kept alive with no request under way: the first a key gives up when a
  // newcomer below its share needs room.
  virtual bool betweenRequests() const { return false; }
  // Its guest sent something not read yet: on probation, it is about to be
  // judged.
  virtual bool asked() const { return false; }
  // Every byte its guest took of what it was sent, and sent, so far.
  virtual qint64 bytesMoved() const { return 0; }
  // Closes it at once; it is counted out when it ends.
  virtual void evict() = 0;

  void releaseSlot();
  // When what the system holds of its output is bounded now (see
  // PickConnectionCaps::sendBounded), the connections open, among which the
  // system's budget is shared; else 0 (on probation or counted out too).
  int sendBoundedAmong() const;
  // Bytes a second it moved over the last few seconds.
  double recentRate(qint64 now);
  // It showed the guest's link (see PickConnectionCaps::showedLink).
  bool showedLink() const { return link_; }
  // Admitted past the total until its first request is judged.
  bool onProbation() const { return probation_; }

 private:
  friend class PickConnectionCaps;
  // Two marks of bytesMoved(): the rate runs from the older one, so it
  // covers a window of a few seconds whenever it is asked.
  qint64 base_bytes_ = 0;
  qint64 base_at_ = 0;
  qint64 mark_bytes_ = 0;
  qint64 mark_at_ = 0;
  std::shared_ptr<PickConnectionCaps> caps_;
  std::list<PickCappedConnection*>::iterator at_;
  QString key_;
  int port_ = 0;
  bool link_ = false;
  bool probation_ = false;
};

// The connections of the pick server's two ports, counted by whom they come
// from (a guest key: an IPv4 address or an IPv6 /64). One key holds at most
// `perKey` on each port, both ports together at most `total`. When the
// total is reached, room is shared max-min fairly: a newcomer whose key
// holds less than its share (the total over the keys holding any, the
// newcomer's counted, read exactly: 384 over 5 keys is 76.8, so a key
// holding 76 is below it and one holding 77 beyond it) takes a slot from
// the key holding the most: of it
// the connection kept alive between requests the longest, or else the one
// that moved the fewest bytes of late, whatever it is doing (a stranger
// reading an answer a byte at a time is held to no more than a share).
// A newcomer at its share or above takes only idle connections of a key
// beyond its share holding two or more than its own (so keys never trade a
// slot back and forth). A key at or below its share is never cut for a
// newcomer, so a customer keeps his page's connections while strangers
// hold the rest. Failing all that, a connection of the newcomer's own key
// that its guest has closed already makes room: a guest that hangs up and
// comes back at once is not held to what it left.
//
// A key one of whose connections showed the guest's link (a valid token)
// has a share of at least a page's worth, two pages' with their sockets:
// with more keys than the total a share rounds to nothing, and a customer
// must keep his page while strangers hold the rest. A newcomer finding no
// room is admitted on probation past the total (a few places, the oldest
// that has asked nothing giving way to the next) until its first request
// is judged: with the link it takes a slot as its key's share allows,
// without it it is refused.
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
  // Whether a newcomer from `key` the total holds out may come in on
  // probation: its key holds less than a customer's least share (more could
  // not be let in, link or not), and a place is free, after closing the
  // oldest there that has asked nothing when all are taken.
  bool probationPlace(const QString& key);
  // Counts `connection` in on probation (see above); false when every place
  // is taken by a newcomer being judged.
  bool admitOnProbation(PickCappedConnection& connection, Port port, const QString& key);
  // Counts in `connection`, whose first request showed the link before it
  // was let in: room is made as for its key's customer share.
  Verdict admitWithLink(PickCappedConnection& connection, Port port, const QString& key);
  // Whether a newcomer from `key` the total holds out is one that would be
  // let in if it showed the link.
  bool mayShowLink(const QString& key) const {
    const auto k = keys_.constFind(key);
    return k == keys_.constEnd() || (k->links == 0 && k->held() < kLinkShare);
  }
  // Its first request is being judged: it no longer gives way on probation.
  void judging(PickCappedConnection& connection) { unjudged_.remove(&connection); }
  // `connection` showed the guest's link: its key's share is at least
  // kLinkShare from now on. On probation it then takes a slot, when its key's
  // share leaves room; false when it does not (it is to be refused).
  bool showedLink(PickCappedConnection& connection);
  int onProbation() const { return int(probation_.size()); }
  // Places on probation, both ports together.
  static constexpr int kProbation = 48;
  // The least share of a key that showed the link: two pages, each with six
  // files loading at once, its socket and the page's own connection.
  static constexpr int kLinkShare = 16;
  // Whether what the system holds queued for `key`'s connections is
  // bounded, with `joining` more of them counted: the key holds more than a
  // page's worth (kPickBrowserConnections; kLinkShare once it showed the
  // link), or the server holds more than half its total and the key more
  // than its fair share. A customer's page keeps the system's own buffers,
  // so his downloads are not slowed.
  bool sendBounded(const QString& key, int joining = 0) const;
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
  // The total over a number of keys, compared without rounding: a key
  // rounded to "at its share" would never take from one a slot above it.
  struct Share {
    qint64 total = 0;
    qint64 keys = 1;
    bool below(int held) const { return held * keys < total; }
    bool beyond(int held) const { return held * keys > total; }
  };
  struct Key {
    std::list<PickCappedConnection*> members;  // oldest first
    int open[2] = {0, 0};
    int links = 0;  // of them, connections that showed the link
    int held() const { return open[kHttp] + open[kWs]; }
    // A customer's share is at least a page's worth.
    bool belowShare(Share share) const { return share.below(held()) || (links > 0 && held() < kLinkShare); }
    bool beyondShare(Share share) const { return share.beyond(held()) && (links == 0 || held() > kLinkShare); }
  };
  void count(PickCappedConnection& connection, Port port, const QString& key);
  // Ties an admitted connection to its key and port, its rate measured from now.
  Verdict attach(PickCappedConnection& connection, Port port, const QString& key);
  // Room for `connection` as a customer's, counted in with the link when made.
  Verdict countWithLink(PickCappedConnection& connection, Port port, const QString& key);
  bool makeRoomFor(const QString& key);
  // Keys that showed the link beyond `share` (or a page's worth), others
  // beyond `strangersShare`.
  PickCappedConnection* fromHeaviest(Share share, Share strangersShare);
  PickCappedConnection* idleBeyondShare(int mineHeld, Share share);
  void release(PickCappedConnection& connection);

  // On probation, oldest first, and of them those that asked nothing yet.
  std::list<PickCappedConnection*> probation_;
  std::list<PickCappedConnection*> unjudged_;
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
// This process's soft descriptor limit now.
qint64 pickSoftDescriptorLimit();

}  // namespace zv
