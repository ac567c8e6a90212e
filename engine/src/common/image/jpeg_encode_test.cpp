/*
 * Checks the encoders by comparing whole byte streams for quality, header dimensions for sizes,
 * and raw APP0 bytes for density.
 */
#include "common/image/jpeg_encode.hpp"

#include <gtest/gtest.h>

#include "common/image/image_test_fixtures.hpp"
#include "common/image/turbojpeg_support.hpp"
#include "common/log/log_capture.hpp"

namespace zv::image_utils {
namespace {

// Gives 0x0 when the header cannot be read, so a broken stream fails the size comparison.
std::pair<int, int> jpeg_size(const std::vector<uint8_t>& jpeg) {
  TjHandle tj(TjHandle::Kind::Decompress);
  auto h = read_jpeg_header(tj.get(), jpeg);
  return h ? std::pair{h->width, h->height} : std::pair{0, 0};
}

TEST(EncodeJpeg, QualityIsClampedAndRoundedHalfAway) {
  const Rgb8Image img = testing_image::pattern(32, 24);
  auto enc = [&](float q) { return *encode_jpeg(img, q, 2); };
  EXPECT_EQ(enc(0.0f), enc(1.0f));
  EXPECT_EQ(enc(250.0f), enc(100.0f));
  // 89.5 rounds up to 90, while 89.4 becomes 89 and must produce different bytes.
  EXPECT_EQ(enc(89.5f), enc(90.0f));
  EXPECT_NE(enc(89.4f), enc(90.0f));
  // 9 lies past the last subsampling code, so the call fails before compressing.
  auto bad = encode_jpeg(img, 90, 9);
  ASSERT_FALSE(bad.ok());
  EXPECT_EQ(bad.message().rfind("JPEG 参数设置失败: ", 0), 0u);
}

TEST(EncodeJpeg, SidesAboveTheTurboJpegLimitAreShrunkOnce) {
  Rgb8Image wide{70000, 8, std::vector<uint8_t>(70000 * 8 * 3, 90)};
  log::testing::ScopedCapture capture;
  auto jpeg = encode_jpeg(wide, 80, 2);
  ASSERT_TRUE(jpeg.ok()) << jpeg.message();
  EXPECT_EQ(jpeg_size(*jpeg), (std::pair{65500, 7}));
  EXPECT_EQ(capture.count(log::Level::Warn, "JPEG 编码前缩小 70000x8 → 65500x7（TurboJPEG 上限 65500）"), 1u);
}

TEST(EncodeJpeg, DpiIsWrittenIntoTheJfifSegment) {
  auto jpeg = encode_jpeg_with_dpi(testing_image::pattern(16, 16), 90, 300);
  ASSERT_TRUE(jpeg.ok());
  ASSERT_EQ((*jpeg)[2], 0xFF);
  ASSERT_EQ((*jpeg)[3], 0xE0);
  // The 2 skips the SOI marker and 11 reaches the unit byte; the five bytes are the unit, then 300
  // as 0x012C for each axis.
  const std::vector<uint8_t> density(jpeg->begin() + 2 + 11, jpeg->begin() + 2 + 16);
  EXPECT_EQ(density, (std::vector<uint8_t>{0x01, 0x01, 0x2C, 0x01, 0x2C}));
}

TEST(EncodeJpeg, FitRulesOfTheResizeAndThumbnailEncoders) {
  DecodedImage img = DecodedImage::from_rgb8(testing_image::pattern(400, 300));
  EXPECT_EQ(jpeg_size(*resize_and_encode_jpeg(img, 400, 300, 100, 80)), (std::pair{100, 75}));
  EXPECT_EQ(jpeg_size(*resize_and_encode_jpeg(img, 400, 300, 500, 80)), (std::pair{400, 300}));
  EXPECT_FALSE(resize_and_encode_jpeg(img, 400, 300, 0, 80).ok());
  // The crop's aspect decides, the image is squeezed to it.
  EXPECT_EQ(jpeg_size(*fit_and_encode_jpeg(img, 6000, 3375, 400, 85)), (std::pair{400, 225}));
  // The 300x200 crop already fits in 400, so it is the target as it stands and the 400x300 image
  // is resampled to it.
  EXPECT_EQ(jpeg_size(*fit_and_encode_jpeg(img, 300, 200, 400, 85)), (std::pair{300, 200}));
  EXPECT_FALSE(fit_and_encode_jpeg(img, 300, 200, 0, 85).ok());
}

}  // namespace
}  // namespace zv::image_utils
