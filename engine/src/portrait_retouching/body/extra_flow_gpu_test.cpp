// The slimming flow through its GPU kernels on the machine's device, against
// the CPU twins, and the fall-back when the flow exceeds the device's limit.
#include <gtest/gtest.h>

#include <cmath>

#include "common/log/log_capture.hpp"
#include "portrait_retouching/body/extra_flow.hpp"
#include "portrait_retouching/gpu/compute/testing/gpu_test_support.hpp"

namespace zv::fbbr {
namespace {

void place(BodyPose& p, int k, float x, float y) { p.points[k] = {x, y}, p.scores[k] = 0.9f; }

// An upright person in a 400 × 640 picture.
BodyPose standing_in_400_by_640() {
  // Points 1 to 4 keep their score of 0; the slimming reads only the nose and points 5 to 16, all
  // placed below.
  BodyPose p{std::vector<std::pair<float, float>>(17, {0, 0}), std::vector<float>(17, 0.0f)};
  place(p, 0, 200, 80), place(p, 5, 250, 160), place(p, 6, 150, 160), place(p, 7, 270, 240);
  place(p, 8, 130, 240), place(p, 9, 280, 320), place(p, 10, 120, 320), place(p, 11, 230, 330);
  place(p, 12, 170, 330), place(p, 13, 230, 450), place(p, 14, 170, 450), place(p, 15, 230, 580);
  place(p, 16, 170, 580);
  return p;
}

// Walks a's length, so b must be at least as long; the caller asserts equal sizes first.
float largest_flow_difference(const std::vector<float>& a, const std::vector<float>& b) {
  float worst = 0;
  for (std::size_t i = 0; i < a.size(); ++i) worst = std::max(worst, std::fabs(a[i] - b[i]));
  return worst;
}

class ExtraFlowGpu : public gpu::testing::InstalledLiveContextTest {};

// Runs the same pose twice, with the context installed and with the slot reset, so that the second
// call takes the CPU path.
TEST_F(ExtraFlowGpu, MatchesTheCpuTwinsWithAndWithoutAFaceMask) {
  const uint32_t w = 400, h = 640;
  FloatMask face(h, w, 0.0f);
  // Covers the nose and most of the neck pushes. The columns cycle through 0, 0.25, 0.5, 0.75 and
  // 1, which tries untouched, weakened and fully stopped pixels.
  for (uint32_t y = 40; y < 130; ++y)
    for (uint32_t x = 150; x < 250; ++x) face.values[std::size_t(y) * w + x] = (x % 5) * 0.25f;
  for (const FloatMask* mask : {static_cast<const FloatMask*>(nullptr), static_cast<const FloatMask*>(&face)}) {
    SCOPED_TRACE(mask ? "mask" : "no mask");
    log::testing::ScopedCapture capture;
    gpu::testing::install_gpu_context(context_);
    const auto on_gpu = gather_extra_body_flow(standing_in_400_by_640(), w, h, {1, 1, 1, 1}, mask);
    // Without this check a failed GPU gather would fall back, and the test would compare the CPU
    // with itself.
    EXPECT_EQ(capture.count("GPU extra_flow 失败"), 0u);
    gpu::testing::reset_gpu_context_slot();
    const auto on_cpu = gather_extra_body_flow(standing_in_400_by_640(), w, h, {1, 1, 1, 1}, mask);
    ASSERT_EQ(on_gpu.size(), on_cpu.size());
    EXPECT_LT(largest_flow_difference(on_gpu, on_cpu), 1e-4f);
    float moved = 0;
    for (float v : on_cpu) moved = std::max(moved, std::fabs(v));
    EXPECT_GT(moved, 0.5f);  // the comparison is over a flow that moves pixels
  }
}

// The CPU flow is made first, as the reference, with no context in the slot.
TEST_F(ExtraFlowGpu, AFlowBeyondTheBindingLimitFallsBackToTheCpuWithTheSizes) {
  const uint32_t w = 400, h = 640;
  gpu::testing::reset_gpu_context_slot();
  const auto on_cpu = gather_extra_body_flow(standing_in_400_by_640(), w, h, {0, 1, 0, 1}, nullptr);
  const uint32_t saved = context_->max_storage_buffer_binding_size;
  // The flow takes 400 × 640 × 8 = 2,048,000 bytes, and the limit is set one float below that, the
  // narrowest miss possible.
  context_->max_storage_buffer_binding_size = w * h * 8 - 4;
  gpu::testing::install_gpu_context(context_);
  log::testing::ScopedCapture capture;
  const auto fallen_back = gather_extra_body_flow(standing_in_400_by_640(), w, h, {0, 1, 0, 1}, nullptr);
  // Put back before the checks, so the fixture's context keeps its own limit whatever they find.
  context_->max_storage_buffer_binding_size = saved;
  EXPECT_EQ(capture.count(log::Level::Warn, "[fbbr] GPU extra_flow 失败，回退 CPU: flow/mask 超过 GPU 限制 (flow=" +
                                                std::to_string(w * h * 8) + "B, mask=" + std::to_string(w * h * 4) +
                                                "B, limit=" + std::to_string(w * h * 8 - 4) + "B)"),
            1u);
  // Exact equality holds because both flows come from the same CPU code, whose rows do not depend
  // on how they are shared among threads.
  EXPECT_EQ(fallen_back, on_cpu);
}

}  // namespace
}  // namespace zv::fbbr
