// The fill the set-up makes behind the inpainting model's id, through the
// preview operation the 穿帮修复 page calls, on a real photo with an object
// painted onto it.

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <filesystem>

#include "common/image/image_decode.hpp"
#include "common/image/image_test_fixtures.hpp"
#include "common/image/packed_rgba.hpp"
#include "common/image/png_encode.hpp"
#include "common/inference/model_loader.hpp"
#include "common/inference/testing/inference_fixtures.hpp"
#include "common/testing/process_tmp_dir.hpp"
#include "inpaint/service.hpp"

namespace zv::inpaint {
namespace {

namespace fs = std::filesystem;

const fs::path kMade = ZV_REAL_MODELS_DIR;
constexpr const char* kCoffee = "/usr/lib/python3/dist-packages/skimage/data/coffee.png";

using Mean = std::array<double, 3>;

// The mean colour of the pixels whose distance from (cx, cy) lies in [r0, r1).
Mean ring_mean(const Rgb8Image& img, float cx, float cy, float r0, float r1) {
  Mean sum{0, 0, 0};
  double n = 0;
  for (uint32_t y = 0; y < img.height; ++y)
    for (uint32_t x = 0; x < img.width; ++x) {
      const float d = std::hypot(float(x) - cx, float(y) - cy);
      // The ring is half open, so neighbouring rings share no pixel, and r0 = 0 takes in the
      // centre itself.
      if (d < r0 || d >= r1) continue;
      for (int c = 0; c < 3; ++c) sum[c] += img.data[(size_t(y) * img.width + x) * 3 + c];
      ++n;
    }
  // A ring with no pixel in the image is divided by 1 and reads as black instead of not a number.
  for (double& v : sum) v /= std::max(n, 1.0);
  return sum;
}

// Takes the largest difference in one channel, not an average, so a tint in a single channel still
// counts: {20, 200, 190} against {120, 90, 50} gives 140.
double farthest_channel(const Mean& a, const Mean& b) {
  double d = 0;
  for (int c = 0; c < 3; ++c) d = std::max(d, std::fabs(a[c] - b[c]));
  return d;
}

TEST(RealPhotoFill, APaintedObjectLeavesNoTraceAtTheMasksCentre) {
  if (!fs::exists(kMade / "lama_fourier_fp32.onnx"))
    GTEST_SKIP() << "the set-up made no fill model (offline?): run scripts/deps.sh";
  if (!fs::exists(kCoffee)) GTEST_SKIP() << "coffee photo missing: install python3-skimage";
  inference_testing::reset_registry();
  ASSERT_TRUE(api::load_model("lama_inpaint", (kMade / "lama_fourier_fp32.onnx").string(), "").ok());
  auto decoded = image_utils::open_image(kCoffee);
  ASSERT_TRUE(decoded.ok());
  Rgb8Image photo = to_rgb8(*decoded);
  // A teal disc on the wooden table right of the saucer (600 x 400 photo).
  constexpr float kX = 540, kY = 250, kDisc = 22;
  for (uint32_t y = 0; y < photo.height; ++y)
    for (uint32_t x = 0; x < photo.width; ++x)
      if (std::hypot(float(x) - kX, float(y) - kY) < kDisc) {
        uint8_t* p = &photo.data[(size_t(y) * photo.width + x) * 3];
        p[0] = 20, p[1] = 200, p[2] = 190;
      }
  const std::string path = testing_tmp::process_tmp_dir("real_fill") + "/coffee_with_disc.png";
  testing_image::write_file(path, *image_utils::encode_png_rgb8(photo));

  bridge::InpaintStroke stroke;
  // Points are a flat list of x, y pairs. The two ends lie 2 pixels either side of the disc's
  // centre, so at radius 30 the stroke covers the 22-pixel disc with room to spare.
  stroke.points = {kX - 2, kY, kX + 2, kY};
  stroke.brushRadius = kDisc + 8;
  auto packed = inpaint_preview(path, {stroke});
  // The registry is emptied before the result is asserted on: a failed ASSERT leaves the test at
  // once and would skip a later reset.
  inference_testing::reset_registry();
  ASSERT_TRUE(packed.ok()) << packed.message();
  auto filled = image_utils::unpack_rgba(*packed);
  ASSERT_TRUE(filled.ok()) << filled.message();
  // The rings below use the photo's coordinates on both images, so their means compare only if the
  // preview kept the photo's size.
  ASSERT_EQ(filled->width, photo.width);

  // This ring runs from 36 to 54 pixels out, clear of the teal that ends at 22.
  const Mean around = ring_mean(photo, kX, kY, kDisc + 14, kDisc + 32);
  const Mean painted = ring_mean(photo, kX, kY, 0, 6);
  // Without this contrast the check on the filled centre could pass with the disc still there.
  ASSERT_GT(farthest_channel(painted, around), 100) << "the disc does not stand out from the table";
  const Mean centre = ring_mean(*filled, kX, kY, 0, 6);
  EXPECT_LT(farthest_channel(centre, around), 20) << "the disc shows at the mask's centre: " << centre[0] << ","
                                                   << centre[1] << "," << centre[2] << " against the table's "
                                                   << around[0] << "," << around[1] << "," << around[2];
  // The stroke reaches at most 32 pixels from the centre, so a ring from 56 to 72 tests pixels
  // outside it. Past the photo's right edge the ring is cut off alike in both means.
  EXPECT_LT(farthest_channel(ring_mean(*filled, kX, kY, kDisc + 34, kDisc + 50),
                             ring_mean(photo, kX, kY, kDisc + 34, kDisc + 50)),
            1.0)
      << "pixels away from the stroke changed";
  std::printf("fill: the mask's centre %.1f from the surroundings' mean (the disc was %.1f)\n",
              farthest_channel(centre, around), farthest_channel(painted, around));
}

}  // namespace
}  // namespace zv::inpaint
