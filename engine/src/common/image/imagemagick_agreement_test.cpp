// Cross-checks against ImageMagick on the same files: upright size and
// pixels of every EXIF orientation, and colours converted from an embedded
// profile. Skipped where ImageMagick is not installed.
#include <gtest/gtest.h>
#include <lcms2.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "common/image/file_bytes.hpp"
#include "common/image/image_decode.hpp"
#include "common/image/image_test_fixtures.hpp"

namespace zv::image_utils {
namespace {

// Used both to run the tool and, in SetUp, to decide whether the tests run at all.
constexpr const char* kConvert = "/usr/bin/convert";

// ImageMagick's decode as raw RGB bytes, with its width and height.
std::optional<Rgb8Image> magick_rgb(const std::string& path, const std::string& options) {
  const std::string out = path + ".magick.rgb";
  const std::string size_file = path + ".magick.size";
  // Raw RGB output has no header, so a second convert with the same options prints the size, which
  // is then the size after any rotation. The identify in between only gates the chain, its output
  // being thrown away.
  const std::string cmd = std::string(kConvert) + " '" + path + "' " + options + " -depth 8 rgb:'" + out +
                          "' && /usr/bin/identify -format '%w %h' '" + path + "' >/dev/null && " + kConvert +
                          " '" + path + "' " + options + " -format '%w %h' info: > '" + size_file + "'";
  // The commands are joined by &&, so a failure in any of them gives a non-zero status and no
  // image.
  if (std::system(cmd.c_str()) != 0) return std::nullopt;
  auto size = read_file_bytes(size_file);
  auto pixels = read_file_bytes(out);
  if (!size || !pixels) return std::nullopt;
  unsigned w = 0, h = 0;
  if (std::sscanf(std::string(size->begin(), size->end()).c_str(), "%u %u", &w, &h) != 2) return std::nullopt;
  return Rgb8Image{w, h, std::move(*pixels)};
}

// Walks the bytes of a, so b must hold at least as many and a must not be empty. {10, 20, 30}
// against {12, 20, 29} gives 3 / 3 = 1.0.
double mean_abs_diff(const Rgb8Image& a, const Rgb8Image& b) {
  double sum = 0;
  for (size_t i = 0; i < a.data.size(); ++i) sum += std::abs(int(a.data[i]) - int(b.data[i]));
  return sum / double(a.data.size());
}

class ImageMagickAgreement : public ::testing::Test {
 protected:
  void SetUp() override {
    // A skip raised in SetUp keeps the test body from running.
    if (!std::filesystem::exists(kConvert)) GTEST_SKIP() << "ImageMagick is not installed";
  }
};

TEST_F(ImageMagickAgreement, OrientationAndSize) {
  const std::string dir = testing_image::temp_dir("magick");
  // Width and height differ on purpose: orientations 5 to 8 must come out as 40 x 60, which a
  // square image could not show.
  const auto jpeg = testing_image::make_jpeg(testing_image::pattern(60, 40), 95);
  for (int o = 1; o <= 8; ++o) {
    SCOPED_TRACE(o);
    const std::string path = dir + "/o" + std::to_string(o) + ".jpg";
    testing_image::write_file(path, testing_image::with_orientation(jpeg, uint16_t(o)));
    auto theirs = magick_rgb(path, "-auto-orient");
    ASSERT_TRUE(theirs.has_value());
    auto ours = open_image(path);
    ASSERT_TRUE(ours.ok()) << ours.message();
    auto dims = image_dimensions(path);
    ASSERT_TRUE(dims.ok());
    // image_dimensions has to report the upright size too, not the stored one.
    EXPECT_EQ(dims->first, theirs->width);
    EXPECT_EQ(dims->second, theirs->height);
    // Equal sizes are asserted before the comparison because mean_abs_diff indexes both buffers
    // alike.
    ASSERT_EQ(ours->width, theirs->width);
    ASSERT_EQ(ours->height, theirs->height);
    // Leaves room for rounding between decoders only. A missed left-right flip alone would change
    // red by 190 on every pixel, a mean of at least 63.
    EXPECT_LT(mean_abs_diff(to_rgb8(*ours), *theirs), 1.5);
  }
}

TEST_F(ImageMagickAgreement, EmbeddedProfileConvertsToTheSameColours) {
  const std::string dir = testing_image::temp_dir("magick_icc");
  // The same white point, primaries and gamma that build_adobe_rgb uses, but here they reach the
  // decoder as an embedded profile.
  const cmsCIExyY white{0.3127, 0.329, 1.0};
  const cmsCIExyYTRIPLE primaries{{0.64, 0.33, 1.0}, {0.21, 0.71, 1.0}, {0.15, 0.06, 1.0}};
  cmsToneCurve* g = cmsBuildGamma(nullptr, 2.2);
  // One curve serves all three channels, so it is freed once.
  cmsToneCurve* curves[3] = {g, g, g};
  cmsHPROFILE adobe = cmsCreateRGBProfile(&white, &primaries, curves);
  cmsFreeToneCurve(g);
  cmsUInt32Number size = 0;
  // Called with a null buffer, Little CMS only reports the size needed; the second call fills the
  // buffer.
  cmsSaveProfileToMem(adobe, nullptr, &size);
  std::vector<uint8_t> icc(size);
  cmsSaveProfileToMem(adobe, icc.data(), &size);
  cmsCloseProfile(adobe);
  cmsHPROFILE srgb = cmsCreate_sRGBProfile();
  cmsSaveProfileToMem(srgb, nullptr, &size);
  std::vector<uint8_t> srgb_bytes(size);
  cmsSaveProfileToMem(srgb, srgb_bytes.data(), &size);
  cmsCloseProfile(srgb);
  // convert takes the target profile by file name, so it is written to disk first.
  testing_image::write_file(dir + "/srgb.icc", srgb_bytes);

  const auto jpeg = testing_image::make_jpeg(testing_image::pattern(48, 32), 98);
  testing_image::write_file(dir + "/adobe.jpg", testing_image::with_icc_chunks(jpeg, icc, {1}, 1));
  auto theirs = magick_rgb(dir + "/adobe.jpg", "-intent Perceptual -profile '" + dir + "/srgb.icc'");
  ASSERT_TRUE(theirs.has_value());
  auto ours = open_image(dir + "/adobe.jpg");
  ASSERT_TRUE(ours.ok()) << ours.message();
  ASSERT_EQ(ours->width, theirs->width);
  const Rgb8Image mine = to_rgb8(*ours);
  EXPECT_LT(mean_abs_diff(mine, *theirs), 1.5);
  // And the conversion did something: the raw decode differs.
  auto raw = magick_rgb(dir + "/adobe.jpg", "");
  ASSERT_TRUE(raw.has_value());
  // Shows that the profile moves these colours by a measurable amount, without which the agreement
  // above would prove little.
  EXPECT_GT(mean_abs_diff(mine, *raw), 2.0);
}

}  // namespace
}  // namespace zv::image_utils
