#include <gtest/gtest.h>

#include <QHostAddress>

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
  bool spare = true;
  int evicted = 0;
  bool unused() const override { return spare; }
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
  flood[0].spare = false;  // it brought a request: kept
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
  for (Guest& g : flood) g.spare = false;
  EXPECT_EQ(caps->admit(other[1], Caps::kHttp, "other"), Caps::kTotalFull);
  EXPECT_EQ(caps->open(), 6);
}

TEST(PickConnectionCaps, AKeyIsWeighedByTheConnectionsItHoldsUnusedNotByAllOfThem) {
  const auto caps = Caps::make(10, 7);
  std::deque<Guest> guest(5), flood(3);
  for (int i = 0; i < 4; ++i) {
    ASSERT_EQ(caps->admit(guest[i], Caps::kHttp, "guest"), Caps::kAdmitted);
    guest[i].spare = false;  // each carries a request
  }
  for (Guest& g : flood) ASSERT_EQ(caps->admit(g, Caps::kWs, "flood"), Caps::kAdmitted);
  // The guest holds more, but each brought a request: the flood makes room.
  EXPECT_EQ(caps->admit(guest[4], Caps::kHttp, "guest"), Caps::kAdmitted);
  EXPECT_EQ(flood[0].evicted, 1);
  EXPECT_EQ(caps->open(Caps::kWs), 2);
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
