// Embedded profiles to sRGB: sRGB under any name is left alone, other RGB
// profiles give what one plain Little CMS call gives within one 8-bit step
// (whichever path converts them, split in rows on the pool), and what
// Little CMS refuses leaves the photo as it is. The same through the PNG, TIFF and JPEG decoders.
#include "common/image/icc_to_srgb.hpp"

#include <gtest/gtest.h>
#include <lcms2.h>
#include <tiffio.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "common/image/icc_test_profiles.hpp"
#include "common/image/image_decode.hpp"
#include "common/image/image_test_fixtures.hpp"
#include "common/log/log_capture.hpp"

namespace zv::icc_color {
namespace {

using testing_image::pattern;

::testing::AssertionResult within_one_step(const std::vector<uint8_t>& ours, const std::vector<uint8_t>& expected) {
  // The loop below indexes expected by the length of ours, so lengths must agree before any sample
  // is read.
  if (ours.size() != expected.size()) return ::testing::AssertionFailure() << "sizes differ";
  for (size_t i = 0; i < ours.size(); ++i) {
    // Both samples go to int so the difference can be negative: 128 against 129 passes in either
    // order, 128 against 130 fails.
    if (std::abs(int(ours[i]) - int(expected[i])) > 1)
      return ::testing::AssertionFailure() << "sample " << i << ": " << int(ours[i]) << " against " << int(expected[i]);
  }
  return ::testing::AssertionSuccess();
}

// Wide enough that the pool cuts it into several tasks.
constexpr uint32_t kW = 1024, kH = 300;

TEST(IccToSrgb, SrgbUnderAnyNameIsSkippedOthersMatchOnePlainTransform) {
  struct Case {
    const char* name;
    std::vector<uint8_t> icc;
    IccOutcome outcome;
  };
  // The rows reach all four outcomes. The damaged one is 300 equal bytes with no ICC header
  // signature, so Little CMS cannot open it.
  const Case cases[] = {
      {"built-in sRGB", testing_icc::profile_bytes(cmsCreate_sRGBProfile()), IccOutcome::AlreadySrgb},
      {"sRGB by its parts", testing_icc::srgb_by_parts(), IccOutcome::AlreadySrgb},
      {"Display P3", testing_icc::display_p3(), IccOutcome::Converted},
      {"Adobe RGB-like", testing_icc::adobe_like(), IccOutcome::Converted},
      {"grey", testing_icc::grey_gamma22(), IccOutcome::NotRgb},
      {"damaged", std::vector<uint8_t>(300, 0x5A), IccOutcome::Refused},
  };
  const Rgb8Image source = pattern(kW, kH);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    log::testing::ScopedCapture capture;
    // Conversion works in place, so each case starts from its own copy and source stays as the
    // yardstick.
    Rgb8Image image = source;
    EXPECT_EQ(convert_to_srgb(c.icc, image.data.data(), kW, kH, size_t(kW) * 3, PackedPixels::Rgb8, "PNG"),
              c.outcome);
    if (c.outcome == IccOutcome::Converted) {
      EXPECT_TRUE(within_one_step(image.data, testing_icc::reference_to_srgb(c.icc, source.data)));
      // Rules out a Converted result whose pixels were never touched, which the one-step tolerance
      // alone could let through where a profile lies near sRGB.
      EXPECT_NE(image.data, source.data);
    } else {
      EXPECT_EQ(image.data, source.data);
    }
    // The capture belongs to this case alone, so the count is exact: one warning for the refused
    // profile and none for the rest, the grey one included.
    EXPECT_EQ(capture.count(log::Level::Warn, "PNG 的 ICC 配置文件无法解析"), c.outcome == IccOutcome::Refused ? 1u : 0u);
  }
}

TEST(IccToSrgb, AlphaIsKeptAndColoursConvertAsWithoutIt) {
  const auto p3 = testing_icc::display_p3();
  const Rgb8Image rgb = pattern(kW, 4);
  std::vector<uint8_t> rgba(size_t(kW) * 4 * 4);
  for (size_t i = 0; i < size_t(kW) * 4; ++i) {
    std::copy_n(&rgb.data[i * 3], 3, &rgba[i * 4]);
    // Alpha changes from pixel to pixel and wraps at 256, as pixel 37 gives 259 and stores 3. A
    // value moved to a neighbour or overwritten with a constant would show up below.
    rgba[i * 4 + 3] = uint8_t(i * 7);
  }
  ASSERT_EQ(convert_to_srgb(p3, rgba.data(), kW, 4, size_t(kW) * 4, PackedPixels::Rgba8, "PNG"), IccOutcome::Converted);
  // Alpha is kept, and the colours are what the same pixels without it give.
  Rgb8Image without = rgb;
  // The alpha-free run is checked against Little CMS, then serves as the exact reference for the
  // RGBA colours. The two layouts must agree byte for byte, without the one-step allowance.
  ASSERT_EQ(convert_to_srgb(p3, without.data.data(), kW, 4, size_t(kW) * 3, PackedPixels::Rgb8, "PNG"),
            IccOutcome::Converted);
  EXPECT_TRUE(within_one_step(without.data, testing_icc::reference_to_srgb(p3, rgb.data)));
  for (size_t i = 0; i < size_t(kW) * 4; ++i) {
    ASSERT_EQ(rgba[i * 4 + 3], uint8_t(i * 7)) << i;
    ASSERT_TRUE(std::equal(&rgba[i * 4], &rgba[i * 4] + 3, &without.data[i * 3])) << i;
  }
}

// Returns void because ASSERT_NE leaves the function with a bare return.
void write_tiff(const std::string& path, const Rgb8Image& image, const std::vector<uint8_t>& icc) {
  TIFF* tif = TIFFOpen(path.c_str(), "w");
  ASSERT_NE(tif, nullptr);
  TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, image.width);
  TIFFSetField(tif, TIFFTAG_IMAGELENGTH, image.height);
  TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 3);
  TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 8);
  TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
  TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
  // libtiff takes this tag as a count followed by a pointer through variable arguments, where
  // nothing converts types, so the count is cast to the 32-bit type it reads.
  TIFFSetField(tif, TIFFTAG_ICCPROFILE, uint32_t(icc.size()), icc.data());
  for (uint32_t y = 0; y < image.height; ++y) {
    // TIFFWriteScanline takes a non-const buffer, hence the cast. The tags above have to be set
    // before the first row is written.
    TIFFWriteScanline(tif, const_cast<uint8_t*>(image.data.data() + size_t(y) * image.width * 3), y, 0);
  }
  TIFFClose(tif);
}

