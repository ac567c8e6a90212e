// A camera RAW photo shot upright: sizes, thumbnails, region crops and the
// developed file all agree with the picture as displayed.

#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <filesystem>

#include "common/image/decoded_image.hpp"
#include "common/image/file_bytes.hpp"
#include "common/image/image_decode.hpp"
#include "common/image/image_test_fixtures.hpp"
#include "common/image/operations/crop_ops.hpp"
#include "common/image/operations/image_file_ops.hpp"
#include "common/image/operations/raw_ops.hpp"
#include "common/image/resample.hpp"
#include "common/image/turbojpeg_support.hpp"

namespace zv::image_ops {
namespace {

namespace fs = std::filesystem;
using Size = std::pair<uint32_t, uint32_t>;

// A real Canon CR2 shipped by Debian's rawtran-doc.
const char* kSample = "/usr/share/doc/rawtran/IMG_5952.CR2";

Rgb8Image decode(const std::vector<uint8_t>& jpeg) {
  auto rgb = image_utils::decode_jpeg_bytes_srgb(jpeg);
  return rgb ? std::move(*rgb) : Rgb8Image{};
}

// Mean absolute difference per channel (0..255) after bringing b to a's
// size. The two developments differ by about 4; a turned or misplaced
// picture by more than 20.
double mean_difference(const Rgb8Image& a, const Rgb8Image& b) {
  if (a.width == 0 || b.width == 0) return 255.0;
  const Rgb8Image c = image_utils::resize(b, a.width, a.height, image_utils::ResizeFilter::Triangle);
  double sum = 0;
  for (size_t i = 0; i < a.data.size(); ++i) sum += std::abs(int(a.data[i]) - int(c.data[i]));
  return sum / double(a.data.size());
}

class RawShotUpright : public ::testing::TestWithParam<int> {
 protected:
  void SetUp() override {
    if (!fs::exists(kSample)) GTEST_SKIP() << "rawtran-doc is not installed";
    if (std::system("exiftool -ver >/dev/null 2>&1") != 0) GTEST_SKIP() << "exiftool is not installed";
    dir = testing_image::temp_dir("raw_upright_" + std::to_string(GetParam()));
    raw = dir + "/shot.CR2";
    fs::copy_file(kSample, raw, fs::copy_options::overwrite_existing);
    const std::string set = "exiftool -q -overwrite_original -Orientation#=" + std::to_string(GetParam()) + " '" +
                            raw + "' >/dev/null 2>&1";
    ASSERT_EQ(std::system(set.c_str()), 0);
  }
  std::string dir, raw;
};

TEST_P(RawShotUpright, SizesThumbnailsCropsAndDevelopmentAgree) {
  auto sensor = get_image_dimensions(kSample);
  ASSERT_TRUE(sensor.ok()) << sensor.message();
  ASSERT_GT(sensor->first, sensor->second);  // the sample itself is landscape
  const Size upright{sensor->second, sensor->first};

  auto logical = get_image_dimensions(raw);
  ASSERT_TRUE(logical.ok()) << logical.message();
  EXPECT_EQ(*logical, upright);

  // The developed file is the reference picture: upright, plain JPEG.
  const std::string developed = dir + "/developed.jpg";
  auto dev = develop_camera_raw(raw, developed, 90);
  ASSERT_TRUE(dev.ok()) << dev.message();
  EXPECT_EQ(*dev, upright);
  EXPECT_EQ(*get_image_dimensions(developed), upright);

  auto thumb = generate_center_crop_thumbnail(raw, 16, 9, 400, 85);
  auto reference = generate_center_crop_thumbnail(developed, 16, 9, 400, 85);
  ASSERT_TRUE(thumb.ok()) << thumb.message();
  ASSERT_TRUE(reference.ok()) << reference.message();
  const Rgb8Image t = decode(*thumb);
  EXPECT_EQ(Size(t.width, t.height), Size(400, 225));
  EXPECT_LT(mean_difference(decode(*reference), t), 10.0);

  // Top left of the upright picture, on MCU bounds so both crops show it all.
  auto region = crop_image_region_to_jpeg(raw, 0, 0, 512, 768, dir + "/region.jpg", 95);
  auto region_ref = crop_image_region_to_jpeg(developed, 0, 0, 512, 768, dir + "/region_ref.jpg", 95);
  ASSERT_TRUE(region.ok()) << region.message();
  ASSERT_TRUE(region_ref.ok()) << region_ref.message();
  EXPECT_EQ((std::array{region->x, region->y, region->width, region->height}), (std::array{0.0, 0.0, 512.0, 768.0}));
  EXPECT_EQ(Size(region->jpeg_width, region->jpeg_height), Size(512, 768));
  EXPECT_LT(mean_difference(decode(*image_utils::read_file_bytes(dir + "/region_ref.jpg")),
                            decode(*image_utils::read_file_bytes(dir + "/region.jpg"))),
            10.0);
}

INSTANTIATE_TEST_SUITE_P(Orientation, RawShotUpright, ::testing::Values(6, 8));

}  // namespace
}  // namespace zv::image_ops
