/*
 * Exercises the flow warp at two levels: run_kernel dispatches the pipeline on raw floats, where
 * exact bits and values outside 0..1 can be seen, while the other tests call the functions that
 * take or return a WorkingRgb. The fixture supplies a live context and an emptied buffer pool. The
 * resident tests follow the order upload, warp, read back, and watch current_is_a to see which of
 * the two buffers holds the image. Errors are compared as whole message texts, so rewording one
 * breaks a test here.
 */
#include "portrait_retouching/gpu/compute/ops/flow_warp_gpu.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "portrait_retouching/gpu/compute/buffer_pool.hpp"
#include "portrait_retouching/gpu/compute/readback.hpp"
#include "portrait_retouching/gpu/compute/testing/gpu_test_support.hpp"

namespace zv::gpu::ops {
namespace {

class FlowWarpGpu : public gpu::testing::InstalledLiveContextTest {
 protected:
  // The skip check has to follow the base SetUp, because a skipped test goes on to the next
  // statement and context_ is used right below. Emptying the pool keeps buffers of earlier tests
  // out of the count at the end of the resident chain test.
  void SetUp() override {
    InstalledLiveContextTest::SetUp();
    if (IsSkipped()) return;
    ASSERT_TRUE(context_->flow_warp.has_value());
    clear_buffer_pool();
  }

