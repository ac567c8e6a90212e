#include "optimal_group_photo/smart_replace_ops.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <tuple>

#include "common/image/file_bytes.hpp"
#include "common/image/image_decode.hpp"
#include "common/image/image_test_fixtures.hpp"
#include "common/image/packed_rgba.hpp"
#include "common/image/png_encode.hpp"
#include "live_portrait/chain/testing/lp_chain_fixtures.hpp"
#include "optimal_group_photo/fusion_landmarks.hpp"
#include "optimal_group_photo/ogp_statics.hpp"

namespace zv::optimal_group_photo {
namespace {

namespace ct = live_portrait::chain_testing;

// The long side becomes the larger of 3000 and half of itself, and is never enlarged. For 4000 x
// 3000, 3000 beats 2000, so the scale is 0.75; 8000 x 6000 keeps its half, 4000. The halving is
// whole-number: 6001 gives 3000, and the short side 4000 x 3000 / 6001 = 1999.67 is expected as
// 2000.
TEST(SmartReplaceWorkingSize, LongSideAtMostHalfOfSixThousandOrOfItself) {
  const struct {
    uint32_t w, h, ww, wh;
    float scale;
  } cases[] = {
      {4000, 3000, 3000, 2250, 0.75f}, {2800, 2000, 2800, 2000, 1.0f},
      {8000, 6000, 4000, 3000, 0.5f},  {6001, 4000, 3000, 2000, 3000.0f / 6001.0f},
      {1000, 9000, 500, 4500, 0.5f},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h));
    const SmartReplaceWorkingSize s = smart_replace_working_size(c.w, c.h);
    EXPECT_EQ(s.width, c.ww);
    EXPECT_EQ(s.height, c.wh);
    EXPECT_FLOAT_EQ(s.scale, c.scale);
  }
}

// Both photos and both detections are built once per test object. The detections carry dense
// points and are handed straight to the calls, so no test here starts by detecting faces.
class SmartReplaceOps : public ::testing::Test {
 protected:
  void SetUp() override {
    // The registry and the cache outlive a test object, so both are cleared before the set is
    // loaded; otherwise a cache hit could come from an earlier test.
    inference_testing::reset_registry();
    init_landmark_cache().clear();
    ASSERT_TRUE(ct::load_set("smart_replace_ops").ok());
  }
  void TearDown() override { inference_testing::reset_registry(); }

  std::string write_png(const std::string& name, const Rgb8Image& image) {
    const std::string path = dir_ + "/" + name;
    testing_image::write_file(path, *image_utils::encode_png_rgb8(image));
    return path;
  }
  // Returns the first four bytes, enough to tell PNG from JPEG. The file must hold at least four.
  static std::vector<uint8_t> head_of(const std::string& path) {
    auto bytes = image_utils::read_file_bytes(path);
    EXPECT_TRUE(bytes.ok()) << path;
    return bytes ? std::vector<uint8_t>(bytes->begin(), bytes->begin() + 4) : std::vector<uint8_t>{};
  }

  // Members are initialised in declaration order and write_png uses dir_, so dir_ has to stay
  // above the paths, and base_ above base_path_.
  const std::string dir_ = testing_tmp::process_tmp_dir("smart_replace_ops");
  const Rgb8Image base_ = ct::photo(640, 560);
  const std::string base_path_ = write_png("base.png", base_);
  const std::string donor_path_ = write_png("donor.png", ct::photo(640, 560, 60));
  const bridge::FaceDetection target_ = ct::face_with_dense(320, 280, 80);
  const bridge::FaceDetection donor_face_ = ct::face_with_dense(300, 260, 70);
};

// The base is 6400 wide, so its long side is halved to 3200 and the picture comes out as 3200 x
// 400. The target box is given in full-size coordinates and must be scaled along with the photo.
TEST_F(SmartReplaceOps, CropWorksOnTheReducedBase) {
  const std::string wide = write_png("wide.png", ct::photo(6400, 800));
  auto packed = prepare_smart_replace_crop(wide, donor_path_, ct::face_with_dense(3000, 400, 150), donor_face_);
  ASSERT_TRUE(packed.ok()) << packed.message();
  auto picture = image_utils::unpack_rgba(*packed);
  ASSERT_TRUE(picture.ok());
  ASSERT_EQ(picture->width, 3200u);
  ASSERT_EQ(picture->height, 400u);
  // The face, scaled by 0.5 to (1500, 200), was replaced; a far corner was not.
  auto reduced = prepare_smart_replace_crop(wide, donor_path_, ct::face_with_dense(200, 400, 150), donor_face_);
  ASSERT_TRUE(reduced.ok()) << reduced.message();
  // Reads the first channel of one pixel; 8 bytes stand ahead of the pixel data. Pixel (1500, 200)
  // is at 8 + (200 x 3200 + 1500) x 4 = 2566008.
  const auto at = [](const bridge::Bytes& p, uint32_t x, uint32_t y) { return p[8 + (std::size_t(y) * 3200 + x) * 4]; };
  // Both runs reduce the same base and differ only in where the target face lies, so a differing
  // pixel at the first face comes from the replacement and not from resizing. The second face
  // lands at (100, 200), far from both probes.
  EXPECT_NE(at(*packed, 1500, 200), at(*reduced, 1500, 200));
  EXPECT_EQ(at(*packed, 3100, 20), at(*reduced, 3100, 20));
}

