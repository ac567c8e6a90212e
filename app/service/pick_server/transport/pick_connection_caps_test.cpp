#include <gtest/gtest.h>

#include <QHostAddress>
#include <QStringList>

#include <algorithm>
#include <deque>
#include <utility>
#include <vector>

#include "service/pick_server/transport/ipv6_address.h"
#include "service/pick_server/transport/pick_connection_caps.h"
#include "service/pick_server/transport/pick_http_server.h"

namespace zv {
namespace {

TEST(PickGuestKey, IsTheAddressForIpv4AndTheSlash64ForIpv6) {
  const struct {
    const char* peer;
    const char* key;
  } cases[] = {
      {"127.0.0.7", "127.0.0.7"},
      {"::ffff:127.0.0.7", "127.0.0.7"},  // a dual-stack socket's IPv4 guest
      {"::ffff:203.0.113.9", "203.0.113.9"},
      {"2001:db8:1:2::5", "2001:db8:1:2::/64"},
      {"2001:db8:1:2:aaaa:bbbb:cccc:dddd", "2001:db8:1:2::/64"},
      {"2001:db8:1:3::5", "2001:db8:1:3::/64"},
      {"::1", "::/64"},
  };
  for (const auto& c : cases) EXPECT_EQ(pickGuestKey(QHostAddress(QString::fromLatin1(c.peer))).toStdString(), c.key) << c.peer;
}

struct Guest : PickCappedConnection {
  qint64 since = 0;  // idle since long ago
  bool gone = false;
  bool waiting = false;  // kept alive between requests
  bool sent = false;     // sent a request not read yet
  qint64 moved = 0;      // bytes its guest took and sent
  int evicted = 0;
  qint64 reusableSince() override { return since; }
  bool hungUp() const override { return gone; }
  bool betweenRequests() const override { return waiting; }
  bool asked() const override { return sent; }
  qint64 bytesMoved() const override { return moved; }
  void evict() override { ++evicted; }
};

using Caps = PickConnectionCaps;

TEST(PickConnectionCaps, EachKeyHasItsOwnCapOnEachPortAndCountsOutOnce) {
  const auto caps = Caps::make(3, 100);
  std::deque<Guest> a(4), b(1);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(caps->admit(a[i], Caps::kHttp, "A"), Caps::kAdmitted);
  EXPECT_EQ(caps->admit(a[3], Caps::kHttp, "A"), Caps::kKeyFull);
  EXPECT_EQ(caps->admit(b[0], Caps::kHttp, "B"), Caps::kAdmitted);
  {
    Guest onWs;
    EXPECT_EQ(caps->admit(onWs, Caps::kWs, "A"), Caps::kAdmitted);
    EXPECT_EQ(caps->open(Caps::kWs), 1);
  }  // destroyed: counted out
  EXPECT_EQ(caps->open(Caps::kWs), 0);
  EXPECT_EQ(caps->open(Caps::kHttp), 4);
  a[0].releaseSlot();
  a[0].releaseSlot();  // once only
  EXPECT_EQ(caps->open(Caps::kHttp), 3);
  EXPECT_EQ(caps->admit(a[3], Caps::kHttp, "A"), Caps::kAdmitted);
  EXPECT_EQ(caps->open(), 4);
}

// A flood whose every connection is mid-download (a stranger reading a
// public file a kilobyte now and then is never idle) still gives way to a
// newcomer below its share: first what waits between requests, then what
// moved the fewest bytes of late.
TEST(PickConnectionCaps, ANewcomerBelowItsShareTakesFromTheHeaviestKeyWhateverItsConnectionsDo) {
  const auto caps = Caps::make(10, 6);
  std::deque<Guest> flood(5), guest(3), other(2);
  for (Guest& g : flood) {
    ASSERT_EQ(caps->admit(g, Caps::kHttp, "flood"), Caps::kAdmitted);
    g.since = Guest::kBusy;
    g.moved = 50'000;
  }
  flood[3].moved = 100;  // the slowest reader
  flood[4].waiting = true;
  flood[4].since = Caps::now() - 10;  // waiting, if only just
  ASSERT_EQ(caps->admit(other[0], Caps::kWs, "other"), Caps::kAdmitted);
  // Share 2 of 6 over three keys: the waiting one goes first, slower or not.
  EXPECT_EQ(caps->admit(guest[0], Caps::kHttp, "guest"), Caps::kAdmitted);
  EXPECT_EQ(flood[4].evicted, 1);
  EXPECT_EQ(caps->admit(guest[1], Caps::kWs, "guest"), Caps::kAdmitted);
  EXPECT_EQ(flood[3].evicted, 1);
  EXPECT_EQ(flood[0].evicted + flood[1].evicted + flood[2].evicted, 0);
  // The flood, beyond its share, takes nothing back; the guest at its share
  // takes no more.
  Guest more;
  EXPECT_EQ(caps->admit(more, Caps::kHttp, "flood"), Caps::kTotalFull);
  EXPECT_EQ(caps->admit(guest[2], Caps::kHttp, "guest"), Caps::kTotalFull);
  // Another key below its share takes from the flood still.
  EXPECT_EQ(caps->admit(other[1], Caps::kHttp, "other"), Caps::kAdmitted);
  EXPECT_EQ(caps->open(Caps::kHttp, "flood"), 2);
  for (const Guest& g : guest) EXPECT_EQ(g.evicted, 0);
  EXPECT_EQ(caps->open(), 6);
}

// A customer's page (its socket and kept-alive thumbnail connections, idle
// between requests) against a key holding the rest, mid-download, when a
// newcomer comes: only the key above its share and heaviest gives way.
TEST(PickConnectionCaps, AKeyAtOrBelowItsShareIsNeverCutForANewcomer) {
  const struct {
    const char* name;
    int total;
    int customer;     // its connections, all idle between requests
    int newcomerHas;  // the newcomer's key's, busy
    bool customerCut;
    Caps::Verdict verdict;
  } cases[] = {
      {"customer within its share: the flood gives way", 10, 3, 0, false, Caps::kAdmitted},
      {"customer at its share, newcomer just below", 12, 4, 3, false, Caps::kAdmitted},
      {"newcomer at its share: nothing taken", 9, 3, 3, false, Caps::kTotalFull},
      {"customer heaviest and beyond its share: gives way", 10, 6, 0, true, Caps::kAdmitted},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto caps = Caps::make(100, c.total);
    std::deque<Guest> customer(c.customer), mine(c.newcomerHas), flood(c.total - c.customer - c.newcomerHas);
    for (Guest& g : customer) {
      g.waiting = true;
      ASSERT_EQ(caps->admit(g, Caps::kHttp, "customer"), Caps::kAdmitted);
    }
    for (Guest& g : mine) {
      g.since = Guest::kBusy;
      ASSERT_EQ(caps->admit(g, Caps::kHttp, "newcomer"), Caps::kAdmitted);
    }
    for (Guest& g : flood) {
      g.since = Guest::kBusy;
      ASSERT_EQ(caps->admit(g, Caps::kHttp, "flood"), Caps::kAdmitted);
    }
    ASSERT_EQ(caps->open(), c.total);
    Guest newcomer;
    EXPECT_EQ(caps->admit(newcomer, Caps::kHttp, "newcomer"), c.verdict);
    int customerCut = 0, floodCut = 0;
    for (const Guest& g : customer) customerCut += g.evicted;
    for (const Guest& g : flood) floodCut += g.evicted;
    EXPECT_EQ(customerCut, c.customerCut ? 1 : 0);
    EXPECT_EQ(floodCut, c.verdict == Caps::kAdmitted && !c.customerCut ? 1 : 0);
    EXPECT_EQ(caps->open(), c.total);
  }
}

// Fresh /64s arriving one after the other, each with one connection, while
// a flood holds all but a customer's page: the flood gives way each time.
TEST(PickConnectionCaps, NewcomersFromFreshKeysTakeFromTheFloodNotFromAConnectedCustomer) {
  const auto caps = Caps::make(400, 384);
  std::deque<Guest> customer(3), flood(381), fresh(8);
  for (Guest& g : customer) {
    g.waiting = true;  // its socket and two kept-alive connections, idle
    ASSERT_EQ(caps->admit(g, Caps::kHttp, "customer"), Caps::kAdmitted);
  }
  for (Guest& g : flood) {
    g.since = Guest::kBusy;  // reading slowly
    g.moved = 1000;
    ASSERT_EQ(caps->admit(g, Caps::kHttp, "flood"), Caps::kAdmitted);
  }
  for (int i = 0; i < 8; ++i) EXPECT_EQ(caps->admit(fresh[i], Caps::kHttp, QStringLiteral("fresh%1").arg(i)), Caps::kAdmitted);
  for (const Guest& g : customer) EXPECT_EQ(g.evicted, 0);
  EXPECT_EQ(caps->open(Caps::kHttp, "flood"), 381 - 8);
}

// More /64s than the total: each stranger's share rounds to nothing, and a
// customer who showed the link keeps his page and gets more of it, while
// strangers from fresh /64s find no room and wait on probation.
TEST(PickConnectionCaps, WithMoreKeysThanTheTotalACustomerWithTheLinkKeepsHisPageAndGetsMore) {
  const auto caps = Caps::make(96, 12);
  std::deque<Guest> customer(3), strangers(9), fresh(3), more(4), second(1);
  for (Guest& g : customer) {
    g.waiting = true;  // idle between requests: the first a key would give
    ASSERT_EQ(caps->admit(g, Caps::kHttp, "customer"), Caps::kAdmitted);
    EXPECT_TRUE(caps->showedLink(g));
  }
  for (int i = 0; i < 9; ++i) {
    strangers[i].since = Guest::kBusy;
    ASSERT_EQ(caps->admit(strangers[i], Caps::kHttp, QStringLiteral("s%1").arg(i)), Caps::kAdmitted);
  }
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(caps->admit(fresh[i], Caps::kHttp, QStringLiteral("fresh%1").arg(i)), Caps::kTotalFull);
    EXPECT_TRUE(caps->admitOnProbation(fresh[i], Caps::kHttp, QStringLiteral("fresh%1").arg(i)));
  }
  EXPECT_EQ(caps->open(), 12) << "on probation past the total";
  EXPECT_EQ(caps->onProbation(), 3);
  // His page's next files: each from a stranger, up to a page's worth.
  for (Guest& g : more) EXPECT_EQ(caps->admit(g, Caps::kWs, "customer"), Caps::kAdmitted);
  for (const Guest& g : customer) EXPECT_EQ(g.evicted, 0);
  EXPECT_EQ(caps->open(Caps::kHttp, "customer") + caps->open(Caps::kWs, "customer"), 7);
  EXPECT_EQ(caps->open(), 12);
  // A fresh one judged to have the link takes a stranger's slot; one judged
  // without it is refused and counted out.
  EXPECT_TRUE(caps->showedLink(fresh[0]));
  EXPECT_FALSE(fresh[0].onProbation());
  EXPECT_EQ(caps->open(Caps::kHttp, "fresh0"), 1);
  fresh[1].releaseSlot();
  EXPECT_EQ(caps->onProbation(), 1);
  EXPECT_EQ(caps->open(), 12);
  int strangersLeft = 0;
  for (int i = 0; i < 9; ++i) strangersLeft += caps->open(Caps::kHttp, QStringLiteral("s%1").arg(i));
  EXPECT_EQ(strangersLeft, 12 - 8);
  // One let in at the door, its request judged there to carry the link.
  Guest atTheDoor;
  EXPECT_EQ(caps->admitWithLink(atTheDoor, Caps::kHttp, "door"), Caps::kAdmitted);
  EXPECT_TRUE(atTheDoor.showedLink());
  EXPECT_EQ(caps->open(), 12);
  // A stranger's newcomer takes nothing of the customers'.
  EXPECT_EQ(caps->admit(second[0], Caps::kHttp, "s0"), Caps::kTotalFull);
  for (const Guest& g : customer) EXPECT_EQ(g.evicted, 0);
  for (const Guest& g : more) EXPECT_EQ(g.evicted, 0);
}

// The places on probation are few: a newcomer takes the oldest that has
// asked nothing, never one being judged or whose request waits unread.
TEST(PickConnectionCaps, ProbationGivesTheOldestSilentPlaceToTheNext) {
  const auto caps = Caps::make(96, 1);
  Guest holder;
  ASSERT_EQ(caps->admit(holder, Caps::kHttp, "holder"), Caps::kAdmitted);
  std::deque<Guest> waiting(Caps::kProbation + 1);
  for (int i = 0; i < Caps::kProbation; ++i) ASSERT_TRUE(caps->admitOnProbation(waiting[i], Caps::kHttp, QStringLiteral("w%1").arg(i)));
  caps->judging(waiting[0]);
  waiting[1].sent = true;
  EXPECT_TRUE(caps->admitOnProbation(waiting.back(), Caps::kHttp, "last"));
  EXPECT_EQ(waiting[0].evicted + waiting[1].evicted, 0);
  EXPECT_EQ(waiting[2].evicted, 1) << "the oldest silent one";
  EXPECT_EQ(caps->onProbation(), Caps::kProbation);
  for (Guest& g : waiting) g.sent = true;
  Guest refused;
  EXPECT_FALSE(caps->admitOnProbation(refused, Caps::kHttp, "refused"));
  EXPECT_EQ(caps->onProbation(), Caps::kProbation);
  EXPECT_EQ(caps->open(), 1);
}

TEST(PickConnectionCaps, AtTheTotalAGuestsOwnConnectionItClosedAlreadyMakesRoomForItsNext) {
  const auto caps = Caps::make(10, 4);
  std::deque<Guest> other(2), guest(4);
  for (Guest& g : other) {
    g.since = Guest::kBusy;
    ASSERT_EQ(caps->admit(g, Caps::kHttp, "other"), Caps::kAdmitted);
  }
  for (int i = 0; i < 2; ++i) {
    guest[i].since = Guest::kBusy;
    ASSERT_EQ(caps->admit(guest[i], Caps::kHttp, "guest"), Caps::kAdmitted);
  }
  // No key holds more: refused while every connection is in use.
  EXPECT_EQ(caps->admit(guest[2], Caps::kHttp, "guest"), Caps::kTotalFull);
  // Its earlier one ended on its side, unseen here yet: it makes room.
  guest[1].gone = true;
  EXPECT_EQ(caps->admit(guest[2], Caps::kHttp, "guest"), Caps::kAdmitted);
  EXPECT_EQ(guest[1].evicted, 1);
  // Another key's closed connection is not looked for.
  other[0].gone = true;
  EXPECT_EQ(caps->admit(guest[3], Caps::kHttp, "guest"), Caps::kTotalFull);
  EXPECT_EQ(other[0].evicted, 0);
}

// A share is the total over the keys, not rounded: 384 over five keys is
// 76.8, so a newcomer's key at 76 is below it and one at 77 beyond it. A
// newcomer at or above its share takes only what a key beyond its share,
// holding two or more than its own, holds idle or quiet.
TEST(PickConnectionCaps, AShareIsReadUnroundedForTheNewcomerAndForTheKeyItTakesFrom) {
  // The first connection of a key is its idle one, when it has one; a
  // customer's are all kept alive between requests, as his page's are.
  enum Use { kBusy, kIdle, kQuiet, kCustomer };
  struct Held {
    const char* key;
    int count;
    Use use;
  };
  const struct {
    const char* name;
    int total;
    std::vector<Held> keys;  // "mine" is the newcomer's
    QStringList cut;         // keys one of which gives way; none when empty
  } cases[] = {
      {"76 of 76.8 takes from the key at 78, busy as it is", 384,
       {{"mine", 76, kBusy}, {"heavy", 78, kBusy}, {"a", 77, kBusy}, {"b", 77, kBusy}, {"c", 76, kBusy}}, {"heavy"}},
      {"76 of 76.8 takes from a key at 77, beyond its share", 384,
       {{"mine", 76, kBusy}, {"a", 77, kBusy}, {"b", 77, kBusy}, {"c", 77, kBusy}, {"d", 77, kBusy}}, {"a", "b", "c", "d"}},
      {"77 of 76.8 takes nothing from the key at 78", 384,
       {{"mine", 77, kBusy}, {"heavy", 78, kBusy}, {"a", 77, kBusy}, {"b", 76, kBusy}, {"c", 76, kBusy}}, {}},
      {"77 of exactly 77 takes nothing from the key at 78", 385,
       {{"mine", 77, kBusy}, {"heavy", 78, kBusy}, {"a", 77, kBusy}, {"b", 77, kBusy}, {"c", 76, kBusy}}, {}},
      {"at its share: a socket idle a while two above it is taken", 385,
       {{"mine", 77, kBusy}, {"heavy", 79, kIdle}, {"a", 77, kBusy}, {"b", 76, kBusy}, {"c", 76, kBusy}}, {"heavy"}},
      {"at its share: one quiet too short a while two above it is taken", 385,
       {{"mine", 77, kBusy}, {"heavy", 79, kQuiet}, {"a", 77, kBusy}, {"b", 76, kBusy}, {"c", 76, kBusy}}, {"heavy"}},
      {"at its share: busy two above it is kept", 385,
       {{"mine", 77, kBusy}, {"heavy", 79, kBusy}, {"a", 77, kBusy}, {"b", 76, kBusy}, {"c", 76, kBusy}}, {}},
      {"below its share of 12: a customer's page of 16 is kept", 48,
       {{"mine", 10, kBusy}, {"customer", 16, kCustomer}, {"a", 11, kBusy}, {"b", 11, kBusy}}, {}},
      {"below its share of 12: a customer holding 17 gives one", 48,
       {{"mine", 10, kBusy}, {"customer", 17, kCustomer}, {"a", 11, kBusy}, {"b", 10, kBusy}}, {"customer"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto caps = Caps::make(200, c.total);
    std::deque<std::pair<QString, std::deque<Guest>>> held;  // never moved: admitted where they are
    for (const Held& k : c.keys) {
      auto& [key, guests] = held.emplace_back(QString::fromLatin1(k.key), std::deque<Guest>(k.count));
      for (Guest& g : guests) {
        g.since = k.use == kCustomer ? 0 : Guest::kBusy;
        g.waiting = k.use == kCustomer;
        g.moved = 10'000;
        ASSERT_EQ(caps->admit(g, Caps::kHttp, key), Caps::kAdmitted);
        if (k.use == kCustomer) {
          ASSERT_TRUE(caps->showedLink(g));
        }
      }
      if (k.use == kIdle) guests.front().since = Caps::now() - 1;
      if (k.use == kQuiet) guests.front().since = Caps::now() + 60'000;
    }
    ASSERT_EQ(caps->open(), c.total);
    Guest newcomer;
    const bool cuts = !c.cut.isEmpty();
    EXPECT_EQ(caps->admit(newcomer, Caps::kWs, "mine"), cuts ? Caps::kAdmitted : Caps::kTotalFull);
    int evicted = 0;
    for (const auto& [key, guests] : held) {
      for (const Guest& g : guests) {
        evicted += g.evicted;
        if (g.evicted > 0) {
          EXPECT_TRUE(c.cut.contains(key)) << key.toStdString() << " gave way";
        }
      }
    }
    EXPECT_EQ(evicted, cuts ? 1 : 0);
    EXPECT_EQ(caps->open(), c.total);
  }
}

// Five /64s each keep 96 kept-alive connections open on each port, each
// connection having brought one request and now waiting for the next, as a
// browser's do: at a total of 384 every other guest was turned away.
TEST(PickConnectionCaps, KeptAliveConnectionsOfAFloodGiveWayToAGuestAndNoKeyHoldsMoreThanItsShare) {
  const auto caps = Caps::make(96, 384);
  constexpr int kKeys = 5;
  std::deque<Guest> flood;
  const qint64 now = Caps::now();
  int refused = 0;
  for (int round = 0; round < 2; ++round) {
    // Again and again, as a flood reopens what it is refused or closed.
    for (int i = 0; i < 96; ++i) {
      for (int k = 0; k < kKeys; ++k) {
        for (const Caps::Port port : {Caps::kHttp, Caps::kWs}) {
          Guest& g = flood.emplace_back();
          // Answered once, now idle; a socket that only pings.
          g.since = now - 100'000 + qint64(flood.size());
          g.waiting = port == Caps::kHttp;
          if (caps->admit(g, port, QStringLiteral("2001:db8:%1::/64").arg(k)) != Caps::kAdmitted) ++refused;
        }
      }
    }
  }
  EXPECT_EQ(caps->open(), 384);
  EXPECT_GT(refused, 0);
  int most = 0, least = 384;
  for (int k = 0; k < kKeys; ++k) {
    const QString key = QStringLiteral("2001:db8:%1::/64").arg(k);
    const int h = caps->open(Caps::kHttp, key) + caps->open(Caps::kWs, key);
    most = std::max(most, h);
    least = std::min(least, h);
  }
  EXPECT_LE(most - least, 1) << "each key holds its share, " << most << " at most";

  // A guest's page: its socket and six thumbnails at once, all admitted,
  // each taking the room of a connection the flood holds idle.
  std::deque<Guest> page(7);
  for (int i = 0; i < 7; ++i) {
    EXPECT_EQ(caps->admit(page[i], i == 0 ? Caps::kWs : Caps::kHttp, "guest"), Caps::kAdmitted) << i;
    page[i].since = Guest::kBusy;
  }
  EXPECT_EQ(caps->open(), 384);
  int evicted = 0;
  for (const Guest& g : flood) evicted += g.evicted;
  EXPECT_GE(evicted, 7);
  // The flood's keys, each holding more, never take the guest's room back.
  for (int k = 0; k < kKeys; ++k) {
    Guest& g = flood.emplace_back();
    EXPECT_EQ(caps->admit(g, Caps::kHttp, QStringLiteral("2001:db8:%1::/64").arg(k)), Caps::kTotalFull);
  }
  for (const Guest& g : page) EXPECT_EQ(g.evicted, 0);
}

// Bounded in the system: a key past a page's worth (a customer's key past
// two pages with their sockets), or, past half the total, one beyond its
// fair share; a customer's page keeps the system's own buffers.
TEST(PickConnectionCaps, WhatTheSystemHoldsIsBoundedForKeysPastAPagesWorthOrPastTheirShareWhenCrowded) {
  const struct {
    const char* name;
    int total;
    std::vector<int> held;  // by key "k0", "k1", ...
    int linked;             // keys among them, from the first, that showed the link
    int key;                // asked for
    int joining;
    bool bounded;
  } cases[] = {
      {"a page's connections, with room", 100, {7}, 0, 0, 0, false},
      {"past a page's worth, with room", 100, {8}, 0, 0, 0, true},
      {"joining past a page's worth", 100, {7}, 0, 0, 1, true},
      {"a customer's two pages", 100, {16}, 1, 0, 0, false},
      {"a customer past two pages", 100, {17}, 1, 0, 0, true},
      {"beyond the share, with room", 100, {1, 4}, 0, 1, 0, false},
      {"crowded, beyond the share", 12, {6, 1, 5}, 1, 2, 0, true},
      {"crowded, below the share", 12, {6, 1, 5}, 1, 1, 0, false},
      {"crowded, a customer beyond a stranger's share", 12, {6, 1, 5}, 1, 0, 0, false},
      {"crowded, a newcomer from a fresh key", 12, {6, 1, 5}, 1, 3, 1, false},
      {"more keys than the total, a newcomer", 5, {1, 1, 1, 1, 1}, 0, 5, 1, true},
      {"as many keys as the total, one each", 5, {1, 1, 1, 1, 1}, 0, 4, 0, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto caps = Caps::make(100, c.total);
    std::deque<Guest> guests;
    for (size_t k = 0; k < c.held.size(); ++k) {
      const QString key = QStringLiteral("k%1").arg(k);
      for (int i = 0; i < c.held[k]; ++i) {
        Guest& g = guests.emplace_back();
        ASSERT_EQ(int(k) < c.linked ? caps->admitWithLink(g, Caps::kHttp, key) : caps->admit(g, Caps::kHttp, key),
                  Caps::kAdmitted);
      }
    }
    EXPECT_EQ(caps->sendBounded(QStringLiteral("k%1").arg(c.key), c.joining), c.bounded);
  }
}

TEST(PickConnectionCaps, TheTotalStaysBelowTheDescriptorLimitWithRoomForTheProgram) {
  EXPECT_EQ(pickTotalConnectionCap(1024), 384);
  EXPECT_EQ(pickTotalConnectionCap(20000), 7500);
  EXPECT_EQ(pickTotalConnectionCap(1 << 20), 16384);  // memory, not descriptors
  EXPECT_GE(pickTotalConnectionCap(256), 1);
  for (const qint64 limit : {qint64(300), qint64(1024), qint64(4096), qint64(65536)}) {
    EXPECT_LT(2 * pickTotalConnectionCap(limit) + 200, limit) << limit;
    // Refusals still closing leave the program half of what is kept.
    const int total = pickTotalConnectionCap(limit);
    EXPECT_LT(2 * total + pickMostClosingRefusals(limit, total) + 100, limit) << limit;
  }
  EXPECT_EQ(pickMostClosingRefusals(1024, 384), 128);
}

}  // namespace
}  // namespace zv