  // The kernel on raw sRGB floats, without the working-image conversions.
  std::vector<float> run_kernel(const std::vector<float>& pixels, uint32_t width, uint32_t height,
                                const std::vector<float>& flow, FlowRoi roi) {
    GpuDevice& device = context_->device;
    GpuBuffer in = device.create_buffer(BufferKind::Input, pixels.size() * 4);
    // At least one float is allocated, so an empty flow still has a buffer to bind; the write
    // below is skipped for it.
    GpuBuffer fl = device.create_buffer(BufferKind::Input, std::max<size_t>(flow.size(), 1) * 4);
    GpuBuffer out = device.create_buffer(BufferKind::Output, pixels.size() * 4);
    GpuBuffer block = device.create_buffer(BufferKind::Params, sizeof(FlowWarpParams));
    const FlowWarpParams p{width, height, roi.x, roi.y, roi.width, roi.height, 0, 0};
    device.write_buffer(in, std::span<const float>(pixels));
    if (!flow.empty()) device.write_buffer(fl, std::span<const float>(flow));
    device.write_buffer(block, &p, sizeof p);
    CommandEncoder encoder = device.create_encoder();
    // The bind group lists its buffers in binding order: pixels, flow, output, parameters. The
    // dispatch covers every pixel of the image and not just the ROI, since the kernel also copies
    // what lies outside.
    encoder.dispatch(*context_->flow_warp, device.create_bind_group(*context_->flow_warp, {in, fl, out, block}),
                     *dispatch_geometry(uint64_t(width) * height));
    auto floats = read_back_f32(device, std::move(encoder), out, pixels.size() * 4, ReadbackForm::Image, "t");
    EXPECT_TRUE(floats.ok());
    return floats.ok() ? *floats : std::vector<float>{};
  }
};

TEST_F(FlowWarpGpu, KernelCopiesOutsideTheRoiBitForBitAndClampsInside) {
  // 3 × 2 image; ROI = the middle column. Values outside 0..1 on purpose.
  const std::vector<float> px = {-0.5f, 0.1f, 1.7f, 0.2f, 0.4f, 0.6f, 0.9f, 0.3f, 0.1f,
                                 2.0f,  0.5f, 0.5f, 0.0f, 1.0f, 0.0f, 1.0f, 1.0f, 1.0f};
  // Middle column: row 0 samples (0, 0) (value -0.5, 0.1, 1.7); row 1 samples
  // halfway to the right (0.5 of (0,1,0) and (1,1,1)).
  const std::vector<float> flow = {-1.0f, 0.0f, 0.5f, 0.0f};
  const auto out = run_kernel(px, 3, 2, flow, {1, 0, 1, 2});
  ASSERT_EQ(out.size(), px.size());
  // Floats 0-2 and 6-8 are the outer columns of row 0, 9-11 and 15-17 those of row 1. Comparing
  // bytes proves a plain copy: -0.5 at index 0 and 2.0 at index 9 must come through unclamped.
  for (int i : {0, 1, 2, 6, 7, 8, 9, 10, 11, 15, 16, 17})
    EXPECT_EQ(std::memcmp(&out[i], &px[i], 4), 0) << i;
  EXPECT_FLOAT_EQ(out[3], 0.0f);  // -0.5 clamped
  EXPECT_NEAR(out[4], 0.1f, 1e-6);
  EXPECT_FLOAT_EQ(out[5], 1.0f);  // 1.7 clamped
  EXPECT_NEAR(out[12], 0.5f, 1e-6);
  EXPECT_NEAR(out[13], 1.0f, 1e-6);
  EXPECT_NEAR(out[14], 0.5f, 1e-6);
}

TEST_F(FlowWarpGpu, EdgesClampAndLastColumnSamplesItself) {
  // A 4 × 1 ramp: beyond the left edge, beyond the right edge, at the last
  // column with a fraction, and a NaN displacement (lands on column 0).
  const std::vector<float> px = {0.1f, 0.1f, 0.1f, 0.3f, 0.3f, 0.3f, 0.5f, 0.5f, 0.5f, 0.7f, 0.7f, 0.7f};
  // Pixel 0 aims at column -5 and gets column 0. Pixel 1 aims at column 10, row 3 and gets column
  // 3 of the only row. Pixel 2 samples at 2.25, which gives 0.5 + 0.25 × (0.7 - 0.5) = 0.55.
  const std::vector<float> flow = {-5.0f, 0.0f, 9.0f, 3.0f, 0.25f, 0.0f, std::nanf(""), 0.0f};
  const auto out = run_kernel(px, 4, 1, flow, {0, 0, 4, 1});
  ASSERT_EQ(out.size(), 12u);
  EXPECT_NEAR(out[0], 0.1f, 1e-6);
  EXPECT_NEAR(out[3], 0.7f, 1e-6);
  EXPECT_NEAR(out[6], 0.55f, 1e-6);
  EXPECT_NEAR(out[9], 0.1f, 1e-6);
}

TEST_F(FlowWarpGpu, ZeroFlowReturnsTheInputAndAnEmptyRoiCopiesIt) {
  WorkingRgb image = *working_rgb::from_srgb01_f32({0.2f, 0.4f, 0.6f, 0.8f, 0.1f, 0.3f}, 2, 1);
  // The second ROI starts at y = 1, one past the only row, and is still accepted because it covers
  // nothing. The tolerance of 1e-5 leaves room for the trip through the sRGB encoding and back.
  for (FlowRoi roi : {FlowRoi{0, 0, 2, 1}, FlowRoi{1, 1, 0, 0}}) {
    const std::vector<float> zero(size_t(roi.width) * roi.height * 2, 0.0f);
    auto out = flow_warp_gpu(image, zero, roi);
    ASSERT_TRUE(out.ok()) << out.message();
    for (size_t i = 0; i < image.data.size(); ++i) EXPECT_NEAR(out->data[i], image.data[i], 1e-5) << i;
  }
}

TEST_F(FlowWarpGpu, BadInputIsRefusedBeforeAnyGpuWork) {
  const WorkingRgb image = *working_rgb::from_srgb01_f32(std::vector<float>(12, 0.5f), 2, 2);
  // Eight floats are exactly what a 2 × 2 ROI needs (2 × 2 × 2), so in the two ROI cases only the
  // rectangle is wrong, and in the last case seven floats are one too few.
  const std::vector<float> flow(8, 0.0f);
  struct Case {
    const char* name;
    WorkingRgb image;
    std::vector<float> flow;
    FlowRoi roi;
    const char* error;
  } cases[] = {
      {"no pixels", WorkingRgb{}, flow, {0, 0, 0, 0}, "flow_warp: 图像尺寸为 0 (0x0)"},
      {"ROI past the right edge", image, flow, {1, 0, 2, 2}, "flow_warp: ROI 超出图像"},
      {"ROI past the bottom", image, flow, {0, 1, 2, 2}, "flow_warp: ROI 超出图像"},
      {"flow shorter than the ROI", image, std::vector<float>(7, 0.0f), {0, 0, 2, 2}, "flow_warp: flow 长度不足"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto out = flow_warp_gpu(c.image, c.flow, c.roi);
    ASSERT_FALSE(out.ok());
    EXPECT_EQ(out.message(), c.error);
    // This image has sizes but no real buffers, so the call has to refuse from the sizes alone.
    // The case without pixels is left out, as the resident image carries its own 2 × 2 size and
    // would not produce that message.
    GpuResidentImage resident{.width = 2, .height = 2, .pixel_count = 4};
    if (c.image.width != 0) {
      EXPECT_EQ(flow_warp_resident_gpu(resident, c.flow, c.roi).message(), c.error);
    }
  }
}

TEST_F(FlowWarpGpu, StorageLimitNamesTheByteCountsAndAcceptsExactlyTheLimit) {
  const WorkingRgb image = *working_rgb::from_srgb01_f32(std::vector<float>(30, 0.5f), 10, 1);
  const std::vector<float> flow(20, 0.0f);
  const uint32_t saved = context_->max_storage_buffer_binding_size;
  context_->max_storage_buffer_binding_size = 119;  // pixels 120 B, flow 80 B
  auto refused = flow_warp_gpu(image, flow, {0, 0, 10, 1});
  context_->max_storage_buffer_binding_size = 120;
  auto accepted = flow_warp_gpu(image, flow, {0, 0, 10, 1});
  // The limit is restored before the first ASSERT, which would leave the function on failure and
  // keep the changed limit in the context.
  context_->max_storage_buffer_binding_size = saved;
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.message(), "像素与 flow 超过 GPU 限制 (pixels=120B, flow=80B, limit=119B)");
  EXPECT_TRUE(accepted.ok()) << accepted.message();
}

TEST_F(FlowWarpGpu, ResidentChainMatchesOneShotWarpsAndPoolsItsBuffers) {
  const uint32_t w = 5, h = 4;
  std::vector<float> encoded;
  // Values stay within 0..0.8, so clamping changes nothing. The period of 17 does not divide the
  // 15 floats of a row, so rows differ and a vertical mistake shows.
  for (uint32_t i = 0; i < w * h * 3; ++i) encoded.push_back(float(i % 17) / 20.0f);
  const WorkingRgb image = *working_rgb::from_srgb01_f32(encoded, w, h);
  std::vector<float> shift(w * h * 2, 0.0f), roi_flow = {0.5f, 0.25f, -1.0f, 0.0f};
  for (size_t i = 0; i < shift.size(); i += 2) shift[i] = 0.75f;
  const FlowRoi whole{0, 0, w, h}, corner{3, 2, 2, 1};

  auto resident = upload_resident_image(image);
  ASSERT_TRUE(resident.ok()) << resident.message();
  ASSERT_TRUE(resident->current_is_a);
  ASSERT_TRUE(flow_warp_resident_gpu(*resident, shift, whole).ok());
  EXPECT_FALSE(resident->current_is_a);
  // A refused warp leaves the current buffer where it was.
  EXPECT_FALSE(flow_warp_resident_gpu(*resident, roi_flow, {4, 2, 2, 1}).ok());
  // The refused ROI ends at column 4 + 2 = 6 of a 5-pixel row. A swap on that path would make the
  // stale buffer current for the next warp.
  EXPECT_FALSE(resident->current_is_a);
  ASSERT_TRUE(flow_warp_resident_gpu(*resident, roi_flow, corner).ok());
  EXPECT_TRUE(resident->current_is_a);
  auto chained = read_back_resident_image(std::move(*resident));
  ASSERT_TRUE(chained.ok()) << chained.message();

  // The one-shot pair decodes to a WorkingRgb and encodes again between the warps, while the chain
  // stays encoded, hence a tolerance instead of equality.
  auto once = flow_warp_gpu(image, shift, whole);
  ASSERT_TRUE(once.ok());
  auto twice = flow_warp_gpu(*once, roi_flow, corner);
  ASSERT_TRUE(twice.ok());
  for (size_t i = 0; i < twice->data.size(); ++i) EXPECT_NEAR(chained->data[i], twice->data[i], 1e-5) << i;
  // The pool key is the pixel count, 5 × 4 = 20; both frame buffers have to be found under it.
  EXPECT_EQ(take_pooled_buffers(uint64_t(w) * h).frame_buffers.size(), 2u);
}

TEST_F(FlowWarpGpu, ReadBackProPhotoCopiesLinearValues) {
  // The value 1.5 and the exact comparison below show that this path neither clamps nor applies a
  // transfer curve.
  const std::vector<float> linear = {0.0f, 0.25f, 1.5f, 0.75f, 0.5f, 0.125f};
  GpuDevice& device = context_->device;
  GpuBuffer buffer = device.create_buffer(BufferKind::Frame, linear.size() * 4);
  device.write_buffer(buffer, std::span<const float>(linear));
  auto image = read_back_prophoto(*context_, buffer, linear.size() * 4, 2, 1);
  ASSERT_TRUE(image.ok()) << image.message();
  EXPECT_EQ(image->data, linear);
  // The buffer holds 6 floats and a 3 × 1 image needs 9, so the mismatch is reported by the
  // conversion.
  auto wrong = read_back_prophoto(*context_, buffer, linear.size() * 4, 3, 1);
  ASSERT_FALSE(wrong.ok());
  EXPECT_EQ(wrong.message(), "GPU WorkingRgb 转换失败: gpu_prophoto_f32 len mismatch");
}

}  // namespace
}  // namespace zv::gpu::ops
