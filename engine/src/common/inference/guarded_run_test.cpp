/*
 * Drives run_with_ep_fallback through its outcomes: refusal at shutdown, plain failure, CPU
 * recovery, failed retry, failures that stay on the GPU and a rebuild without a source. The tests
 * check the returned text together with the side effects, namely the pin, the session's provider,
 * the log lines and the queued reports. Registry, flags and report queue are process-wide, so the
 * fixture resets the registry around each test and empties the queue before it. The last test
 * covers the report queue alone.
 */
#include "common/inference/guarded_run.hpp"

#include <gtest/gtest.h>

#include "common/inference/model_loader.hpp"
#include "common/inference/model_registry.hpp"
#include "common/inference/onnx_ep_policy.hpp"
#include "common/inference/onnx_infer_telemetry.hpp"
#include "common/inference/onnx_runtime.hpp"
#include "common/inference/testing/inference_fixtures.hpp"
#include "common/log/log_capture.hpp"
#include "common/system/system_flags.hpp"

namespace zv {
namespace {

using inference_testing::model_path;
using log::Level;
using model_registry::run_with_ep_fallback;
using Reports = std::vector<onnx_infer_telemetry::OnnxGpuInferFailReport>;

// The data always matches the shape, 48 values for the default and 75 for {1, 3, 5, 5}, so a wrong
// shape is refused for its dimensions and not for a missing value.
FloatTensor ones(std::vector<int64_t> shape = {1, 3, 4, 4}) {
  size_t n = 1;
  for (auto d : shape) n *= static_cast<size_t>(d);
  return FloatTensor{shape, std::vector<float>(n, 1.f)};
}

// Tests that need the GPU path load through load_on_gpu; the others call api::load_model without
// switching acceleration on.
class GuardedRunTest : public ::testing::Test {
 protected:
  void SetUp() override {
    inference_testing::reset_registry();
    onnx_infer_telemetry::drain_reports();
  }
  void TearDown() override { inference_testing::reset_registry(); }

  // Loads `id` with GPU acceleration on through the failing test provider.
  SlotPtr load_on_gpu(const char* id) {
    // Has to precede the load, because the session's provider is chosen when it is built.
    system::set_onnx_gpu_enabled(true);
    EXPECT_TRUE(api::load_model(id, model_path("double.onnx"), "").ok());
    auto h = model_registry::get_model_handle(id);
    // Without this check a session that had quietly landed on the CPU would make the fallback
    // tests meaningless.
    EXPECT_EQ(h->slot->lock()->ep(), EpKind::DirectMl);
    return h->slot;
  }