TEST_F(SmartReplaceOps, RgbaLengthIsCheckedAndPicturesAreKeptApartByTheirPixels) {
  const bridge::FaceDetection small_face = ct::face_with_dense(50, 50, 20);
  // 100 x 100 needs 40000 bytes, so 39999 is one short. With a zero side the product is 0 and 400
  // bytes would be enough, so that side has to be refused in its own right.
  for (const auto& [w, h, bytes] : {std::tuple{100u, 100u, 39'999u}, {0u, 100u, 400u}, {100u, 0u, 400u}}) {
    auto r = smart_replace_on_rgba(bridge::Bytes(bytes, 0), w, h, donor_path_, small_face, donor_face_);
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.message(), "invalid base_rgba length");
  }

  // Two pictures of one size with one face: each has its own landmarks.
  bridge::Bytes a = image_utils::rgb_to_rgba_vec(base_);
  bridge::Bytes b = image_utils::rgb_to_rgba_vec(ct::photo(640, 560, 120));
  a.push_back(9);  // bytes past the picture are ignored
  auto first = smart_replace_on_rgba(a, 640, 560, donor_path_, target_, donor_face_);
  ASSERT_TRUE(first.ok()) << first.message();
  EXPECT_EQ(first->size(), 8u + 640 * 560 * 4);
  ASSERT_TRUE(smart_replace_on_rgba(b, 640, 560, donor_path_, target_, donor_face_).ok());
  // The keys are rebuilt here from RGB pixels, while the calls received RGBA. Finding them in the
  // cache shows that neither the alpha bytes nor the extra byte on the first buffer enters the
  // key.
  const std::string key_a = lp_landmark_key("", target_, base_);
  const std::string key_b = lp_landmark_key("", target_, ct::photo(640, 560, 120));
  EXPECT_NE(key_a, key_b);
  EXPECT_EQ(key_a.rfind("pixels:", 0), 0u) << key_a;
  EXPECT_TRUE(init_landmark_cache().get(key_a).has_value());
  EXPECT_TRUE(init_landmark_cache().get(key_b).has_value());
}

TEST_F(SmartReplaceOps, ReplaceFaceWritesPngOnlyForAPngExtension) {
  // The extension is compared without regard to case, and whatever is not PNG is written as JPEG,
  // even under a .webp name. A file called just ".png" has a stem and no extension by the rules of
  // std::filesystem, so it is JPEG too.
  const std::vector<uint8_t> png = {0x89, 'P', 'N', 'G'}, jpeg = {0xFF, 0xD8, 0xFF, 0xE0};
  const std::pair<const char*, std::vector<uint8_t>> cases[] = {
      {"out.PNG", png}, {"out.jpeg", jpeg}, {"out.webp", jpeg}, {"out", jpeg}, {".png", jpeg}};
  for (const auto& [name, magic] : cases) {
    SCOPED_TRACE(name);
    const std::string out = dir_ + "/" + name;
    auto r = live_portrait_replace_face(base_path_, donor_path_, target_, donor_face_, 7, out);
    ASSERT_TRUE(r.ok()) << r.message();
    EXPECT_EQ(*r, "ok");
    EXPECT_EQ(head_of(out), magic);
    auto written = image_utils::open_image(out);
    ASSERT_TRUE(written.ok());
    EXPECT_EQ(written->width, 640u);
    EXPECT_EQ(written->height, 560u);
    EXPECT_EQ(written->layout, PixelLayout::Rgb8);
  }
  // A base that cannot be read must fail before the output file is created.
  auto missing =
      live_portrait_replace_face(dir_ + "/missing.png", donor_path_, target_, donor_face_, 0, dir_ + "/x.png");
  ASSERT_FALSE(missing.ok());
  EXPECT_FALSE(std::filesystem::exists(dir_ + "/x.png"));
}

TEST_F(SmartReplaceOps, CropReplaceRegionHonoursTheLongEdge) {
  // A limit of 0 means no limit. 320 halves the 640 long edge, so 560 becomes 280, while 5000
  // exceeds the long edge and must not enlarge the picture.
  for (const auto& [limit, w, h] : {std::tuple{0u, 640u, 560u}, {320u, 320u, 280u}, {5000u, 640u, 560u}}) {
    SCOPED_TRACE(limit);
    const std::string out = dir_ + "/region_" + std::to_string(limit) + ".jpg";
    auto r = crop_replace_region(base_path_, donor_path_, target_, donor_face_, out, limit, 0);
    ASSERT_TRUE(r.ok()) << r.message();
    EXPECT_EQ(*r, "ok");
    EXPECT_EQ(*image_utils::image_dimensions(out), std::make_pair(w, h));
  }
}

}  // namespace
}  // namespace zv::optimal_group_photo
