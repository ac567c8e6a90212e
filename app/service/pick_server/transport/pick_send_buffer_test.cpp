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

// Bounded for a key past a browser's connections or past half the total
// held, to the share with the system's overhead (it doubles what it is
// asked for); otherwise left as the system sized it.
TEST(PickSendBuffer, BoundedPastABrowsersConnectionsOrHalfTheTotalAndLeftToTheSystemOtherwise) {
  constexpr int kShare = 64 * 1024;
  const struct {
    const char* name;
    int ofKey;
    int open;
    int total;
    bool bounded;
  } cases[] = {
      {"the first connection", 0, 0, 7680, false},
      {"a browser's page and a second", kPickBrowserConnections - 1, 3840, 7680, false},
      {"one more from the same key", kPickBrowserConnections, kPickBrowserConnections, 7680, true},
      {"half the total held", 0, 4, 8, false},
      {"past half the total", 0, 5, 8, true},
      {"the total held", 1, 7680, 7680, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const int fd = ::socket(AF_INET6, SOCK_STREAM, 0);
    ASSERT_GE(fd, 0);
    const int before = sendBuffer(fd);
    ASSERT_NE(before, 2 * kShare) << "the system's own size must differ from the bound for this to tell";
    EXPECT_EQ(pickBoundSendBufferWhenCrowded(fd, c.ofKey, c.open, c.total, kShare), c.bounded);
    EXPECT_EQ(sendBuffer(fd), c.bounded ? 2 * kShare : before);
    ::close(fd);
  }
  EXPECT_FALSE(pickBoundSendBufferWhenCrowded(-1, 0, 8, 8, kShare)) << "a descriptor the system refuses";
}

}  // namespace
}  // namespace zv