  // As a member it is built before SetUp and destroyed after TearDown, so it spans both registry
  // resets.
  inference_testing::ScopedFailingGpu gpu_;
};

// The refusal comes before the slot is locked or the step called, hence the count of zero.
TEST_F(GuardedRunTest, StepsAfterShutdownAreRefusedWithoutRunning) {
  ASSERT_TRUE(api::load_model("saliency", model_path("double.onnx"), "").ok());
  auto slot = model_registry::get_model_handle("saliency")->slot;
  int steps = 0;
  const auto step = [&](OnnxSession& s) {
    ++steps;
    return s.run_f32({ones()});
  };
  system::set_engine_stopping(true);
  auto refused = run_with_ep_fallback("saliency", *slot, step);
  // Cleared before the assertions: a failing ASSERT leaves the test at once and would otherwise
  // leave the flag set for later tests.
  system::set_engine_stopping(false);
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.message(), model_registry::kEngineStoppingText);
  EXPECT_EQ(steps, 0);
  // The flag is read at each attempt, so the same slot works again once it is cleared.
  EXPECT_TRUE(run_with_ep_fallback("saliency", *slot, step).ok());
  EXPECT_EQ(steps, 1);
}

// Without a GPU path on_failure returns at its first check: the error gets its tag, but nothing is
// pinned, rebuilt or reported.
TEST_F(GuardedRunTest, GpuOffReturnsTaggedErrorWithoutReports) {
  ASSERT_TRUE(api::load_model("saliency", model_path("double.onnx"), "").ok());
  auto slot = model_registry::get_model_handle("saliency")->slot;
  // The model takes [1,3,4,4]; another shape fails inside ONNX Runtime.
  auto out = run_with_ep_fallback("saliency", *slot, [](OnnxSession& s) { return s.run_f32({ones({1, 3, 5, 5})}); });
  ASSERT_FALSE(out.ok());
  EXPECT_EQ(out.error().code, "AI_ENGINE_INFERENCE_FAILED");
  EXPECT_EQ(out.message().rfind("[AI_ENGINE_INFERENCE_FAILED:cause=image_input:model=saliency] ", 0), 0u)
      << out.message();
  EXPECT_TRUE(onnx_infer_telemetry::drain_reports().empty());

  // A failed run must leave the session usable; the model doubles its input, so 1 becomes 2.
  auto fine = run_with_ep_fallback("saliency", *slot, [](OnnxSession& s) { return s.run_f32({ones()}); });
  ASSERT_TRUE(fine.ok());
  EXPECT_EQ((*fine)[0].data[0], 2.f);
}

// Follows one recovery from end to end: the GPU run fails, the model is pinned and rebuilt, and
// the second call returns the result.
TEST_F(GuardedRunTest, DirectMlFailureRebuildsOnCpuAndRetriesOnce) {
  auto slot = load_on_gpu("face_detection");
  // Only the first run fails, so the retry can succeed.
  gpu_.backend->runs_to_fail = 1;
  log::testing::ScopedCapture capture;
  int calls = 0;
  auto out = run_with_ep_fallback("face_detection", *slot, [&](OnnxSession& s) {
    ++calls;
    return s.run_f32({ones()});
  });
  ASSERT_TRUE(out.ok()) << out.message();
  // The failed GPU attempt and the CPU retry.
  EXPECT_EQ(calls, 2);
  EXPECT_EQ(slot->lock()->ep(), EpKind::Cpu);  // swapped in place for every holder
  EXPECT_TRUE(onnx_ep_policy::is_sticky_cpu("face_detection"));
  EXPECT_EQ(capture.count(Level::Warn, "[onnx_gpu_infer_fail] ep=DirectML model=face_detection phase=fail detail="), 1u);
  EXPECT_EQ(capture.count(Level::Warn, "[onnx] face_detection DirectML 推理失败，改用 CPU 重载会话: "), 1u);
  EXPECT_EQ(capture.count(Level::Info, "[onnx] face_detection 已重建 CPU 会话"), 1u);
  EXPECT_EQ(capture.count(Level::Info, "[onnx_gpu_infer_fail] ep=DirectML model=face_detection phase=cpu_recovered"), 1u);
  // Order matters here: "fail" is queued before the rebuild, "cpu_recovered" only after the retry
  // has succeeded.
  const Reports reports = onnx_infer_telemetry::drain_reports();
  ASSERT_EQ(reports.size(), 2u);
  EXPECT_EQ(reports[0].phase, "fail");
  EXPECT_EQ(reports[0].error_detail, gpu_.backend->run_error);
  EXPECT_EQ(reports[1], (onnx_infer_telemetry::OnnxGpuInferFailReport{"face_detection", "DirectML", "cpu_recovered", ""}));
  EXPECT_TRUE(onnx_infer_telemetry::drain_reports().empty());
}

// The step fails by itself on every call, whatever the provider, so the retry on the CPU fails
// too.
TEST_F(GuardedRunTest, FailedRetryIsGpuEpAfterFallback) {
  auto slot = load_on_gpu("face_mesh");
  log::testing::ScopedCapture capture;
  int calls = 0;
  auto out = run_with_ep_fallback("face_mesh", *slot, [&](OnnxSession&) -> Result<int> {
    ++calls;
    // This text must not count as an input or resource failure, or on_failure would return before
    // the fallback.
    return make_error("device hung up");
  });
  ASSERT_FALSE(out.ok());
  // The second failure finds `retried` set and ends the loop, so there is no third call and no
  // second rebuild.
  EXPECT_EQ(calls, 2);
  EXPECT_NE(out.message().find("[AI_ENGINE_INFERENCE_FAILED:cause=gpu_ep:model=face_mesh] "
                               "AI 加速异常且已自动切换仍失败，请在「性能设置」中关闭 GPU 加速后重试"),
            std::string::npos)
      << out.message();
  EXPECT_EQ(capture.count("已重建 CPU 会话"), 1u);
  EXPECT_EQ(onnx_infer_telemetry::drain_reports().size(), 1u);  // one "fail", no recovery
}

// Both failures are returned from the input-or-resource check, ahead of the reload lock, so the
// model keeps its provider and no report is queued.
TEST_F(GuardedRunTest, InputOrResourceFailuresStayOnTheGpu) {
  auto slot = load_on_gpu("landmark_106");
  struct Case {
    std::function<Result<int>(OnnxSession&)> step;
    const char* cause;
  } cases[] = {
      {[](OnnxSession&) -> Result<int> { return make_error("DirectML out of memory"); }, "cause=oom"},
      {[](OnnxSession&) -> Result<int> { throw std::out_of_range("index 9"); }, "cause=panic"},
  };
  // All cases share one slot, which also shows that a step that throws releases it for the next.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.cause);
    auto out = run_with_ep_fallback("landmark_106", *slot, c.step);
    ASSERT_FALSE(out.ok());
    EXPECT_NE(out.message().find(c.cause), std::string::npos) << out.message();
    EXPECT_FALSE(onnx_ep_policy::is_sticky_cpu("landmark_106"));
  }
  // The exception's own text must survive caught_fault and end up in the detail of the tagged
  // error.
  EXPECT_NE(run_with_ep_fallback("landmark_106", *slot,
                                 [](OnnxSession&) -> Result<int> { throw std::out_of_range("index 9"); })
                .message()
                .find("|detail=推理 panic: index 9"),
            std::string::npos);
  EXPECT_TRUE(onnx_infer_telemetry::drain_reports().empty());
  EXPECT_EQ(slot->lock()->ep(), EpKind::DirectMl);
}

