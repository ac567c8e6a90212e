// The export's GPU resident chain against its CPU twin on Mesa's software
// device, its fallback, and the rule that chooses it.
#include "portrait_retouching/export/export_gpu_chain.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "common/image/image_test_fixtures.hpp"
#include "common/log/log_capture.hpp"
#include "portrait_retouching/export/export_pipeline.hpp"
#include "portrait_retouching/export/export_stages.hpp"
#include "portrait_retouching/export/export_test_support.hpp"
#include "portrait_retouching/face_inference/testing/synthetic_mesh.hpp"
#include "portrait_retouching/gpu/compute/gpu_context_testing.hpp"
#include "portrait_retouching/gpu/compute/gpu_fault_injection.hpp"
#include "portrait_retouching/gpu/compute/testing/gpu_test_support.hpp"
#include "portrait_retouching/params/color_params_from_retouch.hpp"
#include "portrait_retouching/params/retouch_params_sanitize.hpp"

namespace zv::retouch_export {
namespace {

// Display values of 0.1 to 0.8: inside sRGB and below the display roll-off,
// where the chain's sRGB round trip around stage B loses nothing.
WorkingRgb ramp(uint32_t w, uint32_t h) {
  std::vector<float> encoded(size_t(w) * h * 3);
  for (size_t i = 0; i < encoded.size(); ++i) encoded[i] = 0.1f + 0.7f * float((i * 7919) % 1000) / 1000.0f;
  return *working_rgb::from_srgb01_f32(encoded, w, h);
}

float worst_difference(const WorkingRgb& a, const WorkingRgb& b) {
  float worst = 0;
  for (size_t i = 0; i < a.data.size(); ++i) worst = std::max(worst, std::abs(a.data[i] - b.data[i]));
  return worst;
}

// Skin everywhere.
ExportState state_for(bridge::PortraitRetouchParams p) {
  params::sanitize_retouch_params(p);
  ExportState s;
  s.params = p;
  s.needs = params::inference_needs(p);
  s.retouch.inference.precompute.skin_seg = FloatTensor{{1, 8, 8}, std::vector<float>(64, 1.0f)};
  return s;
}

// Skin temperature gives stage B work, so the export would take the chain;
// the kernel and the CPU twin apply the same transform to it. The lens
// and detail steps are the grading the GPU pipe runs today.
bridge::PortraitRetouchParams chain_params(float distortion, float vignette) {
  bridge::PortraitRetouchParams p;
  p.skinTemperature = 0.4f;
  p.lensDistortion = distortion;
  p.lensVignette = vignette;
  return p;
}

// The chain and its CPU twin on the same frame, each with its own state.
struct BothPaths {
  ExportState gpu_state, cpu_state;
  Result<WorkingRgb> chain = make_error("not run"), cpu = make_error("not run");
};

BothPaths run_both(const bridge::PortraitRetouchParams& p, const WorkingRgb& img) {
  BothPaths out{state_for(p), state_for(p)};
  const auto colour = params::color_params_from_retouch(out.gpu_state.params);
  out.chain = run_export_gpu_chain(out.gpu_state, img, colour);
  out.cpu = run_export_cpu_chain(out.cpu_state, img, colour);
  return out;
}

using ExportGpuChain = gpu::testing::InstalledLiveContextTest;

// Tolerance: stage B's temperature on the GPU against its CPU twin (about
// 2e-3) plus that of the vignette kernel (its √2 constant moves the falloff
// by about 1e-3 at these amounts); the noise steps and defringe add float
// rounding only (below 1e-5).
TEST_F(ExportGpuChain, ResidentChainEqualsTheCpuExportWithinTheStatedTolerance) {
  log::testing::ScopedCapture capture;
  struct Case {
    const char* name;
    void (*set)(bridge::PortraitRetouchParams&);
    float tolerance;
  } cases[] = {
      {"barrel", [](bridge::PortraitRetouchParams& p) { p.lensDistortion = -0.6f; }, 3e-3f},
      {"vignette", [](bridge::PortraitRetouchParams& p) { p.lensVignette = -0.8f; }, 5e-3f},
      {"distortion and vignette",
       [](bridge::PortraitRetouchParams& p) { p.lensDistortion = 0.4f, p.lensVignette = 0.5f; }, 5e-3f},
      {"both noise steps",
       [](bridge::PortraitRetouchParams& p) { p.noiseReduction = 0.6f, p.colorNoiseReduction = 0.5f; }, 3e-3f},
      {"defringe", [](bridge::PortraitRetouchParams& p) { p.lensDefringePurple = 1.0f, p.lensDefringeGreen = 1.0f; },
       3e-3f},
  };
  for (auto [w, h] : {std::pair{64u, 48u}, std::pair{301u, 7u}}) {
    const WorkingRgb img = ramp(w, h);
    for (const Case& c : cases) {
      SCOPED_TRACE(::testing::Message() << c.name << " " << w << "x" << h);
      auto p = chain_params(0, 0);
      c.set(p);
      ASSERT_EQ(resident_chain_skip_reason(state_for(p).params), "");
      const BothPaths r = run_both(p, img);
      ASSERT_TRUE(r.chain.ok() && r.cpu.ok());
      EXPECT_EQ(r.gpu_state.outcome(kStageGpuChain), StageOutcome::Ran);
      EXPECT_LT(worst_difference(*r.chain, *r.cpu), c.tolerance);
      EXPECT_GT(worst_difference(*r.cpu, img), 0.01f);  // the grading did change the frame
    }
  }
  EXPECT_EQ(capture.count("[export] color on GPU buf: "), 10u);
  EXPECT_EQ(capture.count("[export] stage_b+srgb01→pp GPU: "), 10u);
  EXPECT_FALSE(capture.contains("回退 CPU"));
}

// Shadows/highlights and clarity on the resident buffer, whose luminance
// read-back follows the chain's earlier GPU work; the tolerance of stage B
// above (lavapipe gave 7e-7 here).
using ExportGpuChainTone = gpu::testing::InstalledLiveContextTest;

TEST_F(ExportGpuChainTone, ToneStepsOnTheResidentBufferEqualTheCpuExport) {
  const WorkingRgb img = ramp(64, 48);
  auto p = chain_params(0, 0);
  p.shadows = 0.8f, p.highlights = -0.5f, p.clarity = 0.6f;
  log::testing::ScopedCapture capture;
  const BothPaths r = run_both(p, img);
  ASSERT_TRUE(r.chain.ok() && r.cpu.ok());
  EXPECT_EQ(r.gpu_state.outcome(kStageGpuChain), StageOutcome::Ran);
  EXPECT_TRUE(capture.contains("[GPU pipe] SH: part1+lum GPU回读="));
  EXPECT_FALSE(capture.contains("回退 CPU"));
  EXPECT_GT(worst_difference(*r.cpu, *run_both(chain_params(0, 0), img).cpu), 0.05f);  // the tone steps did work
  EXPECT_LT(worst_difference(*r.chain, *r.cpu), 3e-3f);
}

// Eye brightening on the resident buffer: the kernels against the CPU
// step, on top of stage B's temperature.
TEST_F(ExportGpuChain, EyesOnTheResidentBufferEqualTheCpuExport) {
  if (!gpu::export_chain_available()) GTEST_SKIP() << "the device has no teeth-and-eye kernels";
  const uint32_t w = 96, h = 72;
  const WorkingRgb img = ramp(w, h);
  auto with_face = [&](const bridge::PortraitRetouchParams& p) {
    ExportState s = state_for(p);
    bridge::FaceDetection face;
    face.box = {28, 16, 40, 40};
    s.retouch.inference.faces = {face};
    const auto points = face_inference_testing::synthetic_face_points(48, 36, 40);
    face_inference::FaceCacheEntry e;
    e.eye_first = eye_segmentation::build_eye_masks(w, h, points, eye_segmentation::kEyeFirstContour,
                                                    eye_segmentation::kEyeFirstIris, 0.4f, true, 1.0f);
    e.eye_second = eye_segmentation::build_eye_masks(w, h, points, eye_segmentation::kEyeSecondContour,
                                                     eye_segmentation::kEyeSecondIris, 0.4f, true, 0.5f);
    s.retouch.export_face_records = {e};
    return s;
  };
  auto p = chain_params(0, 0);
  p.eyeBrighteningDegree = 0.9f;
  ExportState gpu_state = with_face(p), cpu_state = with_face(p), plain_state = with_face(chain_params(0, 0));
  const auto colour = params::color_params_from_retouch(gpu_state.params);
  log::testing::ScopedCapture capture;
  auto chain = run_export_gpu_chain(gpu_state, img, colour);
  auto cpu = run_export_cpu_chain(cpu_state, img, colour);
  auto without_eyes = run_export_cpu_chain(plain_state, img, colour);
  ASSERT_TRUE(chain.ok() && cpu.ok() && without_eyes.ok());
  EXPECT_TRUE(capture.contains("[export] teeth/eyes GPU: "));
  EXPECT_FALSE(capture.contains("回退 CPU"));
  EXPECT_GT(worst_difference(*cpu, *without_eyes), 0.02f);  // the eyes did change
  EXPECT_LT(worst_difference(*chain, *cpu), 5e-3f);
  EXPECT_TRUE(gpu_state.retouch.export_face_records.empty());  // released before grading
}

// The grading's read-back is the chain's first one: a failed mapping there
// makes the whole chain run again on the CPU.
TEST_F(ExportGpuChain, AGradingFailureFallsBackToTheCpuWithAWarning) {
  log::testing::ScopedCapture capture;
  const auto p = chain_params(0, -0.5f);
  gpu::testing::inject_fault(gpu::testing::FaultPoint::Map);
  const BothPaths r = run_both(p, ramp(40, 30));
  gpu::testing::clear_injected_faults();
  ASSERT_TRUE(r.chain.ok() && r.cpu.ok());
  EXPECT_EQ(r.chain->data, r.cpu->data);
  EXPECT_EQ(r.gpu_state.outcome(kStageGpuChain), StageOutcome::PassedThrough);
  EXPECT_EQ(capture.count(log::Level::Warn, "[export] GPU 驻留链失败，回退 CPU 磨皮+牙齿+亮眼+调色: GPU readback 映射失败: "),
            1u);
}

TEST_F(ExportGpuChain, WithoutAContextTheChainFallsBackAndTheRuleSkipsIt) {
  gpu::testing::reset_gpu_context_slot();
  log::testing::ScopedCapture capture;
  const auto p = chain_params(0.3f, 0);
  const BothPaths r = run_both(p, ramp(24, 16));
  ASSERT_TRUE(r.chain.ok() && r.cpu.ok());
  EXPECT_EQ(r.chain->data, r.cpu->data);
  EXPECT_TRUE(capture.contains("回退 CPU 磨皮+牙齿+亮眼+调色: GPU 未初始化"));
  EXPECT_EQ(resident_chain_skip_reason(state_for(p).params), "GPU 不可用");
}

TEST_F(ExportGpuChain, SkipReasonsFollowTheirOrder) {
  struct Case {
    const char* name;
    void (*set)(bridge::PortraitRetouchParams&);
    const char* reason;
  } cases[] = {
      {"no skin values", [](bridge::PortraitRetouchParams&) {}, "无 stage_b 肤色参数"},
      {"skin preset", [](bridge::PortraitRetouchParams& p) { p.skinTint = 0.2f, p.skinPresetIndex = 3; }, "预设肤色"},
      {"only temperature", [](bridge::PortraitRetouchParams& p) { p.skinTemperature = 0.1f; }, ""},
      {"teeth without the teeth kernels",
       [](bridge::PortraitRetouchParams& p) { p.skinWhiteningDegree = 0.2f, p.teethWhiteningDegree = 0.4f; },
       "teeth_eyes GPU 不可用"},
  };
  const bool teeth_eyes = gpu::export_chain_available();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    bridge::PortraitRetouchParams p;
    c.set(p);
    if (teeth_eyes && std::string(c.reason) == "teeth_eyes GPU 不可用") continue;  // a device that has them
    EXPECT_EQ(resident_chain_skip_reason(state_for(p).params), c.reason);
  }
}

TEST_F(ExportGpuChain, AnExportWithSkinValuesTakesTheChainAndWritesItsFile) {
  testing::load_export_models(false);
  log::testing::ScopedCapture capture;
  ExportRequest request;
  request.source_path = testing_image::temp_dir("export_gpu") + "/source.jpg";
  testing_image::write_file(request.source_path, testing_image::make_jpeg(testing_image::pattern(120, 80)));
  request.output_path = testing_image::temp_dir("export_gpu") + "/out.jpg";
  request.params = chain_params(0, -0.6f);
  auto done = export_retouched_image(request);
  testing::remove_export_models();
  ASSERT_TRUE(done.ok()) << done.message();
  EXPECT_TRUE(capture.contains("[export] color on GPU buf: "));
  EXPECT_FALSE(capture.contains("GPU 驻留链跳过"));
  EXPECT_TRUE(capture.contains("[gpu] buffer pool 已清空"));
  bool chain_ran = false;
  for (const StageRecord& r : done->stages) chain_ran |= r.name == kStageGpuChain && r.outcome == StageOutcome::Ran;
  EXPECT_TRUE(chain_ran);
}

}  // namespace
}  // namespace zv::retouch_export
