#include "optimal_group_photo/layer_build_budget.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <limits>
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

// A build that would decode the next donor goes in after the faces of the
// donor decoded before it, even while nothing runs: let in first, it would
// hold two donors at once.
TEST(ByteGate, TurnsGoInOrderSoANewDonorWaitsForTheFacesOfTheDecodedOne) {
  ByteGate gate(12);
  EXPECT_EQ(gate.acquire_in_turn(0, [] { return uint64_t(10); }, [](uint64_t) {}), 10u);
  gate.release(2);  // the first face is built; its donor (8) stays
  std::atomic<bool> next_donor_in{false}, after_pass_in{false};
  std::thread next_donor([&] {
    gate.acquire_in_turn(2, [] { return uint64_t(10); }, [](uint64_t) {});
    next_donor_in = true;
    gate.release(10);
  });
  std::thread after_pass([&] {
    gate.pass_turn(3);
    gate.acquire_in_turn(4, [] { return uint64_t(1); }, [](uint64_t) {});
    after_pass_in = true;
    gate.release(1);
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_FALSE(next_donor_in.load()) << "turn 1 has not come yet";
  EXPECT_EQ(gate.acquire_in_turn(1, [] { return uint64_t(2); }, [](uint64_t) {}), 2u);
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_FALSE(next_donor_in.load()) << "no room beside the decoded donor";
  gate.release(2 + 8);
  next_donor.join();
  after_pass.join();
  EXPECT_TRUE(next_donor_in.load());
  EXPECT_TRUE(after_pass_in.load());
  EXPECT_LE(gate.high_water(), 12u);
}

// The expression pass's need follows its face and crop factor, is cut to
// the photo for a face larger than it, and is a whole frame for a box that
// is not a number.
TEST(LayerBuildBytes, TheExpressionPassNeedFollowsItsFaceUpToThePhoto) {
  constexpr uint64_t frame = 6000ull * 4000 * 3;
  const auto smart = [](float side, float range) {
    bridge::OgpReplaceOp op;
    op.fusionMode = 0;
    op.targetFace.box = {100, 100, side, side * 0.7f};
    op.replaceRange = range;
    return op;
  };
  const uint64_t face = expression_pass_bytes(smart(500, 2.3f), frame);
  EXPECT_GT(face, uint64_t(24) << 20) << "more than the crops alone";
  EXPECT_GT(expression_pass_bytes(smart(1000, 2.3f), frame), 3 * face);
  EXPECT_LT(expression_pass_bytes(smart(500, 1.5f), frame), face);
  EXPECT_EQ(layer_build_bytes(smart(500, 2.3f), frame), face);
  const uint64_t whole = uint64_t(40.0 * double(frame / 3));
  EXPECT_EQ(expression_pass_bytes(smart(9000, 2.8f), frame), whole);
  EXPECT_EQ(expression_pass_bytes(smart(std::nanf(""), 2.3f), frame), frame);
  EXPECT_EQ(expression_pass_bytes(smart(std::numeric_limits<float>::infinity(), 2.3f), frame), frame);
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
