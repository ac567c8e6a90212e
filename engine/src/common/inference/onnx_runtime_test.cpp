/*
 * Exercises session building from model ids down to a run: how many threads a session gets, which
 * provider it lands on, and when a failure pins a model to the CPU. The fixture resets the GPU
 * switch and the pins around each of its tests, since builds read and change that shared state.
 * Most tests build from the same small doubling model, so the model id alone decides the provider
 * and threads, and they read the outcome from the session, the policy and the captured log lines.
 */
#include "common/inference/onnx_runtime.hpp"

#include <gtest/gtest.h>
#include <sched.h>

#include <fstream>
#include <iterator>

#include "common/inference/onnx_ep_policy.hpp"
#include "common/inference/session_slot.hpp"
#include "common/inference/testing/inference_fixtures.hpp"
#include "common/log/log_capture.hpp"
#include "common/system/system_flags.hpp"
#include "common/system/system_info.hpp"

namespace zv {
namespace {

using inference_testing::model_path;
using log::Level;

// Tests that pin or switch anything need their model ids listed in ids_, because the reset is
// given just these.
class OnnxRuntimeTest : public ::testing::Test {
 protected:
  void SetUp() override { inference_testing::reset_switches(ids_); }
  void TearDown() override { inference_testing::reset_switches(ids_); }
  std::vector<std::string> ids_{"face_detection", "lama_inpaint", "skin_seg", "saliency"};
};

// With 24 cores the CPU count stops at 16 and the GPU count at 2. The OCR range of 4 to 8 is
// applied after that GPU cap, so it lifts 2, or even 1, to 4 and yields 4 for every core count.
TEST(IntraOpThreads, FollowsCoresProviderAndOcrFlag) {
  struct Case {
    unsigned cores;
    int cpu, gpu, ocr_gpu;
  } cases[] = {{1, 1, 1, 4}, {4, 4, 2, 4}, {24, 16, 2, 4}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.cores);
    EXPECT_EQ(onnx_runtime::intra_op_threads(EpKind::Cpu, false, c.cores), c.cpu);
    // The OCR flag must leave CPU sessions unchanged, hence the same expected value as above.
    EXPECT_EQ(onnx_runtime::intra_op_threads(EpKind::Cpu, true, c.cores), c.cpu);
    EXPECT_EQ(onnx_runtime::intra_op_threads(EpKind::DirectMl, false, c.cores), c.gpu);
    EXPECT_EQ(onnx_runtime::intra_op_threads(EpKind::DirectMl, true, c.cores), c.ocr_gpu);
  }
}

// A process confined to one processor builds one-thread sessions, whatever
// the machine has.
TEST_F(OnnxRuntimeTest, ThreadsFollowTheProcessorsTheProcessMayUse) {
  cpu_set_t before;
  ASSERT_EQ(sched_getaffinity(0, sizeof before, &before), 0);
  // The lowest permitted processor is looked up because processor 0 may itself be outside the
  // mask, and then the narrowing would be refused.
  int first = 0;
  while (!CPU_ISSET(first, &before)) ++first;
  cpu_set_t one;
  CPU_ZERO(&one);
  CPU_SET(first, &one);
  ASSERT_EQ(sched_setaffinity(0, sizeof one, &one), 0);
  // Both counts are read while the mask is narrow and checked only after it is restored.
  const unsigned cores = system::physical_core_count(), logical = system::logical_processor_count();
  log::testing::ScopedCapture capture;
  auto s = onnx_runtime::create_session_from_file("face_detection", model_path("double.onnx"));
  // Restored before the checks on the build, so that a failed assertion cannot leave the later
  // tests confined to one processor.
  ASSERT_EQ(sched_setaffinity(0, sizeof before, &before), 0);
  EXPECT_EQ(cores, 1u);
  EXPECT_EQ(logical, 1u);
  ASSERT_TRUE(s.ok()) << s.message();
  EXPECT_EQ(capture.count("[onnx] model=face_detection ep=CPU threads=1 path="), 1u);
  // The count follows the restored mask, which shows that the narrow value was not kept from the
  // earlier call.
  EXPECT_EQ(system::logical_processor_count(), unsigned(CPU_COUNT(&before)));
}

// The blemish detector's session keeps its steps on the thread that runs
// it, beside sessions of the shared pool, and gives the same result.
TEST_F(OnnxRuntimeTest, TheBlemishDetectorRunsOnItsCallerBesideThePoolsSessions) {
  log::testing::ScopedCapture capture;
  auto own = onnx_runtime::create_session_from_file("flaw_detection", model_path("double.onnx"));
  auto pooled = onnx_runtime::create_session_from_file("face_detection", model_path("double.onnx"));
  ASSERT_TRUE(own.ok()) << own.message();
  ASSERT_TRUE(pooled.ok()) << pooled.message();
  EXPECT_EQ((*own)->intra_threads(), 1);
  // The expected value is computed, since the pooled session's count depends on the machine; only
  // the caller's session has a fixed count of 1.
  EXPECT_EQ((*pooled)->intra_threads(), onnx_runtime::intra_op_threads(EpKind::Cpu, false, system::physical_core_count()));
  EXPECT_EQ(capture.count("[onnx] model=flaw_detection ep=CPU threads=1 path="), 1u);
  for (OnnxSession* s : {own->get(), pooled->get()}) {
    // A 1 x 3 x 4 x 4 tensor holds 48 values, so index 47 is the last one, and the model turns its
    // 1.5 into 3.0.
    auto out = s->run_f32({FloatTensor{{1, 3, 4, 4}, std::vector<float>(48, 1.5f)}});
    ASSERT_TRUE(out.ok()) << out.message();
    EXPECT_EQ((*out)[0].data[47], 3.0f);
  }
}

// Nothing sets the switch here: the test relies on the reset in SetUp leaving acceleration off.
TEST_F(OnnxRuntimeTest, GpuSwitchOffBuildsEverythingOnCpu) {
  log::testing::ScopedCapture capture;
  EXPECT_EQ(onnx_ep_policy::ep_order("face_detection"), std::vector<EpKind>{EpKind::Cpu});
  EXPECT_EQ(onnx_ep_policy::preferred_ep("face_detection"), EpKind::Cpu);
  auto s = onnx_runtime::create_session_from_file("face_detection", model_path("double.onnx"));
  ASSERT_TRUE(s.ok()) << s.message();
  EXPECT_EQ((*s)->ep(), EpKind::Cpu);
  EXPECT_EQ(capture.count(Level::Info, "[onnx] model=face_detection ep=CPU threads="), 1u);
  // The flag is raised only by a successful build on a provider other than the CPU.
  EXPECT_FALSE(system::onnx_gpu_session_active());

  auto out = (*s)->run_f32({FloatTensor{{1, 3, 4, 4}, std::vector<float>(48, 1.5f)}});
  ASSERT_TRUE(out.ok()) << out.message();
  EXPECT_EQ((*out)[0].data[47], 3.0f);
}

// The substitute backend accepts the registration unless told to fail, so the DirectML path can be
// followed on a machine without that provider.
TEST_F(OnnxRuntimeTest, GpuSwitchOnUsesDirectMlExceptCpuOnlyModels) {
  inference_testing::ScopedFailingGpu gpu;
  system::set_onnx_gpu_enabled(true);
  log::testing::ScopedCapture capture;
  EXPECT_EQ(onnx_ep_policy::ep_order("face_detection"), (std::vector<EpKind>{EpKind::DirectMl, EpKind::Cpu}));
  auto s = onnx_runtime::create_session_from_file("face_detection", model_path("double.onnx"));
  ASSERT_TRUE(s.ok()) << s.message();
  EXPECT_EQ((*s)->ep(), EpKind::DirectMl);
  // The same cap as in intra_op_threads: two threads on a GPU provider, or one where there is a
  // single core.
  const int threads = system::physical_core_count() >= 2 ? 2 : 1;
  EXPECT_EQ(capture.count("[onnx] model=face_detection ep=DirectML threads=" + std::to_string(threads) + " path="), 1u);
  EXPECT_TRUE(system::onnx_gpu_session_active());

  // For these ids the preferred provider is the CPU even with the switch on, and the build drops
  // the entries of the order that come before the preferred one.
  for (const char* id : {"lama_inpaint", "skin_seg"}) {
    SCOPED_TRACE(id);
    EXPECT_EQ(onnx_ep_policy::preferred_ep(id), EpKind::Cpu);
    auto cpu = onnx_runtime::create_session_from_file(id, model_path("double.onnx"));
    ASSERT_TRUE(cpu.ok());
    EXPECT_EQ((*cpu)->ep(), EpKind::Cpu);
  }
}

// A refused registration comes back from build_once as an error that another provider may cure, so
// the build warns, pins the model and goes on to the CPU within the same call.
TEST_F(OnnxRuntimeTest, RegistrationFailurePinsModelToCpuOnce) {
  inference_testing::ScopedFailingGpu gpu;
  gpu.backend->fail_append = true;
  system::set_onnx_gpu_enabled(true);
  log::testing::ScopedCapture capture;

  auto s = onnx_runtime::create_session_from_file("saliency", model_path("double.onnx"));
  ASSERT_TRUE(s.ok()) << s.message();
  EXPECT_EQ((*s)->ep(), EpKind::Cpu);
  EXPECT_EQ(capture.count(Level::Warn, "[onnx] saliency DirectML 不可用，降级到 CPU: "), 1u);
  EXPECT_EQ(capture.count(Level::Info, "[onnx] saliency 已标记为粘性 CPU"), 1u);
  EXPECT_TRUE(onnx_ep_policy::is_sticky_cpu("saliency"));

  // Cleared so that the counts below see the second build alone. The pin makes it start at the
  // CPU, so DirectML is not tried and no second warning appears.
  capture.clear();
  auto again = onnx_runtime::create_session_from_file("saliency", model_path("double.onnx"));
  ASSERT_TRUE(again.ok());
  EXPECT_EQ(capture.count(Level::Warn, "不可用"), 0u);
  EXPECT_EQ(onnx_ep_policy::preferred_ep("saliency"), EpKind::Cpu);
}

// A damaged file would fail on the CPU too, so the build returns before the step that warns and
// pins. The registration succeeds here, which leaves the file as the cause.
TEST_F(OnnxRuntimeTest, CorruptModelOnGpuFailsAtOnceWithoutPin) {
  inference_testing::ScopedFailingGpu gpu;
  system::set_onnx_gpu_enabled(true);
  log::testing::ScopedCapture capture;
  auto s = onnx_runtime::create_session_from_file("face_detection", model_path("corrupt.onnx"));
  ASSERT_FALSE(s.ok());
  EXPECT_NE(s.message().find("[AI_ENGINE_MODEL_LOAD_FAILED:cause=corrupt_model:model=face_detection]"),
            std::string::npos)
      << s.message();
  // A pin here would keep the model off the GPU even after the file had been replaced by a good
  // one.
  EXPECT_FALSE(onnx_ep_policy::is_sticky_cpu("face_detection"));
  EXPECT_EQ(capture.count(Level::Warn, "不可用"), 0u);
  EXPECT_EQ(capture.count(Level::Error, "ep=DirectML"), 1u);
}

// A build from bytes has no path to log, so the line ends with the embedded mark instead.
TEST_F(OnnxRuntimeTest, MemoryBuildLogsEmbedded) {
  std::ifstream in(model_path("double.onnx"), std::ios::binary);
  std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), {});
  log::testing::ScopedCapture capture;
  auto s = onnx_runtime::create_session_from_memory("saliency", bytes);
  ASSERT_TRUE(s.ok()) << s.message();
  EXPECT_EQ(capture.count("[onnx] model=saliency ep=CPU threads="), 1u);
  EXPECT_EQ(capture.count(" (embedded)"), 1u);
  EXPECT_EQ((*s)->input_names(), std::vector<std::string>{"input"});
}

