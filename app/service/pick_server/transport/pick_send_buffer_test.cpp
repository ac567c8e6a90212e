#include <gtest/gtest.h>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "service/pick_server/transport/pick_send_buffer.h"

namespace zv {
namespace {

int sendBuffer(int fd) {
  int size = 0;
  socklen_t length = sizeof size;
  ::getsockopt(fd, SOL_SOCKET, SO_SNDBUF, &size, &length);
  return size;
}

// The budget over the connections, a power of two within the floor and the
// share: 7,500 slow readers hold the floor each, a few the share.
TEST(PickSendBound, IsTheBudgetOverTheOpenConnectionsWithinTheFloorAndTheShare) {
  constexpr qint64 kBudget = 16 << 20, kShare = 256 << 10, kFloor = 2 << 10;
  const struct {
    const char* name;
    int open;
    qint64 bound;
  } cases[] = {
      {"none open yet", 0, kShare},
      {"a few: the share", 40, kShare},
      {"64: exactly the share", 64, kShare},
      {"65: the next power of two down", 65, 128 << 10},
      {"1,000: 16 MB / 1,000 rounded down", 1000, 16 << 10},
      {"7,500: the floor", 7500, kFloor},
      {"16,384: the floor, never less", 16384, kFloor},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(pickSendBound(c.open, kBudget, kShare, kFloor), c.bound);
  }
  // Thousands of sockets are set again only when the count doubles.
  EXPECT_EQ(pickSendBound(1025, kBudget, kShare, kFloor), pickSendBound(2048, kBudget, kShare, kFloor));
  EXPECT_LT(pickSendBound(2049, kBudget, kShare, kFloor), pickSendBound(2048, kBudget, kShare, kFloor));
}

// Set on a socket already open, as crowding begins after it connected:
// the system doubles it for its overhead.
TEST(PickSendBound, IsAppliedToAnOpenSocketAndRefusedForABadDescriptor) {
  const int fd = ::socket(AF_INET6, SOCK_STREAM, 0);
  ASSERT_GE(fd, 0);
  constexpr qint64 kBound = 12 * 1024;
  ASSERT_NE(sendBuffer(fd), 2 * kBound) << "the system's own size must differ from the bound for this to tell";
  EXPECT_TRUE(pickApplySendBound(fd, kBound));
  EXPECT_EQ(sendBuffer(fd), 2 * kBound);
  ::close(fd);
  EXPECT_FALSE(pickApplySendBound(-1, kBound)) << "a descriptor the system refuses";
  EXPECT_FALSE(pickApplySendBound(fd, 0)) << "no bound: the system's own";
}

}  // namespace
}  // namespace zv
