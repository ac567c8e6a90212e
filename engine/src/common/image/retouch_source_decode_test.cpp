// The retouch decode shared by the preview and the export: size limit
// without zero sides, orientation, colour management and the decode cap.
#include "common/image/retouch_source_decode.hpp"

#include <gtest/gtest.h>
#include <lcms2.h>
#include <zlib.h>

#include <cstdlib>

#include "common/image/image_decode.hpp"
#include "common/image/image_test_fixtures.hpp"

namespace zv::image_utils {
namespace {

namespace ti = testing_image;

TEST(RetouchSourceDecode, LongSideScalingTruncatesButNeverReachesZero) {
  struct Case {
    uint32_t w, h, max, ew, eh;
  } cases[] = {
      {6000, 4000, 2000, 2000, 1333},  // 1333.33 truncated
      {4000, 6000, 2000, 1333, 2000},
      {100000, 3, 1000, 1000, 1},      // 0.03 would be 0
      {3, 100000, 1000, 1, 1000},
      {800, 600, 2000, 800, 600},      // never enlarged
      {800, 600, 0, 800, 600},         // 0: no limit
      {2000, 1000, 2000, 2000, 1000},  // exactly at the limit
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.w << "x" << c.h << " within " << c.max);
    const auto [w, h] = scale_to_long_side(c.w, c.h, c.max);
    EXPECT_EQ(w, c.ew);
    EXPECT_EQ(h, c.eh);
  }
}

TEST(RetouchSourceDecode, TurnsByExifBeforeTheLimitAndKeepsBothCopiesAligned) {
  const std::string path = ti::temp_dir("retouch_source") + "/turned.jpg";
  ti::write_file(path, ti::with_orientation(ti::make_jpeg(ti::pattern(600, 400)), 6));
  auto src = decode_retouch_source(path, 200);
  ASSERT_TRUE(src.ok()) << src.message();
  EXPECT_EQ(src->decoded_width, 400u);
  EXPECT_EQ(src->decoded_height, 600u);
  EXPECT_TRUE(src->reduced);
  EXPECT_EQ(src->rgb8.width, 133u);
  EXPECT_EQ(src->rgb8.height, 200u);
  EXPECT_EQ(src->working.width, 133u);
  EXPECT_EQ(src->working.data.size(), size_t(133) * 200 * 3);
  // The working image is the 8-bit copy taken into the working space.
  const Rgb8Image back = working_rgb::to_srgb8(src->working);
  EXPECT_EQ(back.data, src->rgb8.data);
}

// A wide-gamut JPEG must look the same in the preview and the export: both
// decode through here, with the embedded profile applied.
TEST(RetouchSourceDecode, AppliesTheEmbeddedColourProfileAsOpenImageDoes) {
  const cmsCIExyY white{0.3127, 0.329, 1.0};
  const cmsCIExyYTRIPLE wide{{0.68, 0.32, 1.0}, {0.265, 0.69, 1.0}, {0.15, 0.06, 1.0}};
  cmsToneCurve* g = cmsBuildGamma(nullptr, 2.2);
  cmsToneCurve* curves[3] = {g, g, g};
  cmsHPROFILE profile = cmsCreateRGBProfile(&white, &wide, curves);
  cmsUInt32Number size = 0;
  cmsSaveProfileToMem(profile, nullptr, &size);
  std::vector<uint8_t> icc(size);
  cmsSaveProfileToMem(profile, icc.data(), &size);
  cmsCloseProfile(profile);
  cmsFreeToneCurve(g);

  const Rgb8Image plain = ti::pattern(64, 48);
  const std::string path = ti::temp_dir("retouch_source") + "/wide.jpg";
  ti::write_file(path, ti::with_icc_chunks(ti::make_jpeg(plain, 100), icc, {1}, 1));
  auto src = decode_retouch_source(path, 0);
  ASSERT_TRUE(src.ok()) << src.message();
  auto managed = open_image(path);
  ASSERT_TRUE(managed.ok());
  EXPECT_EQ(src->rgb8.data, to_rgb8(*managed).data);
  // The profile moved the colours: a saturated red gets redder in sRGB terms.
  int moved = 0;
  for (size_t i = 0; i < plain.data.size(); ++i) moved += std::abs(int(src->rgb8.data[i]) - int(plain.data[i])) > 6;
  EXPECT_GT(moved, 100);
}

void put_u32(std::vector<uint8_t>& out, uint32_t v) {
  for (int s = 24; s >= 0; s -= 8) out.push_back(uint8_t(v >> s));
}

void put_chunk(std::vector<uint8_t>& out, const char* type, const std::vector<uint8_t>& body) {
  put_u32(out, uint32_t(body.size()));
  std::vector<uint8_t> crc_input(type, type + 4);
  crc_input.insert(crc_input.end(), body.begin(), body.end());
  out.insert(out.end(), crc_input.begin(), crc_input.end());
  put_u32(out, uint32_t(crc32(0, crc_input.data(), uInt(crc_input.size()))));
}

TEST(RetouchSourceDecode, RefusesAPhotoAboveTheDecodeCapBeforeDecodingIt) {
  // A valid PNG header announcing 20000 × 10000 (600 MB of RGB) and no
  // pixels worth decoding: refused from the header alone.
  std::vector<uint8_t> png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  std::vector<uint8_t> ihdr;
  put_u32(ihdr, 20000);
  put_u32(ihdr, 10000);
  ihdr.insert(ihdr.end(), {8, 2, 0, 0, 0});
  put_chunk(png, "IHDR", ihdr);
  put_chunk(png, "IEND", {});
  const std::string path = ti::temp_dir("retouch_source") + "/huge.png";
  ti::write_file(path, png);
  auto src = decode_retouch_source(path, 2000);
  ASSERT_FALSE(src.ok());
  EXPECT_EQ(src.message(), "无法加载图像 " + path + ": 解码需要 600000000 字节，超过上限 536870912 字节");
}

TEST(RetouchSourceDecode, MissingFileGivesTheReadError) {
  auto src = decode_retouch_source(ti::temp_dir("retouch_source") + "/absent.jpg", 0);
  ASSERT_FALSE(src.ok());
  EXPECT_NE(src.message().find("absent.jpg"), std::string::npos) << src.message();
}

// A small preview of a large JPEG decodes at the reduced DCT scale: the same
// sizes, orientation and flags as the full decode, pixels within a few
// levels of it; a preview half the photo's side or a PNG takes the full
// decode, to the byte.
TEST(RetouchSourceDecode, ASmallPreviewOfALargeJpegMatchesTheFullDecodeClosely) {
  const std::string dir = ti::temp_dir("retouch_preview_source");
  const Rgb8Image smooth = [] {
    Rgb8Image img{3000, 2000, std::vector<uint8_t>(size_t(3000) * 2000 * 3)};
    for (uint32_t y = 0; y < img.height; ++y)
      for (uint32_t x = 0; x < img.width; ++x) {
        uint8_t* px = &img.data[(size_t(y) * img.width + x) * 3];
        px[0] = uint8_t(x * 255 / img.width);
        px[1] = uint8_t(y * 255 / img.height);
        px[2] = uint8_t(((x / 150 + y / 150) % 2) ? 200 : 60);
      }
    return img;
  }();
  ti::write_file(dir + "/turned.jpg", ti::with_orientation(ti::make_jpeg(smooth, 92), 6));
  ti::write_file(dir + "/plain.jpg", ti::make_jpeg(smooth, 92));
  struct Case {
    const char* file;
    uint32_t max_side;
  } cases[] = {{"turned.jpg", 720}, {"plain.jpg", 500}, {"plain.jpg", 1500}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.file) + " within " + std::to_string(c.max_side));
    auto quick = decode_retouch_preview_source(dir + "/" + c.file, c.max_side);
    auto full = decode_retouch_source(dir + "/" + c.file, c.max_side);
    ASSERT_TRUE(quick.ok()) << quick.message();
    ASSERT_TRUE(full.ok()) << full.message();
    EXPECT_EQ(quick->decoded_width, full->decoded_width);
    EXPECT_EQ(quick->decoded_height, full->decoded_height);
    EXPECT_EQ(quick->reduced, full->reduced);
    ASSERT_EQ(quick->rgb8.width, full->rgb8.width);
    ASSERT_EQ(quick->rgb8.height, full->rgb8.height);
    EXPECT_EQ(quick->working.width, quick->rgb8.width);
    double sum = 0;
    for (size_t i = 0; i < quick->rgb8.data.size(); ++i) sum += std::abs(int(quick->rgb8.data[i]) - int(full->rgb8.data[i]));
    const double mean = sum / double(quick->rgb8.data.size());
    EXPECT_LT(mean, 2.0);
    if (c.max_side == 1500) {
      EXPECT_EQ(mean, 0.0);  // half the side: the full decode
    }
  }
  EXPECT_EQ(decode_retouch_preview_source(dir + "/turned.jpg", 720)->decoded_width, 2000u);
}

}  // namespace
}  // namespace zv::image_utils
