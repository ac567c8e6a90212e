#include "optimal_group_photo/layer_build_budget.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "common/image/image_test_fixtures.hpp"

namespace zv::optimal_group_photo {
namespace {

TEST(ByteGate, BuildsInFlightStayWithinTheBudgetAndAnOversizedOneRunsAlone) {
  ByteGate gate(10);
  std::atomic<int> small{0}, large{0};
  std::atomic<bool> too_many{false}, large_not_alone{false};
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t)
    threads.emplace_back([&, t] {
      const bool big = t == 3;  // asks for more than the whole budget
      const uint64_t need = big ? 25 : 4;
      gate.acquire(need);
      if (big) {
        large_not_alone = large_not_alone || small.load() > 0;
        ++large;
      } else {
        too_many = too_many || small.fetch_add(1) + 1 > 2;
        large_not_alone = large_not_alone || large.load() > 0;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
      if (big) --large;
      else --small;
      gate.release(need);
    });
  for (auto& t : threads) t.join();
  EXPECT_FALSE(too_many.load());
  EXPECT_FALSE(large_not_alone.load());
  EXPECT_EQ(gate.high_water(), 25u);
}

// A donor's frame is paid by the first of its faces let in: the next face
// of that donor gets in beside it for its own work alone, while a face of
// another donor, which must pay its frame, waits until the first is done.
TEST(ByteGate, ANeedAskedUnderTheLockLetsTheFacesOfAPaidDonorIn) {
  ByteGate gate(12);
  bool paid = false;  // read and written under the gate's lock only
  const auto face_need = [&] { return uint64_t(2) + (paid ? 0 : 8); };
  const auto pay = [&](uint64_t got) {
    if (got > 2) paid = true;
  };
  EXPECT_EQ(gate.acquire(face_need, pay), 10u);
  std::atomic<bool> second_in{false}, other_in{false};
  std::thread second([&] {
    EXPECT_EQ(gate.acquire(face_need, pay), 2u);
    second_in = true;
  });
  std::thread other([&] {
    gate.acquire(10);
    other_in = true;
    gate.release(10);
  });
  while (!second_in.load()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_FALSE(other_in.load()) << "the other donor's face waits for room";
  gate.release(10);
  gate.release(2);
  second.join();
  other.join();
  EXPECT_TRUE(other_in.load());
  EXPECT_EQ(gate.high_water(), 12u);
}

TEST(RenderDonors, EachDonorIsDecodedOnceForItsFacesAndDroppedAfterTheLast) {
  const std::string dir = testing_tmp::process_tmp_dir("render_donors");
  const std::string a = dir + "/a.png", b = dir + "/b.png";
  testing_image::write_file(a, testing_image::make_png(4, 3, false, 8, std::vector<uint8_t>(4 * 3 * 3, 10)));
  testing_image::write_file(b, testing_image::make_png(2, 2, false, 8, std::vector<uint8_t>(2 * 2 * 3, 20)));
  std::vector<bridge::OgpReplaceOp> ops(4);
  ops[0].donorImagePath = a;
  ops[1].donorImagePath = b;
  ops[2].donorImagePath = a;
  ops[3].donorImagePath = dir + "/missing.png";
  RenderDonors donors(ops);
  EXPECT_EQ(donors.order(), (std::vector<std::size_t>{0, 2, 1, 3}));
  EXPECT_EQ(donors.of(0), donors.of(2));
  EXPECT_TRUE(donors.starts_donor(0));
  EXPECT_FALSE(donors.starts_donor(2));
  auto first = donors.of(0)->get();
  ASSERT_TRUE(first.ok());
  auto again = donors.of(2)->get();
  ASSERT_TRUE(again.ok());
  EXPECT_EQ(first->get(), again->get()) << "one decode shared";
  EXPECT_EQ((*first)->width, 4u);
  EXPECT_FALSE(donors.finish(0));
  EXPECT_TRUE(donors.finish(2));
  // The pixels live on only in the hands of whoever still holds them.
  EXPECT_EQ(first->use_count(), 2);
  // A donor that cannot be decoded fails each of its faces with the decoder's error.
  EXPECT_FALSE(donors.of(3)->get().ok());
  EXPECT_FALSE(donors.of(3)->get().ok());
}

}  // namespace
}  // namespace zv::optimal_group_photo