// Of the three failures reported here only the DirectML one pins the model; the other two return
// nullopt and leave the policy as it was.
TEST_F(OnnxRuntimeTest, StickyMarkAfterCpuFailureChangesNothing) {
  system::set_onnx_gpu_enabled(true);
  EXPECT_EQ(onnx_ep_policy::mark_sticky_after_failure("face_detection", EpKind::Cpu), std::nullopt);
  EXPECT_EQ(onnx_ep_policy::mark_sticky_after_failure("face_detection", EpKind::CoreMl), std::nullopt);
  EXPECT_FALSE(onnx_ep_policy::is_sticky_cpu("face_detection"));
  EXPECT_EQ(onnx_ep_policy::mark_sticky_after_failure("face_detection", EpKind::DirectMl), EpKind::Cpu);
  EXPECT_EQ(onnx_ep_policy::preferred_ep("face_detection"), EpKind::Cpu);
  // Switching acceleration off and on keeps the pin; clearing ends it.
  system::set_onnx_gpu_enabled(false);
  system::set_onnx_gpu_enabled(true);
  EXPECT_TRUE(onnx_ep_policy::is_sticky_cpu("face_detection"));
  onnx_ep_policy::clear_sticky({"face_detection"});
  EXPECT_EQ(onnx_ep_policy::preferred_ep("face_detection"), EpKind::DirectMl);
}

