// The resolution written into exported ID photos, read back by the codec
// libraries the engine decodes with.
#include "portrait_matting/print_resolution.hpp"

#include <exiv2/exiv2.hpp>
#include <gtest/gtest.h>

#include <cstring>

#include "common/image/jpeg_encode.hpp"
#include "common/image/png_decode.hpp"
#include "common/image/png_encode.hpp"

namespace zv::portrait_matting {
namespace {

// One flat colour is enough, as these tests look at headers and not at picture content.
Rgb8Image grey(uint32_t w, uint32_t h) { return {w, h, std::vector<uint8_t>(size_t(w) * h * 3, 128)}; }

TEST(PrintResolution, PixelsOverMillimetresRoundedAndBounded) {
  // The crop of 2000 px over 26 mm is 1953.8 and 2462 px over 32 mm is 1954.2, so both round to
  // 1954. One pixel over a metre is 0.03, which rounds to 0 and is lifted to 1.
  const struct {
    const char* name;
    uint32_t w, h;
    PrintSize size;
    std::optional<PrintDpi> dpi;
  } cases[] = {
      {"ID card at its own pixels", 358, 441, {26.f, 32.f}, PrintDpi{350, 350}},
      {"a source crop", 2000, 2462, {26.f, 32.f}, PrintDpi{1954, 1954}},
      {"axes apart", 300, 600, {25.4f, 25.4f}, PrintDpi{300, 600}},
      {"at least one", 1, 1, {1000.f, 1000.f}, PrintDpi{1, 1}},
      {"at most 65535", 60000, 60000, {1.f, 1.f}, PrintDpi{65535, 65535}},
      {"no height", 358, 441, {26.f, std::nullopt}, std::nullopt},
      {"zero length", 358, 441, {0.f, 32.f}, std::nullopt},
      {"negative length", 358, 441, {26.f, -1.f}, std::nullopt},
      {"not a number", 358, 441, {26.f, std::numeric_limits<float>::quiet_NaN()}, std::nullopt},
      {"empty picture", 0, 441, {26.f, 32.f}, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(print_dpi(c.w, c.h, c.size), c.dpi);
  }
}

TEST(PrintResolution, AJpegCarriesItInJfifAndExif) {
  auto plain = image_utils::encode_jpeg(grey(40, 30), 90, 0);
  ASSERT_TRUE(plain.ok());
  // The two axes differ by one so that a swap of x and y would show.
  auto stamped = stamp_jpeg_dpi(*plain, PrintDpi{350, 351});
  ASSERT_TRUE(stamped.ok()) << stamped.message();
  const std::vector<uint8_t>& b = *stamped;
  // The name follows two bytes that open the file, two of marker and two of length. Its five bytes
  // and two of version put the unit at 13 and the densities at 14 and 16.
  ASSERT_EQ(std::memcmp(&b[6], "JFIF", 4), 0);
  EXPECT_EQ(b[13], 1);  // dots per inch
  EXPECT_EQ(b[14] << 8 | b[15], 350);
  EXPECT_EQ(b[16] << 8 | b[17], 351);
  // A separate reader parses the stamped bytes, so a wrong segment length or position would show
  // up here and not only a wrong value.
  auto image = Exiv2::ImageFactory::open(b.data(), b.size());
  image->readMetadata();
  const Exiv2::ExifData& exif = image->exifData();
  // An assertion, because the next line dereferences the iterator.
  ASSERT_NE(exif.findKey(Exiv2::ExifKey("Exif.Image.XResolution")), exif.end());
  EXPECT_EQ(exif.findKey(Exiv2::ExifKey("Exif.Image.XResolution"))->toRational(), Exiv2::Rational(350, 1));
  EXPECT_EQ(exif.findKey(Exiv2::ExifKey("Exif.Image.YResolution"))->toRational(), Exiv2::Rational(351, 1));
  EXPECT_EQ(exif.findKey(Exiv2::ExifKey("Exif.Image.ResolutionUnit"))->toLong(), 2);
  // The pixels are those of the plain encoding.
  EXPECT_EQ(std::vector<uint8_t>(b.end() - 64, b.end()), std::vector<uint8_t>(plain->end() - 64, plain->end()));

  // Four bytes that are no JPEG are turned away by the density patch, before any EXIF is built.
  EXPECT_EQ(stamp_jpeg_dpi({1, 2, 3, 4}, PrintDpi{300, 300}).message(), "无效的 JPEG 数据");
}

TEST(PrintResolution, APngCarriesItInPhysAndStillDecodes) {
  auto plain = image_utils::encode_png_rgb8(grey(40, 30));
  ASSERT_TRUE(plain.ok());
  auto stamped = stamp_png_dpi(*plain, PrintDpi{300, 600});
  ASSERT_TRUE(stamped.ok()) << stamped.message();
  const std::vector<uint8_t>& b = *stamped;
  // IHDR ends at byte 33 and the new chunk's length takes four, so the type is at 37, the
  // densities are at 41 and 45 and the unit is at 49.
  ASSERT_EQ(std::memcmp(&b[37], "pHYs", 4), 0);
  // The PNG's big-endian numbers are put together by hand, independently of the writer's helper.
  const auto u32 = [&](size_t at) { return uint32_t(b[at]) << 24 | uint32_t(b[at + 1]) << 16 | b[at + 2] << 8 | b[at + 3]; };
  EXPECT_EQ(u32(41), 11811u);  // 300 per inch in pixels per metre
  EXPECT_EQ(u32(45), 23622u);
  EXPECT_EQ(b[49], 1);
  auto decoded = image_utils::decode_png_rgb8(b);  // the chunk's CRC is checked here
  ASSERT_TRUE(decoded.ok()) << decoded.message();
  EXPECT_EQ(decoded->width, 40u);

  std::vector<uint8_t> broken = *plain;
  // Byte 12 is the first letter of the IHDR type, so the signature still matches and only the
  // chunk name is wrong.
  broken[12] = 'X';
  EXPECT_EQ(stamp_png_dpi(broken, PrintDpi{300, 300}).message(), "无效的 PNG 数据");
  // Empty input has to be stopped by the size test, since there are no bytes to compare.
  EXPECT_EQ(stamp_png_dpi({}, PrintDpi{300, 300}).message(), "无效的 PNG 数据");
}

}  // namespace
}  // namespace zv::portrait_matting
