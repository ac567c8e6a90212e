#include "live_portrait/math/crop_preview.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <memory>

#include "common/image/image_decode.hpp"
#include "common/image/image_test_fixtures.hpp"

namespace zv::live_portrait {
namespace {

TEST(PreviewJpeg, LongerSideIsCappedAtSixHundredForty) {
  struct Case {
    uint32_t w, h, want_w, want_h;
  };
  const Case cases[] = {{1280, 720, 640, 360}, {641, 10, 640, 10}, {500, 300, 500, 300}, {10, 2000, 3, 640},
                        {4000, 1, 640, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.w << "x" << c.h);
    auto jpeg = encode_preview_jpeg(testing_image::pattern(c.w, c.h));
    ASSERT_TRUE(jpeg.ok()) << jpeg.message();
    auto back = image_utils::decode_jpeg_bytes_srgb(*jpeg);
    ASSERT_TRUE(back.ok());
    EXPECT_EQ(back->width, c.want_w);
    EXPECT_EQ(back->height, c.want_h);
  }
  EXPECT_FALSE(encode_preview_jpeg(Rgb8Image{}).ok());
}

// ImageMagick's reading of the file: chroma sampling and estimated quality.
std::string identify(const std::string& path) {
  const std::string cmd = "/usr/bin/identify -format '%[jpeg:sampling-factor] %Q' '" + path + "'";
  std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(cmd.c_str(), "r"), pclose);
  if (!pipe) return {};
  char buf[128] = {};
  const std::size_t n = std::fread(buf, 1, sizeof buf - 1, pipe.get());
  return std::string(buf, n);
}

TEST(PreviewJpeg, ReadsAsFourTwoZeroAtQualityNinetyTwo) {
  if (!std::filesystem::exists("/usr/bin/identify")) GTEST_SKIP() << "ImageMagick is not installed";
  auto jpeg = encode_preview_jpeg(testing_image::pattern(1280, 720));
  ASSERT_TRUE(jpeg.ok());
  const std::string path = testing_image::temp_dir("live_portrait_preview") + "/preview.jpg";
  testing_image::write_file(path, *jpeg);
  EXPECT_EQ(identify(path), "2x2,1x1,1x1 92");
}

TEST(CropAlignedFace, CutsThePasteRegionAndCropFactorsAreNormalised) {
  // 106 points on a 100-pixel circle around (400, 300) with the key points
  // of an upright face: the square's side is 200 × factor.
  std::vector<Point2f> pts(106);
  for (std::size_t i = 0; i < pts.size(); ++i) {
    const float t = float(i) * 0.0592f;
    pts[i] = {400 + 50 * std::cos(t), 300 + 50 * std::sin(t)};
  }
  for (std::size_t i : {33, 35, 39, 40}) pts[i] = {380, 290};
  for (std::size_t i : {87, 89, 93, 94}) pts[i] = {420, 290};
  for (std::size_t i : {52, 61}) pts[i] = {400, 330};
  const Rgb8Image photo = testing_image::pattern(1000, 800);
  auto nan = crop_aligned_face(photo, pts, NAN);
  auto dflt = crop_aligned_face(photo, pts, 2.3f);
  ASSERT_TRUE(nan.ok() && dflt.ok());
  EXPECT_EQ(*nan, *dflt);
  EXPECT_EQ(*crop_aligned_face(photo, pts, 1.0f), *crop_aligned_face(photo, pts, 1.5f));
  EXPECT_EQ(*crop_aligned_face(photo, pts, 3.5f), *crop_aligned_face(photo, pts, 2.8f));
  // Side about 100 × 1.5 = 150 plus a margin of 2 on each side.
  auto small = image_utils::decode_jpeg_bytes_srgb(*crop_aligned_face(photo, pts, 1.5f));
  ASSERT_TRUE(small.ok());
  EXPECT_NEAR(double(small->width), 154.0, 2.0);
  EXPECT_NEAR(double(small->height), double(small->width), 1.0);
}

}  // namespace
}  // namespace zv::live_portrait
