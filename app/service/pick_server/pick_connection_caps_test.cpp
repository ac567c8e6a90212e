#include <gtest/gtest.h>

#include <QHostAddress>

#include <algorithm>
#include <deque>

#include "service/pick_server/ipv6_address.h"
#include "service/pick_server/pick_connection_caps.h"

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
  int evicted = 0;
  qint64 reusableSince() override { return since; }
  bool hungUp() const override { return gone; }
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

TEST(PickConnectionCaps, AtTheTotalANewcomerTakesTheRoomOfTheKeyHoldingTheMost) {
  const auto caps = Caps::make(10, 6);
  std::deque<Guest> flood(5), guest(3), other(2);
  for (Guest& g : flood) ASSERT_EQ(caps->admit(g, Caps::kHttp, "flood"), Caps::kAdmitted);
  ASSERT_EQ(caps->admit(other[0], Caps::kWs, "other"), Caps::kAdmitted);
  // Full: the guest's first connection closes the flood's oldest one.
  flood[0].since = Guest::kBusy;  // answering a request: kept
  EXPECT_EQ(caps->admit(guest[0], Caps::kHttp, "guest"), Caps::kAdmitted);
  EXPECT_EQ(flood[0].evicted, 0);
  EXPECT_EQ(flood[1].evicted, 1);
  EXPECT_EQ(caps->open(), 6);
  // The flood may not take room from keys holding less than itself.
  Guest more;
  EXPECT_EQ(caps->admit(more, Caps::kHttp, "flood"), Caps::kTotalFull);
  EXPECT_EQ(caps->admit(guest[1], Caps::kWs, "guest"), Caps::kAdmitted);
  EXPECT_EQ(flood[2].evicted, 1);
  // Flood at 3, guest at 2: no key holds more than the guest's one more.
  EXPECT_EQ(caps->admit(guest[2], Caps::kHttp, "guest"), Caps::kTotalFull);
  // Nothing to spare where the most are held: refused.
  for (Guest& g : flood) g.since = Guest::kBusy;
  EXPECT_EQ(caps->admit(other[1], Caps::kHttp, "other"), Caps::kTotalFull);
  EXPECT_EQ(caps->open(), 6);
}

TEST(PickConnectionCaps, AKeyIsWeighedByAllItHoldsAndGivesUpTheConnectionIdleTheLongest) {
  const auto caps = Caps::make(10, 8);
  std::deque<Guest> guest(5), flood(3), newcomer(2);
  for (int i = 0; i < 4; ++i) {
    ASSERT_EQ(caps->admit(guest[i], Caps::kHttp, "guest"), Caps::kAdmitted);
    guest[i].since = Guest::kBusy;  // each mid-download
  }
  const qint64 now = Caps::now();
  const qint64 idleSince[] = {now - 300, now - 900, now - 600};
  for (int i = 0; i < 3; ++i) {
    ASSERT_EQ(caps->admit(flood[i], i == 1 ? Caps::kWs : Caps::kHttp, "flood"), Caps::kAdmitted);
    flood[i].since = idleSince[i];
  }
  Guest soon;  // a socket quiet for too short a while yet
  soon.since = now + 60'000;
  ASSERT_EQ(caps->admit(soon, Caps::kWs, "flood"), Caps::kAdmitted);
  // The guest holds its share already: it does not take the flood's room.
  EXPECT_EQ(caps->admit(guest[4], Caps::kHttp, "guest"), Caps::kTotalFull);
  // A newcomer passes over the heaviest key, all busy, for the next one,
  // and takes the connection idle the longest, on either port.
  EXPECT_EQ(caps->admit(newcomer[0], Caps::kHttp, "newcomer"), Caps::kAdmitted);
  EXPECT_EQ(flood[1].evicted, 1);
  EXPECT_EQ(flood[0].evicted + flood[2].evicted + soon.evicted, 0);
  EXPECT_EQ(caps->admit(newcomer[1], Caps::kHttp, "newcomer"), Caps::kAdmitted);
  EXPECT_EQ(flood[2].evicted, 1);
  EXPECT_EQ(caps->open(Caps::kWs), 1);
  for (const Guest& g : guest) EXPECT_EQ(g.evicted, 0);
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

// A socket quiet for too short a while yet gives way only where its key
// holds more than its share: the heaviest key, all busy, is passed over for
// the next, whose socket is taken when it was idle long enough, or when the
// total over the keys leaves that key a smaller share than it holds.
TEST(PickConnectionCaps, ASocketQuietForTooShortAWhileGivesWayOnlyBeyondItsKeysShare) {
  const struct {
    const char* name;
    int total;
    int busyOfHeaviest;  // the heaviest key's, all mid-download
    bool idleLongEnough;
    Caps::Verdict newcomer;
  } cases[] = {
      {"within its share, fresh: kept", 8, 5, false, Caps::kTotalFull},
      {"within its share, idle long enough: taken", 8, 5, true, Caps::kAdmitted},
      {"beyond its share, fresh: taken", 6, 3, false, Caps::kAdmitted},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto caps = Caps::make(10, c.total);
    std::deque<Guest> heaviest(c.busyOfHeaviest), sockets(2), lone(1);
    for (Guest& g : heaviest) {
      g.since = Guest::kBusy;
      ASSERT_EQ(caps->admit(g, Caps::kHttp, "heaviest"), Caps::kAdmitted);
    }
    for (Guest& g : sockets) {
      g.since = c.idleLongEnough ? Caps::now() - 1 : Caps::now() + 60'000;
      ASSERT_EQ(caps->admit(g, Caps::kWs, "sockets"), Caps::kAdmitted);
    }
    lone[0].since = Guest::kBusy;
    ASSERT_EQ(caps->admit(lone[0], Caps::kWs, "lone"), Caps::kAdmitted);
    ASSERT_EQ(caps->open(), c.total);
    Guest newcomer;
    EXPECT_EQ(caps->admit(newcomer, Caps::kWs, "newcomer"), c.newcomer);
    EXPECT_EQ(sockets[0].evicted + sockets[1].evicted, c.newcomer == Caps::kAdmitted ? 1 : 0);
    for (const Guest& g : heaviest) EXPECT_EQ(g.evicted, 0);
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

TEST(PickConnectionCaps, TheTotalStaysBelowTheDescriptorLimitWithRoomForTheProgram) {
  EXPECT_EQ(pickTotalConnectionCap(1024), 384);
  EXPECT_EQ(pickTotalConnectionCap(20000), 7500);
  EXPECT_EQ(pickTotalConnectionCap(1 << 20), 16384);  // memory, not descriptors
  EXPECT_GE(pickTotalConnectionCap(256), 1);
  for (const qint64 limit : {qint64(300), qint64(1024), qint64(4096), qint64(65536)}) {
    EXPECT_LT(2 * pickTotalConnectionCap(limit) + 200, limit) << limit;
  }
}

}  // namespace
}  // namespace zv
