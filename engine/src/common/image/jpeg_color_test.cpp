/*
 * Checks how ICC chunks are gathered and which source of colour information wins. Most conversion
 * tests pass the swatch pixels straight to convert_jpeg_to_srgb and use the JPEG only for its
 * metadata, so compression loss stays out of the comparison. The last test also opens a file, to
 * cover a damaged profile along the full decode path.
 */
#include "common/image/jpeg_color.hpp"

#include <gtest/gtest.h>
#include <lcms2.h>

#include "common/image/icc_test_profiles.hpp"
#include "common/image/image_decode.hpp"
#include "common/image/image_test_fixtures.hpp"
#include "common/log/log_capture.hpp"

namespace zv::jpeg_color {
namespace {

using testing_image::make_jpeg;

using testing_icc::adobe_like;
using testing_icc::profile_bytes;

Rgb8Image swatch() {
  // grey, saturated red-ish, a skin tone
  return Rgb8Image{3, 1, {128, 128, 128, 200, 60, 40, 220, 170, 140}};
}

TEST(JpegColor, IccChunksAreJoinedBySequenceOrOtherwiseIgnored) {
  const auto icc = adobe_like();
  const auto jpeg = make_jpeg(swatch(), 100);
  // Written out of order, so joining in file order would not give the original profile.
  auto joined = gather_icc_profile(testing_image::with_icc_chunks(jpeg, icc, {2, 1, 3}, 3));
  ASSERT_TRUE(joined.has_value());
  EXPECT_EQ(*joined, icc);
  // A repeated number matches the announced count, so only the sequence check can reject it; the
  // next case is a set with one chunk missing.
  EXPECT_FALSE(gather_icc_profile(testing_image::with_icc_chunks(jpeg, icc, {1, 1}, 2)).has_value());
  EXPECT_FALSE(gather_icc_profile(testing_image::with_icc_chunks(jpeg, icc, {1, 3}, 3)).has_value());
  // Counts that disagree abandon the set.
  auto a = testing_image::with_icc_chunks(jpeg, icc, {1}, 2);
  // The second call inserts ahead of the first, so the reader meets chunk 2 of 3 and then chunk 1
  // of 2. Their numbers would form a full set of two.
  auto mixed = testing_image::with_icc_chunks(a, icc, {2}, 3);
  EXPECT_FALSE(gather_icc_profile(mixed).has_value());
  // A chunk numbered 0 or above its count is skipped.
  auto complete = testing_image::with_icc_chunks(jpeg, icc, {1}, 1);
  // Length 0x0010 covers the 2 length bytes and the 14-byte header, so the payload is empty. It is
  // numbered 0 of 1 and placed first; if it were counted, there would be two chunks where one is
  // announced.
  std::vector<uint8_t> bogus = {0xFF, 0xE2, 0x00, 0x10, 'I', 'C', 'C', '_', 'P', 'R', 'O', 'F', 'I', 'L', 'E', 0, 0, 1};
  complete.insert(complete.begin() + 2, bogus.begin(), bogus.end());
  auto one = gather_icc_profile(complete);
  ASSERT_TRUE(one.has_value());
  EXPECT_EQ(*one, icc);
}

TEST(JpegColor, ProfileAfterStartOfScanIsNotSeen) {
  const auto icc = adobe_like();
  auto jpeg = make_jpeg(swatch(), 100);
  auto with = testing_image::with_icc_chunks(jpeg, icc, {1}, 1);
  // Move the APP2 segment behind the SOS marker.
  const size_t seg_len = with.size() - jpeg.size();
  std::vector<uint8_t> seg(with.begin() + 2, with.begin() + 2 + std::ptrdiff_t(seg_len));
  size_t sos = 2;
  while (!(jpeg[sos] == 0xFF && jpeg[sos + 1] == 0xDA)) ++sos;
  // Keeps everything up to and including the two SOS marker bytes, then appends the ICC segment,
  // which is well formed and would be found if the search went on.
  std::vector<uint8_t> late(jpeg.begin(), jpeg.begin() + std::ptrdiff_t(sos) + 2);
  late.insert(late.end(), seg.begin(), seg.end());
  EXPECT_FALSE(gather_icc_profile(late).has_value());
}

TEST(JpegColor, AdobeRgbFromExifSaturatesColoursAndKeepsGreys) {
  Exiv2::ExifData exif;
  exif["Exif.Photo.ColorSpace"] = uint16_t(65535);
  const auto jpeg = testing_image::with_exif(make_jpeg(swatch(), 100), exif);
  // Asserted on its own so that a tag that cannot be read is not mistaken for a conversion
  // failure.
  ASSERT_EQ(read_exif_color_space(jpeg), std::optional<uint16_t>(65535));
  auto out = convert_jpeg_to_srgb(swatch(), jpeg);
  ASSERT_TRUE(out.ok()) << out.message();
  const auto& d = out->data;
  // Equal channels must stay equal, up to one level of rounding.
  EXPECT_LE(std::abs(int(d[0]) - int(d[1])), 1);
  EXPECT_LE(std::abs(int(d[1]) - int(d[2])), 1);
  EXPECT_GT(int(d[3]) - int(d[5]), 200 - 40);  // red minus blue grows
}

TEST(JpegColor, OtherColorSpaceValuesLeavePixelsAndLogOnce) {
  Exiv2::ExifData exif;
  exif["Exif.Photo.ColorSpace"] = uint16_t(2);
  const auto jpeg = testing_image::with_exif(make_jpeg(swatch(), 100), exif);
  // Has to exist before the conversion runs, or the line it logs would be missed.
  log::testing::ScopedCapture capture;
  auto out = convert_jpeg_to_srgb(swatch(), jpeg);
  ASSERT_TRUE(out.ok());
  EXPECT_EQ(out->data, swatch().data);
  EXPECT_EQ(capture.count("未知 EXIF ColorSpace=2，跳过 ICC 转换"), 1u);
  // No EXIF at all: unchanged, no Little CMS.
  auto plain = convert_jpeg_to_srgb(swatch(), make_jpeg(swatch(), 100));
  ASSERT_TRUE(plain.ok());
  EXPECT_EQ(plain->data, swatch().data);
}

TEST(JpegColor, EmbeddedProfileWinsAndADamagedOneDecodesUnmanaged) {
  const auto srgb = profile_bytes(cmsCreate_sRGBProfile());
  // The EXIF tag alone would select Adobe RGB and shift the saturated colours. That the pixels
  // stay within 2 levels shows that the embedded sRGB profile was followed instead.
  Exiv2::ExifData exif;
  exif["Exif.Photo.ColorSpace"] = uint16_t(65535);
  const auto tagged = testing_image::with_exif(make_jpeg(swatch(), 100), exif);
  auto with_srgb = testing_image::with_icc_chunks(tagged, srgb, {1}, 1);
  auto out = convert_jpeg_to_srgb(swatch(), with_srgb);
  ASSERT_TRUE(out.ok());
  for (size_t i = 0; i < out->data.size(); ++i) EXPECT_LE(std::abs(int(out->data[i]) - int(swatch().data[i])), 2);

  // The chunk around these bytes is valid, so gathering succeeds and the failure comes only when
  // the profile is parsed. The 200 reappears in the expected warning.
  std::vector<uint8_t> damaged(200, 0x5A);
  const std::string dir = testing_image::temp_dir("color");
  testing_image::write_file(dir + "/damaged.jpg",
                            testing_image::with_icc_chunks(make_jpeg(swatch(), 100), damaged, {1}, 1));
  log::testing::ScopedCapture capture;
  auto decoded = image_utils::open_image(dir + "/damaged.jpg");
  ASSERT_TRUE(decoded.ok()) << decoded.message();
  // The reference is the same JPEG without a profile; identical bytes show that the damaged
  // profile left the pixels alone. It is decoded under the same capture, so the count of one also
  // shows that it raised no such warning.
  auto unmanaged = image_utils::decode_jpeg_bytes_srgb(make_jpeg(swatch(), 100));
  ASSERT_TRUE(unmanaged.ok());
  EXPECT_EQ(to_rgb8(*decoded).data, unmanaged->data);
  EXPECT_EQ(capture.count(log::Level::Warn, "JPEG 的 ICC 配置文件无法解析（200 字节），按未做色彩管理解码"), 1u);
}

}  // namespace
}  // namespace zv::jpeg_color