// A failed rebuild does not undo the pin: on_failure has already marked the model and queued its
// report by then.
TEST_F(GuardedRunTest, MissingSourceIsReportedAfterThePin) {
  system::set_onnx_gpu_enabled(true);
  // Built directly and not through api::load_model, so the registry knows no source to rebuild it
  // from.
  auto session = onnx_runtime::create_session_from_file("portrait_generator", model_path("double.onnx"));
  ASSERT_TRUE(session.ok());
  SessionSlot slot(std::move(session).value());
  gpu_.backend->runs_to_fail = 1;
  auto out = run_with_ep_fallback("portrait_generator", slot, [](OnnxSession& s) { return s.run_f32({ones()}); });
  ASSERT_FALSE(out.ok());
  // Compared whole: the rebuild's error is handed on as it is, without the inference tag.
  EXPECT_EQ(out.message(), "模型来源未登记: portrait_generator");
  EXPECT_TRUE(onnx_ep_policy::is_sticky_cpu("portrait_generator"));
  // Only the "fail" report; the step never ran again, so no recovery could follow.
  EXPECT_EQ(onnx_infer_telemetry::drain_reports().size(), 1u);
}

TEST(OnnxInferTelemetry, QueueKeepsLast64AndCutsDetails) {
  // This test has no fixture, so it empties the shared queue of what earlier tests may have left.
  onnx_infer_telemetry::drain_reports();
  // One character over the limit is cut and marked with "…"; the next report, at exactly 500,
  // stays whole.
  onnx_infer_telemetry::report_gpu_failure("m", "DirectML", std::string(501, 'x'));
  onnx_infer_telemetry::report_gpu_failure("m", "DirectML", std::string(500, 'y'));
  auto two = onnx_infer_telemetry::drain_reports();
  ASSERT_EQ(two.size(), 2u);
  EXPECT_EQ(two[0].error_detail, std::string(500, 'x') + "…");
  EXPECT_EQ(two[1].error_detail, std::string(500, 'y'));

  // 65 reports, "0" to "64", go into a queue that keeps 64: the oldest is dropped, so the first
  // one left is "1".
  for (int i = 0; i < 65; ++i) onnx_infer_telemetry::push_report({std::to_string(i), "DirectML", "fail", ""});
  auto all = onnx_infer_telemetry::drain_reports();
  ASSERT_EQ(all.size(), 64u);
  EXPECT_EQ(all.front().model_id, "1");
  EXPECT_EQ(all.back().model_id, "64");
  EXPECT_TRUE(onnx_infer_telemetry::drain_reports().empty());
}

}  // namespace
}  // namespace zv
