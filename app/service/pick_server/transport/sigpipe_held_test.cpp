#include "service/pick_server/transport/sigpipe_held.h"

#include <gtest/gtest.h>

#include <atomic>

namespace zv {
namespace {

std::atomic<int> gDelivered{0};
void countPipe(int) { ++gDelivered; }

// A handler that counts, in place of whatever the process set (Qt may have
// set SIGPIPE ignored, which would hide a signal let through).
class SigpipeHeld : public ::testing::Test {
 protected:
  void SetUp() override {
    struct sigaction counting {};
    counting.sa_handler = countPipe;
    sigemptyset(&counting.sa_mask);
    sigaction(SIGPIPE, &counting, &previous_);
    gDelivered = 0;
  }
  void TearDown() override { sigaction(SIGPIPE, &previous_, nullptr); }

  static bool pipeBlocked() {
    sigset_t now;
    pthread_sigmask(SIG_SETMASK, nullptr, &now);
    return sigismember(&now, SIGPIPE) == 1;
  }

 private:
  struct sigaction previous_ {};
};

TEST_F(SigpipeHeld, ASignalRaisedByACallThatStillWroteBytesIsTakenNotDelivered) {
  const long sent = callWithSigpipeHeld([] {
    pthread_kill(pthread_self(), SIGPIPE);  // the guest hung up after part of the bytes
    return 5L;
  });
  EXPECT_EQ(sent, 5L);
  EXPECT_EQ(gDelivered.load(), 0);
  EXPECT_FALSE(pipeBlocked());
}

TEST_F(SigpipeHeld, AFailedCallKeepsItsErrno) {
  const long sent = callWithSigpipeHeld([] {
    pthread_kill(pthread_self(), SIGPIPE);
    errno = EPIPE;
    return -1L;
  });
  EXPECT_EQ(sent, -1L);
  EXPECT_EQ(errno, EPIPE);
  EXPECT_EQ(gDelivered.load(), 0);
}

TEST_F(SigpipeHeld, ASignalPendingBeforeTheCallIsLeftToItsOwner) {
  sigset_t pipe, before;
  sigemptyset(&pipe);
  sigaddset(&pipe, SIGPIPE);
  pthread_sigmask(SIG_BLOCK, &pipe, &before);
  pthread_kill(pthread_self(), SIGPIPE);
  callWithSigpipeHeld([] { return 0; });
  sigset_t pending;
  sigpending(&pending);
  EXPECT_EQ(sigismember(&pending, SIGPIPE), 1);
  EXPECT_TRUE(pipeBlocked());
  pthread_sigmask(SIG_SETMASK, &before, nullptr);  // delivered to the counter now
  EXPECT_EQ(gDelivered.load(), 1);
}

}  // namespace
}  // namespace zv
