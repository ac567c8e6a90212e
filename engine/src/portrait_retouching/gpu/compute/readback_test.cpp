/*
 * Uploads known floats to a frame buffer, reads them back through read_back_working_rgb and
 * compares the resulting image. The cases cover both encodings, a staging buffer larger than the
 * result, and a float count that does not fit the requested size. They share one live context, so
 * none of them may leave the device unusable.
 */
#include "portrait_retouching/gpu/compute/readback.hpp"

#include <gtest/gtest.h>

#include "portrait_retouching/gpu/compute/testing/gpu_test_support.hpp"

namespace zv::gpu {
namespace {

class ImageReadBack : public ::testing::Test {
 protected:
  void SetUp() override {
    if (testing::vulkan_hidden()) GTEST_SKIP() << "needs a device";
    ctx_ = testing::shared_live_context();
    ASSERT_NE(ctx_, nullptr);
  }

  // Uploads `values` into a frame buffer and reads it back as an image.
  Result<WorkingRgb> round_trip(const std::vector<float>& values, uint32_t w, uint32_t h, ImageEncoding e,
                                GpuBuffer staging = {}) {
    GpuDevice& device = ctx_->device;
    GpuBuffer frame = device.create_buffer(BufferKind::Frame, values.size() * 4, "frame");
    device.write_buffer(frame, std::span<const float>(values));
    // The label applies when staging is invalid, as with the default argument, and a buffer has to
    // be created.
    return read_back_working_rgb(device, device.create_encoder(), frame, values.size() * 4, w, h, e, "staging_pp",
                                 std::move(staging));
  }

  std::shared_ptr<GpuContext> ctx_;
};

TEST_F(ImageReadBack, ProPhotoValuesComeBackUnchangedAsAWorkingImage) {
  std::vector<float> values(4 * 3 * 3);
  // The 36 values run from -1.0 to 3.375 in steps of 1/8, which floats represent exactly, so the
  // comparison below can demand equality.
  for (size_t i = 0; i < values.size(); ++i) values[i] = float(i) * 0.125f - 1.0f;  // negatives and >1 kept
  auto image = round_trip(values, 4, 3, ImageEncoding::LinearProPhoto);
  ASSERT_TRUE(image.ok()) << image.message();
  EXPECT_EQ(image->width, 4u);
  EXPECT_EQ(image->height, 3u);
  EXPECT_EQ(image->data, values);

  // Into a larger pooled staging buffer: only the result's bytes are read.
  GpuBuffer big = ctx_->device.create_buffer(BufferKind::Staging, values.size() * 8, "pipe_staging");
  // The result takes 144 bytes and the staging buffer has 288; reading the whole buffer would
  // yield 72 floats and fail the 4 × 3 conversion.
  auto again = round_trip(values, 4, 3, ImageEncoding::LinearProPhoto, big);
  ASSERT_TRUE(again.ok()) << again.message();
  EXPECT_EQ(again->data, values);
}

TEST_F(ImageReadBack, Srgb01ValuesAreDecodedIntoTheWorkingSpace) {
  const std::vector<float> white = {1, 1, 1, 0, 0, 0};
  auto image = round_trip(white, 2, 1, ImageEncoding::Srgb01);
  ASSERT_TRUE(image.ok()) << image.message();
  // The reference comes from the CPU conversion of the same floats, so this shows that the right
  // decoder was chosen, not that its curve is correct.
  auto expected = working_rgb::from_srgb01_f32(white, 2, 1);
  EXPECT_EQ(image->data, expected->data);
}

TEST_F(ImageReadBack, FloatsThatDoNotFormTheImageAreAConversionError) {
  // Twelve floats are read back without trouble, but a 3 × 2 image needs 18, so the error arises
  // in the conversion.
  const std::vector<float> values(2 * 2 * 3, 0.5f);
  auto image = round_trip(values, 3, 2, ImageEncoding::LinearProPhoto);
  ASSERT_FALSE(image.ok());
  EXPECT_EQ(image.message(), "GPU WorkingRgb 转换失败: gpu_prophoto_f32 len mismatch");
}

}  // namespace
}  // namespace zv::gpu
