// The bounded channel: blocking send at capacity, the three receives, and
// closing from either end.

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "face_cluster/bounded_channel.hpp"

namespace zv::face_cluster {
namespace {

using namespace std::chrono_literals;

TEST(BoundedChannel, ReceivesTellEmptyFromClosed) {
  auto ch = make_channel<int>(2);
  std::optional<int> got;
  EXPECT_EQ(ch.receiver.try_receive(got), ReceiveState::Empty);
  EXPECT_EQ(ch.receiver.receive_for(10ms, got), ReceiveState::Empty);
  EXPECT_FALSE(got);
  ch.sender.send(4);
  EXPECT_EQ(ch.receiver.receive_for(10ms, got), ReceiveState::Ready);
  EXPECT_EQ(got, 4);
  {
    // Both sending ends end with this block: second is the clone and gone takes over the original.
    // The sender count goes from 2 to 0 at the closing brace, so the channel closes with 5 still
    // queued.
    auto second = ch.sender.clone();
    second.send(5);
    auto gone = std::move(ch.sender);
  }
  // Items sent before the last sender went are still delivered.
  got.reset();
  EXPECT_EQ(ch.receiver.try_receive(got), ReceiveState::Ready);
  EXPECT_EQ(got, 5);
  // With no senders and an empty queue the wait condition already holds, so this returns at once
  // without using up the 10 ms.
  EXPECT_EQ(ch.receiver.receive_for(10ms, got), ReceiveState::Closed);
  EXPECT_EQ(ch.receiver.receive(), std::nullopt);
}

TEST(BoundedChannel, SendWaitsForRoomAndFailsOnceTheReceiverIsGone) {
  auto ch = make_channel<int>(1);
  ASSERT_TRUE(ch.sender.send(1));
  std::atomic<bool> second_sent{false};
  std::atomic<bool> receiver_gone{false};
  std::thread producer([&, tx = ch.sender.clone()] {
    tx.send(2);
    second_sent = true;
    while (!receiver_gone) std::this_thread::yield();
    EXPECT_FALSE(tx.send(3));
  });
  // Item 1 fills the single place, so send(2) in the thread can finish only after this receive
  // makes room.
  EXPECT_EQ(ch.receiver.receive(), 1);
  EXPECT_EQ(ch.receiver.receive(), 2);
  { auto gone = std::move(ch.receiver); }
  // Set only after the receiver is destroyed; set earlier, send(3) could still find room and
  // succeed.
  receiver_gone = true;
  producer.join();
  EXPECT_TRUE(second_sent);
  EXPECT_FALSE(ch.sender.send(4));
}

}  // namespace
}  // namespace zv::face_cluster
