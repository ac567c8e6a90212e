/*
 * Checks which photos qualify for region decoding, and that the expression editor's source comes
 * at preview scale and is reused on a second call. The first test forges picture sizes in tiny
 * JPEGs instead of encoding 81 megapixels. The second looks into the process-wide landmark cache
 * and preview slot, so it clears the cache before counting entries.
 */
#include "optimal_group_photo/region_replace.hpp"

#include <gtest/gtest.h>

#include "common/image/image_test_fixtures.hpp"
#include "common/inference/testing/inference_fixtures.hpp"
#include "live_portrait/chain/testing/lp_chain_fixtures.hpp"
#include "optimal_group_photo/fusion_landmarks.hpp"

namespace zv::optimal_group_photo {
namespace {

// A small JPEG whose frame header claims width × height: the probes read
// only the header.
std::vector<uint8_t> jpeg_claiming(uint32_t width, uint32_t height) {
  Rgb8Image img{16, 16, std::vector<uint8_t>(16 * 16 * 3, 100)};
  auto bytes = testing_image::make_jpeg(img);
  // Starts after the two-byte start marker and stops where i + 8, the last byte patched, would
  // leave the buffer.
  for (std::size_t i = 2; i + 8 < bytes.size(); ++i) {
    // C0 marks a baseline frame and C2 a progressive one. Two length bytes and one precision byte
    // follow, then height and width, high byte first: 9000 is written as 0x23, 0x28.
    if (bytes[i] == 0xFF && (bytes[i + 1] == 0xC0 || bytes[i + 1] == 0xC2)) {
      bytes[i + 5] = uint8_t(height >> 8), bytes[i + 6] = uint8_t(height);
      bytes[i + 7] = uint8_t(width >> 8), bytes[i + 8] = uint8_t(width);
      break;
    }
  }
  return bytes;
}

TEST(RegionDecode, OnlyLargeUprightJpegsAreDecodedByRegion) {
  const std::string dir = testing_tmp::process_tmp_dir("region_replace");
  const struct {
    const char* name;
    uint32_t w, h;
    uint16_t orientation;
    bool region;
  } cases[] = {
      {"big.jpg", 9000, 9000, 1, true},        {"big_upper.JPEG", 9000, 9000, 0, true},
      {"under.jpg", 8000, 9999, 1, false},     {"turned.jpg", 9000, 9000, 6, false},
      {"named_png.png", 9000, 9000, 1, false}, {"small.jpg", 4000, 3000, 1, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto bytes = jpeg_claiming(c.w, c.h);
    // An orientation of 0 in the table means that no tag is added, which must count as upright.
    if (c.orientation) bytes = testing_image::with_orientation(bytes, c.orientation);
    testing_image::write_file(dir + "/" + c.name, bytes);
    auto applies = region_decode_applies(dir + "/" + c.name);
    ASSERT_TRUE(applies.ok()) << applies.message();
    EXPECT_EQ(*applies, c.region);
  }
  // An unreadable photo is an error, not a plain "false".
  EXPECT_FALSE(region_decode_applies(dir + "/missing.jpg").ok());
}

TEST(ExpressionSource, PreviewScaleFaceAndLandmarksOnceForAnUnchangedPhoto) {
  inference_testing::reset_registry();
  init_landmark_cache().clear();
  const std::string path = testing_tmp::process_tmp_dir("region_replace") + "/group.jpg";
  testing_image::write_file(path, testing_image::make_jpeg(live_portrait::chain_testing::photo(8000, 6000)));
  bridge::FaceDetection face;
  face.box = {3000, 2000, 400, 520};
  face.score = 0.9f;
  face.landmarks = bridge::FaceLandmark{{3120, 2200}, {3280, 2200}, {3200, 2300}, {3140, 2400}, {3260, 2400}, {}};
  face.landmarks->densePoints.emplace();
  for (const auto& p : live_portrait::chain_testing::face_106(3200, 2260, 200))
    face.landmarks->densePoints->push_back({p.x, p.y});

  auto first = prepare_expression_source(path, face);
  ASSERT_TRUE(first.ok()) << first.message();
  EXPECT_EQ(first->image.width, 4000u);
  EXPECT_EQ(first->image.height, 3000u);
  EXPECT_FLOAT_EQ(first->face.box.x, 1500.0f);
  EXPECT_FLOAT_EQ(first->face.box.height, 260.0f);
  ASSERT_EQ(first->landmarks.points_106.size(), 106u);
  // The cached point equals the face's own dense point after scaling, so the points passed in were
  // used.
  EXPECT_FLOAT_EQ(first->landmarks.points_106[0].x, (*first->face.landmarks->densePoints)[0].first);
  EXPECT_EQ(init_landmark_cache().size(), 1u);

  // Holding the pointer keeps this image alive, so a new decode could not reuse its address and
  // pass the comparison below by chance.
  const std::shared_ptr<const DecodedImage> slot_image = init_preview_base_slot().entry->image;
  auto second = prepare_expression_source(path, face);
  ASSERT_TRUE(second.ok());
  EXPECT_EQ(init_preview_base_slot().entry->image, slot_image) << "the second call hits the preview slot";
  EXPECT_EQ(init_landmark_cache().size(), 1u);
  EXPECT_EQ(second->image.data, first->image.data);
}

}  // namespace
}  // namespace zv::optimal_group_photo