TEST(IccToSrgb, PngTiffAndJpegPhotosOpenInSrgb) {
  const auto p3 = testing_icc::display_p3();
  const std::string dir = testing_image::temp_dir("icc_decoders");
  const Rgb8Image image = pattern(kW, 64);
  // PNG and this TIFF store samples without loss, so one reference computed from the pixels before
  // encoding holds for both files.
  const auto expected = testing_icc::reference_to_srgb(p3, image.data);

  testing_image::write_file(dir + "/p3.png", testing_image::make_png(kW, 64, false, 8, image.data, &p3));
  write_tiff(dir + "/p3.tif", image, p3);
  for (const char* name : {"p3.png", "p3.tif"}) {
    SCOPED_TRACE(name);
    auto opened = image_utils::open_image(dir + "/" + name);
    ASSERT_TRUE(opened.ok()) << opened.message();
    EXPECT_TRUE(within_one_step(to_rgb8(*opened).data, expected));
  }

  // A JPEG's pixels are its own decode's, so the reference starts there.
  const auto plain = testing_image::make_jpeg(image, 95);
  // Both JPEG files are built from the same encoded bytes, so JPEG loss is equal in them and only
  // the profile's effect is left to compare.
  testing_image::write_file(dir + "/plain.jpg", plain);
  testing_image::write_file(dir + "/p3.jpg", testing_image::with_icc_chunks(plain, p3, {1}, 1));
  auto decoded = image_utils::open_image(dir + "/plain.jpg");
  auto converted = image_utils::open_image(dir + "/p3.jpg");
  ASSERT_TRUE(decoded.ok() && converted.ok());
  EXPECT_TRUE(within_one_step(to_rgb8(*converted).data, testing_icc::reference_to_srgb(p3, to_rgb8(*decoded).data)));
}

}  // namespace
}  // namespace zv::icc_color
