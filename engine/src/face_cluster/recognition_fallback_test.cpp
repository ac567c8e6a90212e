// Embeddings under the provider fallback of the guarded run: a curable GPU
// failure rebuilds the session on the CPU and the face is embedded anyway;
// the detector never switches provider.

#include <gtest/gtest.h>

#include "common/inference/model_registry.hpp"
#include "common/inference/onnx_ep_policy.hpp"
#include "common/inference/onnx_infer_telemetry.hpp"
#include "common/log/log_capture.hpp"
#include "common/system/system_flags.hpp"
#include "face_cluster/detection.hpp"
#include "face_cluster/face_test_fixtures.hpp"
#include "face_cluster/recognition.hpp"

namespace zv::face_cluster {
namespace {

class RecognitionFallback : public ::testing::Test {
 protected:
  void SetUp() override {
    inference_testing::reset_registry();
    onnx_infer_telemetry::drain_reports();
  }
  void TearDown() override { inference_testing::reset_registry(); }

  SlotPtr load_on_gpu(const char* id, const char* file) {
    system::set_onnx_gpu_enabled(true);
    EXPECT_TRUE(api::load_model(id, inference_testing::model_path(file), "").ok());
    return model_registry::get_model_handle(id)->slot;
  }

  inference_testing::ScopedFailingGpu gpu_;
};

TEST_F(RecognitionFallback, GpuFailureIsRetriedOnceOnTheCpuAndReported) {
  SlotPtr slot = load_on_gpu(recognition::kModelId, "face_recognition.onnx");
  gpu_.backend->runs_to_fail = 1;
  log::testing::ScopedCapture capture;
  auto out = recognition::embed_faces(*slot, FloatTensor{{1, 3, 112, 112}, std::vector<float>(3 * 112 * 112)});
  ASSERT_TRUE(out.ok()) << out.message();
  EXPECT_EQ(out->size(), 512u);
  EXPECT_TRUE(onnx_ep_policy::is_sticky_cpu(recognition::kModelId));
  EXPECT_EQ(capture.count(log::Level::Warn, "[onnx] face_recognition DirectML 推理失败，改用 CPU 重载会话: "), 1u);
  const auto reports = onnx_infer_telemetry::drain_reports();
  ASSERT_EQ(reports.size(), 2u);
  EXPECT_EQ(reports[1].phase, "cpu_recovered");
  // Pinned: the next call is no GPU attempt, a failure is final at once.
  auto bad = recognition::embed_faces(*slot, FloatTensor{{1, 3, 100, 100}, std::vector<float>(3 * 100 * 100)});
  EXPECT_FALSE(bad.ok());
  EXPECT_TRUE(onnx_infer_telemetry::drain_reports().empty());
}

TEST_F(RecognitionFallback, GpuOffFailureIsFinalAfterOneAttempt) {
  system::set_onnx_gpu_enabled(false);
  ASSERT_TRUE(api::load_model(recognition::kModelId, inference_testing::model_path("face_recognition.onnx"), "").ok());
  SlotPtr slot = model_registry::get_model_handle(recognition::kModelId)->slot;
  log::testing::ScopedCapture capture;
  auto out = recognition::embed_faces(*slot, FloatTensor{{1, 3, 100, 100}, std::vector<float>(3 * 100 * 100)});
  ASSERT_FALSE(out.ok());
  EXPECT_EQ(out.error().code, "AI_ENGINE_INFERENCE_FAILED");
  EXPECT_EQ(capture.count("重载会话"), 0u);
  EXPECT_FALSE(onnx_ep_policy::is_sticky_cpu(recognition::kModelId));
  EXPECT_TRUE(onnx_infer_telemetry::drain_reports().empty());
  // The slot is free and usable right after.
  EXPECT_TRUE(recognition::embed_faces(*slot, FloatTensor{{1, 3, 112, 112}, std::vector<float>(3 * 112 * 112)}).ok());
}

TEST_F(RecognitionFallback, DetectorFailuresNeverSwitchProvider) {
  SlotPtr slot = load_on_gpu(detection::kModelId, "face_detection_short.onnx");
  auto out = detection::scrfd_detect_rgb8(*slot, face_testing::solid_rgb8(32, 32, 0, 0, 0), 32, 32, 0.5f);
  ASSERT_FALSE(out.ok());
  EXPECT_NE(out.message().find("cause=panic:model=face_detection"), std::string::npos) << out.message();
  EXPECT_FALSE(onnx_ep_policy::is_sticky_cpu(detection::kModelId));
  EXPECT_TRUE(onnx_infer_telemetry::drain_reports().empty());
}

}  // namespace
}  // namespace zv::face_cluster