// Recovery does not clear the poisoned state, so two later locks give two warnings, and the
// session still runs under each.
TEST_F(OnnxRuntimeTest, PoisonedSlotKeepsWorkingAndWarnsAtEveryLock) {
  auto s = onnx_runtime::create_session_from_file("saliency", model_path("double.onnx"));
  ASSERT_TRUE(s.ok());
  SessionSlot slot(std::move(s).value());
  // The exception must leave the block while the guard is alive: unwinding through the guard
  // poisons the slot and also releases the lock, without which the next lock would wait forever.
  try {
    auto guard = slot.lock();
    throw std::runtime_error("holder failed");
  } catch (const std::runtime_error&) {
  }
  log::testing::ScopedCapture capture;
  for (int i = 0; i < 2; ++i) {
    auto guard = slot.lock();
    auto out = guard->run_f32({FloatTensor{{1, 3, 4, 4}, std::vector<float>(48, 1.0f)}});
    EXPECT_TRUE(out.ok());
  }
  EXPECT_EQ(capture.count(Level::Warn, "[onnx] SessionSlot 锁已中毒，恢复后继续"), 2u);
}

}  // namespace
}  // namespace zv

namespace zv {
namespace {

// This machine's runtime has no DirectML: the real registration fails and
// the policy takes its CPU path.
TEST_F(OnnxRuntimeTest, RuntimeWithoutDirectMlFallsBackToCpu) {
  // No substitute backend is installed, so the error comes from the runtime itself and must be
  // judged curable by another provider, just as the simulated one is.
  system::set_onnx_gpu_enabled(true);
  log::testing::ScopedCapture capture;
  auto s = onnx_runtime::create_session_from_file("face_detection", inference_testing::model_path("double.onnx"));
  ASSERT_TRUE(s.ok()) << s.message();
  EXPECT_EQ((*s)->ep(), EpKind::Cpu);
  EXPECT_EQ(capture.count(log::Level::Warn, "[onnx] face_detection DirectML 不可用，降级到 CPU: "), 1u);
  EXPECT_FALSE(system::onnx_gpu_session_active());
}

}  // namespace
}  // namespace zv
