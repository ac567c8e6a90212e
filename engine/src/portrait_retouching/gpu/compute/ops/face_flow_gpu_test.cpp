// The push-point and band-stretch kernels against their CPU twins on the
// machine's Vulkan device, and the silent fall back to the CPU without one.

#include "portrait_retouching/gpu/compute/ops/face_flow_gpu.hpp"

#include <gtest/gtest.h>

#include "common/log/log_capture.hpp"
#include "portrait_retouching/face_reshaping/band_stretch.hpp"
#include "portrait_retouching/face_reshaping/push_point_gather.hpp"
#include "portrait_retouching/face_reshaping/testing/face_fixture.hpp"
#include "portrait_retouching/gpu/compute/testing/gpu_test_support.hpp"

namespace zv::gpu::ops {
namespace {

using face_slimming::FaceDisplacementField;
using face_slimming::PushPt;

void expect_planes_near(const std::vector<float>& a, const std::vector<float>& b) {
  ASSERT_EQ(a.size(), b.size());
  for (std::size_t k = 0; k < a.size(); ++k) ASSERT_NEAR(a[k], b[k], 1e-4f + 1e-5f * std::fabs(b[k])) << k;
}

// Besides two ordinary overlapping points, the list has one with radius 0 and one centred above
// the image at y = -5 whose radius also reaches past the right edge at 160. These are the cases
// where region clipping and division by the radius matter.
std::vector<PushPt> some_points() {
  return {{60.5f, 40.25f, 18.0f, 3.0f, 0.6f, -0.8f}, {75.0f, 52.0f, 12.5f, 2.0f, -1.0f, 0.0f},
          {20.0f, 90.0f, 0.0f, 5.0f, 0.0f, 1.0f},    {140.0f, -5.0f, 30.0f, 1.5f, 0.7071f, 0.7071f}};
}

class FaceFlowKernels : public testing::InstalledLiveContextTest {};

TEST_F(FaceFlowKernels, PushPointGatherMatchesTheCpuTwinWithAndWithoutProtection) {
  ASSERT_TRUE(context_->push_point);
  const auto points = some_points();
  // The mask takes rows before columns, so this is 160 wide and 120 high. The protected block,
  // columns 50..79 and rows 30..59, covers the centres of the first two points.
  FloatMask protect(120, 160);
  for (std::size_t y = 30; y < 60; ++y)
    for (std::size_t x = 50; x < 80; ++x) protect.at(y, x) = 1.0f;
  const FloatMask* const masks[] = {nullptr, &protect};
  for (const FloatMask* p : masks) {
    const auto roi = face_slimming::push_point_roi(160, 120, points);
    const FaceDisplacementField cpu = face_slimming::push_point_gather_cpu(roi, points, p);
    std::vector<PushPointRecord> records;
    for (const PushPt& q : points) records.push_back({q.cx, q.cy, q.radius, q.strength, q.dir_x, q.dir_y, 0, 0});
    // The CPU twin takes the full-size mask, while the kernel needs it already prepared for the
    // region, with one value per region pixel.
    const std::vector<float> prepared = p ? face_slimming::prepare_protect(*p, roi) : std::vector<float>{};
    // The point count and the protect flag are left at 0 because the step fills them in itself.
    auto gpu = push_point_gather_planes_gpu(records, prepared, {roi.width, roi.height, roi.left, roi.top, 0, 0, 0, 0});
    ASSERT_TRUE(gpu.ok()) << gpu.message();
    expect_planes_near(gpu->dx, cpu.dx);
    expect_planes_near(gpu->dy, cpu.dy);
    // The entry takes the GPU path here and gives the same field.
    const FaceDisplacementField entry = face_slimming::push_point_gather_gpu(160, 120, points, p);
    expect_planes_near(entry.dx, cpu.dx);
  }
}

TEST_F(FaceFlowKernels, BandStretchMatchesTheCpuTwinOnATiltedFace) {
  ASSERT_TRUE(context_->band_stretch);
  auto face = face_slimming::testing::make_face();
  // Turn the face by 20 degrees about (200, 240) so the bands act along a tilted axis.
  const float c = std::cos(0.35f), s = std::sin(0.35f);
  for (auto& [x, y] : face.landmarks) {
    // Both offsets are taken before x is overwritten, since the new y depends on the old x as
    // well.
    const float dx = x - 200.0f, dy = y - 240.0f;
    x = 200.0f + c * dx - s * dy;
    y = 240.0f + s * dx + c * dy;
  }
  const auto lm = face.points();
  const auto layout = face_slimming::band_layout(400, 400, lm, 0.2f, -0.16f, 0.35f, 0.5f);
  ASSERT_TRUE(layout);
  // Makes sure that the comparison below really covers several bands and does not pass on a short
  // list.
  EXPECT_EQ(layout->bands.size(), 4u);
  std::vector<BandRecord> records;
  for (const auto& b : layout->bands) records.push_back({b.y_f, b.y_u, b.y_l, b.y_b, b.delta, 0, 0, 0});
  auto gpu = band_stretch_planes_gpu(records, layout->params);
  ASSERT_TRUE(gpu.ok()) << gpu.message();
  const auto cpu = face_slimming::band_stretch_planes_cpu(*layout);
  expect_planes_near(gpu->dx, cpu.dx);
  expect_planes_near(gpu->dy, cpu.dy);
}

TEST_F(FaceFlowKernels, AnOversizedBandPlaneLogsTheFallbackAndStillGivesTheField) {
  const auto lm = face_slimming::testing::make_face().points();
  // With the context slot emptied, band_stretch can only take the CPU path, which gives the
  // reference field.
  const auto expected = [&] {
    testing::reset_gpu_context_slot();
    return face_slimming::band_stretch(400, 400, lm, 0.0f, 0.2f, 0.0f, 0.0f, nullptr);
  }();
  ASSERT_TRUE(expected);
  testing::install_gpu_context(context_);
  const uint32_t limit = context_->max_storage_buffer_binding_size;
  // 64 bytes hold 16 floats, so a plane for any larger region is refused.
  context_->max_storage_buffer_binding_size = 64;
  log::testing::ScopedCapture capture;
  const auto field = face_slimming::band_stretch(400, 400, lm, 0.0f, 0.2f, 0.0f, 0.0f, nullptr);
  // Restored before the first ASSERT, so an early return cannot leave the tiny limit in the
  // context.
  context_->max_storage_buffer_binding_size = limit;
  EXPECT_EQ(capture.count(log::Level::Warn, "[band_stretch] GPU 失败，回退 CPU: band_stretch 输出超过 GPU 限制"), 1u);
  ASSERT_TRUE(field);
  // Exact equality holds because both fields come from the CPU code.
  EXPECT_EQ(field->dx, expected->dx);
}

TEST(FaceFlowKernelsWithoutDevice, StepsReportTheMissingContext) {
  testing::reset_gpu_context_slot();
  const PushPointRecord p{1, 1, 2, 1, 1, 0, 0, 0};
  auto pp = push_point_gather_planes_gpu(std::span(&p, 1), {}, {4, 4, 0, 0, 0, 0, 0, 0});
  ASSERT_FALSE(pp.ok());
  EXPECT_EQ(pp.message(), "GPU 未初始化");
  const BandRecord b{0, 1, 2, 3, 1, 0, 0, 0};
  // The default parameters describe an empty region, yet the missing context is the error
  // expected, which fixes the order of the checks.
  auto bs = band_stretch_planes_gpu(std::span(&b, 1), {});
  ASSERT_FALSE(bs.ok());
  EXPECT_EQ(bs.message(), "GPU 未初始化");
}

}  // namespace
}  // namespace zv::gpu::ops
