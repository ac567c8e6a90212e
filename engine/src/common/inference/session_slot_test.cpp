#include "common/inference/session_slot.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <optional>
#include <stdexcept>
#include <thread>
#include <vector>

#include "common/inference/onnx_runtime.hpp"
#include "common/inference/runs_at_once.hpp"
#include "common/inference/testing/inference_fixtures.hpp"
#include "common/log/log_capture.hpp"
#include "common/system/system_flags.hpp"

namespace zv {
namespace {

using inference_testing::model_path;

std::unique_ptr<OnnxSession> session(const char* id = "saliency") {
  auto s = onnx_runtime::create_session_from_file(id, model_path("double.onnx"));
  EXPECT_TRUE(s.ok()) << s.message();
  return s.ok() ? std::move(s).value() : nullptr;
}

// A lock taken on another thread, to see whether the slot lets it in.
class Waiter {
 public:
  explicit Waiter(SessionSlot& slot)
      : thread_([this, &slot] {
          auto guard = slot.lock();
          got_ = &guard.session();
          in_ = true;
        }) {}
  ~Waiter() { join(); }
  // Long enough for a slot that wrongly lets it in to do so; the test
  // never fails on a slow machine, it only misses a fault.
  bool in_after_a_while() {
    std::this_thread::sleep_for(std::chrono::milliseconds(60));
    return in_;
  }
  OnnxSession* join() {
    if (thread_.joinable()) thread_.join();
    return got_;
  }

 private:
  std::atomic<bool> in_{false};
  OnnxSession* got_ = nullptr;
  std::thread thread_;
};

class SessionSlotTest : public ::testing::Test {
 protected:
  void TearDown() override { inference_testing::reset_registry(); }
};

TEST_F(SessionSlotTest, LetsAsManyRunsInAsItWasMadeFor) {
  for (unsigned width : {1u, 2u, 3u}) {
    SessionSlot slot(session(), width);
    std::vector<SessionSlot::Guard> held;
    for (unsigned i = 0; i < width; ++i) held.push_back(slot.lock());
    EXPECT_EQ(slot.running(), width);
    Waiter extra(slot);
    EXPECT_FALSE(extra.in_after_a_while()) << "width " << width;
    held.pop_back();
    EXPECT_NE(extra.join(), nullptr);
    held.clear();
    EXPECT_EQ(slot.running(), 0u);
  }
}

TEST_F(SessionSlotTest, RunsSideBySideOnTheSameSession) {
  SessionSlot slot(session(), 2);
  auto first = slot.lock();
  Waiter second(slot);
  OnnxSession* got = second.join();  // would never end if the slot let one in
  EXPECT_EQ(got, &first.session());
  EXPECT_TRUE(first->run_f32({FloatTensor{{1, 3, 4, 4}, std::vector<float>(48, 1.0f)}}).ok());
}

TEST_F(SessionSlotTest, GpuSessionRunsOneAtATimeUntilRebuiltOnTheCpu) {
  inference_testing::ScopedFailingGpu gpu;
  system::set_onnx_gpu_enabled(true);
  SessionSlot slot(session("portrait_generator"), 3);
  {
    std::optional<SessionSlot::Guard> held(slot.lock());
    ASSERT_EQ((*held)->ep(), EpKind::DirectMl);
    Waiter second(slot);
    EXPECT_FALSE(second.in_after_a_while());
    held.reset();
    EXPECT_NE(second.join(), nullptr);
  }
  system::set_onnx_gpu_enabled(false);
  slot.replace(session("portrait_generator"));
  auto a = slot.lock();
  ASSERT_EQ(a->ep(), EpKind::Cpu);
  auto b = slot.lock();  // the same thread: a second run is let in at once
  EXPECT_EQ(slot.running(), 2u);
}

TEST_F(SessionSlotTest, ReplaceWaitsForRunsAndRunsAskedMeanwhileGetTheNewSession) {
  SessionSlot slot(session(), 2);
  auto fresh = session();
  OnnxSession* const fresh_ptr = fresh.get();
  std::optional<SessionSlot::Guard> running(slot.lock());
  OnnxSession* const old_ptr = &running->session();
  std::atomic<bool> replaced{false};
  std::thread rebuild([&] {
    slot.replace(std::move(fresh));
    replaced = true;
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(60));
  EXPECT_FALSE(replaced);
  Waiter later(slot);  // room for a second run, but a swap is waiting
  EXPECT_FALSE(later.in_after_a_while());
  running.reset();
  rebuild.join();
  EXPECT_EQ(later.join(), fresh_ptr);
  EXPECT_NE(fresh_ptr, old_ptr);
}

TEST_F(SessionSlotTest, FailedHolderPoisonsEveryWidth) {
  for (unsigned width : {1u, 2u}) {
    SessionSlot slot(session(), width);
    try {
      std::optional<SessionSlot::Guard> other;  // a run beside the failing one ends well
      if (width > 1) other.emplace(slot.lock());
      auto guard = slot.lock();
      throw std::runtime_error("holder failed");
    } catch (const std::runtime_error&) {
    }
    log::testing::ScopedCapture capture;
    { auto guard = slot.lock(); }
    EXPECT_EQ(capture.count(log::Level::Warn, "[onnx] SessionSlot 锁已中毒，恢复后继续"), 1u) << width;
    EXPECT_EQ(slot.running(), 0u);
  }
}

TEST(RunsAtOnce, ComesFromTheMemoryARunTakesAndTheProcessors) {
  constexpr uint64_t kMiB = uint64_t(1) << 20;
  const uint64_t detector = runs_at_once::run_bytes("face_detection");
  ASSERT_GT(detector, 0u);
  const uint64_t blemishes = runs_at_once::run_bytes("flaw_detection");
  ASSERT_GT(blemishes, 0u);
  const struct {
    const char* model;
    uint64_t available;
    unsigned processors;
    unsigned expected;
  } cases[] = {
      {"face_detection", 0, 8, 2},                  // memory unknown: the side-by-side room alone
      {"face_detection", 16384 * kMiB, 8, 2},
      {"face_detection", 8 * detector, 8, 2},       // an eighth of what is free holds one more run
      {"face_detection", 8 * detector - 8, 8, 1},   // and just not
      {"face_detection", 2048 * kMiB, 8, 1},
      {"face_detection", 16384 * kMiB, 7, 1},       // too few processors to share
      {"face_detection", 16384 * kMiB, 64, 2},      // the day's memory bound, not the processors
      {"flaw_detection", 16384 * kMiB, 4, 2},       // its runs keep about one processor busy each
      {"flaw_detection", 16384 * kMiB, 3, 1},
      {"flaw_detection", 16384 * kMiB, 64, 2},      // one more run fills the side-by-side room
      {"flaw_detection", 8 * blemishes - 8, 8, 1},
      {"portrait_generator", 16384 * kMiB, 4, 2},   // a group photo's faces smoothed two at once
      {"portrait_generator", 16384 * kMiB, 3, 1},
      {"saliency", 16384 * kMiB, 64, 1},            // not measured: one at a time
      {"no_such_model", 16384 * kMiB, 64, 1},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(runs_at_once::for_model(c.model, {c.available, c.processors}), c.expected)
        << c.model << " " << c.available / kMiB << " MiB " << c.processors;
  }
  EXPECT_LE((runs_at_once::for_model("face_detection", {0, 64}) - 1) * detector, runs_at_once::kSideBySideBytes);
}

}  // namespace
}  // namespace zv
